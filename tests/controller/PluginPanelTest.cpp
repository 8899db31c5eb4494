// The panel's plug-in control protocol through the controller: the mapping's plug-in events
// delivered to the plug-in host while the current slot's plug-in window shows, and what
// reaches the plug-in as set-parameter calls. The VST page's rows with real LV2 plug-ins.
#include "AudioBlock.h"
#include "ControllerFixture.h"
#include "plugins/RecordingPlugin.h"

#include "controller/ModuleMediaPage.h"
#include "panel/PanelButtons.h"

#include <cmath>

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

namespace
{
    // Debian's swh-lv2 DC remover (no programs) and mda-lv2's Detune (three presets, its
    // programs).
    const juce::String kFilterUri = "http://plugin.org.uk/swh-plugins/dcRemove";
    const juce::String kDetuneUri = "http://drobilla.net/plugins/mda/Detune";

    int knownRowOf (const juce::String& fileOrIdentifier)
    {
        const auto types = VST::listToAddTo.getTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).fileOrIdentifier == fileOrIdentifier)
                return i;
        return -1;
    }
} // namespace

// The VST page as a musician goes through it, with real plug-ins that the start-up scan
// found in the "plugins" folder: the known list holds them; "Sel" and KEY_3 (or "Load1")
// load one, and the program list and description follow; KEY_1 selects the program the
// second "Sel" points at (nothing, for a plug-in without programs); "Unload" empties the page.
TEST_F (ControllerTest, TheVstPageLoadsARealPluginSelectsItsProgramAndUnloadsIt)
{
    const juce::File lv2 (SONAVOR_LV2_DIR);
    if (! lv2.getChildFile ("dc_remove-swh.lv2").isDirectory())
        GTEST_SKIP() << "swh-lv2 is not installed (scripts/install-deps.sh installs it)";
    const auto plugins = base.get().getChildFile ("plugins");
    ASSERT_TRUE (plugins.createDirectory());
    const bool withPrograms = lv2.getChildFile ("mda.lv2").isDirectory();
    for (const auto* bundle : { "dc_remove-swh.lv2", "mda.lv2" })
        if (lv2.getChildFile (bundle).isDirectory())
            ASSERT_TRUE (lv2.getChildFile (bundle).createSymbolicLink (plugins.getChildFile (bundle), true));

    auto& c = startAndLoad();
    auto& mapping = c.getPanelMapping();
    auto& host = c.getPluginHost();
    EXPECT_GT (gui.pluginListRefreshes, 0);
    const int known = VST::listToAddTo.getNumTypes();
    ASSERT_GE (knownRowOf (kFilterUri), 0);
    EXPECT_EQ (VST::listToAddTo.getTypes()[knownRowOf (kFilterUri)].name, "DC Offset Remover");

    const int vst = place (ModuleType::VST, 0);
    c.selectSlot (vst);
    gui.editorType = SubEditorType::Proc;
    gui.encoderPage = 0;
    c.timerCallback();
    EXPECT_TRUE (gui.pluginPrograms.isEmpty());
    EXPECT_TRUE (gui.pluginDescription.isEmpty());

    // Encoder `column` turned until its "Sel" stands in the middle of `row` of `rows`.
    const auto choose = [&] (int column, int row, int rows) {
        const float target = ((float) row + 0.5f) / (float) rows;
        mapping.encoderMoved (column, std::round ((target - c.getModuleScreenValue (vst, column)) / 0.01f), false);
        mapping.encoderMoved (column, 0.0f, true);
        c.timerCallback();
        return PanelMapping::rowOf (c.getModuleScreenValue (vst, column), rows);
    };
    const auto pushKey = [&] (int position) {
        mapping.pushKeysChanged (0, PanelButtons::kPushKeys[(size_t) position]);
        mapping.pushKeysChanged (PanelButtons::kPushKeys[(size_t) position], 0);
        c.timerCallback();
    };
    const auto storedProgram = [&] { return c.getEngine().getParameter (vst, "vstProgramNum", 0).value_or (-99.0); };

    struct Case
    {
        const juce::String& uri;
        bool loadWithKey;   // KEY_3, else the "Load1" soft button
        int programs;
    };
    std::vector<Case> cases { { kFilterUri, true, 0 } };
    if (withPrograms)
        cases.push_back ({ kDetuneUri, false, 3 });
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.uri);
        const int row = knownRowOf (k.uri);
        ASSERT_GE (row, 0);
        ASSERT_EQ (choose (0, row, known), row);
        gui.clear();
        if (k.loadWithKey)
            pushKey (0);
        else
            c.modulePageAction (ModuleMediaPage::Button::vstLoad);
        ASSERT_TRUE (host.hasInstance (vst)) << gui.lastMessage();
        const auto name = VST::listToAddTo.getTypes()[row].name;
        EXPECT_EQ (host.getPluginName (vst), name);
        EXPECT_TRUE (gui.pluginDescription.startsWith ("\tname: " + name + "\n")) << gui.pluginDescription;
        EXPECT_TRUE (gui.pluginDescription.contains ("\tfile or id: " + k.uri + "\n")) << gui.pluginDescription;
        EXPECT_EQ (gui.pluginPrograms.size(), k.programs);
        EXPECT_EQ (gui.pluginPrograms, host.getProgramNames (vst));

        // KEY_1: the program under the second "Sel" (the last one); without programs the
        // key does nothing and the instance plays on.
        const double programBefore = storedProgram();
        if (k.programs > 0)
            ASSERT_EQ (choose (1, k.programs - 1, k.programs), k.programs - 1);
        const int detailsShown = gui.pluginDetailsShown;
        pushKey (1);
        EXPECT_TRUE (host.hasInstance (vst));
        EXPECT_TRUE (gui.messages.isEmpty()) << gui.lastMessage();
        if (k.programs > 0)
        {
            EXPECT_EQ (storedProgram(), k.programs - 1);
            EXPECT_EQ (c.getPluginHost().getModule().record (vst).instance->getCurrentProgram(), k.programs - 1);
            EXPECT_GT (gui.pluginDetailsShown, detailsShown);
            EXPECT_EQ (gui.pluginPrograms.size(), k.programs);
        }
        else
        {
            EXPECT_EQ (storedProgram(), programBefore);
            EXPECT_TRUE (gui.pluginPrograms.isEmpty());
        }

        // "Unload": no instance, and the page shows no programs and no description.
        c.modulePageAction (ModuleMediaPage::Button::vstUnload);
        EXPECT_FALSE (host.hasInstance (vst));
        EXPECT_TRUE (gui.pluginPrograms.isEmpty());
        EXPECT_TRUE (gui.pluginDescription.isEmpty());
        EXPECT_TRUE (gui.messages.isEmpty()) << gui.lastMessage();
    }
}
} // namespace sonavor::test
