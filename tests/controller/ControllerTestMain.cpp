// Runs the controller tests with the framework's message manager in place, so that the
// controller's timers can be started (the tests call the tick themselves).
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // The controller's progress lines are for diagnostic builds; tests that check a line
    // install their own logger.
    class SilentLogger final : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Nothing here draws, but the device settings strip's lists reach for the desktop, and
    // the framework connects to display :0 when none is named, where another run's private
    // X server may come and go (taking this process with it). A display nobody serves
    // keeps the run off every X server.
    setenv ("DISPLAY", ":65535", 1);
    const juce::ScopedJuceInitialiser_GUI framework;
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
