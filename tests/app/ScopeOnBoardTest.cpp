// The network page's scope on the simulated board while the instrument plays: the slot
// under the cursor is drawn live, so two pictures a moment apart differ inside the scope.
#include "app/BoardFixture.h"

namespace sonavor::test
{
namespace
{
    // The network page's first scope on the 1600 x 480 screen: the main area starts at
    // y = 38, the scope at (920, 205) in it.
    const juce::Rectangle<int> kScope { 920, 38 + 205, 280, 125 };

    int redPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY() + 4; y < area.getBottom() - 4; ++y)
            for (int x = area.getX() + 4; x < area.getRight() - 4; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80;
            }
        return count;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y);
        return count;
    }
} // namespace

TEST (ScopeOnBoard, TheNetworkScopeFollowsTheSelectedSlotWhileItPlays)
{
    auto options = boardOptions();
    options.preset = factoryPreset ("001");   // an LFO in the cursor's cell, where the panel starts
    auto board = launchBoard (options);
    ASSERT_NE (board, nullptr);
    ASSERT_TRUE (board->waitUntilStarted (kStartUpMs)) << board->getApplicationOutput();
    auto& display = board->getDisplayProbe();
    ASSERT_NE (waitForWindow (display, sim::SimulatedBoard::windowTitle), 0u);
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));

    const auto first = display.grabScreen();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const auto second = display.grabScreen();
    ASSERT_TRUE (first.isValid() && second.isValid());
    EXPECT_GT (redPixels (first, kScope), 50);
    EXPECT_GT (redPixels (second, kScope), 50);
    EXPECT_GT (differingPixels (first, second, kScope), 50) << "the trace did not move";

    EXPECT_EQ (board->stop(), 0);
}
} // namespace sonavor::test
