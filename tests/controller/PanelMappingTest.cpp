// The panel mapping inside the controller, against the recording screen: the key masks as
// the tick hands them on (through the confirmation gate), and the encoder dispatch as the
// audio callback calls it, with the tick carrying its results to the screen.
#include "ControllerFixture.h"

#include "panel/PanelButtons.h"

#include <cmath>
#include <limits>

namespace sonavor::test
{
using namespace ModuleType;
using namespace PanelButtons;

namespace
{
    // A key pressed and released as two tick hand-offs.
    void tapMatrix (Corvel& c, std::uint64_t key)
    {
        c.handleKeyMatrix (0, key);
        c.handleKeyMatrix (key, 0);
    }
    void tapPush (Corvel& c, std::uint64_t key)
    {
        c.handlePushKeys (0, key);
        c.handlePushKeys (key, 0);
    }
} // namespace

TEST_F (ControllerTest, TypeChooserOpensMovesTakesAndCancels)
{
    auto& c = startAndLoad();
    auto& mapping = c.getPanelMapping();
    cursorTo (3, 1);

    // Push key 0 on the grid opens the chooser; only the cursor keys and push keys 0 and 1 pass.
    tapPush (c, kPushKeys[0]);
    EXPECT_TRUE (gui.chooserShown);
    EXPECT_TRUE (mapping.isChooserOpen());
    EXPECT_EQ (c.getConfirmationMask(), 131139u);
    EXPECT_EQ (c.getPushConfirmationMask(), 5u);
    EXPECT_EQ (gui.chooserType, OUT);   // an empty cell opens on the first entry
    tapMatrix (c, kRight);
    tapMatrix (c, kDown);
    EXPECT_EQ (gui.chooserMoves, (std::vector<std::pair<int, int>> { { 1, 0 }, { 0, 1 } }));
    EXPECT_EQ (gui.cursorColumn, 3);   // the grid cursor stays
    tapPush (c, kPushKeys[2]);          // not one of the chooser's keys: ignored
    EXPECT_TRUE (mapping.isChooserOpen());

    // Push key 1 takes the type under the chooser's cursor into the cursor's cell.
    gui.chooserType = WTO;
    tapPush (c, kPushKeys[1]);
    EXPECT_FALSE (gui.chooserShown);
    EXPECT_FALSE (mapping.isChooserOpen());
    EXPECT_EQ (c.getConfirmationMask(), 0u);
    EXPECT_EQ (c.getPushConfirmationMask(), 0u);
    const int slot = c.getEngine().patch().cell (3, 1);
    ASSERT_TRUE (isSlot (slot));
    EXPECT_EQ (c.getEngine().getType (slot), WTO);
    EXPECT_EQ (c.getCurrentSlot(), slot);

    // Any other key closes the chooser and does nothing else; an empty cell of the
    // chooser places nothing.
    tapPush (c, kPushKeys[0]);
    EXPECT_EQ (gui.chooserType, WTO);   // opens on the cell's own type
    const auto pages = gui.switchEditorCalls;
    tapMatrix (c, kEditorKeys[0]);
    EXPECT_FALSE (gui.chooserShown);
    EXPECT_FALSE (mapping.isChooserOpen());
    EXPECT_EQ (gui.switchEditorCalls, pages);
    tapPush (c, kPushKeys[0]);
    gui.chooserType = -1;
    tapPush (c, kPushKeys[0]);
    EXPECT_FALSE (gui.chooserShown);
    EXPECT_EQ (c.getEngine().getType (slot), WTO);
}

TEST_F (ControllerTest, CursorKeysPageAndSwitchBanksByPage)
{
    auto& c = startAndLoad();
    auto& mapping = c.getPanelMapping();
    const int ste = place (STE, 0, 0);
    c.selectSlot (ste);

    struct Row
    {
        SubEditorType page;
        int legendPage;
        std::uint64_t key;
        int nextPages, previousPages;
        bool bankAfter;
    };
    // Each row starts with the second bank on.
    const Row rows[] = {
        { SubEditorType::FX, 0, kRight, 1, 0, false },   { SubEditorType::FX, 0, kLeft, 0, 1, false },
        { SubEditorType::FX, 0, kUp, 0, 0, false },      { SubEditorType::FX, 0, kDown, 0, 0, false },
        { SubEditorType::Proc, 0, kUp, 0, 0, false },    { SubEditorType::Proc, 0, kRight, 1, 0, false },
        { SubEditorType::Proc, 1, kUp, 0, 0, true },     { SubEditorType::Proc, 3, kDown, 0, 0, true },
        { SubEditorType::Depth, 0, kLeft, 0, 0, true },  { SubEditorType::Depth, 0, kUp, 0, 0, true },
        { SubEditorType::Rec, 0, kLeft, 0, 1, false },
    };
    for (const auto& row : rows)
    {
        if (! mapping.isSecondBank())
        {
            gui.editorType = SubEditorType::FX;
            gui.encoderPage = 0;
            tapMatrix (c, kUp);
        }
        ASSERT_TRUE (mapping.isSecondBank());
        gui.editorType = row.page;
        gui.encoderPage = row.legendPage;
        gui.nextPages = gui.previousPages = 0;
        tapMatrix (c, row.key);
        EXPECT_EQ (gui.nextPages, row.nextPages) << (int) row.page << " " << row.key;
        EXPECT_EQ (gui.previousPages, row.previousPages) << (int) row.page << " " << row.key;
        EXPECT_EQ (mapping.isSecondBank(), row.bankAfter) << (int) row.page << " " << row.key;
    }
}

TEST_F (ControllerTest, PushKeysToggleTheStepsOfAStepPageAndLoadTheListedPreset)
{
    auto& c = startAndLoad();
    auto& engine = c.getEngine();
    const int ste = place (STE, 0, 0);
    c.selectSlot (ste);
    gui.editorType = SubEditorType::Proc;
    gui.encoderPage = 2;
    c.timerCallback();
    // Push key 2 (KEY_4) on step page 2: step (2 - 1) x 4 + 2 of the current pattern.
    tapPush (c, kPushKeys[2]);
    EXPECT_EQ (engine.getParameter (ste, "stepSeqGate1", 6).value_or (-1), 1.0);
    EXPECT_EQ (gui.refreshedSteps, std::vector<int> { 6 });
    tapPush (c, kPushKeys[2]);
    EXPECT_EQ (engine.getParameter (ste, "stepSeqGate1", 6).value_or (-1), 0.0);
    // Page 0 has no steps: nothing.
    gui.encoderPage = 0;
    tapPush (c, kPushKeys[0]);
    EXPECT_EQ (gui.refreshedSteps.size(), 2u);

    // The global page: encoder 0 moves the list position, push key 0 loads that row's
    // preset; a free slot's row loads nothing.
    gui.presetNameText = "three";
    c.setCurrentPreset (3.0f);
    c.globalPageAction (2);
    c.setCurrentPreset (0.0f);
    c.timerCallback();
    gui.editorType = SubEditorType::FX;
    gui.encoderPage = 0;
    c.timerCallback();
    auto& mapping = c.getPanelMapping();
    for (int i = 0; i < 7; ++i)   // 7 x 0.0025 = 0.0175: row 3
        mapping.encoderMoved (0, 1.0f, false);
    mapping.encoderMoved (0, 0.0f, true);
    c.timerCallback();
    EXPECT_EQ (gui.presetRowSelected, 3);
    tapPush (c, kPushKeys[0]);
    EXPECT_EQ (c.getCurrentPreset(), 3);
    mapping.encoderMoved (0, 2.0f, true);   // 0.0225: row 4, a free slot
    c.timerCallback();
    EXPECT_EQ (gui.presetRowSelected, 4);
    tapPush (c, kPushKeys[0]);
    EXPECT_EQ (c.getCurrentPreset(), 3);
}

TEST_F (ControllerTest, EncoderDispatchReachesEachPagesValues)
{
    auto& c = startAndLoad();
    auto& engine = c.getEngine();
    auto& mapping = c.getPanelMapping();
    const int lfo = place (LFO, 2, 0);
    const int mtq = place (MTQ, 3, 0);
    const auto turn = [&] (int encoder, float increment, bool isFinal = false) { mapping.encoderMoved (encoder, increment, isFinal); };

    // Global page, legend page 1: macro levels, step 0.001; a level that is not a number
    // becomes 0.
    gui.editorType = SubEditorType::FX;
    gui.encoderPage = 1;
    c.timerCallback();
    turn (2, 100.0f);
    EXPECT_FLOAT_EQ (engine.getMacroLevel (2), 0.1f);
    engine.setMacroLevel (3, std::numeric_limits<float>::quiet_NaN());
    turn (3, 1.0f);
    EXPECT_EQ (engine.getMacroLevel (3), 0.0f);
    gui.refreshedParameters.clear();
    c.timerCallback();
    EXPECT_EQ (gui.refreshedParameters, (std::vector<int> { 10, 11 }));

    // The second bank adds 4: encoder 0 on page 1 is macro 5.
    gui.encoderPage = 0;
    c.timerCallback();
    c.handleKeyMatrix (0, kUp);
    gui.encoderPage = 1;
    c.timerCallback();
    turn (0, -50.0f);
    EXPECT_FLOAT_EQ (engine.getMacroLevel (4), -0.05f);

    // Module page: the current module's parameters, step and range from the legend.
    c.handleKeyMatrix (kUp, 0);
    c.handleKeyMatrix (0, kUp);   // second bank off again
    c.selectSlot (lfo);
    gui.editorType = SubEditorType::Proc;
    gui.encoderPage = 0;
    c.timerCallback();
    ASSERT_FALSE (mapping.isSecondBank());
    turn (0, 1.0f);
    turn (0, 0.0f, true);
    EXPECT_EQ (engine.getParameter (lfo, "freq", 0).value_or (0), 460.0);
    turn (3, 40.0f);   // "Detune" -15..15, step 1: wraps past the maximum
    EXPECT_EQ (engine.getParameter (lfo, "loDetune", 0).value_or (0), -15.0);

    // The quantizer's root is written by the tick (its setter rebuilds a table); steps
    // before it go on from the waiting value.
    c.selectSlot (mtq);
    const double root = engine.getParameter (mtq, "mtqRootFreq", 0).value_or (0);
    turn (1, 1.0f);
    turn (1, 1.0f);
    EXPECT_EQ (engine.getParameter (mtq, "mtqRootFreq", 0).value_or (0), root);
    c.timerCallback();
    EXPECT_FLOAT_EQ ((float) engine.getParameter (mtq, "mtqRootFreq", 0).value_or (0), (float) root + 40.0f);

    // Depth page, page 1: the current slot's depth values 8..15.
    c.selectSlot (lfo);
    gui.editorType = SubEditorType::Depth;
    gui.encoderPage = 1;
    c.timerCallback();
    engine.patch().depth[lfo][9] = 0.5f;
    turn (1, 10.0f);
    EXPECT_FLOAT_EQ (engine.patch().depth[lfo][9].get(), 0.55f);

    // Network page: the cursor column in steps of 0.2 (the cursor follows, with its
    // window), and the positions of the two routing lists.
    gui.editorType = SubEditorType::Network;
    gui.encoderPage = 0;
    cursorTo (2, 0);
    c.timerCallback();
    turn (0, 30.0f);   // 2 + 6 = column 8
    c.timerCallback();
    EXPECT_EQ (gui.cursorColumn, 8);
    EXPECT_EQ (gui.gridWindow, 1);
    EXPECT_EQ (c.getCurrentSlot(), -1);
    turn (1, 10.0f);   // row 1
    turn (3, 19.0f);   // 0.19: row 37 of the targets
    c.timerCallback();
    EXPECT_EQ (gui.cursorRow, 1);
    ASSERT_FALSE (gui.routingRows.empty());
    EXPECT_EQ (gui.routingRows.back(), std::make_pair (1, 37));
}
} // namespace sonavor::test

namespace sonavor::test
{
namespace
{
    // Push-key masks handed to the tick one a tick, as the panel's reader would.
    struct QueuedPushKeys final : PanelKeySource
    {
        std::vector<std::uint64_t> masks;
        bool readKeyMatrix (std::uint64_t&) override { return false; }
        bool readPushKeys (std::uint64_t& mask) override
        {
            if (masks.empty())
                return false;
            mask = masks.front();
            masks.erase (masks.begin());
            return true;
        }
    };
} // namespace

// A turn and then a key, read by one late tick: the key marks the row the turn chose.
TEST_F (ControllerTest, AKeyReadInTheSameTickAsATurnActsOnTheRowTheTurnChose)
{
    auto& c = startAndLoad();
    auto& mapping = c.getPanelMapping();
    QueuedPushKeys keys;
    c.setPanelKeys (&keys, &mapping);
    gui.editorType = SubEditorType::Network;
    gui.encoderPage = 0;
    c.timerCallback();

    mapping.encoderMoved (2, 19.0f, true);   // 0.19: row 37 of the targets
    keys.masks = { kPushKeys[2], 0 };        // push key 3 marks the row of the first list
    c.timerCallback();
    c.timerCallback();
    ASSERT_EQ (gui.routingMarkToggles, std::vector<int> { 0 });
    EXPECT_EQ (gui.routingMarkRows, std::vector<int> { 37 });
}
} // namespace sonavor::test
