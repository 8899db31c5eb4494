// The main screen as a person sees it at 1600 x 480: the layout's regions, the pages,
// the grid's module colours, the legend, the value popup, messages, overlays and looks.
#include "ScreenFixture.h"

#include "gui/ScreenFonts.h"

#include <thread>

namespace sonavor::test
{
namespace
{
    using namespace ModuleType;
    const juce::Colour black { 0, 0, 0 }, red { 255, 0, 0 }, grey95 { 95, 95, 95 };
} // namespace

TEST_F (ScreenTest, ChildrenLandOnTheLayoutRectangles)
{
    ASSERT_EQ (desktop->getBounds().getWidth(), 1600);
    ASSERT_EQ (desktop->getBounds().getHeight(), 480);
    struct Row
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    const Row rows[] = {
        { &desktop->getProcInfo(), { 0, 0, 400, 36 } },
        { &desktop->getDSPInfo(), { 400, 0, 400, 36 } },
        { &desktop->getVerInfo(), { 800, 0, 400, 36 } },
        { &desktop->getPresets(), { 1200, 0, 400, 36 } },
        { &desktop->getLeftOverlay(), { 0, 0, 800, 480 } },
        { &desktop->getRightOverlay(), { 800, 0, 800, 480 } },
        { &desktop->getEncoderViz(), { 0, 36, 960, 444 } },
        { &desktop->getUgTypeEditor(), { 0, 0, 1600, 480 } },
        { &desktop->getMenuZuna(), { 1530, 179, 70, 201 } },
        { &desktop->getSonavorEditor(), { 0, 38, 1528, 340 } },
        { &desktop->getKeyPad(), { 1300, 380, 300, 100 } },
        { &desktop->getLegendZuna(), { 0, 380, 1300, 100 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.child->getBounds(), r.bounds) << r.child->getName();

    auto& network = desktop->getSonavorEditor().getNetworkEditor();
    EXPECT_EQ (network.getGrid().getBounds(), juce::Rectangle<int> (8, 24, 904, 312));
    EXPECT_EQ (network.getParamList().getBounds(), juce::Rectangle<int> (920, 8, 280, 192));
    EXPECT_EQ (network.getTargetList().getBounds(), juce::Rectangle<int> (1208, 8, 280, 192));
    EXPECT_EQ (network.getScope (1).getBounds(), juce::Rectangle<int> (1209, 205, 280, 125));

    // Legend columns c and c + 4 side by side; soft buttons 0-3 above 4-7 at the right end.
    auto& legend = desktop->getLegendZuna();
    EXPECT_EQ (legend.nameLabel (4).getBounds(), juce::Rectangle<int> (122, 0, 100, 50));
    EXPECT_EQ (legend.paramNrToLabel (3).getBounds(), juce::Rectangle<int> (680, 51, 120, 50));
    EXPECT_EQ (legend.paramNrToLabel (7).getBounds(), juce::Rectangle<int> (781, 50, 120, 50));
    EXPECT_EQ (legend.paramNrToButton (0).getBounds(), juce::Rectangle<int> (900, 0, 100, 50));
    EXPECT_EQ (legend.paramNrToButton (7).getBounds(), juce::Rectangle<int> (1200, 50, 100, 50));
    EXPECT_EQ (legend.nameLabel (0).findColour (juce::Label::textColourId), red);
    EXPECT_EQ (legend.nameLabel (5).findColour (juce::Label::textColourId), juce::Colours::grey);

    // What a person sees of them: the network page's button lit in the page strip, the
    // running rate's caption at full strength and the others dimmed, the key pad's
    // grey-framed keys, the main area black.
    const auto image = picture ("network-empty");
    EXPECT_TRUE (near (image.getPixelAt (1565, 179 + 3 * 50 + 4), red));     // "Net" lit
    EXPECT_TRUE (near (image.getPixelAt (1565, 179 + 4), black));            // "FX" off
    EXPECT_TRUE (near (image.getPixelAt (1531, 200), grey95));               // its frame
    EXPECT_TRUE (near (image.getPixelAt (401, 1), red));                     // "48k"
    EXPECT_TRUE (near (image.getPixelAt (473, 1), juce::Colour (77, 0, 0))); // "96k" at 30 %
    EXPECT_TRUE (near (image.getPixelAt (1300, 430), grey95));               // key frame
    EXPECT_TRUE (near (image.getPixelAt (1000, 370), black));
    EXPECT_EQ (desktop->getKeyPad().getCaption (0), "S1");
    EXPECT_EQ (desktop->getKeyPad().getCaption (3), "UP");
    EXPECT_EQ (desktop->getVerInfo().getText(), "25082019");
}

TEST_F (ScreenTest, GridCellsShowTheirModulesInTheirColours)
{
    place (COM, 0, 0);
    place (VCA, 1, 0);
    place (LFO, 2, 1);
    cursorTo (1, 0);

    auto& grid = desktop->getSonavorEditor().getNetworkEditor().getGrid();
    EXPECT_EQ (grid.getCell (0, 0).label, "COM");
    EXPECT_EQ (grid.getCell (1, 0).type, VCA);
    EXPECT_EQ (desktop->getProcInfo().getText(), "vca");
    EXPECT_EQ (desktop->getProcInfo().findColour (juce::Label::textColourId), rgb (catalog::moduleColour (VCA)));

    const auto image = picture ("network-grid");
    const auto inside = [&] (int column, int row) {
        const auto r = grid.cellBounds (column, row);
        return onScreen (grid, r.getX() + 8, r.getY() + 8);
    };
    const auto at = [&] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };
    // Others darkened, the cursor's cell at full strength inside its red frame.
    EXPECT_TRUE (near (at (inside (0, 0)), rgb (catalog::moduleColour (COM)).darker (0.25f)));
    EXPECT_TRUE (near (at (inside (2, 1)), rgb (catalog::moduleColour (LFO)).darker (0.25f)));
    EXPECT_TRUE (near (at (inside (1, 0)), rgb (catalog::moduleColour (VCA))));
    const auto cursorCell = grid.cellBounds (1, 0);
    EXPECT_TRUE (near (at (onScreen (grid, cursorCell.getX() + 1, cursorCell.getCentreY())), red));
    // An empty place: black inside a grey frame.
    const auto empty = grid.cellBounds (3, 0);
    EXPECT_TRUE (near (at (inside (3, 0)), black));
    EXPECT_TRUE (near (at (onScreen (grid, empty.getX(), empty.getY() + 10)), grey95));
    // The last column's empty cell keeps its right edge beside the window's bracket.
    const auto lastColumn = grid.cellBounds (7, 0);
    EXPECT_TRUE (near (at (onScreen (grid, lastColumn.getRight() - 1, lastColumn.getY() + 10)), grey95));
    // The target lists show five whole rows of 35 px, no half-cut sixth.
    auto& network = desktop->getSonavorEditor().getNetworkEditor();
    for (auto* list : { &network.getParamList(), &network.getTargetList() })
        EXPECT_EQ (list->getViewport()->getHeight(), 5 * 35) << list->getName();

    // A module beyond the window of 8 columns: the cursor moving there scrolls the window.
    place (SAM, 9, 0);
    cursorTo (9, 0);
    EXPECT_EQ (grid.getScrollColumn(), 2);
    const auto scrolled = picture ("network-scrolled");
    const auto r = grid.cellBounds (9 - 2, 0);
    const auto p = onScreen (grid, r.getX() + 8, r.getY() + 8);
    EXPECT_TRUE (near (scrolled.getPixelAt (p.x, p.y), rgb (catalog::moduleColour (SAM))));

    // A slot the controller flashes takes the colour it is handed.
    auto colours = corvel->getSlotColours();
    colours[(size_t) engine().patch().cell (0, 0)] = { 255, 255, 255 };
    desktop->showSlotColours (colours);
    EXPECT_EQ (grid.getCell (0, 0).colour, juce::Colours::white);
}

// A press that the controller carried out lights its action button on the page shown;
// a toggle keeps showing its state, and a press of another page lights nothing here.
TEST_F (ScreenTest, APressedActionButtonLights)
{
    switchTo (SubEditorType::Network);
    auto& legendButtons = desktop->getLegendZuna();
    int action = -1, toggle = -1;
    for (int c = 0; c < LegendZuna::kColumns; ++c)
        (legendButtons.paramNrToButton (c).getClickingTogglesState() ? toggle : action) = c;
    ASSERT_GE (action, 0);
    desktop->showButtonPress (action + LegendZuna::kColumns);   // a page not on screen
    EXPECT_FALSE (legendButtons.paramNrToButton (action).getToggleState());
    desktop->showButtonPress (action);
    EXPECT_TRUE (legendButtons.paramNrToButton (action).getToggleState());
    if (toggle >= 0)
    {
        const bool state = legendButtons.paramNrToButton (toggle).getToggleState();
        desktop->showButtonPress (toggle);
        EXPECT_EQ (legendButtons.paramNrToButton (toggle).getToggleState(), state);
    }
}

TEST_F (ScreenTest, ExactlyOnePageShowsAndUnknownPagesShowTheNetwork)
{
    place (NOI, 0, 0);
    cursorTo (0, 0);
    auto& editor = desktop->getSonavorEditor();
    struct Row
    {
        int type;
        juce::Component* page;
        int menuButton;   // -1: none lit
    };
    const Row rows[] = {
        { 0, &editor.getFXEditor(), 0 },       { 1, &editor.getNetworkEditor(), 7 },
        { 2, &editor.getNetworkEditor(), 7 },  { 3, &editor.getNetworkEditor(), 7 },
        { 4, &editor.getDepthEditor(), -1 },   { 5, &editor.getProcEditor(), 5 },
        { 6, &editor.getRecEditor(), 6 },      { 7, &editor.getNetworkEditor(), 7 },
        { 8, &editor.getNetworkEditor(), 7 },  { 9, &editor.getNetworkEditor(), 7 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type);
        switchTo ((SubEditorType) r.type);
        int visible = 0;
        for (auto* child : editor.getChildren())
            visible += child->isVisible() ? 1 : 0;
        EXPECT_EQ (visible, 1);
        EXPECT_TRUE (r.page->isVisible());
        for (int page : { 0, 5, 6, 7 })
            EXPECT_EQ (desktop->getMenuZuna().getEditorButton (page)->getToggleState(), page == r.menuButton);
    }
}

TEST_F (ScreenTest, ModuleAndDepthPagesNeedAModuleUnderTheCursor)
{
    cursorTo (4, 1);   // empty
    switchTo (SubEditorType::FX);
    const auto legendBefore = desktop->getLegendZuna().nameLabel (0).getText();
    for (auto page : { SubEditorType::Proc, SubEditorType::Depth })
    {
        switchTo (page);
        EXPECT_EQ (desktop->getCurrentEditorType(), SubEditorType::FX);
        EXPECT_EQ (desktop->getLegendZuna().nameLabel (0).getText(), legendBefore);
        EXPECT_TRUE (desktop->getBubble().isVisible());
        EXPECT_EQ (desktop->getBubble().getText(),
                   "Before switching editors select a module in the network grid using the cursor keys.");
    }
    picture ("refused-switch");
    // The bubble goes after its second.
    runMessageLoopFor (1400);
    EXPECT_FALSE (desktop->getBubble().isVisible());
}

// The legend of a few module types as the panel shows it, with the engine's values.
TEST_F (ScreenTest, ModulePageLegendShowsTheModulesParameters)
{
    struct Row
    {
        int type;
        const char* id;
        double value;
        int column;
        const char* names;    // the eight name labels, "|" between
        const char* text;     // the column's value text
    };
    const Row rows[] = {
        { SVF, "freq", 440.0, 0, "Coff|Reso||||||", "440.0Hz" },
        { COM, "feedback", -0.5, 1, "Damp|Fb|Delay|||||", "-0.50" },
        { MIDI, "mmCC", 64.0, 0, "CC-A|CC-B|CC-C|CC-D|CC-E|CC-F|CC-G|CC-H", " 64" },
        { VCA, "vaGain", 0.1234, 4, "A1 Att|A2 Att|A3 Att|A4 Att|Gain1|Gain2|Gain3|Gain4", "0.123" },
        { BUS, "buDest", 3.9, 0, "Dest|Src||||||", "3" },
    };
    int column = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (catalog::moduleShortName (r.type));
        const int slot = place (r.type, column++, 0);
        ASSERT_TRUE (engine().setParameter (slot, r.id, 0, r.value));
        cursorTo (column - 1, 0);
        switchTo (SubEditorType::Proc);
        auto& legend = desktop->getLegendZuna();
        juce::StringArray names;
        for (int c = 0; c < 8; ++c)
            names.add (legend.nameLabel (c).getText());
        EXPECT_EQ (names.joinIntoString ("|"), r.names);
        EXPECT_EQ (legend.paramNrToLabel (r.column).getText(), r.text);
        EXPECT_EQ (desktop->getKeyPad().getCaption (1), "-PG");
        EXPECT_EQ (desktop->getSonavorEditor().getProcEditor().getShownType(), r.type);
        picture (juce::String ("module-") + catalog::moduleShortName (r.type));
    }

    // Soft buttons of a module page carry its captions and flags.
    const int lfo = place (LFO, 6, 0);
    ASSERT_TRUE (engine().setParameter (lfo, "loGroup", 0, 3));
    cursorTo (6, 0);
    switchTo (SubEditorType::Proc);
    auto& button = desktop->getLegendZuna().paramNrToButton (2);
    EXPECT_EQ (button.getButtonText(), "Gr3");
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_TRUE (button.getToggleState());
    EXPECT_FALSE (desktop->getLegendZuna().paramNrToButton (0).getToggleState());
    const auto image = picture ("module-LFO");
    // "Gr3" is switched on: red face; "Gr1" off: black face; both framed grey.
    const auto on = onScreen (button, 10, 10), off = onScreen (desktop->getLegendZuna().paramNrToButton (0), 10, 10);
    EXPECT_TRUE (near (image.getPixelAt (on.x, on.y), red));
    EXPECT_TRUE (near (image.getPixelAt (off.x, off.y), black));
    const auto frame = onScreen (button, 0, 25);
    EXPECT_TRUE (near (image.getPixelAt (frame.x, frame.y), grey95));
    // The module editor of the LFO is the LFO's own.
    auto& editor = desktop->getSonavorEditor().getProcEditor().getEditor (LFO);
    EXPECT_EQ (editor.getName(), "LFOEditor");
    EXPECT_TRUE (editor.isVisible());

    // Paging a sampler wraps at its eight pages.
    place (SAM, 7, 0);
    cursorTo (7, 0);
    switchTo (SubEditorType::Proc);
    desktop->previousPage();
    EXPECT_EQ (desktop->getCurrentEncoderPage(), 7);
    EXPECT_EQ (desktop->getSonavorEditor().getProcEditor().getPage(), 7);
    desktop->nextPage();
    EXPECT_EQ (desktop->getCurrentEncoderPage(), 0);
}

TEST_F (ScreenTest, ValuePopupOpensOnATurnAndClosesTwoSecondsAfter)
{
    const int slot = place (COM, 0, 0);
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    ASSERT_TRUE (engine().setParameter (slot, "feedback", 0, -0.5));
    desktop->refreshParameter (1, SubEditorType::Proc);

    auto& popup = desktop->getEncoderViz();
    auto& label = desktop->getLegendZuna().paramNrToLabel (1);
    EXPECT_TRUE (popup.isVisible());
    EXPECT_FALSE (label.isVisible());
    EXPECT_EQ (popup.getValueText(), "-0.50");
    EXPECT_EQ (popup.getMarkerX(), 232);
    EXPECT_EQ (popup.markerY(), 280 - (int) (260 * 0.25));   // -0.5 in -1..1
    const auto image = picture ("value-popup");
    EXPECT_TRUE (near (image.getPixelAt (400, 37 + 1), red));   // the bubble's top edge
    EXPECT_TRUE (near (image.getPixelAt (830, 36 + popup.markerY()), red));

    runMessageLoopFor (1000);
    EXPECT_TRUE (popup.isVisible());
    runMessageLoopFor (1300);
    EXPECT_FALSE (popup.isVisible());
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "-0.50");

    // A parameter without the popup flag closes it instead.
    switchTo (SubEditorType::Network);
    desktop->refreshParameter (0, SubEditorType::Network);
    EXPECT_FALSE (popup.isVisible());
}

TEST_F (ScreenTest, ChooserShowsItsCursorOnTheTypesCell)
{
    desktop->showUgTypeEditor (true);
    desktop->selectChooserType (VCA);
    auto& table = desktop->getUgTypeEditor().getTable();
    EXPECT_EQ (table.getColumn(), 3);
    EXPECT_EQ (table.getRow(), 2);
    EXPECT_EQ (desktop->getChooserType(), VCA);
    EXPECT_EQ (table.cellText (3, 0), "Noise");

    auto image = picture ("chooser");
    const auto cell = table.cellBounds (3, 2);
    EXPECT_EQ (cell, juce::Rectangle<int> (600, 76, 200, 76));
    EXPECT_TRUE (near (image.getPixelAt (cell.getX() + 12, cell.getY() + 12), rgb (catalog::moduleColour (VCA))));
    EXPECT_TRUE (near (image.getPixelAt (cell.getX() + 1, cell.getCentreY()), red));
    EXPECT_TRUE (near (image.getPixelAt (20, 430), black));   // the bottom stays black
    const auto other = table.cellBounds (0, 1);
    EXPECT_TRUE (near (image.getPixelAt (other.getX() + 12, other.getY() + 12), black));

    // Moves wrap at the edges; an empty cell shows only the red frame.
    desktop->moveChooserCursor (-1, 0);
    desktop->moveChooserCursor (-1, 0);
    desktop->moveChooserCursor (-1, 0);
    desktop->moveChooserCursor (-1, 0);
    EXPECT_EQ (table.getColumn(), 7);
    desktop->moveChooserCursor (1, 0);
    EXPECT_EQ (table.getColumn(), 0);
    desktop->moveChooserCursor (1, 0);
    desktop->moveChooserCursor (0, 1);
    desktop->moveChooserCursor (0, 1);
    EXPECT_EQ (table.getRow(), 4);
    EXPECT_EQ (desktop->getChooserType(), -1);
    image = picture ("chooser-empty-cell");
    const auto emptyCell = table.cellBounds (1, 4);
    EXPECT_TRUE (near (image.getPixelAt (emptyCell.getX() + 12, emptyCell.getY() + 12), black));
    EXPECT_TRUE (near (image.getPixelAt (emptyCell.getX() + 1, emptyCell.getCentreY()), red));
    desktop->moveChooserCursor (0, 1);
    desktop->moveChooserCursor (0, 1);
    EXPECT_EQ (table.getRow(), 1);

    // Setting rows and columns from encoder values.
    struct Case
    {
        double column, row;
        int expectedColumn, expectedRow;
    };
    for (const auto& c : { Case { 2.4, 3.6, 2, 4 }, Case { 8.0, 6.0, 0, 1 }, Case { -0.6, 0.4, 7, 5 } })
    {
        table.setColumn (c.column);
        table.setRow (c.row);
        EXPECT_EQ (table.getColumn(), c.expectedColumn);
        EXPECT_EQ (table.getRow(), c.expectedRow);
    }
    desktop->selectChooserType (NO);
    EXPECT_EQ (table.getColumn(), 0);
    EXPECT_EQ (table.getRow(), 1);
    desktop->showUgTypeEditor (false);
    EXPECT_FALSE (desktop->getUgTypeEditor().isVisible());
}

TEST_F (ScreenTest, PromptsStayUntilHiddenAndOverlaysCoverTheirHalf)
{
    desktop->confirmEraseGrid();
    EXPECT_TRUE (desktop->getBubble().isVisible());
    EXPECT_TRUE (desktop->getBubble().getText().startsWith ("You're about to erase all modules on your grid."));
    picture ("erase-prompt");
    runMessageLoopFor (300);
    EXPECT_TRUE (desktop->getBubble().isVisible());
    desktop->hideConfirmation();
    EXPECT_FALSE (desktop->getBubble().isVisible());

    desktop->setLeftOverlayText ("Left");
    auto image = picture ("overlay-left");
    EXPECT_TRUE (desktop->getLeftOverlay().isVisible());
    EXPECT_FALSE (desktop->getRightOverlay().isVisible());
    // White at 60 % over the black main area; the right half untouched.
    EXPECT_TRUE (near (image.getPixelAt (100, 300), juce::Colour (153, 153, 153), 4));
    EXPECT_TRUE (near (image.getPixelAt (1515, 300), black));
    desktop->setLeftOverlayText ({});
    desktop->setRightOverlayText ("Right");
    image = picture ("overlay-right");
    EXPECT_FALSE (desktop->getLeftOverlay().isVisible());
    EXPECT_TRUE (near (image.getPixelAt (1515, 300), juce::Colour (153, 153, 153), 4));
    desktop->setRightOverlayText ({});

    // The "info" button's dump takes the right overlay; the button again puts it away.
    place (LFO, 0, 0);
    corvel->networkPageAction (8);
    EXPECT_TRUE (desktop->getRightOverlay().isVisible());
    EXPECT_TRUE (desktop->getRightOverlay().getText().contains ("selUnitGenType = 4"));
    picture ("info");
    corvel->networkPageAction (8);
    EXPECT_FALSE (desktop->getRightOverlay().isVisible());
}

TEST_F (ScreenTest, PresetPageShowsNameNumberAndToggles)
{
    desktop->showPresetNumber (7);
    desktop->showPresetName ("Glass");
    EXPECT_EQ (desktop->getPresetNumberLabel().getText(), "07");
    EXPECT_EQ (desktop->getPresetNameLabel().getText(), "Glass           ");
    EXPECT_EQ (desktop->getPresetNameText(), "Glass           ");
    switchTo (SubEditorType::FX);
    EXPECT_FALSE (desktop->getProcInfo().isVisible());
    desktop->showPresetNameEditor (true, 2);
    EXPECT_TRUE (desktop->getLegendZuna().paramNrToButton (4).getToggleState());
    EXPECT_EQ (desktop->getLegendZuna().paramNrToButton (5).getButtonText(), "Fac Rst");
    engine().setMacroLevel (2, -0.25f);
    desktop->setPage (1);
    EXPECT_EQ (desktop->getLegendZuna().nameLabel (2).getText(), "M3");
    desktop->fillLegend (NO);
    desktop->setPage (1);
    EXPECT_EQ (desktop->getLegendZuna().paramNrToLabel (2).getText(), "-0.250");
    desktop->setPage (0);

    // The global MIDI lists: "no device" first, the chosen port selected and marked open,
    // a saved port that is not plugged in still listed.
    auto& fx = desktop->getSonavorEditor().getFXEditor();
    desktop->setMidiInputList ({ "Keys", "Pads" });
    desktop->selectGlobalMidiInput ("Pads");
    desktop->showGlobalMidiInputOpen (2, true);
    EXPECT_EQ (fx.getMidiInModel().getItems(), juce::StringArray ({ MidiPorts::kNoDeviceName, "Keys", "Pads" }));
    EXPECT_EQ (fx.getMidiInList().getSelectedRow(), 2);
    EXPECT_TRUE (fx.getMidiInModel().isMarked (2));
    desktop->setMidiInputList ({ "Pads" });
    EXPECT_EQ (fx.getMidiInList().getSelectedRow(), 1);
    desktop->selectGlobalMidiOutput ("Synth");
    EXPECT_EQ (fx.getMidiOutModel().getItems()[fx.getMidiOutList().getSelectedRow()], "Synth");
    picture ("preset-page");
}

// The screen reads the patch and the modules' values without the engine's lock: while
// another thread holds it (a block running, a preset loading), every update goes through.
TEST_F (ScreenTest, UpdatesNeverWaitForTheEngineLock)
{
    const int comb = place (COM, 0, 0);
    place (SVF, 1, 0);
    cursorTo (0, 0);
    juce::WaitableEvent held, release;
    std::thread holder ([&] {
        const juce::ScopedLock lock (engine().getEngineLock());
        held.signal();
        release.wait (10000);
    });
    held.wait();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    switchTo (SubEditorType::Proc);
    desktop->refreshParameter (0, SubEditorType::Proc);
    desktop->refreshParameter (1, SubEditorType::Proc);
    desktop->setSlotModuleType (comb, COM);
    desktop->showSlotColours (corvel->getSlotColours());
    desktop->patchViewChanged();
    cursorTo (1, 0);
    switchTo (SubEditorType::Network);
    desktop->saveScreenshotTo (folder.getChildFile ("locked.png"));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    release.signal();
    holder.join();
    EXPECT_LT (elapsed, 5000.0);
    EXPECT_EQ (desktop->getProcInfo().getText(), "SVF");
}

TEST_F (ScreenTest, ScreenshotReplacesTheEarlierFile)
{
    const auto file = folder.getChildFile ("shot.png");
    ASSERT_TRUE (desktop->saveScreenshotTo (file));
    const auto first = juce::ImageFileFormat::loadFrom (file);
    desktop->setLeftOverlayText ("changed");
    ASSERT_TRUE (desktop->saveScreenshotTo (file));
    const auto second = juce::ImageFileFormat::loadFrom (file);
    EXPECT_TRUE (near (first.getPixelAt (100, 300), black));
    EXPECT_FALSE (near (second.getPixelAt (100, 300), black));
    // A folder where the file belongs is not written over.
    EXPECT_FALSE (desktop->saveScreenshotTo (folder));
}

TEST (LookAndFeel, ToggleTicksDifferBetweenTheTwoLooks)
{
    LumitraxLookAndFeel first;
    LumitraxLookAndFeel3 third;
    for (auto* look : { static_cast<juce::LookAndFeel*> (&first), static_cast<juce::LookAndFeel*> (&third) })
    {
        juce::ToggleButton toggle ("Sync");
        toggle.setLookAndFeel (look);
        toggle.setBounds (0, 0, 200, 40);
        toggle.setToggleState (false, juce::dontSendNotification);
        auto image = toggle.createComponentSnapshot (toggle.getLocalBounds());
        EXPECT_TRUE (near (image.getPixelAt (0, 20), red));                              // the box
        EXPECT_TRUE (near (image.getPixelAt (20, 20), juce::Colours::transparentBlack)); // empty
        toggle.setToggleState (true, juce::dontSendNotification);
        image = toggle.createComponentSnapshot (toggle.getLocalBounds());
        // Both mark the centre; only the filled square fills a point off the diagonals.
        EXPECT_TRUE (near (image.getPixelAt (20, 20), red));
        EXPECT_EQ (near (image.getPixelAt (20, 10), red), look == &third);
        toggle.setLookAndFeel (nullptr);
    }
}

class SmallPanelScreenTest : public ScreenTest
{
protected:
    SmallPanelScreenTest() : ScreenTest (0) {}
};

TEST_F (SmallPanelScreenTest, HasTwelveLegendPages)
{
    EXPECT_EQ (desktop->getHardwareVariant(), 0);
    EXPECT_EQ (desktop->getNumEncoderPages(), 12);
    desktop->previousPage();
    EXPECT_EQ (desktop->getCurrentEncoderPage(), 11);
}
} // namespace sonavor::test
