// Runs the controller tests with the framework's message manager in place, so that the
// controller's timers can be started (the tests call the tick themselves).
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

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
    const juce::ScopedJuceInitialiser_GUI framework;
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
