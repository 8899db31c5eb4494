// The panel's plug-in control protocol through the controller: the mapping's plug-in events
// delivered to the plug-in host while the current slot's plug-in window shows, and what
// reaches the plug-in as set-parameter calls.
#include "AudioBlock.h"
#include "ControllerFixture.h"
#include "plugins/RecordingPlugin.h"

#include "panel/PanelButtons.h"

namespace sonavor::test
{
using namespace PanelButtons;
using Call = RecordingPluginLog::Call;

TEST_F (ControllerTest, PanelEventsReachThePluginAsParameterChangesOnlyWhileItsWindowShows)
{
    auto& c = startAndLoad();
    addRecordingPlugins();
    auto& mapping = c.getPanelMapping();
    auto& host = c.getPluginHost();
    const int vst = place (ModuleType::VST, 0, 0);
    const int out = place (ModuleType::OUT, 1, 0);
    cursorTo (0, 0);
    c.selectSlotUnderCursor();
    c.toggleConnectionWith (out);
    ASSERT_EQ (c.getCurrentSlot(), vst);
    ASSERT_TRUE (c.getEngine().patch().isProcessed (vst));
    ASSERT_TRUE (host.loadPluginByIdentifier (vst, kWithWindowId));
    auto* window = host.getPluginWindow (vst);
    ASSERT_NE (window, nullptr);
    AudioBlock block (c);
    auto& log = RecordingPluginLog::get();

    // Up (key 18), push key 3 (KEY_2, key 7) and encoder 3, each as one tick and one block.
    const auto playKeysAndEncoder = [&] {
        using Masks = std::pair<std::uint64_t, std::uint64_t>;
        for (auto [oldMask, newMask] : { Masks { 0, kUp }, Masks { kUp, 0 } })
        {
            c.handleKeyMatrix (oldMask, newMask);
            c.timerCallback();
            block.run();
        }
        for (auto [oldMask, newMask] : { Masks { 0, kPushKeys[3] }, Masks { kPushKeys[3], 0 } })
        {
            c.handlePushKeys (oldMask, newMask);
            c.timerCallback();
            block.run();
        }
        // Two steps of a turn, its final step, and a second final step that changes nothing.
        for (auto [increment, isFinal] : { std::pair { 2.5f, false }, std::pair { -1.0f, false }, std::pair { 0.0f, true },
                                           std::pair { 0.0f, true } })
        {
            block.run();   // the dispatch runs in the audio callback
            mapping.encoderMoved (3, increment, isFinal);
            c.timerCallback();
            block.run();
        }
    };

    // Window closed: the keys and the encoder do their usual work and nothing reaches the plug-in.
    playKeysAndEncoder();
    EXPECT_TRUE (log.take().empty());

    // Editor key 2 shows the window over the screen; the page stays.
    const auto pages = gui.switchEditorCalls;
    c.handleKeyMatrix (0, kEditorKeys[2]);
    c.handleKeyMatrix (kEditorKeys[2], 0);
    EXPECT_EQ (gui.pluginWindow.getComponent(), window);
    EXPECT_EQ (gui.switchEditorCalls, pages);
    EXPECT_TRUE (mapping.isPluginPageShowing());

    // Each press and release once, 1.0 then 0.0; the encoder's increments; the second 0
    // equals the parameter's value and is not passed on.
    playKeysAndEncoder();
    EXPECT_EQ (log.take(), (std::vector<Call> { { 18, 1.0f }, { 18, 0.0f }, { 7, 1.0f }, { 7, 0.0f }, { 3, 2.5f },
                                                 { 3, -1.0f }, { 3, 0.0f } }));
    EXPECT_EQ (mapping.getDroppedPluginEvents(), 0);

    // A second editor key 2 closes it and shows the module page; afterwards nothing reaches it.
    c.handleKeyMatrix (0, kEditorKeys[2]);
    c.handleKeyMatrix (kEditorKeys[2], 0);
    EXPECT_EQ (gui.pluginWindow.getComponent(), nullptr);
    EXPECT_EQ (gui.editorType, SubEditorType::Proc);
    EXPECT_FALSE (mapping.isPluginPageShowing());
    playKeysAndEncoder();
    EXPECT_TRUE (log.take().empty());
}

TEST_F (ControllerTest, PluginWindowLivesFromALoadToTheNextLoadOrUnload)
{
    auto& c = startAndLoad();
    addRecordingPlugins();
    auto& host = c.getPluginHost();
    const int vst = place (ModuleType::VST, 0, 0);
    cursorTo (0, 0);
    c.selectSlotUnderCursor();
    const auto row = [] (const juce::String& id) {
        const auto types = VST::listToAddTo.getTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).fileOrIdentifier == id)
                return i;
        return -1;
    };
    const auto openWindow = [&] {
        c.handleKeyMatrix (0, PanelButtons::kEditorKeys[2]);
        c.handleKeyMatrix (PanelButtons::kEditorKeys[2], 0);
    };

    // Loaded from the list: its window exists at once, belongs to the instance, and shows.
    ASSERT_TRUE (host.loadSelectedPlugin (vst, row (kWithWindowId)));
    juce::Component::SafePointer<juce::Component> first (host.getPluginWindow (vst));
    ASSERT_NE (first, nullptr);
    openWindow();
    ASSERT_EQ (gui.pluginWindow.getComponent(), first.getComponent());

    // A new load replaces it (the shown one is gone, so nothing shows), a failed load and
    // an unload leave none.
    ASSERT_TRUE (host.loadPluginByIdentifier (vst, kWithWindowId));
    EXPECT_EQ (first, nullptr);
    EXPECT_FALSE (c.getPanelMapping().isPluginPageShowing());
    juce::Component::SafePointer<juce::Component> second (host.getPluginWindow (vst));
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (host.loadPluginByIdentifier (vst, "recording:not-installed"));
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (host.getPluginWindow (vst), nullptr);
    ASSERT_TRUE (host.loadPluginByIdentifier (vst, kWithWindowId));
    juce::Component::SafePointer<juce::Component> third (host.getPluginWindow (vst));
    host.unloadPlugin (vst);
    EXPECT_EQ (third, nullptr);

    // A plug-in without an editor has no window: editor key 2 shows the module page.
    ASSERT_TRUE (host.loadPluginByIdentifier (vst, kWithoutWindowId));
    EXPECT_EQ (host.getPluginWindow (vst), nullptr);
    openWindow();
    EXPECT_EQ (gui.pluginWindow.getComponent(), nullptr);
    EXPECT_EQ (gui.editorType, SubEditorType::Proc);

    // Changing the slot's type deletes the window with the instance.
    ASSERT_TRUE (host.loadPluginByIdentifier (vst, kWithWindowId));
    juce::Component::SafePointer<juce::Component> fourth (host.getPluginWindow (vst));
    ASSERT_NE (fourth, nullptr);
    c.moduleTypeChosen (ModuleType::LFO);
    EXPECT_EQ (fourth, nullptr);
}
} // namespace sonavor::test
