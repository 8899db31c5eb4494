// The grid edits through the listener interface: create, delete, copy and paste with
// samples and objects, erase with its two presses, routing edits and parameter changes.
#include "ControllerFixture.h"

#include "controller/SonavorUgException.h"

#include "engine/modules/DelayModules.h"
#include "engine/modules/SamplerModules.h"
#include "media/MediaTestSupport.h"

namespace sonavor::test
{
namespace
{
    // The network page action that erases the whole patch. Its first press only arms it, and the
    // second press carries it out.
    constexpr int kErase = 7;
    // The flat target index that the fixture's preset writer uses for "OUT: In1"; modTarget and
    // modParam are indexed by it.
    constexpr int kOutIn1 = 37;

    // Blocks of 128 samples at 48 kHz with the workers running.
    void runBlocks (Sonavor& engine, int blocks)
    {
        // The buffers below are fixed at 128 frames, so the engine's block size is brought to
        // match. It is left alone when it already is 128.
        if (engine.getBufferSize() != 128)
            engine.setBufferSize (128, 48000.0);
        // One zeroed buffer per direction holds 24 channels back to back; channel c starts at c *
        // 128, so channel 3 starts at sample 384.
        std::vector<float> in (24 * 128, 0.0f), out (24 * 128, 0.0f);
        std::array<const float*, 24> ins;
        std::array<float*, 24> outs;
        for (int c = 0; c < 24; ++c)
        {
            ins[(size_t) c] = in.data() + c * 128;
            outs[(size_t) c] = out.data() + c * 128;
        }
        // Each call renders one block for all kNumSlots slots, which lets the engine apply patch
        // edits and run fades as it would on the audio thread.
        for (int b = 0; b < blocks; ++b)
            engine.process (kNumSlots, ins.data(), 24, outs.data(), 24, 128);
    }
} // namespace

// Slots are handed out lowest first, whatever the grid cell: the LFO gets slot 0 and the OUT gets
// slot 1, though they sit in columns 3 and 4.
TEST_F (ControllerTest, ChooserAndStepKeysCreateModulesInFreeSlotsAndRetypeInPlace)
{
    auto& c = start();
    auto& engine = c.getEngine();
    const int lfo = place (ModuleType::LFO, 3, 1);
    const int out = place (ModuleType::OUT, 4, 0);
    EXPECT_EQ (lfo, 0);
    EXPECT_EQ (out, 1);
    EXPECT_EQ (engine.getType (lfo), ModuleType::LFO);
    EXPECT_EQ (c.getCurrentSlot(), out);
    EXPECT_EQ (gui.slotTypes[(size_t) out], ModuleType::OUT);

    // ">" on an occupied cell retypes the module where it is.
    cursorTo (3, 1);
    // On a cell that holds a module, ">" retypes that module to the next type number and keeps
    // both its slot and its cell.
    c.networkPageAction (2);
    EXPECT_EQ (engine.getType (lfo), ModuleType::LFO + 1);
    EXPECT_EQ (engine.patch().cell (3, 1), lfo);
    // "<" on an empty cell takes the lowest free slot.
    cursorTo (10, 0);
    // After slots 0 and 1 are taken, "<" on an empty cell creates a module in slot 2, and the
    // chooser's type there is VCA.
    c.networkPageAction (1);
    EXPECT_EQ (engine.patch().cell (10, 0), 2);
    EXPECT_EQ (engine.getType (2), ModuleType::VCA);
    EXPECT_TRUE (c.isModified());
}

TEST_F (ControllerTest, DeleteRemovesConnectionsRoutesAndObjectsOfTheModule)
{
    auto& c = start();
    auto& engine = c.getEngine();
    auto& patch = engine.patch();
    const int lfo = place (ModuleType::LFO, 0);
    const int out = place (ModuleType::OUT, 1);
    const int dly = place (ModuleType::DLY, 2);
    // The OUT is connected to the delay as well, so that deleting the LFO can be seen to leave the
    // OUT active.
    patch.setConnected (lfo, out, true);
    patch.setConnected (dly, out, true);
    c.selectSlot (lfo);
    // "Def Rst" on the source sets its send, and "Def Rst" on the target sets the matching
    // modulated parameter; a route needs both ends.
    c.networkPageAction (9);   // "Def Rst": LFO output 0 to "OUT: In1"
    c.selectSlot (out);
    c.networkPageAction (9);
    EXPECT_EQ (patch.modTarget[lfo][0][kOutIn1], 1);
    EXPECT_EQ (patch.modParam[out][kOutIn1], 1);
    // The routes are built from the patch only while blocks run, so routeCount is checked after
    // rendering.
    runBlocks (engine, 2);
    EXPECT_GT (engine.routeCount(), 0);
    auto& delays = static_cast<StereoDelayModule&> (engine.processor (ModuleType::DLY));
    EXPECT_TRUE (delays.hasObject (dly));

    cursorTo (0);
    // Action 3 ("del") deletes the module under the cursor along with its connections, sends,
    // selection and grid cell.
    c.networkPageAction (3);
    EXPECT_EQ (engine.getType (lfo), kNoModule);
    EXPECT_EQ (patch.cell (0, 0), -1);
    EXPECT_EQ (patch.gridColumn (lfo), -1);
    for (int s = 0; s < kNumSlots; ++s)
        EXPECT_TRUE (patch.ovrr[lfo][s] == 0 && patch.ovrr[s][lfo] == 0);
    EXPECT_EQ (patch.modTarget[lfo][0][kOutIn1], 0);
    EXPECT_EQ (patch.active[lfo], 0);
    EXPECT_EQ (patch.active[out], 1);   // still connected to the delay
    EXPECT_EQ (c.getCurrentSlot(), -1);
    EXPECT_EQ (gui.selectedTypes.back(), kNoModule);
    // 600 blocks of 128 frames at 48 kHz are 1.6 s, long enough for any fading route of the
    // deleted module to end.
    runBlocks (engine, 600);   // past every fade-out
    for (int r = 0; r < engine.routeCount(); ++r)
        EXPECT_NE (engine.route (r).source, lfo);

    cursorTo (2);
    c.networkPageAction (3);
    // Deleting the delay also drops its delay line.
    EXPECT_FALSE (delays.hasObject (dly));

    // On an empty cell "del" only clears the selection.
    const auto before = patchImage();
    c.selectSlot (out);
    c.networkPageAction (3);
    EXPECT_EQ (c.getCurrentSlot(), -1);
    EXPECT_EQ (patchImage(), before);
}

TEST_F (ControllerTest, PasteCopiesParametersSettingsSamplesAndObjectsButNoRouting)
{
    // The file is a 2-channel ramp 500 frames long; the copy's layer 2 must report exactly these
    // numbers to prove that the sample data came along.
    writeWav (samples.getChildFile ("kick.wav"), rampAudio (2, 500));
    auto& c = start();
    auto& engine = c.getEngine();
    auto& patch = engine.patch();
    const int sam = place (ModuleType::SAM, 0);
    const int out = place (ModuleType::OUT, 1);
    loader.loadFile (engine, sam, "sample", 2, "kick.wav");
    ASSERT_TRUE (engine.setParameter (sam, "msampStart", 2, 0.25));
    ASSERT_TRUE (engine.setParameter (sam, "samplerMultiChMode", 0, 1.0));
    patch.soloMode[sam] = 1;
    patch.depth[sam][5] = 0.5f;
    patch.setConnected (sam, out, true);
    // Connections and sends are set on the original so that their absence on the copy can be
    // checked.
    patch.modTarget[sam][0][kOutIn1] = 1;

    cursorTo (0);
    // Action 4 (copy) stores the slot under the cursor, and action 5 (paste) creates a new module
    // at the cursor from that slot.
    c.networkPageAction (4);
    EXPECT_EQ (c.getCopyBuffer(), sam);
    cursorTo (7, 1);
    c.networkPageAction (5);
    const int copy = patch.cell (7, 1);
    ASSERT_TRUE (isSlot (copy));
    // Slots 0 and 1 are in use, so the copy lands in slot 2.
    EXPECT_EQ (copy, 2);
    EXPECT_EQ (c.getCurrentSlot(), copy);
    EXPECT_EQ (engine.getType (copy), ModuleType::SAM);
    EXPECT_EQ (engine.getParameter (copy, "msampStart", 2), engine.getParameter (sam, "msampStart", 2));
    EXPECT_EQ (engine.getParameter (copy, "samplerMultiChMode", 0), 1.0);
    EXPECT_EQ (patch.soloMode[copy], 1);
    EXPECT_FLOAT_EQ (patch.depth[copy][5], 0.5f);
    auto& sampler = static_cast<Sampler&> (engine.processor (ModuleType::SAM));
    EXPECT_EQ (sampler.layerLength (copy, 2), 500);
    EXPECT_EQ (sampler.layerChannels (copy, 2), 2);
    EXPECT_EQ (engine.processor (ModuleType::SAM).getTextParameter (copy, "sample", 2),
               engine.processor (ModuleType::SAM).getTextParameter (sam, "sample", 2));
    for (int s = 0; s < kNumSlots; ++s)
        EXPECT_EQ (patch.ovrr[copy][s], 0);
    EXPECT_EQ (patch.modTarget[copy][0][kOutIn1], 0);

    // A delay arrives with its own delay line.
    const int dly = place (ModuleType::DLY, 3);
    ASSERT_TRUE (engine.setParameter (dly, "dyDelayFb", 0, 0.7));
    // place left the cursor on the new delay, so this copies the delay itself.
    c.networkPageAction (4);
    cursorTo (4);
    c.networkPageAction (5);
    const int dlyCopy = patch.cell (4, 0);
    ASSERT_TRUE (isSlot (dlyCopy));
    EXPECT_TRUE (static_cast<StereoDelayModule&> (engine.processor (ModuleType::DLY)).hasObject (dlyCopy));
    EXPECT_NEAR (*engine.getParameter (dlyCopy, "dyDelayFb", 0), 0.7, 1e-6);
}

TEST_F (ControllerTest, CopyAndPasteRefusalsChangeNothing)
{
    auto& c = start();
    auto& engine = c.getEngine();
    // Each case arranges the cursor and the copy buffer, then attempts a paste. The screen is
    // cleared first so that the message comes from the paste, and the patch image must stay the
    // same.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        juce::String message;
    };
    const Case cases[] = {
        { "paste with nothing copied", [&] { cursorTo (5); }, "Nothing to paste: copy a module first" },
        { "copy of an empty cell, then paste", [&] { cursorTo (6); c.networkPageAction (4); cursorTo (5); },
          "Nothing to paste: copy a module first" },
        { "paste onto an occupied cell", [&] { cursorTo (0); c.networkPageAction (4); },
          "Paste is not allowed on this position. Please go to an empty slot on the grid to paste your module." },
    };
    place (ModuleType::NOI, 0);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        k.arrange();
        const auto before = patchImage();
        gui.clear();
        c.networkPageAction (5);
        EXPECT_EQ (gui.lastMessage(), k.message);
        EXPECT_EQ (patchImage(), before);
    }

    // A plug-in module cannot be copied.
    place (ModuleType::VST, 9);
    // The cursor is still on the VST cell that place just filled.
    c.networkPageAction (4);
    EXPECT_EQ (gui.lastMessage(), "Copy/Paste of VST modules is currently not supported.");
    EXPECT_EQ (c.getCopyBuffer(), -1);

    // With all 64 slots in use nothing is created.
    for (int column = 10; column < 10 + kNumSlots; ++column)
        place (ModuleType::DCG, column % 64, column >= 64 ? 1 : 0);
    // The loop's columns 10 to 73 map to row 0 for columns 10 to 63, and to row 1 for columns 0 to
    // 9 (column 64 goes to (0, 1)). Together with the NOI and the VST, this uses up every slot.
    ASSERT_EQ (PatchEditing::lowestFreeSlot (engine), -1);
    cursorTo (0, 1);
    // The DCG at (0, 1) is copied and pasted at (60, 1), an empty cell. With no free slot, the
    // paste must leave the patch unchanged.
    c.networkPageAction (4);
    cursorTo (60, 1);
    const auto before = patchImage();
    c.networkPageAction (5);
    EXPECT_EQ (patchImage(), before);
}

TEST_F (ControllerTest, EraseNeedsTheSecondPressAndAnyOtherKeyCancelsIt)
{
    auto& c = start();
    auto& engine = c.getEngine();
    place (ModuleType::LFO, 0);
    place (ModuleType::OUT, 1);
    c.toggleConnectionWith (0);
    EXPECT_TRUE (engine.patch().isConnected (0, 1));
    const auto before = patchImage();
    // The soft button's key mask for erase on the network page; while erase is armed, the
    // confirmation mask equals it.
    const auto erase = Corvel::softButtonKey (kErase, 1);
    EXPECT_EQ (erase, 4u);   // F3

    // First press arms; a cursor key cancels without moving anything.
    c.networkPageAction (kErase);
    EXPECT_TRUE (c.isEraseArmed());
    EXPECT_EQ (gui.confirmErases, 1);
    EXPECT_EQ (c.getConfirmationMask(), erase);
    c.handleKeyMatrix (0, 1u << 17);   // right
    EXPECT_FALSE (c.isEraseArmed());
    EXPECT_EQ (c.getConfirmationMask(), 0u);
    EXPECT_EQ (gui.hiddenConfirmations, 1);
    // Because the cursor key disarmed the erase, this press arms it again rather than erasing.
    c.networkPageAction (kErase);       // arms again, not performs
    EXPECT_EQ (patchImage(), before);
    // A push key cancels too.
    c.handlePushKeys (0, 1);
    EXPECT_FALSE (c.isEraseArmed());
    EXPECT_EQ (patchImage(), before);

    c.networkPageAction (kErase);
    // The second press in a row, with nothing in between, performs the erase and empties every
    // slot.
    c.networkPageAction (kErase);
    EXPECT_FALSE (c.isEraseArmed());
    for (int s = 0; s < kNumSlots; ++s)
    {
        EXPECT_EQ (engine.getType (s), kNoModule);
        EXPECT_EQ (engine.patch().active[s], 0);
    }
    EXPECT_EQ (engine.patch().cell (0, 0), -1);
    EXPECT_EQ (c.getCurrentSlot(), -1);
    // The erase is one undo step.
    EXPECT_TRUE (c.undoEdit());
    EXPECT_EQ (patchImage(), before);
}

TEST_F (ControllerTest, RoutingListsClearAndDefaultWriteTheCurrentSlotOnly)
{
    auto& c = start();
    auto& patch = c.getEngine().patch();
    const int wto = place (ModuleType::WTO, 0);
    const int other = place (ModuleType::WTO, 1);
    c.selectSlot (wto);

    // One flag per target; only target 110 is set, and the call applies it to the current slot
    // with list row 12.
    std::unique_ptr<bool[]> p (new bool[kNumTargets]());
    p[110] = true;
    // The list row is stored only for the slot that is selected; the other slot still reports -1.
    c.modulatedParametersChanged ({ p.get(), (size_t) kNumTargets }, 12);
    EXPECT_EQ (patch.modParam[wto][110], 1);
    EXPECT_EQ (c.getParameterListRow (wto), 12);
    EXPECT_EQ (c.getParameterListRow (other), -1);

    std::unique_ptr<bool[]> sends (new bool[kMaxOutputs * kNumTargets]());
    // Sends are flattened by output first: output 1, target 40 is index kNumTargets + 40.
    sends[(size_t) (1 * kNumTargets + 40)] = true;
    c.modulationTargetsChanged ({ sends.get(), (size_t) (kMaxOutputs * kNumTargets) }, 3);
    EXPECT_EQ (patch.modTarget[wto][1][40], 1);
    EXPECT_EQ (c.getTargetListRow (wto), 3);

    // "Clear" wipes both the modulated parameters and the sends of the current slot.
    c.networkPageAction (6);   // "Clear"
    EXPECT_EQ (patch.modParam[wto][110], 0);
    EXPECT_EQ (patch.modTarget[wto][1][40], 0);

    // The default sets every target of the WTO type and the send from output 0 to "OUT: In1", and
    // only for the selected slot.
    c.depthPageAction (3);     // "Def Rst" from the depth page
    for (int t : catalog::targetsOfType (ModuleType::WTO))
        EXPECT_EQ (patch.modParam[wto][t], 1);
    EXPECT_EQ (patch.modTarget[wto][0][kOutIn1], 1);
    EXPECT_EQ (patch.modTarget[other][0][kOutIn1], 0);

    EXPECT_EQ (c.getOutputName (0), juce::String (catalog::outputName (ModuleType::WTO, 0)));
    // An output index of kMaxOutputs is past the last output, so the name comes back empty.
    EXPECT_EQ (c.getOutputName (kMaxOutputs), "");

    // Without a module selected the routing commands say so and change nothing.
    c.selectSlot (-1);
    gui.clear();
    c.networkPageAction (6);
    EXPECT_EQ (gui.lastMessage(), "No module selected");
}

TEST_F (ControllerTest, ParameterChangesForTypesWithoutThatParameterReportTheType)
{
    auto& c = start();
    auto& engine = c.getEngine();
    const int vca = place (ModuleType::VCA, 0);
    // place left the VCA selected, so the change goes to its slot.
    c.moduleParameterChanged ("vaGain", 2, 0.75);
    EXPECT_NEAR (*engine.getParameter (vca, "vaGain", 2), 0.75, 1e-6);

    place (ModuleType::MAC, 1);
    gui.clear();
    c.moduleParameterChanged ("vaGain", 0, 0.5);
    // The MAC module, now selected, has no "vaGain", and the controller reports this using the
    // module's type number.
    EXPECT_EQ (gui.lastMessage(), "Module type 25 has no parameter vaGain");

    // And the exception itself carries the type.
    try
    {
        throw SonavorUgException (ModuleType::MAC);
    }
    catch (const SonavorUgException& e)
    {
        EXPECT_EQ (e.getModuleType(), ModuleType::MAC);
    }

    // With the selection cleared, a parameter change has no slot to go to and is reported.
    c.selectSlot (-1);
    c.moduleParameterChanged ("vaGain", 0, 0.5);
    EXPECT_EQ (gui.lastMessage(), "No module selected");
}

TEST_F (ControllerTest, GridLabelsAndInfoText)
{
    auto& c = start();
    const int com = place (ModuleType::COM, 0);
    // A label is given only when the slot holds the type asked for: slot 64 lies past the 64
    // slots, and type 27 is not the type in the COM's slot.
    EXPECT_EQ (c.getGridCellLabel (ModuleType::COM, com), "COM");
    EXPECT_EQ (c.getGridCellLabel (ModuleType::COM, 64), "");
    EXPECT_EQ (c.getGridCellLabel (27, com), "");
    // Action 8 shows the info text, a dump of the selection and override state.
    c.networkPageAction (8);
    EXPECT_TRUE (gui.infoText.startsWith ("\nselCubeView = 0 \nselUnitGenType = 0 \n"));
    EXPECT_TRUE (gui.infoText.contains ("ovrrActive[0]=0"));
}
} // namespace sonavor::test
