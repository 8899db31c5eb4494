// Undo and redo of every kind of patch edit, checked against the patch image the preset
// writer produces; and the history's limits.
#include "ControllerFixture.h"

#include "controller/EditHistory.h"

namespace sonavor::test
{
// The test reads EditHistory's first constructor argument as a step limit and the second as a byte
// budget. It checks that commit reports whether a step was made, that undo and redo return whole
// images, and that a new commit empties the redo side.
TEST (EditHistory, KeepsTheNewestStepsWithinItsLimitsAndDropsRedoOnANewEdit)
{
    // Random bytes, which no compression shrinks.
    auto image = [] (int n, size_t size = 10) {
        juce::MemoryBlock b (size, true);
        juce::Random random (n);
        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (b.getData())[i] = (char) random.nextInt (256);
        return b;
    };
    EditHistory h (3, 1000);
    h.reset (image (0));
    EXPECT_FALSE (h.commit (image (0)));   // no change, no step
    // Five changing commits against a limit of 3 keep only the last three transitions. From state
    // 5, undo therefore returns 4, then 3, then 2, and a fourth undo is empty.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE (h.commit (image (i)));
    EXPECT_EQ (h.undoSteps(), 3u);
    EXPECT_EQ (*h.undo(), image (4));
    EXPECT_EQ (*h.undo(), image (3));
    EXPECT_EQ (*h.undo(), image (2));
    EXPECT_FALSE (h.undo().has_value());
    // Redo moves from 2 back to 3. Committing 9 from there discards the pending redo of 4 and 5,
    // so the next undo returns 3.
    EXPECT_EQ (*h.redo(), image (3));
    h.commit (image (9));
    EXPECT_EQ (h.redoSteps(), 0u);
    EXPECT_FALSE (h.redo().has_value());
    EXPECT_EQ (*h.undo(), image (3));

    // The byte budget drops the oldest steps but keeps one.
    EditHistory small (100, 290);
    small.reset (image (0, 100));
    for (int i = 1; i <= 5; ++i)
        small.commit (image (i, 100));
    EXPECT_EQ (small.undoSteps(), 2u);
    EXPECT_LE (small.storedBytes(), 290u);
}

TEST (EditHistory, AStepKeepsItsNameThroughUndoAndRedo)
{
    // One-byte images let the letters stand for distinct patch states.
    auto image = [] (char c) { return juce::MemoryBlock (&c, 1); };
    EditHistory h;
    h.reset (image ('a'));
    // Before any commit there is no step, and its name is empty.
    EXPECT_EQ (h.nextUndoName(), "");
    h.commit (image ('b'), "place LFO in slot 0");
    h.commit (image ('c'), "delete LFO in slot 0");
    // An unchanged image makes no step, and its name does not replace the one already on top, as
    // the next line checks.
    EXPECT_FALSE (h.commit (image ('c'), "nothing changed"));
    EXPECT_EQ (h.nextUndoName(), "delete LFO in slot 0");
    h.undo();
    EXPECT_EQ (h.nextUndoName(), "place LFO in slot 0");
    EXPECT_EQ (h.nextRedoName(), "delete LFO in slot 0");
    // Names travel with their steps, so undoing twice and redoing once brings the same names back
    // to the same sides.
    h.undo();
    EXPECT_EQ (h.nextRedoName(), "place LFO in slot 0");
    h.redo();
    EXPECT_EQ (h.nextUndoName(), "place LFO in slot 0");
    EXPECT_EQ (h.nextRedoName(), "delete LFO in slot 0");
}

TEST_F (ControllerTest, UndoAndRedoNameTheEditAndTheScreenCountsTheSteps)
{
    auto& c = startAndLoad();
    auto& engine = c.getEngine();
    // Loading a preset may itself leave steps in the history, so every count below is measured
    // from this figure.
    const auto held = c.getEditHistory().undoSteps();
    EXPECT_EQ (gui.historyShown, std::make_pair ((int) held, 0));

    std::vector<juce::String> names;
    // Each edit must add exactly one undo step and put its own name on top. The names are
    // collected in order for the undo and redo passes.
    const auto edit = [&] (auto&& change, const juce::String& name) {
        const auto steps = c.getEditHistory().undoSteps();
        change();
        ASSERT_EQ (c.getEditHistory().undoSteps(), steps + 1) << name;
        ASSERT_EQ (c.getEditHistory().nextUndoName(), name);
        names.push_back (name);
    };
    int lfo = -1, svf = -1;
    edit ([&] { lfo = place (ModuleType::LFO, 0); }, "place LFO in slot 0");
    edit ([&] { svf = place (ModuleType::SVF, 1); }, "place SVF in slot 1");
    ASSERT_EQ (lfo, 0);
    ASSERT_EQ (svf, 1);
    // Placing a different module in an occupied slot counts as a change of that module, not as a
    // new placement.
    edit ([&] { place (ModuleType::VCA, 1); }, "change SVF in slot 1 to VCA");
    edit ([&] { c.selectSlot (lfo); c.toggleConnectionWith (svf); }, "connect LFO in slot 0 and VCA in slot 1");
    edit ([&] { c.networkPageAction (9); }, "default routing of LFO in slot 0");
    edit ([&] { c.moduleParameterChanged ("freq", 0, 3.0); }, "change LFO in slot 0");
    edit ([&] {
        // A run of encoder turns on the module page is one step once a tick passes quietly.
        gui.editorType = SubEditorType::Proc;
        engine.setParameter (lfo, "freq", 0, 5.0);
        c.markParameterChanged (0);
        c.timerCallback();
        c.timerCallback();
    }, "change LFO in slot 0");
    edit ([&] { cursorTo (0); c.networkPageAction (3); }, "delete LFO in slot 0");
    // The first action asks for confirmation, and only the second actually erases the grid.
    edit ([&] { c.networkPageAction (7); c.networkPageAction (7); }, "erase the grid");
    EXPECT_EQ (gui.historyShown, std::make_pair ((int) held + (int) names.size(), 0));

    // The i-- > 0 form visits every index from size-1 down to 0 without wrapping the unsigned
    // counter below zero.
    for (size_t i = names.size(); i-- > 0;)
    {
        ASSERT_TRUE (c.undoEdit());
        EXPECT_EQ (gui.lastMessage(), "Undo: " + names[i]);
    }
    EXPECT_EQ (gui.historyShown, std::make_pair ((int) held, (int) names.size()));
    // Undoing every edit removes the module placed in slot 1.
    EXPECT_EQ (engine.getType (svf), ModuleType::NO);
    for (const auto& name : names)
    {
        ASSERT_TRUE (c.redoEdit());
        EXPECT_EQ (gui.lastMessage(), "Redo: " + name);
    }
    EXPECT_EQ (gui.historyShown, std::make_pair ((int) held + (int) names.size(), 0));
}

TEST_F (ControllerTest, UndoAfterAnySequenceOfEditsRestoresEachPatchByteForByte)
{
    auto& c = start();
    c.timerCallback();
    auto& engine = c.getEngine();
    // A second preset to load in the middle of the edits.
    place (ModuleType::ENV, 5, 1);
    c.globalPageAction (3);
    c.timerCallback();

    // A fixed seed makes the sequence of edits the same on every run.
    juce::Random random (20261212);
    std::vector<juce::MemoryBlock> images { patchImage() };
    // The () value-initialises the array, so every mark starts false.
    std::unique_ptr<bool[]> marks (new bool[kMaxOutputs * kNumTargets]());
    // Some edits change nothing (a delete on an empty cell); go on until 110 did.
    for (int edit = 0; images.size() <= 110 && edit < 2000; ++edit)
    {
        cursorTo (random.nextInt (12), random.nextInt (2));
        // edit % 10 chooses the kind of edit. In case 8, only edits where edit % 50 == 8 switch
        // preset, and the rest try an erase.
        switch (edit % 10)
        {
            case 0: c.moduleTypeChosen (random.nextInt (kNumModuleTypes)); break;
            case 1: c.networkPageAction (2); break;   // ">"
            case 2: c.networkPageAction (3); break;   // "del"
            case 3:
                c.networkPageAction (4);
                // Cursor columns 12..51 are used as the target of the move started by action 4.
                cursorTo (12 + random.nextInt (40), random.nextInt (2));
                c.networkPageAction (5);
                break;
            case 4:
                c.selectSlotUnderCursor();
                for (int i = 0; i < kNumTargets; ++i)
                    marks[(size_t) i] = random.nextInt (7) == 0;
                c.modulatedParametersChanged ({ marks.get(), (size_t) kNumTargets }, 0);
                break;
            case 5:
                c.selectSlotUnderCursor();
                c.toggleConnectionWith (engine.patch().cell (random.nextInt (12), random.nextInt (2)));
                break;
            case 6:
                c.selectSlotUnderCursor();
                c.networkPageAction (9);
                break;
            case 7:
                c.selectSlot (engine.patch().cell (gui.cursorColumn, gui.cursorRow));
                if (c.getCurrentSlotType() == ModuleType::LFO)
                    c.moduleParameterChanged ("freq", 0, random.nextDouble());
                else
                    c.globalPageToggle (17, random.nextBool());
                break;
            case 8:
                if (edit % 50 == 8)
                {
                    // Alternates between presets 0 and 1, and the tick that follows lets the load
                    // finish.
                    c.setCurrentPreset ((float) (c.getCurrentPreset() == 0 ? 1 : 0));
                    c.timerCallback();
                }
                else
                {
                    c.networkPageAction (7);
                    // The erase is confirmed one time in three. Otherwise it is cancelled, which
                    // leaves the patch unchanged and adds no image.
                    if (random.nextInt (3) == 0)
                        c.networkPageAction (7);
                    else
                        c.cancelPendingConfirmation();
                }
                break;
            default: c.moduleTypeChosen (ModuleType::DLY); break;
        }
        // Only images that differ from the previous one are kept, so neighbouring images are
        // expected to lie exactly one undo step apart.
        auto now = patchImage();
        if (now != images.back())
            images.push_back (std::move (now));
    }
    // At least 100 real changes must have happened, otherwise the check that follows would prove
    // little.
    ASSERT_GE (images.size(), 101u);
    ASSERT_GE (c.getEditHistory().undoSteps(), images.size() - 1);

    for (size_t i = images.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE (c.undoEdit());
        ASSERT_EQ (patchImage(), images[i - 1]) << "after undoing step " << i;
    }
    // Further back lie the set-up's own steps, down to the patch the controller started with.
    int setupSteps = 0;
    // Whatever lies beyond the random edits came from the set-up. The test bounds those steps at
    // under 10 and then expects the "Nothing to undo" message.
    while (c.undoEdit())
        ASSERT_LT (++setupSteps, 10);
    EXPECT_EQ (gui.lastMessage(), "Nothing to undo");
    // Redoing the set-up steps must land exactly on the first recorded image before the random
    // edits are replayed.
    for (int i = 0; i < setupSteps; ++i)
        ASSERT_TRUE (c.redoEdit());
    ASSERT_EQ (patchImage(), images[0]);
    for (size_t i = 1; i < images.size(); ++i)
    {
        ASSERT_TRUE (c.redoEdit());
        ASSERT_EQ (patchImage(), images[i]) << "after redoing step " << i;
    }
    // Every step has been redone, so nothing is left on the redo side.
    EXPECT_FALSE (c.redoEdit());
}
} // namespace sonavor::test
