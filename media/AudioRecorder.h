// One recorder: records up to 16 channels to a 32-bit float WAV file, plays a file back,
// and holds the working copy of one file for the sample editor (pending crop, reverse and
// normalise, saved into a new file). File work runs on the recorder's own thread; the audio
// callback only copies into and out of ring buffers.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonavor
{
// The recorder's status codes; the record page shows statusText (code).
namespace RecorderStatus
{
    inline constexpr int noFile = 0, deleteCancelled = 1, deleteArmed = 2, deleteFailed = 3, fileDeleted = 4,
                         cannotUnload = 5, loaded = 6, loadFailed = 7, renameFailed = 8, renameMode = 9, renamed = 10,
                         nameChanged = 11, playing = 12, stopped = 13, recording = 14, reset = 15, busyWriting = 16,
                         stopPending = 17, written = 18, fileChanged = 19, writtenSamples = 20, readDone = 21,
                         readError = 22, writeError = 23, startedWriting = 24, writePending = 25, noStream = 26,
                         noWriter = 27, noRate = 28, stoppedWriting = 29, saveOrUndo = 30, scanPending = 31,
                         scanEnter = 32, scanBegin = 33, scanEnd = 34, loadEnter = 35, loadBegin = 36, loadLock = 37,
                         loadStream = 38;
    inline constexpr int kCount = 39;
} // namespace RecorderStatus

// The text of a status code, "" outside 0..38. Any thread.
juce::String recorderStatusText (int code, std::int64_t writtenSamples = 0);

// The first name prefix + ("" or 2, 3, ...) + extension in directory that no file has, and
// that file created empty, exclusively: a name that appears meanwhile is skipped, an
// existing file is never touched. An invalid file when none can be created.
juce::File claimFreeFileName (const juce::File& directory, const juce::String& prefix, const juce::String& extension);

class AudioRecorder
{
public:
    static constexpr int kMaxChannels = 16;
    static constexpr int kRouteOutputs = 8;
    static constexpr int kRetroSeconds = 30;
    static constexpr int kRetroChannels = 8;
    enum class Edit { crop = 1, reverse = 2, normalise = 3 };

    // Told of what changed, on the recorder's thread or the message thread; each call
    // should only ask for a screen update.
    class AudioRecorderListener
    {
    public:
        virtual ~AudioRecorderListener() = default;
        virtual void recorderStateChanged (AudioRecorder&, int newState) {}
        virtual void recordingFinished (AudioRecorder&) {}
        virtual void reloadFinished (AudioRecorder&) {}
        virtual void selectionChanged (AudioRecorder&) {}
        // Something the user should read (a lost frame count, a full card, a refused name).
        virtual void recorderMessage (AudioRecorder&, const juce::String& text) {}
    };

    // name: "output recorder" or "input recorder"; threadName: "Rec O" or "Rec I";
    // maxChannels 8 or 16; keepsRetro: the output recorder keeps the last 30 s of its
    // outputs. Starts the thread (pinned to core 1, or the process ends with status 201).
    AudioRecorder (const juce::String& name, const juce::String& threadName, int maxChannels, bool keepsRetro = false);
    ~AudioRecorder();

    const juce::String& getName() const noexcept { return name; }
    void setListener (AudioRecorderListener* l) noexcept { listener.store (l); }

    // Rate of recording and of the rings. Allocates the retro ring. Message thread, while
    // no audio thread calls pushBlock or renderPlayback.
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate; }
    // Resizes every channel's peak history to n entries. Message thread, at construction.
    void setPeakHistoryLength (int n);

    // Commands (message thread) -----------------------------------------------------------
    // Starts recording the channels of mask (at most maxChannels of them) into file, which
    // must be a new file (see claimFreeFileName). False and the reason in error; error is
    // empty when the recorder was busy.
    bool startRecording (const juce::File& file, int mask, int maxChannels, juce::String& error);
    // Asks a running recording to stop (state 17); the thread closes and loads the take.
    void requestStop();
    // Starts or stops playback; ignored while busy.
    void togglePlayback();
    void stopPlaying();
    bool loadFile (const juce::File& file);
    bool unloadFile();
    // Pending edits: each toggles; the state tells what happened (0 without a file, 19).
    void toggleNormalise();
    void toggleReverse();
    void toggleCrop();
    // Writes the working copy with its edits into the first free "rec" name of directory,
    // then (keepNew false) replaces the source with it. Runs on the recorder's thread.
    bool startSave (const juce::File& directory, bool keepNew);
    // Renames the working file to newName (with extension) in its folder. An existing file
    // of that name is never replaced: state 8 and a message naming it.
    bool renameFile (const juce::String& newName);
    // First call arms (state 2), second deletes (state 4 or 3). cancelDelete: state 1.
    bool deleteFile();
    void cancelDelete();
    bool isDeleteArmed() const noexcept { return state.load() == RecorderStatus::deleteArmed; }
    // Writes the last 30 s of the outputs (channels of mask; 1 and 2 when 0) as a new take
    // in directory, beside anything running. False when there is nothing kept yet or a
    // retro save is still running.
    bool saveRetro (const juce::File& directory, int mask, juce::String& error);
    bool isRetroSaving() const noexcept { return retroPending.load(); }
    juce::File getLastRetroFile() const;

    // Selection and zoom, in frames of the loaded file. Message thread.
    void setSelection (std::int64_t start, std::int64_t length);
    std::int64_t getSelectionStart() const noexcept { return selectionStart.load(); }
    std::int64_t getSelectionLength() const noexcept { return selectionLength.load(); }
    std::int64_t getCropStart() const noexcept { return cropStart.load(); }
    std::int64_t getCropEnd() const noexcept { return cropEnd.load(); }
    void setZoom (float zoom);
    float getZoom() const noexcept { return zoom; }
    int getFramesPerPeak() const noexcept { return framesPerPeak.load(); }
    // The working file's name (with extension), as edited; set by the rename flow.
    juce::String getFileName() const;
    void setFileName (const juce::String& fileName);

    // State -------------------------------------------------------------------------------
    int getState() const noexcept { return state.load(); }
    juce::String getStatusText() const;
    bool isWriting() const noexcept;
    bool isScanning() const noexcept;
    bool isRecording() const noexcept { return state.load() == RecorderStatus::recording; }
    bool isPlaying() const noexcept { return state.load() == RecorderStatus::playing; }
    // Writing, scanning, recording, or a recording that is being finished.
    bool isBusy() const noexcept;
    bool hasFile() const;
    juce::File getFile() const;
    bool hasEdit (Edit e) const noexcept;
    std::int64_t getFileLength() const noexcept { return fileLength.load(); }
    int getFileChannels() const noexcept { return fileChannels.load(); }
    double getFileSampleRate() const noexcept { return fileRate.load(); }
    float getLevelMax() const noexcept { return levelMax.load(); }
    bool areLevelsKnown() const noexcept { return levelsKnown.load(); }
    int getRecordedChannels() const noexcept { return recordedChannels; }
    std::int64_t getFramesRecorded() const noexcept { return framesRecorded.load(); }
    // Frames of the running (or last) take that could not be kept because the card fell
    // more than the ring's two seconds behind.
    std::int64_t getFramesLost() const noexcept { return framesLost.load(); }
    int getWriteErrors() const noexcept { return writeErrors.load(); }
    // Frames of the working copy read ahead for playback.
    int getPlayBuffered() const noexcept { return playAvailable.load(); }
    // Frames recorded but not yet written to the card.
    int getRecordBacklog() const noexcept { return recordAvailable.load(); }

    // Peak history of channel c: (min, max) pairs, oldest first, ending at the newest.
    std::vector<std::pair<float, float>> copyPeakHistory (int channel) const;

    // Audio thread --------------------------------------------------------------------------
    // Copies the armed channels of this block (channels: 24 pointers) into the record ring
    // while recording, and the first eight into the retro ring when kept. Never blocks on
    // file work, never allocates; a full ring drops the frames that do not fit and counts them.
    void pushBlock (const float* const* channels, int numChannels, int numFrames) noexcept;
    // While playing: clears outputs[0..numOutputs) and mixes the play ring's channel c into
    // output o < 8 when bit c of routes[o] is set, at 1/k for k routed channels. Silent on
    // an underrun.
    void renderPlayback (float* const* outputs, int numOutputs, const std::array<std::uint16_t, kRouteOutputs>& routes,
                         int numFrames) noexcept;

    // Thread work, exposed for the thread object. Recorder thread.
    void serviceThread();
    // Holds the thread's file work, as a card that stalls does (tests). Any thread.
    void holdFileWork (bool hold) noexcept { fileWorkHeld.store (hold); }

private:
    class AudioRecorderThread;
    struct PeakPair
    {
        float min = 0.0f, max = 0.0f;
    };

    void setState (int code);
    void notifyState (int code);
    void message (const juce::String& text);
    void wake() noexcept;
    bool busyForFileWork() const noexcept;
    void resetPeakHistory();
    void updateFramesPerPeak (double rate);
    void addPeaks (const float* const* ring, int start, int n) noexcept;

    bool loadFileLocked (const juce::File& file);
    void unloadLocked();
    void stopPlayingLocked();
    void toggleEdit (Edit e);
    void addEdit (Edit e);
    bool removeEdit (Edit e);

    // Recorder thread
    void drainRecordRing();
    void finishRecording();
    void refillPlayRing();
    // Reads n frames of the working copy at range position pos (edits applied) into
    // dest at offset. Under fileLock.
    bool readEdited (juce::AudioBuffer<float>& dest, int offset, int n, std::int64_t pos);
    void runSave();
    void runScan();
    void runRetroSave();
    void drawOverview();
    bool writeAndFlush (juce::AudioFormatWriter& writer, juce::FileOutputStream& stream, const float* const* data,
                        int channels, int n, bool sync);

    const juce::String name;
    const int maxChannelsOfKind;
    const bool keepsRetro;
    std::atomic<AudioRecorderListener*> listener { nullptr };
    std::unique_ptr<AudioRecorderThread> thread;
    std::atomic<bool> fileWorkHeld { false };

    // Guards the working copy between the message thread and the recorder thread (never
    // taken by the audio thread).
    mutable juce::CriticalSection fileLock;
    // Guards the peak history (audio thread writes, screen reads; short holds).
    mutable juce::SpinLock peakLock;

    std::atomic<int> state { RecorderStatus::noFile };
    juce::File file;
    juce::String fileName;
    juce::File writeTarget;
    bool keepNewFile = true;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* writerStream = nullptr;   // owned by writer
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::atomic<int> fileChannels { 0 };
    std::atomic<double> fileRate { 0.0 };
    std::atomic<std::int64_t> fileLength { 0 };

    double sampleRate = 48000.0;
    std::atomic<float> zoom { 900.0f };
    std::atomic<int> framesPerPeak { 25 };

    // Record ring: audio thread writes at recordWrite, recorder thread reads at recordRead.
    juce::AudioBuffer<float> recordRing;
    int recordWrite = 0, recordRead = 0;
    std::atomic<int> recordAvailable { 0 };
    std::array<int, kMaxChannels> sourceChannels {};
    int recordedChannels = 0;
    int channelMask = 0;
    std::atomic<std::int64_t> framesRecorded { 0 }, framesLost { 0 };
    std::int64_t framesLostReported = 0;
    std::atomic<int> writeErrors { 0 };
    double lastSyncMs = 0.0;

    // Play ring: recorder thread writes, audio thread reads; playAvailable frames in it.
    juce::AudioBuffer<float> playRing;
    int playWrite = 0, playRead = 0;
    std::atomic<int> playAvailable { 0 };
    std::atomic<bool> playRangeDone { false };   // the thread has read up to the range's end
    std::atomic<std::int64_t> position { 0 };
    std::int64_t rangeEnd = 0;

    std::atomic<std::int64_t> selectionStart { 0 }, selectionLength { 0 }, cropStart { 0 }, cropEnd { 0 };
    std::atomic<std::uint8_t> edits { 0 };   // bit per Edit
    std::atomic<float> levelMin { 0.0f }, levelMax { 0.0f };
    std::atomic<bool> levelsKnown { false };
    juce::AudioBuffer<float> scratch;   // recorder thread: reads for saving and scanning

    // Peak history.
    std::vector<std::vector<PeakPair>> peaks;
    int peakLength = 0, peakIndex = 0, peakCountdown = 0;

    // Retro ring (output recorder): the last 31 s of the first eight outputs, always
    // written by the audio thread; a save copies the newest 30 s while the extra second
    // keeps those frames from being overwritten during the copy.
    juce::AudioBuffer<float> retroRing;
    std::atomic<std::int64_t> retroWritten { 0 };
    std::atomic<bool> retroPending { false };
    std::atomic<bool> overviewPending { false };
    juce::AudioBuffer<float> retroCopy;
    juce::File retroTarget, lastRetroFile;
};
} // namespace sonavor
