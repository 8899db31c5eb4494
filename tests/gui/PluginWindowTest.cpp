// The current slot's plug-in window over the real screen, opened and closed by the panel's
// editor keys as evdev records through the controller's tick.
#include "PanelFixture.h"
#include "plugins/RecordingPlugin.h"

namespace sonavor::test
{
TEST_F (PanelTest, EditorKeysShowThePluginWindowOverTheScreenAndCloseItAgain)
{
    start();
    addRecordingPlugins();
    auto& host = corvel->getPluginHost();
    const int vst = place (ModuleType::VST, 0, 0);
    place (ModuleType::LFO, 1, 0);
    desktop->setGridCursor (0, 0);
    corvel->selectSlotUnderCursor();
    ASSERT_TRUE (host.loadPluginByIdentifier (vst, kWithWindowId));
    juce::Component::SafePointer<juce::Component> window (host.getPluginWindow (vst));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), nullptr);   // made at the load, shown only when asked

    const auto expectShown = [&] (const char* where) {
        SCOPED_TRACE (where);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getParentComponent(), desktop.get());
        EXPECT_TRUE (window->isShowing());
        EXPECT_TRUE (desktop->isPluginEditorShowing());
        EXPECT_EQ (window->getBounds().getCentre(), desktop->getLocalBounds().getCentre());
        EXPECT_EQ (window->getBounds().getWidth(), 400);
        // In front of every view: the screen shows the plug-in's own drawing there.
        const auto image = picture ("plugin-window");
        const auto centre = desktop->getLocalBounds().getCentre();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), juce::Colours::magenta.getARGB());
        EXPECT_NE (image.getPixelAt (window->getX() - 2, centre.y).getARGB(), juce::Colours::magenta.getARGB());
    };
    const auto expectClosed = [&] {
        ASSERT_NE (window, nullptr);   // closed, not deleted: it lives as long as the instance
        EXPECT_EQ (window->getParentComponent(), nullptr);
        EXPECT_FALSE (window->isShowing());
        EXPECT_FALSE (desktop->isPluginEditorShowing());
    };

    // Editor key 2 opens it over the network page; each editor key closes it again and
    // shows its own page (a second editor key 2 the module page).
    const std::pair<const char*, SubEditorType> closers[] = {
        { "F13", SubEditorType::FX }, { "F14", SubEditorType::Network }, { "F16", SubEditorType::Rec },
        { "F15", SubEditorType::Proc }
    };
    for (const auto& [key, pageAfter] : closers)
    {
        SCOPED_TRACE (key);
        const auto pageBefore = page();
        panel->tap ("F15");
        expectShown ("opened");
        EXPECT_EQ (page(), pageBefore);
        panel->tap (key);
        expectClosed();
        EXPECT_EQ (page(), pageAfter);
    }
    EXPECT_EQ (desktop->getSonavorEditor().getProcEditor().getShownType(), ModuleType::VST);

    // Unloaded while it shows: gone from the screen with the instance; editor key 2 then
    // shows the module page.
    panel->tap ("F14");
    panel->tap ("F15");
    expectShown ("before the unload");
    host.unloadPlugin (vst);
    EXPECT_EQ (window, nullptr);
    EXPECT_FALSE (desktop->isPluginEditorShowing());
    EXPECT_EQ (desktop->getPluginWindow(), nullptr);
    panel->tap ("F15");
    EXPECT_EQ (page(), SubEditorType::Proc);
    EXPECT_FALSE (corvel->getPanelMapping().isPluginPageShowing());
}
} // namespace sonavor::test
