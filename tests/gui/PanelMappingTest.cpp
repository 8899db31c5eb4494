// The front panel's keys and encoders from end to end: evdev records written into the
// reader's FIFOs, read by the controller's tick and the audio blocks on a simulated clock,
// mapped, and found in the engine's patch and on the screen.
#include "PanelFixture.h"

namespace sonavor::test
{
using namespace ModuleType;

namespace
{
    const char* const kRefusal = "Before switching editors select a module in the network grid using the cursor keys.";

    double parameter (Sonavor& engine, int slot, const char* id, int index = 0)
    {
        return engine.getParameter (slot, id, index).value_or (-12345.0);
    }
} // namespace

TEST_F (PanelTest, PageKeyWhileASoftButtonIsHeldSwitchesWithoutPressingIt)
{
    start();
    const int slot = place (LFO, 0, 0);
    panel->press ("F11");   // soft button 1 on the network page: "<"
    EXPECT_EQ (engine().getType (slot), NOI);

    panel->press ("F13");
    EXPECT_EQ (page(), SubEditorType::FX);
    EXPECT_TRUE (desktop->getSonavorEditor().getFXEditor().isVisible());
    EXPECT_EQ (engine().getType (slot), NOI);   // "<" was not pressed again
    EXPECT_EQ (corvel->getCurrentPreset(), 0);  // nor the global page's "Nxt Pr"

    panel->release ("F11");
    panel->release ("F13");
    EXPECT_EQ (page(), SubEditorType::FX);
    EXPECT_EQ (engine().getType (slot), NOI);
}

TEST_F (PanelTest, ModulePageKeyOnAPluginAnotherModuleAndAnEmptyCell)
{
    start();
    RecordingPluginHost host;
    corvel->getPanelMapping().setPluginEvents (&host);
    const int vst = place (ModuleType::VST, 0, 0);
    const int lfo = place (LFO, 1, 0);
    host.loaded[(size_t) vst] = true;

    // The plug-in's window opens over the network page; the page stays.
    panel->tap ("F2");
    ASSERT_EQ (corvel->getCurrentSlot(), vst);
    panel->tap ("F15");
    EXPECT_EQ (host.windowSlot, vst);
    EXPECT_EQ (page(), SubEditorType::Network);

    // While it shows, each press and each release reaches the plug-in once, and no key
    // does its usual work.
    panel->tap ("F12");
    panel->tap ("F2");
    panel->tap ("KEY_3");
    using E = RecordingPluginHost::Event;
    EXPECT_EQ (host.keys, (std::vector<E> { { vst, 8, 1.0f }, { vst, 8, 0.0f }, { vst, 16, 1.0f }, { vst, 16, 0.0f },
                                            { vst, 4, 1.0f }, { vst, 4, 0.0f } }));
    EXPECT_EQ (grid().getCursorColumn(), 0);
    EXPECT_FALSE (desktop->getUgTypeEditor().isVisible());
    // Encoder increments too, ending with the final step's 0.
    panel->turn (2, 3, 20);
    ASSERT_GE (host.encoders.size(), 3u);
    for (const auto& e : host.encoders)
    {
        EXPECT_EQ (e.slot, vst);
        EXPECT_EQ (e.number, 2);
    }
    EXPECT_GT (host.encoders.front().value, 0.0f);
    EXPECT_EQ (host.encoders.back().value, 0.0f);
    EXPECT_EQ (corvel->getPanelMapping().getRoutingListPosition (0), 0.0f);   // not the network page's list

    // A second press closes it and shows the module page.
    panel->tap ("F15");
    EXPECT_EQ (host.windowSlot, -1);
    EXPECT_EQ (page(), SubEditorType::Proc);
    EXPECT_EQ (desktop->getSonavorEditor().getProcEditor().getShownType(), ModuleType::VST);

    // Another module: its page at once.
    panel->tap ("F14");
    panel->tap ("F18");
    ASSERT_EQ (corvel->getCurrentSlot(), lfo);
    panel->tap ("F15");
    EXPECT_EQ (page(), SubEditorType::Proc);
    EXPECT_EQ (desktop->getSonavorEditor().getProcEditor().getShownType(), LFO);
    EXPECT_EQ (host.windowSlot, -1);

    // An empty cell: the page stays and the screen says why.
    panel->tap ("F14");
    panel->tap ("F18");
    ASSERT_EQ (corvel->getCurrentSlot(), -1);
    panel->tap ("F15");
    EXPECT_EQ (page(), SubEditorType::Network);
    EXPECT_TRUE (desktop->getBubble().isVisible());
    EXPECT_EQ (desktop->getBubble().getText(), kRefusal);
}

TEST_F (PanelTest, GridCursorWrapsAtBothEndsAndTheWindowFollows)
{
    start();
    const int first = place (COM, 0, 0);
    const int last = place (SAM, 63, 0);
    desktop->setGridCursor (0, 0);
    desktop->setGridWindow (0);
    corvel->selectSlotUnderCursor();

    // Left from column 0: column 63 in the last window (columns 56-63), its module selected.
    panel->tap ("F2");
    EXPECT_EQ (grid().getCursorColumn(), 63);
    EXPECT_EQ (grid().getWindow(), 14);
    EXPECT_EQ (grid().getScrollColumn(), 56);
    EXPECT_EQ (corvel->getCurrentSlot(), last);
    {
        // On the screen: the cursor's red frame around the full-colour tile in the last
        // visible column.
        const auto image = picture ("wrapped-left");
        const auto cell = grid().cellBounds (7, 0);
        const auto frame = onScreen (grid(), { cell.getX() + 1, cell.getCentreY() });
        const auto inside = onScreen (grid(), { cell.getX() + 8, cell.getY() + 8 });
        EXPECT_TRUE (near (image.getPixelAt (frame.x, frame.y), juce::Colours::red));
        EXPECT_TRUE (near (image.getPixelAt (inside.x, inside.y), rgb (catalog::moduleColour (SAM))));
    }

    // Right from column 63: column 0 in the first window.
    panel->tap ("F18");
    EXPECT_EQ (grid().getCursorColumn(), 0);
    EXPECT_EQ (grid().getWindow(), 0);
    EXPECT_EQ (corvel->getCurrentSlot(), first);

    // Past the window's right edge it moves on by four columns; rows stop at 0 and 1.
    desktop->setGridCursor (7, 0);
    panel->tap ("F18");
    EXPECT_EQ (grid().getCursorColumn(), 8);
    EXPECT_EQ (grid().getScrollColumn(), 4);
    EXPECT_EQ (corvel->getCurrentSlot(), -1);
    panel->tap ("F1");
    panel->tap ("F1");
    EXPECT_EQ (grid().getCursorRow(), 1);
    panel->tap ("F7");
    panel->tap ("F7");
    EXPECT_EQ (grid().getCursorRow(), 0);
    EXPECT_EQ (grid().getScrollColumn(), 4);
}

TEST_F (PanelTest, OfTwoHeldSoftButtonsOnlyTheHighestIsPressed)
{
    start();
    const int slot = place (LFO, 0, 0);
    panel->press ("F11");   // soft button 1, "<": LFO -> NOI
    ASSERT_EQ (engine().getType (slot), NOI);
    panel->press ("F10");   // soft button 2 joins it: only ">" is pressed, NOI -> LFO
    EXPECT_EQ (engine().getType (slot), LFO);
    // Letting go of one of them presses nothing.
    panel->release ("F10");
    panel->release ("F11");
    EXPECT_EQ (engine().getType (slot), LFO);
}

TEST_F (PanelTest, APushKeyCancelsAPendingConfirmationAndTheSecondPressPerforms)
{
    start();
    const int lfo = place (LFO, 0, 0);
    place (OUT, 1, 0);
    panel->tap ("F3");   // soft button 7 on the network page: "Erase", first press
    ASSERT_TRUE (corvel->isEraseArmed());
    EXPECT_TRUE (desktop->getBubble().isVisible());

    panel->tap ("KEY_1");
    EXPECT_FALSE (corvel->isEraseArmed());
    EXPECT_EQ (corvel->getConfirmationMask(), 0u);
    EXPECT_FALSE (desktop->getBubble().isVisible());
    EXPECT_EQ (engine().getType (lfo), LFO);
    EXPECT_FALSE (desktop->getUgTypeEditor().isVisible());   // the push key did nothing else

    panel->tap ("F3");
    panel->tap ("F3");
    EXPECT_FALSE (corvel->isEraseArmed());
    EXPECT_EQ (engine().getType (lfo), kNoModule);
    EXPECT_EQ (engine().patch().cell (1, 0), -1);
}

TEST_F (PanelTest, EncoderStepsSnapOnTheFinalStepAndWrapOrClampByTheRangeSetting)
{
    start();
    const int com = place (COM, 0, 0);
    panel->tap ("F15");
    ASSERT_EQ (page(), SubEditorType::Proc);

    // "Damp", step 0.01: one slow detent from 0.497 moves it by less than a step while it
    // turns; the final step snaps it to 0.5.
    engine().setParameter (com, "damp", 0, 0.497);
    ASSERT_TRUE (nodes.writeDetent (0, 1, panel->stamp()));
    panel->advance (20);
    const double turning = parameter (engine(), com, "damp");
    EXPECT_GT (turning, 0.497);
    EXPECT_LT (turning, 0.5);
    panel->advance (300);
    EXPECT_FLOAT_EQ ((float) parameter (engine(), com, "damp"), 0.5f);
    EXPECT_EQ (desktop->getLegendZuna().paramNrToLabel (0).getText(), "0.50");

    // Wrap mode (the start-up setting): "Ratio" at its maximum 64 jumps to the minimum 0.25
    // on the first block of a turn, and goes on from there.
    panel->tap ("F14");
    const int lfo = place (LFO, 1, 0);
    panel->tap ("F15");
    ASSERT_EQ (engine().patch().rotMinMax.get(), 0);
    engine().setParameter (lfo, "loRatio", 0, 64.0);
    ASSERT_TRUE (nodes.writeDetent (2, 1, panel->stamp()));
    panel->advance (3);
    EXPECT_FLOAT_EQ ((float) parameter (engine(), lfo, "loRatio"), 0.25f);
    panel->advance (300);
    EXPECT_FLOAT_EQ ((float) parameter (engine(), lfo, "loRatio"), 0.26f);

    // "RtMM" (global page, legend page 2, soft button 0) switches to clamping.
    panel->tap ("F13");
    panel->tap ("F18");
    panel->tap ("F18");
    ASSERT_EQ (desktop->getCurrentEncoderPage(), 2);
    panel->tap ("F12");
    ASSERT_EQ (engine().patch().rotMinMax.get(), 1);
    panel->tap ("F15");
    ASSERT_EQ (desktop->getSonavorEditor().getProcEditor().getShownType(), LFO);
    engine().setParameter (lfo, "loRatio", 0, 64.0);
    panel->turn (2, 2);
    EXPECT_FLOAT_EQ ((float) parameter (engine(), lfo, "loRatio"), 64.0f);
}

TEST_F (PanelTest, PresetNameCharactersEndWithUnderscoreAndWrapOrStop)
{
    start();
    const auto& name = desktop->getSonavorEditor().getFXEditor().getPresetName();
    panel->tap ("F13");
    panel->tap ("F6");   // soft button 4: "Ren Pr"
    ASSERT_TRUE (corvel->isEditingPresetName());
    EXPECT_EQ (name.getText(), juce::String::repeatedString (" ", 16));
    EXPECT_EQ (name.getCursor(), 0);

    // Encoder 1 in steps of 0.2 of a character: from " " (36) five slow detents reach "_"
    // (37), the last; one more wraps to "a".
    panel->turn (1, 5);
    EXPECT_EQ (name.getText()[0], '_');
    panel->turn (1, 1);
    EXPECT_EQ (name.getText()[0], 'a');
    // Push key 1 switches its case.
    panel->tap ("KEY_1");
    EXPECT_EQ (name.getText()[0], 'A');

    // The cursor keys move along the name, wrapping; while clamping, "_" stays.
    panel->tap ("F18");
    EXPECT_EQ (name.getCursor(), 1);
    engine().patch().rotMinMax = 1;
    panel->turn (1, 6);
    EXPECT_EQ (name.getText()[1], '_');
    panel->tap ("F2");
    panel->tap ("F2");
    EXPECT_EQ (name.getCursor(), 15);

    // Other encoders are not processed meanwhile.
    panel->turn (0, 3);
    EXPECT_EQ (corvel->getPanelMapping().getPresetListPosition(), 0.0f);

    // "Ren Pr" again ends editing; the name is what "Wri" stores.
    panel->tap ("F6");
    EXPECT_FALSE (corvel->isEditingPresetName());
    EXPECT_EQ (desktop->getPresetNameText().substring (0, 2), "A_");
}

TEST_F (PanelTest, ShiftKeysConnectTheCurrentModuleWithTheAddressedCell)
{
    start();
    const int lfo = place (LFO, 0, 0);
    const int out = place (OUT, 1, 1);
    const int com = place (COM, 5, 0);
    desktop->setGridCursor (0, 0);
    corvel->selectSlotUnderCursor();

    // S1: the left half of the window; soft button 5 (F5) is row 1, column 1.
    panel->press ("F8");
    EXPECT_EQ (corvel->getPanelMapping().getKeyMode(), PanelMapping::kShift1Mode);
    EXPECT_EQ (grid().getConnectionHalf(), 1);
    {
        // A cyan frame around the four columns, just outside the fourth one and not
        // around the fifth.
        const auto image = picture ("connection-half");
        const auto isCyanBetween = [&] (int fromX, int toX, int y) {
            for (int x = fromX; x < toX; ++x)
            {
                const auto p = onScreen (grid(), { x, y });
                if (near (image.getPixelAt (p.x, p.y), juce::Colour (0, 255, 255), 40))
                    return true;
            }
            return false;
        };
        const auto fourth = grid().cellBounds (3, 0), fifth = grid().cellBounds (4, 0);
        EXPECT_TRUE (isCyanBetween (fourth.getRight(), fifth.getX(), fourth.getCentreY()));
        const auto sixth = grid().cellBounds (5, 0);
        EXPECT_FALSE (isCyanBetween (fifth.getRight(), sixth.getX(), fifth.getCentreY()));
    }
    panel->tap ("F5");
    EXPECT_TRUE (engine().patch().isConnected (lfo, out));
    EXPECT_TRUE (corvel->isModified());
    panel->release ("F8");
    EXPECT_EQ (corvel->getPanelMapping().getKeyMode(), PanelMapping::kNormalMode);
    EXPECT_EQ (grid().getConnectionHalf(), 0);
    EXPECT_EQ (corvel->getCurrentSlot(), lfo);   // F5 pressed nothing else

    // S2: the right half; soft button 1 (F11) is row 0, column 5. The same button again
    // disconnects.
    panel->press ("F17");
    panel->tap ("F11");
    EXPECT_TRUE (engine().patch().isConnected (lfo, com));
    panel->tap ("F11");
    EXPECT_FALSE (engine().patch().isConnected (lfo, com));
    panel->release ("F17");
    EXPECT_TRUE (engine().patch().isConnected (lfo, out));
}

class PanelTestOtherBoard : public PanelTest
{
protected:
    PanelTestOtherBoard() : PanelTest (0) {}
};

TEST_F (PanelTestOtherBoard, KeysReadInvertedOnTheSameLayout)
{
    start();
    const int lfo = place (LFO, 0, 0);
    place (OUT, 1, 0);
    desktop->setGridCursor (1, 0);
    corvel->selectSlotUnderCursor();

    // This board reports a held key as value 0 and its release as value 1.
    const auto tapInverted = [this] (const char* key) {
        panel->key (key, 0);
        panel->advance (100);
        panel->key (key, 1);
        panel->advance (150);
    };
    tapInverted ("F2");
    EXPECT_EQ (grid().getCursorColumn(), 0);
    EXPECT_EQ (corvel->getCurrentSlot(), lfo);
    tapInverted ("F15");
    EXPECT_EQ (page(), SubEditorType::Proc);
    tapInverted ("F14");
    EXPECT_EQ (page(), SubEditorType::Network);

    // The soft buttons confirm with their own keys here too: "Erase" (F3) twice.
    tapInverted ("F3");
    EXPECT_TRUE (corvel->isEraseArmed());
    EXPECT_EQ (corvel->getConfirmationMask(), PanelButtons::kSoftButtons[7]);
    tapInverted ("F3");
    EXPECT_EQ (engine().getType (lfo), kNoModule);

    // Its push keys are not handled.
    panel->tap ("KEY_3");
    EXPECT_FALSE (desktop->getUgTypeEditor().isVisible());
}
} // namespace sonavor::test

namespace sonavor::test
{
// A navigation button lights its key on the key pad for a moment; the sampler's "Sel",
// which no stored parameter backs, is turned like any column and selects its list's row.
TEST_F (PanelTest, NavigationFlashesItsKeyAndSelPicksAListRow)
{
    start();
    const int slot = place (SAM, 0, 0);
    desktop->setGridCursor (0, 0);
    corvel->selectSlotUnderCursor();
    panel->press ("F18");
    EXPECT_TRUE (desktop->getKeyPad().isLit (4));   // right
    panel->release ("F18");
    test::runMessageLoopFor (KeyPad::kFlashMs + 100);
    EXPECT_FALSE (desktop->getKeyPad().isLit (4));

    panel->tap ("F2");   // back to the sampler
    panel->tap ("F15");
    ASSERT_EQ (page(), SubEditorType::Proc);
    auto& sampler = dynamic_cast<SamplerEditor&> (desktop->getSonavorEditor().getProcEditor().getEditor (SAM));
    sampler.model.setItems ({ "a.wav", "b.wav", "c.wav", "d.wav", "e.wav" });
    sampler.listBox.updateContent();
    panel->turn (0, 30);
    const float sel = corvel->getModuleScreenValue (slot, 0);
    EXPECT_GT (sel, 0.0f);
    EXPECT_LE (sel, 1.0f);
    EXPECT_FLOAT_EQ (desktop->getLegend().param (0).value, sel);
    EXPECT_EQ (sampler.listBox.getSelectedRow(), juce::jmin (4, (int) (5 * sel)));
    EXPECT_EQ (corvel->getModuleScreenValue (slot, 8), 0.0f);   // the next sample slot's "Sel" is its own
}
} // namespace sonavor::test
