// The record page's controller side: the two recorders and the active one, the selected
// channel, the arm masks, monitoring and the MOut/POut routings, the sample list, the
// page's commands and encoders, and what the screen's recorder page shows.
#pragma once

#include "controller/CorvelGUI.h"
#include "engine/Handover.h"
#include "media/AudioRecorder.h"
#include "media/SampleList.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sonavor
{
class Corvel;

class RecordPage
{
public:
    static constexpr int kOutputChannels = 8, kInputChannels = 16, kRouteOutputs = 8;
    static constexpr int kPeakHistoryLength = 350;   // half the trace's width in pixels
    // The buttons of the page (action = button page x 8 + button).
    struct Button
    {
        static constexpr int mon = 0, arm = 1, recO = 2, recI = 3, play = 4, swRec = 5, sine = 6, keep = 7, mOut1 = 8,
                             pOut1 = 16, norm = 24, rev = 25, crop = 26, play2 = 28, save = 32, saveN = 33, ren = 34,
                             load = 35, play3 = 36, del = 39;
    };

    RecordPage (Corvel& controller, CorvelGUI& screen, const juce::File& samplesDirectory);
    ~RecordPage();

    AudioRecorder& getOutputRecorder() noexcept { return outputRecorder; }
    AudioRecorder& getInputRecorder() noexcept { return inputRecorder; }
    // Any thread.
    AudioRecorder* getActiveRecorder() noexcept { return active.load (std::memory_order_acquire); }
    bool isOutputActive() const noexcept { return active.load() == &outputRecorder; }
    SampleList& getSampleList() noexcept { return sampleList; }
    const juce::File& getSamplesDirectory() const noexcept { return samplesDirectory; }
    // The device's rate: both recorders record and play at it. Message thread, device start.
    void setSampleRate (double rate);

    // Commands (message thread) --------------------------------------------------------
    void setMonitor (bool on);
    void toggleArm();
    void toggleRecording (bool output);
    void togglePlayback();
    void switchRecorder();
    void setSine (bool on);
    void toggleMonitorRoute (int output);
    void togglePlaybackRoute (int output);
    void toggleNormalise();
    void toggleReverse();
    void toggleCrop();
    void save (bool keepNew);
    void rename();
    void load();
    void deletePressed();
    void keepRetro();
    // Any other key while a delete or a rename waits: the delete is cancelled, the rename
    // left without renaming.
    void cancelPending();

    // Lights (message thread).
    bool light (int action);

    // Panel (message thread unless said) -------------------------------------------------
    int getSelectedChannel() const noexcept { return selectedChannel; }
    // Up/down: the previous or next channel, wrapping at 8 or 16 channels.
    void stepChannel (int direction);
    bool isRenaming() const noexcept { return renaming; }
    // Left/right while renaming: the cursor over the name, wrapping.
    void moveNameCursor (int direction);
    int getNameCursor() const noexcept { return nameCursor; }
    // Push keys on pages 0, 3 and 4: 0 plays, 3 turns the zoom to 1000 minus itself.
    void pushKey (int position, int legendPage);
    // Left/right (page change): the list selection follows the list position.
    void selectListEntry();
    // Encoder column 0..3 of a sample view (Select, Start, Length, Zoom) turned: queued for
    // the tick. Audio thread; lock- and allocation-free.
    void encoderStep (int column, float increment) noexcept;
    // The value column (page x 8 + column) shows: list position, start, length, zoom.
    float value (int index);

    // The tick: applies encoder steps, and redraws the page when something changed.
    void tick();
    // Redraws lights and the page now.
    void refresh();

private:
    AudioRecorder& recorder() noexcept { return *active.load(); }
    int& armMask() noexcept { return isOutputActive() ? outputMask : inputMask; }
    void makeActive (bool output);
    void showView();
    void showLights();
    void applyEncoderSteps();

    Corvel& corvel;
    CorvelGUI& gui;
    juce::File samplesDirectory;
    AudioRecorder outputRecorder { "output recorder", "Rec O", kOutputChannels, true };
    AudioRecorder inputRecorder { "input recorder", "Rec I", kInputChannels };
    std::atomic<AudioRecorder*> active { &inputRecorder };
    SampleList sampleList;

    int selectedChannel = 0;
    int outputMask = 0, inputMask = 0;
    bool monitor = false, sineOn = false;
    std::array<std::array<bool, kRouteOutputs>, kInputChannels> mOut {}, pOut {};

    bool renaming = false;
    int renameStatus = -1;   // the rename flow's own status while it runs, else -1
    int nameCursor = 0;
    juce::String nameBeforeRename;
    float characterIndex = 0.0f;

    struct EncoderStep
    {
        int column = 0;
        float increment = 0.0f;
    };
    HandoverQueue<EncoderStep, 256> encoderSteps;   // from the encoder dispatch (audio thread)
    float rowRemainder = 0.0f, startRemainder = 0.0f, lengthRemainder = 0.0f;
    int lastState = -1;
    std::int64_t lastFrames = -1;
    bool dirty = true;
    bool wasShowing = false;
};
} // namespace sonavor
