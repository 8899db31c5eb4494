// One recorder: recording, playback, the working copy's edits, saving, renaming, deleting
// and the retro buffer.
#include "media/AudioRecorder.h"

#include "engine/ProcessExit.h"
#include "presets/RegularFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace sonavor
{
namespace
{
    using namespace RecorderStatus;

    // Buffer size in bytes of each file output stream opened here.
    constexpr int kStreamBufferBytes = 32768;
    // The thread wakes at least this often even when nobody notifies it.
    constexpr int kPollMs = 20;
    // A take is made durable (fsync) at most this often; the WAV header is rewritten at
    // every flush, so a killed process leaves a readable take up to its last flush.
    constexpr double kSyncIntervalMs = 1000.0;
    // Frames per chunk for saving an edited copy and writing a retro take.
    constexpr int kChunkFrames = 16384;
    // Loaded files above this rate, or with more channels than the next limit, are refused.
    constexpr double kHighestFileRate = 768000.0;
    constexpr int kMaxFileChannels = 64;
    // Files up to this many samples (all channels) get a trace when loaded: ten minutes of
    // 16 channels at 48 kHz.
    constexpr juce::int64 kMaxOverviewSamples = juce::int64 { 48000 } * 600 * 16;

    // Indexed by the RecorderStatus codes, which recorderStatusText range-checks against kCount;
    // only the writtenSamples entry is used as a format string.
    const char* const kStatusTexts[kCount] = {
        "(no file loaded)",
        "(delete cancelled)",
        "(press DEL again to delete, any other button to cancel)",
        "(delete failed)",
        "(file deleted)",
        "(failed to unload current file)",
        "(succesfully loaded file)",
        "(load failed)",
        "(failed to rename file)",
        "(use LEFT/RIGHT + SELECT encoder)",
        "(file renamed)",
        "(file name changed, press Ren again to rename file)",
        "(playing)",
        "(stopped playing)",
        "(recording ...)",
        "(reset)",
        "(busy writing to SD card)",
        "(stop pending)",
        "(file written to SD card)",
        "(file changed, press Save to overwrite)",
        "(file written to SD card, %d samples)",
        "(file read from SD card)",
        "(error reading file from SD card)",
        "(error writing file to SD card)",
        "(started writing)",
        "(write pending)",
        "(no stream for writing)",
        "(no writer for writing)",
        "(no valid samplerate for writing)",
        "(stopped writing)",
        "(use save or undo before repeating this operation)",
        "(read ranges pending)",
        "(enter read ranges)",
        "(begin read ranges)",
        "(end read ranges)",
        "(load enter)",
        "(load begin)",
        "(load lock)",
        "(load stream)",
    };

    // Each Edit is one bit of the edits byte: an Edit whose value is 2 gives 0b100.
    std::uint8_t editBit (AudioRecorder::Edit e) { return (std::uint8_t) (1u << (int) e); }

    // Makes a directory entry change (a rename, a new file) durable.
    void syncDirectory (const juce::File& directory)
    {
        // Opening the directory read-only lets fsync flush its entries; a directory that cannot be
        // opened is silently left unsynced.
        const int fd = ::open (directory.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // Moves from onto to without ever replacing an existing to.
    bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        // RENAME_NOREPLACE makes the kernel fail on an existing target; EINVAL or ENOSYS mean the
        // flag is unsupported and the link fallback below is used, while any other error is a real
        // failure.
        if (::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                         RENAME_NOREPLACE)
            == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace flag: a hard link fails on an existing name.
        if (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
            return false;
        ::unlink (from.getFullPathName().toRawUTF8());
        return true;
    }

    // The recorder thread is pinned before its loop; a pin that fails ends the whole process.
    void pinToCoreOne()
    {
        cpu_set_t cores;
        CPU_ZERO (&cores);
        // Core 1 as on the board; a machine with a single core has only core 0.
        CPU_SET (sysconf (_SC_NPROCESSORS_ONLN) > 1 ? 1 : 0, &cores);
        const int result = pthread_setaffinity_np (pthread_self(), sizeof (cores), &cores);
        if (result != 0)
        {
            // pthread functions return their error code rather than setting errno, so it is copied
            // there for perror to print.
            errno = result;
            std::perror ("pthread_setaffinity_np");
            terminateProcess (ExitStatus::cannotPinThread);
        }
    }
} // namespace

// Codes outside the table give an empty string; the count shown for writtenSamples is cut to int.
juce::String recorderStatusText (int code, std::int64_t samples)
{
    if (code < 0 || code >= kCount)
        return {};
    if (code == writtenSamples)
        return juce::String::formatted (kStatusTexts[code], (int) samples);
    return kStatusTexts[code];
}

// Names tried are prefix + extension, then prefix2, prefix3 and so on up to 99999, e.g. rec.wav,
// rec2.wav. O_EXCL creation claims a name atomically, so two callers never receive the same one,
// and the empty file stays on disk as the claim. Any error other than EEXIST ends the search with
// an empty File.
juce::File claimFreeFileName (const juce::File& directory, const juce::String& prefix, const juce::String& extension)
{
    if (! directory.isDirectory() && ! directory.createDirectory().wasOk())
        return {};
    for (int n = 1; n < 100000; ++n)
    {
        const auto candidate = directory.getChildFile (prefix + (n == 1 ? juce::String() : juce::String (n)) + extension);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

//==============================================================================
class AudioRecorder::AudioRecorderThread : public juce::Thread
{
public:
    AudioRecorderThread (AudioRecorder& r, const juce::String& threadName) : juce::Thread (threadName), owner (r) {}

    // Each pass calls serviceThread after at most kPollMs, sooner when wake() notifies.
    void run() override
    {
        pinToCoreOne();
        while (! threadShouldExit())
        {
            wait (kPollMs);
            if (threadShouldExit())
                break;
            owner.serviceThread();
        }
        juce::Logger::writeToLog ("\tWARNING: recorder thread stopped: " + getThreadName());
    }

private:
    AudioRecorder& owner;
};

// The channel limit is clamped to 1..kMaxChannels. setSampleRate runs before the thread starts, so
// the retro ring exists before any service pass.
AudioRecorder::AudioRecorder (const juce::String& n, const juce::String& threadName, int maxChannels, bool retro)
    : name (n), maxChannelsOfKind (juce::jlimit (1, kMaxChannels, maxChannels)), keepsRetro (retro)
{
    setSampleRate (48000.0);
    thread = std::make_unique<AudioRecorderThread> (*this, threadName);
    thread->startThread (juce::Thread::Priority::high);
}

AudioRecorder::~AudioRecorder()
{
    // Stopped first, so the recording and playback paths of pushBlock and renderPlayback stop
    // touching their rings.
    state.store (stopped);
    thread->signalThreadShouldExit();
    thread->notify();
    // The thread finishes a chunk of file work at most; a take being written is closed below.
    thread->stopThread (2000);
    // The lock keeps a command on another thread from using the writer or reader while they are
    // destroyed.
    const juce::ScopedLock held (fileLock);
    writer.reset();
    reader.reset();
}

void AudioRecorder::setSampleRate (double rate)
{
    // Zero, negative and NaN rates are ignored.
    if (! (rate > 0.0))
        return;
    sampleRate = rate;
    if (keepsRetro)
    {
        // The retro ring holds one second more than kRetroSeconds: that second is the margin the
        // audio thread writes ahead of saveRetro's copy. Resizing clears it and restarts the
        // count, so frames of an old rate are never saved under the new one.
        retroRing.setSize (kRetroChannels, (int) std::ceil (rate * (kRetroSeconds + 1)), false, true, false);
        retroRing.clear();
        retroWritten.store (0);
    }
}

void AudioRecorder::setPeakHistoryLength (int n)
{
    // peakLock is the same spin lock addPeaks takes on the audio thread, so resizing never races a
    // peak update.
    const juce::SpinLock::ScopedLockType held (peakLock);
    peakLength = std::max (1, n);
    // One history of peakLength entries for each possible channel; n below 1 becomes 1.
    peaks.assign (kMaxChannels, std::vector<PeakPair> ((size_t) peakLength));
    peakIndex = 0;
    peakCountdown = framesPerPeak.load();
}

void AudioRecorder::resetPeakHistory()
{
    const juce::SpinLock::ScopedLockType held (peakLock);
    for (auto& channel : peaks)
        std::fill (channel.begin(), channel.end(), PeakPair {});
    peakIndex = 0;
    peakCountdown = framesPerPeak.load();
}

void AudioRecorder::updateFramesPerPeak (double rate)
{
    // At 48 kHz zoom 0 gives 1 + 48000 x 0.000005 x 1000 = 241 frames per peak, zoom 500 gives 121
    // and zoom 1000 gives 1.
    framesPerPeak.store (1 + (int) (rate * 0.000005 * (1000.0 - zoom.load())));
}

std::vector<std::pair<float, float>> AudioRecorder::copyPeakHistory (int channel) const
{
    std::vector<std::pair<float, float>> out;
    const juce::SpinLock::ScopedLockType held (peakLock);
    if (channel < 0 || channel >= (int) peaks.size())
        return out;
    out.reserve ((size_t) peakLength);
    // Oldest first: the walk starts after peakIndex and ends on it, the entry being filled: length
    // 4 and index 1 give entries 2, 3, 0, 1.
    for (int i = 1; i <= peakLength; ++i)
    {
        const auto& p = peaks[(size_t) channel][(size_t) ((peakIndex + i) % peakLength)];
        out.emplace_back (p.min, p.max);
    }
    return out;
}

//==============================================================================
// State

void AudioRecorder::setState (int code)
{
    // Stored before the listener is told, so the listener reads the new state. This runs on
    // whichever thread sets the state, the recorder thread included.
    state.store (code);
    notifyState (code);
}

void AudioRecorder::notifyState (int code)
{
    if (auto* l = listener.load())
        l->recorderStateChanged (*this, code);
}

void AudioRecorder::message (const juce::String& text)
{
    juce::Logger::writeToLog (name + ": " + text);
    if (auto* l = listener.load())
        l->recorderMessage (*this, text);
}

void AudioRecorder::wake() noexcept { thread->notify(); }

bool AudioRecorder::isWriting() const noexcept
{
    const int s = state.load();
    return s == startedWriting || s == writePending;
}

bool AudioRecorder::isScanning() const noexcept
{
    const int s = state.load();
    return s == scanPending || s == scanEnter || s == scanBegin;
}

bool AudioRecorder::isBusy() const noexcept { return isWriting() || isScanning() || isRecording() || busyForFileWork(); }

bool AudioRecorder::busyForFileWork() const noexcept
{
    // A recording being closed and reloaded by the thread.
    const int s = state.load();
    return s == stopPending;
}

juce::String AudioRecorder::getStatusText() const
{
    const int s = state.load();
    // Only writtenSamples shows the count, which is framesRecorded.
    auto text = recorderStatusText (s, framesRecorded.load());
    const auto lost = framesLost.load();
    // The lost-frames note is added only in the states that follow a take.
    if (lost > 0 && (s == recording || s == stopPending || s == written || s == readDone || s == writeError))
        text << " (" << juce::String (lost) << " frames lost: the SD card fell behind)";
    return text;
}

bool AudioRecorder::hasFile() const
{
    // True only with an open reader and the file still on disk.
    const juce::ScopedLock held (fileLock);
    return reader != nullptr && file.existsAsFile();
}

juce::File AudioRecorder::getFile() const
{
    const juce::ScopedLock held (fileLock);
    return file;
}

juce::String AudioRecorder::getFileName() const
{
    const juce::ScopedLock held (fileLock);
    return fileName;
}

void AudioRecorder::setFileName (const juce::String& n)
{
    const juce::ScopedLock held (fileLock);
    fileName = n;
}

juce::File AudioRecorder::getLastRetroFile() const
{
    const juce::ScopedLock held (fileLock);
    return lastRetroFile;
}

bool AudioRecorder::hasEdit (Edit e) const noexcept { return (edits.load() & editBit (e)) != 0; }

// Atomic bit updates, so the audio thread's hasEdit reads never see a half-changed set.
void AudioRecorder::addEdit (Edit e) { edits.fetch_or (editBit (e)); }

bool AudioRecorder::removeEdit (Edit e)
{
    // Reports in one atomic step whether the edit was on before clearing it, which toggleEdit uses
    // to tell on from off.
    const auto before = edits.fetch_and ((std::uint8_t) ~editBit (e));
    return (before & editBit (e)) != 0;
}

//==============================================================================
// Recording

bool AudioRecorder::startRecording (const juce::File& target, int mask, int maxChannels, juce::String& error)
{
    // Cleared first, so a successful start leaves error empty.
    error = {};
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return false;
    stopPlayingLocked();
    if (! (sampleRate > 0.0))
    {
        error = "samplerate is negative or zero";
        return false;
    }
    // Only the first limit bits of mask are read: mask 0b1010 with limit 4 records inputs 1 and 3
    // as two channels.
    const int limit = juce::jlimit (1, kMaxChannels, maxChannels);
    int channels = 0;
    std::array<int, kMaxChannels> sources {};
    for (int i = 0; i < limit && channels < limit; ++i)
        if ((mask >> i) & 1)
            sources[(size_t) channels++] = i;
    if (channels < 1)
    {
        error = "no channels armed";
        return false;
    }
    edits.store (0);
    levelsKnown.store (false);
    channelMask = mask;

    // The name was claimed empty for this take; anything else there is never truncated.
    if (target.getSize() != 0)
    {
        error = "failed to create output stream";
        return false;
    }
    // The recording is a 32-bit WAV at the engine's sample rate with one channel per armed input.
    auto stream = std::make_unique<juce::FileOutputStream> (target, kStreamBufferBytes);
    if (stream->failedToOpen())
    {
        error = "failed to create output stream";
        return false;
    }
    auto* rawStream = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> newWriter (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
    if (newWriter == nullptr)
    {
        error = "failed to create writer";
        return false;
    }
    stream.release();   // the writer owns it now

    updateFramesPerPeak (sampleRate);
    file = target;
    fileName = target.getFileName();
    // Two seconds of frames at the engine rate (96000 at 48 kHz): the distance the card may fall
    // behind before frames are dropped.
    recordRing.setSize (channels, (int) std::ceil (2.0 * sampleRate), false, true, false);
    recordRing.clear();
    recordWrite = recordRead = 0;
    recordAvailable.store (0);
    writeErrors.store (0);
    framesLost.store (0);
    framesLostReported = 0;
    resetPeakHistory();
    sourceChannels = sources;
    recordedChannels = channels;
    framesRecorded.store (0);
    // The sync clock starts now, so the first fsync comes about a second into the take.
    lastSyncMs = juce::Time::getMillisecondCounterHiRes();

    // The writer and then the recording state are set last; pushBlock reads the state with
    // acquire, so it only starts once the ring, sources and counters are ready.
    writer = std::move (newWriter);
    writerStream = rawStream;
    setState (recording);
    return true;
}

void AudioRecorder::requestStop()
{
    // Only a running recording can be stopped; stopPending makes the next service pass drain the
    // ring and close the take under the lock.
    if (state.load() != recording)
        return;
    setState (stopPending);
    wake();
}

// Audio thread: no file work and no lock except peakLock inside addPeaks.
void AudioRecorder::pushBlock (const float* const* channels, int numChannels, int n) noexcept
{
    if (n <= 0)
        return;
    // The retro ring is fed in every state. Inputs beyond kRetroChannels are ignored and missing
    // ones are written as silence, so retroWritten counts every frame pushed.
    if (keepsRetro && retroRing.getNumSamples() > 0)
    {
        const int size = retroRing.getNumSamples();
        // retroWritten is a running total; the remainder is the write position. Size 100, total
        // 250, n 80: 50 frames at 50, then 30 at 0.
        int at = (int) (retroWritten.load (std::memory_order_relaxed) % size);
        int done = 0;
        while (done < n)
        {
            const int piece = std::min (n - done, size - at);
            for (int c = 0; c < kRetroChannels; ++c)
            {
                float* dest = retroRing.getWritePointer (c, at);
                if (c < numChannels && channels[c] != nullptr)
                    std::copy (channels[c] + done, channels[c] + done + piece, dest);
                else
                    std::fill (dest, dest + piece, 0.0f);
            }
            done += piece;
            at = (at + piece) % size;
        }
        // Published with release after the copy, so saveRetro's acquire load sees the frames it
        // counts.
        retroWritten.fetch_add (n, std::memory_order_release);
    }

    if (state.load (std::memory_order_acquire) != recording || recordedChannels <= 0 || recordRing.getNumSamples() == 0)
        return;

    const int size = recordRing.getNumSamples();
    // Frames the writer has not taken yet are never overwritten: what does not fit is
    // dropped and counted.
    const int room = size - recordAvailable.load (std::memory_order_acquire);
    // Size 96000 with 95000 still unwritten and n 2048 keeps 1000 frames and counts 1048 as lost.
    const int kept = std::min (n, room);
    if (kept < n)
        framesLost.fetch_add (n - kept, std::memory_order_relaxed);

    int done = 0;
    while (done < kept)
    {
        const int piece = std::min (kept - done, size - recordWrite);
        for (int c = 0; c < recordedChannels; ++c)
        {
            // Ring channel c records input sourceChannels[c]; an input the block lacks is recorded
            // as silence.
            const int source = sourceChannels[(size_t) c];
            float* dest = recordRing.getWritePointer (c, recordWrite);
            if (source < numChannels && channels[source] != nullptr)
                std::copy (channels[source] + done, channels[source] + done + piece, dest);
            else
                std::fill (dest, dest + piece, 0.0f);
        }
        // Peaks are taken from the ring after the copy, i.e. from exactly the frames that will be
        // written.
        addPeaks (recordRing.getArrayOfReadPointers(), recordWrite, piece);
        framesRecorded.fetch_add (piece, std::memory_order_relaxed);
        done += piece;
        recordWrite = (recordWrite + piece) % size;
    }
    // Published with release after the copy, so the thread never reads a frame before it is
    // complete.
    const int available = recordAvailable.fetch_add (kept, std::memory_order_release) + kept;
    // The thread polls anyway; a wake-up once 50 ms have gathered keeps the card busy.
    if (available >= (int) (sampleRate * 0.05) || kept < n)
        wake();
}

// A new entry starts from its first sample and 0, so each entry spans 0; then reload more samples
// widen it. With reload 2 every entry covers 3 frames.
void AudioRecorder::addPeaks (const float* const* ring, int start, int n) noexcept
{
    const juce::SpinLock::ScopedLockType held (peakLock);
    if (peakLength <= 0)
        return;
    // Limited to the histories that exist, in case peaks has fewer channels than are recorded.
    const int channels = std::min (recordedChannels, (int) peaks.size());
    const int reload = framesPerPeak.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        if (peakCountdown > 0)
        {
            --peakCountdown;
            for (int c = 0; c < channels; ++c)
            {
                auto& p = peaks[(size_t) c][(size_t) peakIndex];
                const float x = ring[c][start + i];
                p.min = std::min (p.min, x);
                p.max = std::max (p.max, x);
            }
        }
        else
        {
            peakCountdown = reload;
            peakIndex = (peakIndex + 1) % peakLength;
            for (int c = 0; c < channels; ++c)
            {
                const float x = ring[c][start + i];
                peaks[(size_t) c][(size_t) peakIndex] = { std::min (x, 0.0f), std::max (x, 0.0f) };
            }
        }
    }
}

// Fails on any failed step, including an error the stream recorded earlier; sync adds the stream's
// own flush.
bool AudioRecorder::writeAndFlush (juce::AudioFormatWriter& w, juce::FileOutputStream& stream, const float* const* data,
                                   int channels, int n, bool sync)
{
    if (! w.writeFromFloatArrays (data, channels, n))
        return false;
    // Rewrites the header for everything written so far, and hands it to the system.
    if (! w.flush())
        return false;
    if (sync)
        stream.flush();
    return stream.getStatus().wasOk();
}

// Recorder thread only: recordRead is touched nowhere else. The loop stops at the first write
// error, and any error ends every later drain at once.
void AudioRecorder::drainRecordRing()
{
    if (writer == nullptr || writerStream == nullptr)
        return;
    const int size = recordRing.getNumSamples();
    std::array<const float*, kMaxChannels> pointers {};
    while (writeErrors.load() == 0)
    {
        const int available = recordAvailable.load (std::memory_order_acquire);
        if (available <= 0)
            break;
        // Reads up to the ring's end, so a wrap takes two passes: size 96000, read 95000, 3000
        // available gives 1000 frames, then 2000.
        const int n = std::min (available, size - recordRead);
        for (int c = 0; c < recordedChannels; ++c)
            pointers[(size_t) c] = recordRing.getReadPointer (c, recordRead);
        const double now = juce::Time::getMillisecondCounterHiRes();
        // The stream's own flush happens at most once per kSyncIntervalMs.
        const bool sync = now - lastSyncMs >= kSyncIntervalMs;
        if (sync)
            lastSyncMs = now;
        if (! writeAndFlush (*writer, *writerStream, pointers.data(), recordedChannels, n, sync))
        {
            writeErrors.fetch_add (1);
            break;
        }
        // Room is handed back to pushBlock only after the frames are written.
        recordAvailable.fetch_sub (n, std::memory_order_release);
        recordRead = (recordRead + n) % size;
    }
    const auto lost = framesLost.load();
    // Reported once per increase, not on every drain.
    if (lost > framesLostReported)
    {
        framesLostReported = lost;
        message (juce::String (lost) + " frames of " + file.getFileName()
                 + " could not be kept: the SD card fell more than two seconds behind");
    }
}

// Recorder thread, with fileLock held by serviceThread.
void AudioRecorder::finishRecording()
{
    // Read before closing, so the outcome of the drains decides the reported state.
    const bool failed = writeErrors.load() > 0;
    // Closing the writer writes the final header and syncs the file.
    if (writerStream != nullptr)
    {
        writer->flush();
        writerStream->flush();
    }
    writer.reset();
    writerStream = nullptr;
    // Syncing the directory keeps the take's name on the card as well as its data.
    syncDirectory (file.getParentDirectory());
    if (failed)
    {
        // The listener sees writeError, then written and the load states, then writeError again
        // once the take has loaded.
        setState (writeError);
        message ("The SD card could not take more of " + file.getFileName() + " (full?): the take ends after "
                 + juce::String (framesRecorded.load() - recordAvailable.load()) + " frames");
    }
    setState (written);
    const auto take = file;
    // The take is loaded as the working copy; state is written by now, so loadFileLocked accepts
    // it.
    const bool loadedOk = loadFileLocked (take);
    if (failed && loadedOk)
        setState (writeError);   // the take is loaded; the page keeps saying why it ended
    if (auto* l = listener.load())
        l->recordingFinished (*this);
}

//==============================================================================
// Loading

bool AudioRecorder::loadFile (const juce::File& f)
{
    const juce::ScopedLock held (fileLock);
    return loadFileLocked (f);
}

// Caller holds fileLock. Refused while a save, scan or recording is running.
bool AudioRecorder::loadFileLocked (const juce::File& f)
{
    if (isWriting() || isScanning() || isRecording())
        return false;
    stopPlayingLocked();
    // The state passes through loadEnter, loadStream and loadBegin to readDone, so the listener
    // can follow each step.
    setState (stopped);
    setState (loadEnter);
    edits.store (0);
    levelsKnown.store (false);

    // A file that cannot be read changes nothing else: the working copy stays as it was.
    const auto fail = [this] {
        setState (readError);
        return false;
    };
    if (! f.existsAsFile())
        return fail();
    auto stream = std::make_unique<RegularFileInputStream> (f);
    if (! stream->openedOk())
        return fail();
    const auto bytes = stream->getTotalLength();
    setState (loadStream);
    juce::WavAudioFormat wav;
    // true lets the format delete the stream if the header cannot be read; otherwise the reader
    // owns it.
    std::unique_ptr<juce::AudioFormatReader> newReader (wav.createReaderFor (stream.release(), true));
    if (newReader == nullptr || newReader->numChannels == 0 || (int) newReader->numChannels > kMaxFileChannels)
        return fail();
    const double rate = newReader->sampleRate;
    const auto frames = newReader->lengthInSamples;
    const int channels = (int) newReader->numChannels;
    // Bytes per sample round up: 24 bits gives 3, 32 gives 4, 12 gives 2.
    const int bytesPerSample = std::max (1, (int) (newReader->bitsPerSample + 7) / 8);
    // A header claiming more data than the file holds is refused: 1,000,000 frames x 2 channels x
    // 4 bytes = 8,000,000 bytes is more than a 1 MB file.
    if (! (std::isfinite (rate) && rate > 0.0 && rate <= kHighestFileRate) || frames < 0
        || frames * channels * bytesPerSample > bytes)
        return fail();
    setState (loadBegin);

    // The play ring is two seconds at the engine rate, not the file's rate, with one channel per
    // file channel.
    playRing.setSize (channels, (int) std::ceil (2.0 * sampleRate), false, true, false);
    playRing.clear();
    reader = std::move (newReader);
    fileChannels.store (channels);
    fileRate.store (rate);
    fileLength.store (frames);
    updateFramesPerPeak (rate);
    playWrite = playRead = 0;
    playAvailable.store (0);
    resetPeakHistory();

    // Selection and crop start as the whole file, with the position at frame 0.
    selectionStart.store (0);
    selectionLength.store (frames);
    cropStart.store (0);
    cropEnd.store (frames);
    position.store (0);
    file = f;
    fileName = f.getFileName();
    // The trace is drawn later on the recorder thread, not under this call.
    overviewPending.store (true);
    setState (readDone);
    if (auto* l = listener.load())
        l->selectionChanged (*this);
    return true;
}

// Caller holds fileLock. The state is left alone unless playback was running.
void AudioRecorder::unloadLocked()
{
    stopPlayingLocked();
    resetPeakHistory();
    reader.reset();
    // A zero-size play ring makes renderPlayback and togglePlayback do nothing.
    playRing.setSize (0, 0);
    fileChannels.store (0);
    fileLength.store (0);
    fileRate.store (0.0);
    file = juce::File();
    fileName = {};
}

bool AudioRecorder::unloadFile()
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return false;
    unloadLocked();
    return true;
}

//==============================================================================
// Playback

void AudioRecorder::stopPlayingLocked()
{
    // Only playback is stopped; any other state, such as deleteArmed, is kept.
    if (state.load() == playing)
        setState (stopped);
}

void AudioRecorder::stopPlaying()
{
    const juce::ScopedLock held (fileLock);
    // Unlike stopPlayingLocked, this sets stopped from any state that is not busy, so it also
    // disarms a pending delete.
    if (! isBusy())
        setState (stopped);
}

void AudioRecorder::togglePlayback()
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return;
    if (state.load() == playing)
    {
        setState (stopped);
        return;
    }
    if (reader == nullptr || playRing.getNumSamples() == 0)
        return;
    playRing.clear();
    playWrite = playRead = 0;
    playAvailable.store (0);
    position.store (selectionStart.load());
    // Playback ends at the selection's end or the crop's end, whichever comes first: crop end
    // 10000 with selection 8000 + 4000 gives 10000.
    rangeEnd = std::min (cropEnd.load(), selectionStart.load() + selectionLength.load());
    // An empty range is done at once, so the next service pass stops playback.
    playRangeDone.store (position.load() >= rangeEnd);
    setState (playing);
    wake();
}

// Audio thread. Outputs are cleared only while playing; in any other state they are left
// untouched.
void AudioRecorder::renderPlayback (float* const* outputs, int numOutputs,
                                    const std::array<std::uint16_t, kRouteOutputs>& routes, int n) noexcept
{
    if (state.load (std::memory_order_acquire) != playing)
        return;
    for (int o = 0; o < numOutputs; ++o)
        if (outputs[o] != nullptr)
            std::fill (outputs[o], outputs[o] + n, 0.0f);
    const int size = playRing.getNumSamples();
    // A block plays when it is complete, or when the range has ended (its last frames).
    const bool ended = playRangeDone.load (std::memory_order_acquire);
    const int available = playAvailable.load (std::memory_order_acquire);
    // Underrun: a block that is not full yet gives silence unless the range has ended. n 256 with
    // 100 frames available gives silence mid-range, or those 100 frames and silence after the
    // range ends.
    if (size == 0 || (available < n && ! ended) || available == 0)
    {
        wake();
        return;
    }
    const int frames = std::min (available, n);
    const int channels = std::min (playRing.getNumChannels(), kMaxChannels);
    const int outs = std::min (numOutputs, kRouteOutputs);
    for (int o = 0; o < outs; ++o)
    {
        // Each output's route is a bit mask of file channels, cut to the channels present: route
        // 0b111 for a stereo file becomes 0b11.
        const unsigned routed = routes[(size_t) o] & ((1u << channels) - 1u);
        if (routed == 0 || outputs[o] == nullptr)
            continue;
        // The routed channels share the output equally: both channels of a stereo file on one
        // output get 0.5 each.
        const float gain = 1.0f / (float) __builtin_popcount (routed);
        for (int c = 0; c < channels; ++c)
        {
            if (((routed >> c) & 1u) == 0)
                continue;
            int at = playRead, done = 0;
            while (done < frames)
            {
                const int piece = std::min (frames - done, size - at);
                juce::FloatVectorOperations::addWithMultiply (outputs[o] + done, playRing.getReadPointer (c, at), gain, piece);
                done += piece;
                at = (at + piece) % size;
            }
        }
    }
    // The read position moves only after every output has taken the same frames.
    playRead = (playRead + frames) % size;
    playAvailable.fetch_sub (frames, std::memory_order_release);
    wake();
}

// Reads n frames starting at position pos into dest at offset, with the reverse and normalise
// edits applied; used by playback and saving.
bool AudioRecorder::readEdited (juce::AudioBuffer<float>& dest, int offset, int n, std::int64_t pos)
{
    if (reader == nullptr || n <= 0)
        return false;
    const bool reversed = hasEdit (Edit::reverse);
    // Reversed, the range reads from its end back: frame pos of the range is frame
    // (cropStart + cropEnd - 1 - pos) of the file.
    const std::int64_t from = reversed ? cropStart.load() + cropEnd.load() - pos - n : pos;
    const bool ok = reader->read (&dest, offset, n, from, true, true);
    if (reversed)
        dest.reverse (offset, n);
    const float top = levelMax.load();
    // Normalising divides by the positive peak only, once a scan has measured it: a peak of 0.5
    // doubles the level.
    if (hasEdit (Edit::normalise) && levelsKnown.load() && top != 0.0f)
        dest.applyGain (offset, n, 1.0f / top);
    return ok;
}

// Recorder thread under fileLock. Each pass fills as far as the ring has room, the ring's end or
// the range's end allows, and loops to wrap.
void AudioRecorder::refillPlayRing()
{
    const int size = playRing.getNumSamples();
    if (size == 0 || reader == nullptr)
        return;
    for (;;)
    {
        const auto pos = position.load();
        const int room = size - playAvailable.load (std::memory_order_acquire);
        // Size 96000, room 500, playWrite 95800, 10000 left in the range gives n = 200; the next
        // pass continues at 0.
        const int n = (int) std::min<std::int64_t> ({ (std::int64_t) room, (std::int64_t) (size - playWrite), rangeEnd - pos });
        // Done is flagged once the position reaches the range end, while frames may still wait in
        // the ring, so renderPlayback may play a short final block.
        if (pos >= rangeEnd)
            playRangeDone.store (true, std::memory_order_release);
        if (n <= 0)
            return;
        readEdited (playRing, playWrite, n, pos);
        playWrite = (playWrite + n) % size;
        position.store (pos + n);
        playAvailable.fetch_add (n, std::memory_order_release);
    }
}

//==============================================================================
// Edits

void AudioRecorder::toggleEdit (Edit e)
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return;
    stopPlayingLocked();
    setState (stopped);
    if (reader == nullptr)
    {
        setState (noFile);
        return;
    }
    // Switching an edit off ends here with state stopped, not fileChanged.
    if (removeEdit (e))
        return;
    setState (fileChanged);
    addEdit (e);
    if (e == Edit::normalise && ! levelsKnown.load())
    {
        // Until the scan sets levelsKnown, readEdited plays and saves without the normalise gain.
        setState (scanPending);
        wake();
    }
}

void AudioRecorder::toggleNormalise() { toggleEdit (Edit::normalise); }
void AudioRecorder::toggleReverse() { toggleEdit (Edit::reverse); }

void AudioRecorder::toggleCrop()
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return;
    stopPlayingLocked();
    if (reader == nullptr || selectionLength.load() <= 0)
    {
        setState (noFile);
        return;
    }
    if (removeEdit (Edit::crop))
    {
        // Switching crop off restores the whole file; the selection is kept as it is.
        cropStart.store (0);
        cropEnd.store (fileLength.load());
        setState (stopped);
        return;
    }
    cropStart.store (selectionStart.load());
    // Crop takes the selection, cut at the file's end.
    cropEnd.store (std::min (fileLength.load(), selectionStart.load() + selectionLength.load()));
    setState (fileChanged);
    addEdit (Edit::crop);
}

void AudioRecorder::setSelection (std::int64_t start, std::int64_t length)
{
    const auto lo = cropStart.load(), hi = cropEnd.load();
    // The selection is forced into the crop: crop 100..1100 with start 50 and length 2000 gives
    // start 100, length 1000.
    start = juce::jlimit (lo, std::max (lo, hi), start);
    length = juce::jlimit<std::int64_t> (0, std::max<std::int64_t> (0, hi - start), length);
    selectionStart.store (start);
    selectionLength.store (length);
    if (auto* l = listener.load())
        l->selectionChanged (*this);
}

void AudioRecorder::setZoom (float z)
{
    // Zoom is held to 0..1000; frames per peak follow the loaded file's rate, or the engine rate
    // when no file is loaded.
    zoom.store (juce::jlimit (0.0f, 1000.0f, z));
    const double rate = fileRate.load() > 0.0 ? fileRate.load() : sampleRate;
    updateFramesPerPeak (rate);
}

//==============================================================================
// Saving

bool AudioRecorder::startSave (const juce::File& directory, bool keepNew)
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return false;
    stopPlayingLocked();
    if (reader == nullptr)
    {
        setState (noFile);
        return false;
    }
    const double rate = fileRate.load();
    if (! (rate > 0.0))
    {
        setState (noRate);
        return false;
    }
    setState (writePending);
    // The edited copy goes to a newly claimed rec file; keepNew keeps it beside the source,
    // otherwise runSave moves it over the source.
    writeTarget = claimFreeFileName (directory, "rec", ".wav");
    keepNewFile = keepNew;
    if (writeTarget == juce::File())
    {
        setState (noStream);
        return false;
    }
    auto stream = std::make_unique<juce::FileOutputStream> (writeTarget, kStreamBufferBytes);
    if (stream->failedToOpen())
    {
        // The claimed empty file is removed when no writer can be set up.
        writeTarget.deleteFile();
        setState (noStream);
        return false;
    }
    auto* rawStream = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> newWriter (
        wav.createWriterFor (stream.get(), rate, (unsigned int) reader->numChannels, 32, {}, 0));
    if (newWriter == nullptr)
    {
        stream.reset();
        writeTarget.deleteFile();
        setState (noWriter);
        return false;
    }
    stream.release();
    writer = std::move (newWriter);
    writerStream = rawStream;
    writeErrors.store (0);
    // Saving covers the crop range, whatever the selection.
    position.store (cropStart.load());
    rangeEnd = cropEnd.load();
    setState (startedWriting);
    wake();
    return true;
}

// Recorder thread under fileLock. One chunk per call; serviceThread notifies again while the state
// stays startedWriting.
void AudioRecorder::runSave()
{
    const int channels = (int) reader->numChannels;
    scratch.setSize (channels, kChunkFrames, false, false, true);
    bool failed = false;
    // One chunk per call, so a recording on the same thread is never starved.
    const auto pos = position.load();
    // 20000 frames left gives 16384 now, 3616 on the next call, which then also closes the file.
    const int n = (int) std::min<std::int64_t> (kChunkFrames, rangeEnd - pos);
    if (n > 0)
    {
        if (! readEdited (scratch, 0, n, pos)
            || ! writeAndFlush (*writer, *writerStream, scratch.getArrayOfReadPointers(), channels, n, false))
            failed = true;
        else
            position.store (pos + n);
        // More to write: return with the state still startedWriting.
        if (! failed && position.load() < rangeEnd)
            return;
    }

    if (! failed)
    {
        writer->flush();
        writerStream->flush();
        failed = writerStream->getStatus().failed();
    }
    writer.reset();
    writerStream = nullptr;
    syncDirectory (writeTarget.getParentDirectory());
    if (failed)
    {
        writeErrors.fetch_add (1);
        // The listener sees writeError, then written, and the message names the cause.
        setState (writeError);
        message ("Saving " + writeTarget.getFileName() + " failed: " + file.getFileName() + " is unchanged");
        setState (written);
        return;
    }
    setState (stoppedWriting);
    setState (written);

    auto toLoad = writeTarget;
    if (! keepNewFile)
    {
        const auto source = file;
        // The reader on the source is closed before the rename puts the new file in its place.
        unloadLocked();
        // The complete, synced file replaces the source in one step: a failure leaves
        // the source as it was and the new file beside it.
        if (::rename (writeTarget.getFullPathName().toRawUTF8(), source.getFullPathName().toRawUTF8()) != 0)
        {
            setState (renameFailed);
            message ("Could not replace " + source.getFileName() + ": the edited copy stays as "
                     + writeTarget.getFileName());
            // The source is reloaded after a failed rename, which also clears the edits.
            loadFileLocked (source);
            return;
        }
        syncDirectory (source.getParentDirectory());
        setState (renamed);
        toLoad = source;
    }
    // With keepNew the new file becomes the working copy; otherwise the replaced source is
    // reloaded.
    if (! loadFileLocked (toLoad))
        setState (loadFailed);
    if (auto* l = listener.load())
        l->reloadFinished (*this);
}

// Recorder thread under fileLock. Measures the whole file, not only the crop range. Both extremes
// start from 0, so lo stays at or below 0 and hi at or above it.
void AudioRecorder::runScan()
{
    setState (scanEnter);
    if (reader == nullptr)
        return;
    setState (scanBegin);
    const int channels = (int) reader->numChannels;
    std::vector<juce::Range<float>> ranges ((size_t) channels);
    // A single read over the file's full length while the lock is held.
    reader->readMaxLevels (0, reader->lengthInSamples, ranges.data(), channels);
    float lo = 0.0f, hi = 0.0f;
    for (const auto& r : ranges)
    {
        lo = std::min (lo, r.getStart());
        hi = std::max (hi, r.getEnd());
    }
    levelMin.store (lo);
    levelMax.store (hi);
    levelsKnown.store (true);
    setState (scanEnd);
}

//==============================================================================
// Renaming and deleting

bool AudioRecorder::renameFile (const juce::String& newName)
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return false;
    stopPlayingLocked();
    if (reader == nullptr || ! file.existsAsFile())
        return false;
    const auto trimmed = newName.trim();
    // Trimmed first: " take.wav " becomes take.wav; an empty name, a leading dot or any slash is
    // refused.
    if (trimmed.isEmpty() || trimmed.startsWithChar ('.') || trimmed.containsAnyOf ("/\\"))
    {
        setState (renameFailed);
        message ("Not renamed: \"" + newName + "\" is not a file name");
        return false;
    }
    const auto target = file.getSiblingFile (trimmed);
    if (target == file)
    {
        setState (renameFailed);
        message ("Not renamed: the name is unchanged");
        return false;
    }
    // This check gives a clear message; renameWithoutReplacing still refuses a file that appears
    // in between.
    if (target.exists())
    {
        setState (renameFailed);
        message ("Not renamed: " + target.getFileName() + " is in the way");
        return false;
    }
    const auto source = file;
    // The file is unloaded before the move and reloaded from the source if the move fails.
    unloadLocked();
    if (! renameWithoutReplacing (source, target))
    {
        setState (renameFailed);
        message ("Not renamed: " + (target.exists() ? target.getFileName() + " is in the way" : juce::String ("the card refused")));
        loadFileLocked (source);
        return false;
    }
    syncDirectory (target.getParentDirectory());
    if (loadFileLocked (target))
    {
        setState (renamed);
        return true;
    }
    setState (loadFailed);
    return false;
}

bool AudioRecorder::deleteFile()
{
    const juce::ScopedLock held (fileLock);
    if (isBusy())
        return false;
    if (reader == nullptr || ! file.existsAsFile())
        return false;
    // Two calls are needed: the first arms the delete, the second deletes only if the state is
    // still deleteArmed. Any state change in between, such as cancelDelete or playback, disarms
    // it.
    if (state.load() != deleteArmed)
    {
        stopPlayingLocked();
        setState (deleteArmed);
        return false;
    }
    const auto victim = file;
    // Unloaded before deleting, so the file stays unloaded even if deletion fails.
    unloadLocked();
    if (victim.deleteFile())
    {
        setState (fileDeleted);
        return true;
    }
    setState (deleteFailed);
    return false;
}

void AudioRecorder::cancelDelete()
{
    if (state.load() == deleteArmed)
        setState (deleteCancelled);
}

//==============================================================================
// Retro buffer

bool AudioRecorder::saveRetro (const juce::File& directory, int mask, juce::String& error)
{
    if (! keepsRetro || retroRing.getNumSamples() == 0)
    {
        error = "This recorder keeps no retro buffer";
        return false;
    }
    // retroCopy is still in use by the thread until retroPending clears.
    if (retroPending.load())
    {
        error = "The last retro take is still being written";
        return false;
    }
    const auto end = retroWritten.load (std::memory_order_acquire);
    const int size = retroRing.getNumSamples();
    // At most kRetroSeconds at the engine rate, fewer if less has been pushed: after 5 seconds of
    // audio, 5 seconds are saved.
    const int frames = (int) std::min<std::int64_t> (end, (std::int64_t) std::llround (sampleRate * kRetroSeconds));
    if (frames <= 0)
    {
        error = "Nothing played yet";
        return false;
    }
    std::array<int, kRetroChannels> sources {};
    int channels = 0;
    for (int c = 0; c < kRetroChannels; ++c)
        if ((mask >> c) & 1)
            sources[(size_t) channels++] = c;
    // An empty mask saves channels 0 and 1.
    if (channels == 0)
    {
        sources[0] = 0;
        sources[1] = 1;
        channels = 2;
    }
    const auto target = claimFreeFileName (directory, "rec", ".wav");
    if (target == juce::File())
    {
        error = "failed to create output stream";
        return false;
    }
    // The audio thread keeps writing one second ahead of the oldest frame copied here.
    retroCopy.setSize (channels, frames, false, false, true);
    // Index of the oldest frame to keep; a copy that runs past the ring's end takes two pieces.
    const int first = (int) ((end - frames) % size);
    for (int c = 0; c < channels; ++c)
    {
        const int tail = std::min (frames, size - first);
        retroCopy.copyFrom (c, 0, retroRing, sources[(size_t) c], first, tail);
        if (tail < frames)
            retroCopy.copyFrom (c, tail, retroRing, sources[(size_t) c], 0, frames - tail);
    }
    {
        const juce::ScopedLock held (fileLock);
        retroTarget = target;
    }
    // Set only after the copy and target are complete, so the thread never writes a partial copy.
    retroPending.store (true);
    wake();
    return true;
}

// Recorder thread. The writer takes the stream, and the inner scope destroys both before the
// directory is synced.
void AudioRecorder::runRetroSave()
{
    juce::File target;
    {
        const juce::ScopedLock held (fileLock);
        target = retroTarget;
    }
    bool ok = false;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (target, kStreamBufferBytes);
        if (! stream->failedToOpen())
        {
            auto* rawStream = stream.get();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> w (
                wav.createWriterFor (stream.get(), sampleRate, (unsigned int) retroCopy.getNumChannels(), 32, {}, 0));
            if (w != nullptr)
            {
                stream.release();
                ok = true;
                // The loop stops at the first failed chunk.
                for (int at = 0; ok && at < retroCopy.getNumSamples(); at += kChunkFrames)
                {
                    const int n = std::min (kChunkFrames, retroCopy.getNumSamples() - at);
                    std::array<const float*, kRetroChannels> pointers {};
                    for (int c = 0; c < retroCopy.getNumChannels(); ++c)
                        pointers[(size_t) c] = retroCopy.getReadPointer (c, at);
                    ok = writeAndFlush (*w, *rawStream, pointers.data(), retroCopy.getNumChannels(), n, false);
                    // A recording on this thread is drained between chunks.
                    if (state.load() == recording)
                        drainRecordRing();
                }
                if (ok)
                {
                    rawStream->flush();
                    ok = rawStream->getStatus().wasOk();
                }
            }
        }
    }
    syncDirectory (target.getParentDirectory());
    {
        const juce::ScopedLock held (fileLock);
        // A failed take leaves lastRetroFile empty.
        lastRetroFile = ok ? target : juce::File();
    }
    // The buffer is freed and the flag cleared last, so saveRetro cannot refill retroCopy while it
    // is being written.
    retroCopy.setSize (0, 0);
    retroPending.store (false);
    message (ok ? "Kept the last " + juce::String (kRetroSeconds) + " s as " + target.getFileName()
                : "Could not write " + target.getFileName() + " to the SD card");
}

//==============================================================================
// The recorder's thread

void AudioRecorder::serviceThread()
{
    // While fileWorkHeld is set, a pass does nothing at all, not even drain a recording.
    if (fileWorkHeld.load())
        return;
    // Recording never waits for the lock the message thread's commands take.
    const int s = state.load();
    // A running take is drained without fileLock; the lock is taken only to close the take after a
    // write error.
    if (s == recording)
    {
        drainRecordRing();
        if (writeErrors.load() > 0)
        {
            const juce::ScopedLock held (fileLock);
            finishRecording();
            return;
        }
    }
    else if (s == stopPending)
    {
        // The final drain and closing happen under the lock so no command runs in between.
        const juce::ScopedLock held (fileLock);
        drainRecordRing();
        finishRecording();
    }
    else
    {
        const juce::ScopedLock held (fileLock);
        // Read again under the lock, since a command may have changed the state before the lock
        // was taken.
        const int now = state.load();
        if (now == playing)
        {
            refillPlayRing();
            // Playback ends once the range is done and the ring has been played out.
            if (playRangeDone.load() && playAvailable.load() == 0)
                setState (stopped);
        }
        else if (now == startedWriting || now == writePending)
        {
            if (writer != nullptr && reader != nullptr)
            {
                runSave();
                // The next chunk follows at once instead of after kPollMs.
                if (state.load() == startedWriting)
                    thread->notify();   // next chunk at once
            }
        }
        else if (now == scanPending || now == scanEnter || now == scanBegin)
        {
            runScan();
        }
    }
    // The retro take is written after the state work of each pass; it takes fileLock only briefly.
    if (retroPending.load())
        runRetroSave();
    // exchange clears the flag, so each load draws its trace once.
    if (overviewPending.exchange (false))
    {
        const juce::ScopedLock held (fileLock);
        drawOverview();
    }
}

// Recorder thread under fileLock. The file is split into peakLength equal parts, one entry each:
// 48000 frames over 400 entries gives 120 frames per entry.
void AudioRecorder::drawOverview()
{
    // The trace of a loaded file: its whole length over the peak history. Long files are
    // left blank rather than read whole here.
    if (reader == nullptr || peakLength <= 0 || reader->lengthInSamples <= 0
        || reader->lengthInSamples * reader->numChannels > kMaxOverviewSamples)
        return;
    const int channels = std::min ((int) reader->numChannels, kMaxChannels);
    const auto frames = reader->lengthInSamples;
    std::vector<std::vector<PeakPair>> overview ((size_t) channels, std::vector<PeakPair> ((size_t) peakLength));
    std::vector<juce::Range<float>> ranges ((size_t) reader->numChannels);
    for (int i = 0; i < peakLength; ++i)
    {
        const auto from = frames * i / peakLength, to = frames * (i + 1) / peakLength;
        // Files with fewer frames than entries leave some parts empty; those keep the default
        // PeakPair.
        if (to <= from)
            continue;
        reader->readMaxLevels (from, to - from, ranges.data(), (int) reader->numChannels);
        for (int c = 0; c < channels; ++c)
            overview[(size_t) c][(size_t) i] = { ranges[(size_t) c].getStart(), ranges[(size_t) c].getEnd() };
    }
    // The file reads are done before taking peakLock, so the audio thread's addPeaks waits only
    // for the copy.
    const juce::SpinLock::ScopedLockType held (peakLock);
    // A history with fewer channels than needed is left as it was.
    if ((int) peaks.size() < channels)
        return;
    for (int c = 0; c < channels; ++c)
        peaks[(size_t) c] = overview[(size_t) c];
    // copyPeakHistory starts after peakIndex: the oldest entry is entry 0.
    peakIndex = peakLength - 1;
}
} // namespace sonavor
