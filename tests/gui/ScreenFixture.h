// The main screen on the private X server, driven by the real controller on temporary
// folders, and its pictures taken through the screenshot path.
#pragma once

#include "gui/ScreenSession.h"

#include <gtest/gtest.h>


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
        : session (hardwareVariant), desktop (&session.getDesktop()), corvel (&session.getController()),
          folder (session.getFolder())
    {
        desktop->addToDesktop (0);
        desktop->setVisible (true);
    }

    ~ScreenTest() override { desktop->removeFromDesktop(); }

    // Places a module of the type at the grid cell through the type chooser's command;
    // returns its slot.
    int place (int type, int column, int row = 0)
    {
        desktop->setGridCursor (column, row);
        corvel->moduleTypeChosen (type);
        return engine().patch().cell (column, row);
    }

    void cursorTo (int column, int row = 0) { session.cursorTo (column, row); }
    void switchTo (SubEditorType page) { session.switchTo (page); }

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

    Sonavor& engine() { return session.getEngine(); }

    // A point of a child in desktop coordinates.
    juce::Point<int> onScreen (juce::Component& child, int x, int y)
    {
        return desktop->getLocalPoint (&child, juce::Point<int> (x, y));
    }

    ScreenSession session;
    CorvelDesktop* desktop;
    Corvel* corvel;
    juce::File folder;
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
