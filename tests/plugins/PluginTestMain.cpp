// Runs the plug-in tests on the framework's message thread (plug-in instances are created
// and given programs there), with the progress lines silenced.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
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
