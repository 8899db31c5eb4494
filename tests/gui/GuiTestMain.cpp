// The gui suite's main: a private X server and the framework's message thread for the
// whole run, both gone when the run ends.
#include "XvfbDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
class ScreenEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = std::make_unique<sonavor::test::XvfbDisplay>();
        ASSERT_TRUE (display->isRunning()) << "Xvfb did not start";
        sonavor::test::useApplicationDisplaySetup();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        display.reset();
    }

private:
    std::unique_ptr<sonavor::test::XvfbDisplay> display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new ScreenEnvironment);
    return RUN_ALL_TESTS();
}
