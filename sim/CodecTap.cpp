// The world on the other side of the simulated codec.
#include "sim/CodecTap.h"

#include "devices/AudioMaster.h"
#include "presets/CheckedFileWrite.h"
#include "presets/RegularFile.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace sonavor::sim
{
namespace
{
// The largest input file held in memory.
constexpr std::int64_t kMaxInputBytes = std::int64_t { 512 } << 20;

// Copies a fixed channel map so the constructor can shorten it to the codec's real channel count.
template <size_t N>
std::vector<int> asVector (const std::array<int, N>& map)
{
    return { map.begin(), map.end() };
}

// Flushes the file's data to disk before it is renamed into place; false when it cannot be opened
// or the flush fails.
bool syncFile (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}
} // namespace

CodecTap::CodecTap (const DeskAudio& d, const juce::String& codecName, int variant) : desk (d), codec (codecName)
{
    int numInputs = 0, numOutputs = 0;
    // Channel counts come from the desk device whose description equals the codec name, the last
    // one if several match; without a match both stay 0, the maps are cut to nothing and no ports
    // are registered.
    for (auto& device : desk.getDevices())
        if (device.description == codec)
        {
            numInputs = device.numInputs;
            numOutputs = device.numOutputs;
        }
    // Entry j of each map is the codec channel that source or sink j stands for; any variant other
    // than 1 uses the variant 0 maps.
    inputChannelOfSource = variant == 1 ? asVector (AudioMaster::inMapVariant1) : asVector (AudioMaster::inMapVariant0);
    outputChannelOfSink = variant == 1 ? asVector (AudioMaster::outMapVariant1) : asVector (AudioMaster::outMapVariant0);
    inputChannelOfSource.resize ((size_t) juce::jmin (numInputs, (int) inputChannelOfSource.size()));
    outputChannelOfSink.resize ((size_t) juce::jmin (numOutputs, (int) outputChannelOfSink.size(), kMaxChannels));

    jack_status_t status {};
    // Joins the desk's named server without starting one; on failure client stays null, which the
    // connection and recording methods check for.
    client = jack_client_open ("sonavor-sim", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                               desk.getServerName().toRawUTF8());
    if (client == nullptr)
        return;
    sampleRate = (double) jack_get_sample_rate (client);
    // Sources are JACK output ports named in_1 onwards that feed what reads the codec's capture
    // side; sinks are input ports named out_1 onwards that receive what goes to its playback.
    for (size_t i = 0; i < inputChannelOfSource.size(); ++i)
        sources.push_back (jack_port_register (client, ("in_" + juce::String ((int) i + 1)).toRawUTF8(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    for (size_t i = 0; i < outputChannelOfSink.size(); ++i)
        sinks.push_back (jack_port_register (client, ("out_" + juce::String ((int) i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    // One pointer per sink, refilled each block, forms the channel array handed to the WAV writer.
    sinkBuffers.assign (sinks.size(), nullptr);
    for (auto& p : peaks)
        p.store (0.0f);
    // JACK takes these callbacks only before the client is activated, which activate() does later.
    jack_set_process_callback (client, &CodecTap::process, this);
    jack_set_xrun_callback (client, &CodecTap::xrunHappened, this);
    jack_set_port_connect_callback (client, &CodecTap::connectionChanged, this);
    jack_on_shutdown (client, &CodecTap::shutDown, this);
}

CodecTap::~CodecTap()
{
    if (client != nullptr)
    {
        // Deactivating first means no process callback can still reach the writer when it is
        // destroyed.
        jack_deactivate (client);
        jack_client_close (client);
    }
    writer.reset();
    writerThread.stopThread (5000);
    // While a temporary is still named, no recording was moved into place, so the leftover is
    // removed.
    if (recordingTemporary != juce::File())
        recordingTemporary.deleteFile();
}

bool CodecTap::setInputFile (const juce::File& wav, juce::String& error)
{
    auto stream = std::make_unique<RegularFileInputStream> (wav);
    if (! stream->openedOk())
    {
        error = wav.getFullPathName() + ": " + stream->refusal();
        return false;
    }
    juce::WavAudioFormat format;
    // With true the format deletes the stream itself when it cannot read it, so ownership is
    // released into the call.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = wav.getFullPathName() + " is not a WAV file this program can read";
        return false;
    }
    // The whole file is held as floats, four bytes per sample and channel, within 512 MiB: for
    // stereo that is 67,108,864 frames, some 23 minutes at 48 kHz. The length must also fit the
    // buffer's int sample count.
    if (reader->numChannels == 0 || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0
        || (std::int64_t) reader->numChannels * reader->lengthInSamples * 4 > kMaxInputBytes
        || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = wav.getFullPathName() + ": empty, or too long to play";
        return false;
    }
    juce::AudioBuffer<float> file ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&file, 0, file.getNumSamples(), 0, true, true))
    {
        error = wav.getFullPathName() + ": cannot read its samples";
        return false;
    }
    const double ratio = reader->sampleRate / sampleRate;
    if (std::abs (ratio - 1.0) < 1.0e-9)
    {
        input = std::move (file);
        return true;
    }
    // Example: a 44.1 kHz file on a 48 kHz server gives ratio 0.91875, so 44,100 samples become
    // 48,000.
    const int length = (int) std::floor (file.getNumSamples() / ratio);
    input.setSize (file.getNumChannels(), juce::jmax (1, length));
    input.clear();
    for (int c = 0; c < file.getNumChannels(); ++c)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, file.getReadPointer (c), input.getWritePointer (c), length, file.getNumSamples(), 0);
    }
    return true;
}

bool CodecTap::setRecordingFile (const juce::File& wav, juce::String& error)
{
    if (client == nullptr || sinks.empty())
    {
        error = "the codec " + codec + " is not on the desk";
        return false;
    }
    if (wav.isDirectory() || (wav.exists() && ! wav.existsAsFile()))
    {
        error = wav.getFullPathName() + " exists and is not a file";
        return false;
    }
    recordingTarget = wav;
    // The recording goes to a hidden sibling first and is moved over the target only after
    // stopRecording has checked it. A stale one is deleted because juce::FileOutputStream appends
    // to an existing file.
    recordingTemporary = wav.getSiblingFile ("." + wav.getFileName() + ".recording");
    recordingTemporary.deleteFile();
    if (! wav.getParentDirectory().createDirectory())
    {
        error = "cannot create " + wav.getParentDirectory().getFullPathName();
        return false;
    }
    auto stream = std::make_unique<juce::FileOutputStream> (recordingTemporary);
    if (! stream->openedOk())
    {
        error = "cannot write " + recordingTemporary.getFullPathName();
        return false;
    }
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> fileWriter (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) sinks.size(), 32, {}, 0));
    if (fileWriter == nullptr)
    {
        error = "cannot write a WAV file to " + recordingTemporary.getFullPathName();
        return false;
    }
    stream.release();   // the WAV writer owns it now
    writerThread.startThread();
    // A second of audio in flight: the writer thread never falls that far behind.
    writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (fileWriter.release(), writerThread, (int) sampleRate);
    return true;
}

bool CodecTap::activate() { return client != nullptr && jack_activate (client) == 0; }

// Gives own port the connections of the desk's serverPort: a source is wired to each input reading
// that capture channel, a sink from each output playing to that channel. False when serverPort is
// missing, has no connections, or a join fails; joined counts new connections.
bool CodecTap::connectPeers (const juce::String& serverPort, jack_port_t* own, bool ownIsSource, int& joined)
{
    auto* port = jack_port_by_name (client, serverPort.toRawUTF8());
    if (port == nullptr)
        return false;
    bool connected = false;
    if (const char** peers = jack_port_get_all_connections (client, port))
    {
        connected = true;
        const auto* ownName = jack_port_name (own);
        // Peers already joined are skipped, so repeated calls add only what is missing.
        for (auto** p = peers; *p != nullptr; ++p)
        {
            // The server port's peers include this client's own port once it is joined.
            if (juce::String (*p) == ownName || jack_port_connected_to (own, *p))
                continue;
            const bool ok = (ownIsSource ? jack_connect (client, ownName, *p) : jack_connect (client, *p, ownName)) == 0;
            joined += ok ? 1 : 0;
            connected = ok && connected;
        }
        jack_free (peers);
    }
    return connected;
}

bool CodecTap::connectAll (int& joined)
{
    bool all = true;
    for (size_t j = 0; j < sources.size(); ++j)
        all = connectPeers (desk.capturePortOf (codec, inputChannelOfSource[j]), sources[j], true, joined) && all;
    for (size_t j = 0; j < sinks.size(); ++j)
        all = connectPeers (desk.playbackPortOf (codec, outputChannelOfSink[j]), sinks[j], false, joined) && all;
    return all;
}

bool CodecTap::anyConnected() const
{
    for (auto* port : sinks)
        if (jack_port_connected (port) > 0)
            return true;
    for (auto* port : sources)
        if (jack_port_connected (port) > 0)
            return true;
    return false;
}

// Retries every 50 ms until every port has joined or timeoutMs has passed; at least one attempt is
// made even with a timeout of 0.
bool CodecTap::connectToCodec (int timeoutMs)
{
    if (client == nullptr)
        return false;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // Cleared before the attempt so a change during it is still seen by reconnectIfReopened.
        connectionsChanged.store (false);
        int joined = 0;
        if (connectAll (joined))
        {
            codecWasClosed = false;
            return true;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

bool CodecTap::reconnectIfReopened()
{
    // Acts once per connection notification, since exchange clears the flag, and never after the
    // server shut down.
    if (client == nullptr || serverGone.load() || ! connectionsChanged.exchange (false))
        return false;
    // The application's codec ports went away: the codec is closed until new ones appear.
    if (! anyConnected())
        codecWasClosed = true;
    int joined = 0;
    connectAll (joined);
    // A reopening is reported only when the ports were found gone, in this call or an earlier one,
    // and new peers were then joined.
    if (joined == 0 || ! codecWasClosed)
        return false;
    codecWasClosed = false;
    // Reopening time in seconds of recording: 96,000 samples at 48 kHz gives 2.0.
    reopenTimes.push_back ((double) recordedSamples.load() / sampleRate);
    return true;
}

void CodecTap::startRecording() noexcept
{
    // Recording is off while counters and the input position are reset, since process touches them
    // only while it is on; the last store publishes them to its acquire load.
    recording.store (false);
    xruns.store (0);
    recordedSamples.store (0);
    droppedSamples.store (0);
    reopenTimes.clear();
    for (auto& p : peaks)
        p.store (0.0f);
    inputPosition = 0;
    recording.store (true);
}

bool CodecTap::stopRecording (juce::String& error)
{
    recording.store (false);
    if (client != nullptr)
        jack_deactivate (client);   // returns once no process callback runs
    if (writer == nullptr)
        return true;
    writer.reset();   // writes what is queued, then the WAV header, and closes the file
    writerThread.stopThread (5000);

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> check (
        format.createReaderFor (new juce::FileInputStream (recordingTemporary), true));
    // Blocks the queue had no room for were never written, so the file should hold exactly the
    // rest; another length or channel count means writes failed.
    const auto expected = recordedSamples.load() - droppedSamples.load();
    if (check == nullptr || check->lengthInSamples != expected || (int) check->numChannels != (int) sinks.size())
    {
        error = "the recording " + recordingTemporary.getFullPathName() + " was not written completely (disk full?)";
        return false;
    }
    check.reset();
    // The data is flushed, renamed over the target, then the folder flushed so the rename itself
    // lasts.
    if (! syncFile (recordingTemporary) || ! recordingTemporary.moveFileTo (recordingTarget)
        || ! syncDirectory (recordingTarget.getParentDirectory()))
    {
        error = "cannot put the recording in place at " + recordingTarget.getFullPathName();
        return false;
    }
    // Tells the destructor there is no temporary left to delete.
    recordingTemporary = juce::File();
    return true;
}

// Largest absolute sample per sink since startRecording.
std::vector<float> CodecTap::getPeaks() const
{
    std::vector<float> values;
    for (size_t j = 0; j < sinks.size(); ++j)
        values.push_back (peaks[j].load());
    return values;
}

void CodecTap::connectionChanged (jack_port_id_t, jack_port_id_t, int, void* arg)
{
    // jackd's notification thread: only a flag here, the joins happen on the caller's thread.
    static_cast<CodecTap*> (arg)->connectionsChanged.store (true);
}

void CodecTap::shutDown (void* arg) { static_cast<CodecTap*> (arg)->serverGone.store (true); }

int CodecTap::xrunHappened (void* arg)
{
    auto& self = *static_cast<CodecTap*> (arg);
    if (self.recording.load (std::memory_order_relaxed))
        self.xruns.fetch_add (1);
    return 0;
}

int CodecTap::process (unsigned int frames, void* arg)
{
    auto& self = *static_cast<CodecTap*> (arg);
    // Read once so the whole block plays and records under the same decision.
    const bool on = self.recording.load (std::memory_order_acquire);
    const auto n = (int) frames;

    // The file once, or over and over: in up to two pieces when it wraps within the block.
    const auto length = (std::int64_t) self.input.getNumSamples();
    // Example: file 1000 samples, position 900, block 256, looping: available 100, wrapped 156,
    // next position 156. Without looping wrapped is 0 and the block ends in silence.
    const auto available = on ? juce::jlimit<std::int64_t> (0, n, length - self.inputPosition) : 0;
    // Capped at the file length, so a file shorter than the block plays at most twice in it:
    // length 100 and block 256 give 200 samples, then 56 zeros.
    const auto wrapped = on && self.looping ? std::min<std::int64_t> (n - available, length) : 0;
    for (size_t j = 0; j < self.sources.size(); ++j)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (self.sources[j], frames));
        // Sources beyond the file's channels, and every source while not recording, output
        // silence.
        const bool playing = available + wrapped > 0 && (int) j < self.input.getNumChannels();
        if (playing)
        {
            std::copy_n (self.input.getReadPointer ((int) j, (int) self.inputPosition), available, out);
            std::copy_n (self.input.getReadPointer ((int) j, 0), wrapped, out + available);
        }
        std::fill (out + (playing ? available + wrapped : 0), out + n, 0.0f);
    }
    if (! on)
        return 0;
    self.inputPosition = wrapped > 0 ? wrapped : self.inputPosition + available;
    // Example: position 744, block 256, length 1000 reaches exactly 1000 and starts over at 0.
    if (self.looping && self.inputPosition >= length)
        self.inputPosition = 0;

    for (size_t j = 0; j < self.sinks.size(); ++j)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (self.sinks[j], frames));
        // These buffers are valid only during this callback; the threaded writer copies from them
        // into its queue.
        self.sinkBuffers[j] = in;
        float peak = self.peaks[j].load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (in[i]));
        self.peaks[j].store (peak, std::memory_order_relaxed);
    }
    // write is false when the one-second queue is full; the block is lost and counted so
    // stopRecording expects the shorter file.
    if (self.writer != nullptr && ! self.writer->write (self.sinkBuffers.data(), n))
        self.droppedSamples.fetch_add (n, std::memory_order_relaxed);
    // Every block while recording is counted, written or not, with or without a recording file.
    self.recordedSamples.fetch_add (n, std::memory_order_release);
    return 0;
}
} // namespace sonavor::sim
