// The main screen on the private X server, driven by the real controller on temporary
// folders, and its pictures taken through the screenshot path.
#pragma once

#include "controller/Corvel.h"
#include "gui/CorvelDesktop.h"
#include "media/MediaFileLoader.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
// The framework's own queue pump (Linux), for running timers in a test without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sonavor::test
{
// Runs the message loop for the time: timers fire and fades run as on the panel.
inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

class ScreenTest : public ::testing::Test
{
protected:
    explicit ScreenTest (int hardwareVariant = 1)
        : folder (juce::File::createTempFile ("screen")),
          desktop (std::make_unique<CorvelDesktop> (hardwareVariant))
    {
        folder.createDirectory();
        base = folder.getChildFile ("base");
        root = folder.getChildFile ("root");
        for (auto dir : { base.getChildFile ("samples"), base.getChildFile ("scales"), root.getChildFile ("proc") })
            dir.createDirectory();
        root.getChildFile ("proc/stat").replaceWithText ("cpu  100 0 100 800 0 0 0 0 0 0\n");
        loader = std::make_unique<MediaFileLoader> (base.getChildFile ("samples"), base.getChildFile ("scales"));

        CorvelEnvironment environment;
        environment.baseDirectory = base;
        environment.systemRoot = ::Sonavor::SystemRoot (root);
        environment.fileLoader = loader.get();
        corvel = std::make_unique<Corvel> (*desktop, environment);
        corvel->stopTimer();
        corvel->getCpuStats().stopTimer();

        desktop->addToDesktop (0);
        desktop->setVisible (true);
    }

    ~ScreenTest() override
    {
        corvel.reset();
        desktop.reset();
        folder.deleteRecursively();
    }

    // Places a module of the type at the grid cell through the type chooser's command;
    // returns its slot.
    int place (int type, int column, int row = 0)
    {
        desktop->setGridCursor (column, row);
        corvel->moduleTypeChosen (type);
        return engine().patch().cell (column, row);
    }

    // Moves the cursor onto the cell and makes its module the current one, as the panel does.
    void cursorTo (int column, int row = 0)
    {
        desktop->setGridCursor (column, row);
        corvel->selectSlotUnderCursor();
        desktop->setSelectedModuleType (corvel->getCurrentSlotType());
        desktop->refreshRoutingViews();
    }

    void switchTo (SubEditorType page)
    {
        std::array<int, kNumSlots> types {};
        for (int s = 0; s < kNumSlots; ++s)
            types[(size_t) s] = engine().getType (s);
        desktop->switchEditor (corvel->getCurrentSlot(), types, page);
    }

    // The screen as saveScreenshot writes it, read back from the PNG file. The pictures
    // stay in SONAVOR_SCREEN_PICTURES when that names a folder.
    juce::Image picture (const juce::String& name)
    {
        auto keep = juce::SystemStats::getEnvironmentVariable ("SONAVOR_SCREEN_PICTURES", {});
        const auto dir = keep.isNotEmpty() ? juce::File (keep) : folder;
        const auto file = dir.getChildFile (name + ".png");
        EXPECT_TRUE (desktop->saveScreenshotTo (file));
        auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), CorvelDesktop::kWidth);
        EXPECT_EQ (image.getHeight(), CorvelDesktop::kHeight);
        return image;
    }

    Sonavor& engine() { return corvel->getEngine(); }

    // A point of a child in desktop coordinates.
    juce::Point<int> onScreen (juce::Component& child, int x, int y)
    {
        return desktop->getLocalPoint (&child, juce::Point<int> (x, y));
    }

    juce::File folder, base, root;
    std::unique_ptr<MediaFileLoader> loader;
    std::unique_ptr<CorvelDesktop> desktop;
    std::unique_ptr<Corvel> corvel;
};

// Colour equality with a small tolerance for anti-aliasing and alpha blending.
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto off = [&] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };
    if (off (actual.getRed(), expected.getRed()) || off (actual.getGreen(), expected.getGreen())
        || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (false) << " expected "
                                             << expected.toDisplayString (false);
    return ::testing::AssertionSuccess();
}

inline juce::Colour rgb (Rgb c) { return juce::Colour (c.r, c.g, c.b); }
} // namespace sonavor::test
