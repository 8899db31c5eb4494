// The window's close box, pressed as a window manager does: "No" keeps everything
// running, "Yes" shuts down in order and the process ends with status 0 and no thread.
#include "BoardFixture.h"

#include <thread>

namespace sonavor::test
{
namespace
{
// The question box: a window of its own, titled "Warning".
sim::DisplayProbe::WindowId waitForQuestion (sim::DisplayProbe& display, bool present)
{
    return waitForWindow (display, "Warning", present);
}

// Presses a key on the question box until the box goes or the program ends, as a user
// presses again when a key was not taken (a single press has gone unanswered on a loaded
// machine). True once the box has gone or the program has ended.
bool answerQuestion (sim::SimulatedBoard& board, sim::DisplayProbe& display, sim::DisplayProbe::WindowId box, const char* key)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (! display.pressKey (box, key))
            return false;
        for (int waited = 0; waited < 1000; waited += 50)
        {
            if (! board.isRunning() || display.findMappedWindow ("Warning") == 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
    return false;
}
} // namespace

TEST (CloseBox, NoKeepsRunningAndYesShutsDownWithStatusZeroAndNoThreadLeft)
{
    auto options = boardOptions();
    options.preset = factoryPreset ("000");
    auto board = launchBoard (options);
    ASSERT_NE (board, nullptr);
    ASSERT_TRUE (board->waitUntilStarted (kStartUpMs)) << board->getApplicationOutput();
    auto& display = board->getDisplayProbe();
    const auto window = waitForWindow (display, sim::SimulatedBoard::windowTitle);
    ASSERT_NE (window, 0u);

    // "No" (the box's Escape key): the question goes, the program and its audio go on.
    ASSERT_TRUE (display.requestClose (window));
    auto box = waitForQuestion (display, true);
    ASSERT_NE (box, 0u) << display.mappedWindowTitles().joinIntoString (" | ");
    ASSERT_TRUE (answerQuestion (*board, display, box, "Escape"));
    EXPECT_FALSE (board->waitForExit (2000).has_value());
    EXPECT_NE (display.findMappedWindow (sim::SimulatedBoard::windowTitle), 0u);
    {
        sim::CodecTap tap (board->getDesk(), board->getCodec(), board->getCodecVariant());
        ASSERT_TRUE (tap.isOpen() && tap.activate() && tap.connectToCodec (10000));
        tap.startRecording();
        std::this_thread::sleep_for (std::chrono::seconds (2));
        juce::String error;
        tap.stopRecording (error);
        EXPECT_GT (std::max (tap.getPeaks()[0], tap.getPeaks()[1]), 0.01f);
    }

    // "Yes" (Return): a normal shutdown, every thread ended before the process exits.
    ASSERT_TRUE (display.requestClose (window));
    box = waitForQuestion (display, true);
    ASSERT_NE (box, 0u);
    // The box may stay up while the shutdown runs: the exit below is what counts.
    answerQuestion (*board, display, box, "Return");
    const auto status = board->waitForExit (kExitMs);
    ASSERT_TRUE (status.has_value()) << "still running";
    EXPECT_EQ (*status, 0);
    // The controller went first: the devices closed (master, then slave), the settings
    // saved; the thread census is the very last line.
    const auto log = board->logLines();
    const int closing = lineIndex (log, "closeDevices: master device closed");
    EXPECT_GT (closing, lineIndex (log, "done setting CorvelWindow visible"));
    EXPECT_GT (lineIndex (log, "closeDevices: slave device closed", closing), closing);
    EXPECT_TRUE (board->getInstall().getSettingsFile().existsAsFile());
    EXPECT_EQ (lineIndex (log, "exit status 0, threads left: none"), log.size() - 1) << log.joinIntoString ("\n");
}
} // namespace sonavor::test
