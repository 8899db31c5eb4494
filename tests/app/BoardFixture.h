// The instrument's real binary on the simulated board, as the tests start it: the board's
// devices, a fresh install, the diagnostic log in the sandbox.
#pragma once

#include "sim/SimulatedBoard.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace sonavor::test
{
inline sim::BoardOptions boardOptions (sim::CodecChoice codec = sim::CodecChoice::variant1)
{
    sim::BoardOptions options;
    options.codec = codec;
    options.application = juce::File (SONAVOR_APPLICATION);
    options.media = juce::File (SONAVOR_DEVICE_DIR);
    return options;
}

inline juce::File factoryPreset (const juce::String& number)
{
    return juce::File (SONAVOR_DEVICE_DIR).getChildFile ("factory/" + number + ".lcp");
}

// Start-up on a loaded two-core machine takes seconds; these bound a hang, not a speed.
inline constexpr int kStartUpMs = 60000;
inline constexpr int kExitMs = 30000;

// Index of the first line equal to text at or after from, or -1.
inline int lineIndex (const juce::StringArray& lines, const juce::String& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines[i] == text)
            return i;
    return -1;
}

inline bool hasLineStartingWith (const juce::StringArray& lines, const juce::String& prefix)
{
    for (auto& line : lines)
        if (line.startsWith (prefix))
            return true;
    return false;
}

// Waits until a mapped window with the title is there (present) or gone; the window id, or
// 0 when there is none at the end.
inline sim::DisplayProbe::WindowId waitForWindow (sim::DisplayProbe& display, const juce::String& title, bool present = true,
                                                  int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        const auto window = display.findMappedWindow (title);
        if ((window != 0) == present)
            return window;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return display.findMappedWindow (title);
}

// A board prepared and the application launched on it.
inline std::unique_ptr<sim::SimulatedBoard> launchBoard (const sim::BoardOptions& options)
{
    auto board = std::make_unique<sim::SimulatedBoard> (options);
    juce::String error;
    if (! board->prepare (error) || ! board->launch (error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return board;
}
} // namespace sonavor::test
