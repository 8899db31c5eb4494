// What the controller computes, on the screen and at the panel: undo and redo from the
// panel's keys with the preset written in between, each slot's load on its grid cell and
// the heaviest slots in the info overlay, and the routes reaching each target in the
// network page's list.
#include "PanelFixture.h"

#include "gui/SlotLoadMeter.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"
#include "tools/virtual-panel/PanelScript.h"

#include <limits>

namespace sonavor::test
{
using namespace ModuleType;

namespace
{
    // An empty patch named "empty" in preset slot 5 of the store below the folder.
    void writeEmptyPreset (const juce::File& base)
    {
        const auto presets = base.getChildFile ("presets");
        ASSERT_TRUE (presets.createDirectory());
        Sonavor empty;
        juce::MemoryOutputStream image;
        PresetWriterV5 writer;
        writer.writeHeader (image, juce::String ("empty").paddedRight (' ', 16));
        writer.writeBody (empty, image);
        ASSERT_TRUE (presets.getChildFile ("005.lcp").replaceWithData (image.getData(), image.getDataSize()));
    }

    // The module type the preset file holds in grid cell (column, row); kNoModule for none.
    int presetCellType (const juce::File& file, int column, int row)
    {
        juce::FileInputStream stream (file);
        EXPECT_TRUE (stream.openedOk());
        Sonavor readBack;
        PresetReaderV5 reader;
        juce::String name;
        EXPECT_TRUE (reader.readHeader (stream, name));
        EXPECT_TRUE (reader.readBody (readBack, stream, stream.getPosition()));
        return readBack.getType (readBack.patch().cell (column, row));
    }

    int targetNamed (const char* name)
    {
        for (int t = 0; t < kNumTargets; ++t)
            if (juce::String (catalog::targetName (t)) == name)
                return t;
        ADD_FAILURE() << name;
        return 0;
    }

    // The picture kept in SONAVOR_SCREEN_PICTURES when that names a folder.
    void keepPicture (const juce::Image& image, const juce::String& name)
    {
        const auto keep = juce::SystemStats::getEnvironmentVariable ("SONAVOR_SCREEN_PICTURES", {});
        if (keep.isEmpty())
            return;
        juce::FileOutputStream out (juce::File (keep).getChildFile (name + ".png"));
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }

    int whitePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += near (image.getPixelAt (x, y), juce::Colours::white, 40) ? 1 : 0;
        return count;
    }
} // namespace

TEST_F (PanelTest, UndoAndRedoFromThePanelBringBackAndRemoveADeletedModule)
{
    writeEmptyPreset (folder);
    start();
    corvel->setCurrentPreset (5);
    panel->advance (100);
    const int held = (int) corvel->getEditHistory().undoSteps();
    const auto steps = [] (int undo, int redo) {
        return "Undo: " + juce::String (undo) + (undo == 1 ? " step" : " steps") + "   Redo: " + juce::String (redo)
               + (redo == 1 ? " step" : " steps");
    };
    const auto preset = folder.getChildFile ("presets/005.lcp");
    auto& history = desktop->getSonavorEditor().getFXEditor().getHistoryLabel();

    // An LFO through the type chooser (push key 0, one step right from OUT, push key 0),
    // then "del", soft button 3 of the network page.
    panel->tap ("F14");
    panel->tap ("KEY_3");
    panel->tap ("F18");
    panel->tap ("KEY_3");
    ASSERT_EQ (engine().getType (engine().patch().cell (0, 0)), LFO);
    panel->tap ("F9");
    ASSERT_FALSE (isSlot (engine().patch().cell (0, 0)));
    EXPECT_EQ (grid().getCell (0, 0).type, kNoModule);

    // S1 held, the left key: the delete is taken back, on the grid and in the message.
    panel->press ("F8");
    panel->tap ("F2");
    panel->release ("F8");
    EXPECT_EQ (engine().getType (engine().patch().cell (0, 0)), LFO);
    EXPECT_EQ (grid().getCell (0, 0).type, LFO);
    EXPECT_EQ (desktop->getBubble().getText(), "Undo: delete LFO in slot 0");
    EXPECT_EQ (history.getText(), steps (held + 1, 1));

    // Written to preset 5 on the global page ("Wri", soft button 2): the file holds it.
    panel->tap ("F13");
    panel->tap ("F10");
    ASSERT_EQ (page(), SubEditorType::FX);
    EXPECT_FALSE (corvel->isModified());
    EXPECT_EQ (presetCellType (preset, 0, 0), LFO);

    // S1 held, the right key, on the global page too: the delete is done again.
    panel->press ("F8");
    panel->tap ("F18");
    panel->release ("F8");
    EXPECT_FALSE (isSlot (engine().patch().cell (0, 0)));
    EXPECT_EQ (grid().getCell (0, 0).type, kNoModule);
    EXPECT_EQ (desktop->getBubble().getText(), "Redo: delete LFO in slot 0");
    EXPECT_EQ (history.getText(), steps (held + 2, 0));
    EXPECT_TRUE (corvel->isModified());
    EXPECT_EQ (presetCellType (preset, 0, 0), LFO);   // the file keeps what was written

    // Nothing further to redo; the shift key released leaves the keys as they were.
    panel->press ("F8");
    panel->tap ("F18");
    panel->release ("F8");
    EXPECT_EQ (desktop->getBubble().getText(), "Nothing to redo");
    EXPECT_EQ (corvel->getPanelMapping().getKeyMode(), PanelMapping::kNormalMode);
    EXPECT_TRUE (history.isShowing());
    keepPicture (picture ("preset-page-history"), "preset-page-history");
}

TEST_F (PanelTest, TheUndoRedoScriptEndsWithTheModuleBackAndTheStepsCounted)
{
    start();
    const int held = (int) corvel->getEditHistory().undoSteps();
    const auto script = virtualpanel::parsePanelScript (juce::File (SONAVOR_UNDO_REDO_SCRIPT).loadFileAsString());
    ASSERT_TRUE (script.error.isEmpty()) << script.error;
    panel->play (script.actions);
    EXPECT_EQ (engine().getType (engine().patch().cell (0, 0)), LFO);
    EXPECT_EQ (page(), SubEditorType::FX);
    EXPECT_EQ (desktop->getSonavorEditor().getFXEditor().getHistoryLabel().getText(),
               "Undo: " + juce::String (held + 1) + (held == 0 ? " step" : " steps") + "   Redo: 1 step");
}

TEST (SlotLoadMeter, FiguresReadAtAGlance)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0.0%" },   { 0.0042f, "0.4%" },  { 0.0999f, "10%" },    { 0.42f, "42%" },
        { 1.3f, "130%" },   { -0.5f, "0.0%" },    { std::numeric_limits<float>::quiet_NaN(), "0.0%" },
    };
    for (const auto& [share, text] : cases)
        EXPECT_EQ (SlotLoadMeter::percentText (share), text) << share;

    std::array<float, kNumSlots> shares {};
    std::array<int, kNumSlots> types {};
    types.fill (kNoModule);
    EXPECT_EQ (SlotLoadMeter::heaviestSlotsText (shares, types), "Heaviest slots: none measured yet");
    types[3] = RVB, types[7] = LFO, types[9] = OUT;
    shares[3] = 0.41f, shares[7] = 0.021f, shares[9] = 0.0001f;   // the output below what is shown
    shares[12] = 0.9f;                                              // an empty slot
    EXPECT_EQ (SlotLoadMeter::heaviestSlotsText (shares, types), "Heaviest slots: 3 RVB 41%, 7 LFO 2.1%");
    EXPECT_EQ (SlotLoadMeter::heaviestSlotsText (shares, types, 1), "Heaviest slots: 3 RVB 41%");
}

TEST_F (PanelTest, GridCellsCarryTheirSlotsLoadAndTheInfoOverlayListsTheHeaviest)
{
    start();
    const int rvb = place (RVB, 0, 0), lfo = place (LFO, 1, 0), out = place (OUT, 2, 0);
    desktop->setGridCursor (1, 0);
    panel->advance (100);   // the tick hands the slots' colours over
    std::array<float, kNumSlots> shares {};
    shares[(size_t) rvb] = 0.42f;
    shares[(size_t) lfo] = 0.012f;
    shares[(size_t) out] = 0.003f;
    desktop->showSlotCpuLoads (shares);
    EXPECT_FLOAT_EQ (grid().getCell (0, 0).load, 0.42f);
    EXPECT_FLOAT_EQ (grid().getCell (1, 0).load, 0.012f);
    EXPECT_LT (grid().getCell (3, 0).load, 0.0f);   // an empty cell has no meter

    const auto image = picture ("network-slot-loads");
    keepPicture (image, "network-slot-loads");
    const auto at = [&] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };
    const auto meter = [&] (int column) { return grid().meterBounds (column, 0); };
    // The heavy slot's bar fills the band's left part in red; the band's right end and the
    // light slots' bars stay black; the figures are written in white.
    EXPECT_TRUE (near (at (onScreen (grid(), { meter (0).getX() + 4, meter (0).getCentreY() })), juce::Colours::red));
    EXPECT_TRUE (near (at (onScreen (grid(), { meter (0).getRight() - 4, meter (0).getCentreY() })), juce::Colours::black));
    EXPECT_TRUE (near (at (onScreen (grid(), { meter (1).getX() + 4, meter (1).getCentreY() })), juce::Colours::black));
    for (int column : { 0, 1, 2 })
    {
        const auto band = meter (column);
        EXPECT_GT (whitePixels (image, { onScreen (grid(), band.getPosition()), onScreen (grid(), band.getBottomRight()) }), 10)
            << column;
    }
    // The tile keeps its colour above the meter.
    const auto tile = grid().cellBounds (0, 0);
    EXPECT_TRUE (near (at (onScreen (grid(), { tile.getX() + 8, tile.getY() + 8 })),
                       rgb (catalog::moduleColour (RVB)).darker (0.25f)));

    // "info" on the network page: the heaviest slots lead the overlay and follow the
    // figures while it shows; the second press puts it away.
    desktop->setGridCursor (0, 0);
    corvel->networkPageAction (8);
    auto& overlay = desktop->getRightOverlay();
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.getText().startsWith ("Heaviest slots: 0 RVB 42%, 1 LFO 1.2%, 2 OUT 0.3%\n"));
    EXPECT_TRUE (overlay.getText().contains ("selUnitGenType = 24"));
    keepPicture (picture ("info-heaviest-slots"), "info-heaviest-slots");
    shares[(size_t) lfo] = 0.5f;
    desktop->showSlotCpuLoads (shares);
    EXPECT_TRUE (overlay.getText().startsWith ("Heaviest slots: 1 LFO 50%, 0 RVB 42%"));
    corvel->networkPageAction (8);
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (PanelTest, TheReceiveListCountsTheRoutesReachingEachTarget)
{
    start();
    const int a = place (LFO, 0, 0), b = place (LFO, 1, 0), svf = place (SVF, 2, 0);
    const int input = targetNamed ("SVF: Input"), cutoff = targetNamed ("SVF: Cutoff");
    const auto count = (size_t) (kMaxOutputs * kNumTargets);
    std::unique_ptr<bool[]> marks (new bool[count]());
    // Both LFOs connected to the filter and sending their first output to its input; the
    // first also to its cutoff.
    for (int lfoSlot : { a, b })
    {
        corvel->selectSlot (lfoSlot);
        corvel->toggleConnectionWith (svf);
        std::fill (marks.get(), marks.get() + count, false);
        marks[(size_t) input] = true;
        marks[(size_t) cutoff] = lfoSlot == a;
        corvel->modulationTargetsChanged ({ marks.get(), count }, 0);
    }
    corvel->selectSlot (svf);
    std::fill (marks.get(), marks.get() + count, false);
    marks[(size_t) input] = marks[(size_t) cutoff] = true;
    corvel->modulatedParametersChanged ({ marks.get(), (size_t) kNumTargets }, 0);

    // The cursor on the filter; blocks run and the tick hands the counters over.
    desktop->setGridCursor (2, 0);
    corvel->selectSlotUnderCursor();
    desktop->setSelectedModuleType (SVF);
    desktop->refreshRoutingViews();
    panel->advance (100);
    auto& network = desktop->getSonavorEditor().getNetworkEditor();
    auto& model = network.getParamModel();
    EXPECT_EQ (model.getCount (input), 2);
    EXPECT_EQ (model.getCount (cutoff), 1);
    EXPECT_EQ (model.getCount (input + 2), 0);

    // On the screen: the row of "SVF: Input" marked red with a black box at its right end
    // holding a white 2; an unmarked row without routes has none.
    desktop->selectRoutingListRow (0, input);
    auto& list = network.getParamList();
    const auto image = picture ("network-route-counters");
    keepPicture (image, "network-route-counters");
    const auto row = list.getRowPosition (input, true);
    ASSERT_FALSE (row.isEmpty());
    const int side = row.getHeight() - 6;
    const juce::Rectangle<int> box (row.getRight() - side - 4, row.getY() + 3, side, side);
    const auto boxOnScreen = juce::Rectangle<int> (onScreen (list, box.getPosition()), onScreen (list, box.getBottomRight()));
    EXPECT_TRUE (near (image.getPixelAt (boxOnScreen.getX() + 3, boxOnScreen.getY() + 3), juce::Colours::black));
    EXPECT_TRUE (near (image.getPixelAt (onScreen (list, row.getPosition()).x + 3, boxOnScreen.getCentreY()), juce::Colours::red));
    EXPECT_GT (whitePixels (image, boxOnScreen), 10);
    const auto nextRow = boxOnScreen.translated (0, row.getHeight());
    if (list.getRowContainingPosition (box.getCentreX(), box.getCentreY() + row.getHeight()) == input + 1)
        EXPECT_EQ (whitePixels (image, nextRow), 0);
}
} // namespace sonavor::test
