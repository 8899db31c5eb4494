// The virtual panel's first-patch script against the program on a fresh store: from the
// empty preset loaded at start-up to an LFO sounding through the output, written to the
// first free slot and read again by the preset reader.
#include "PanelFixture.h"

#include "presets/PresetReaderV5.h"
#include "tools/virtual-panel/PanelScript.h"

#include <cmath>

namespace sonavor::test
{
using namespace ModuleType;

namespace
{
    constexpr int kOutIn1Target = 37;   // "OUT: In1"

    float peakOf (AudioBlock& block, int channel)
    {
        float peak = 0.0f;
        for (int i = 0; i < AudioBlock::kBlock; ++i)
            peak = std::max (peak, std::abs (block.output (channel, i)));
        return peak;
    }
} // namespace

TEST_F (PanelTest, FirstPatchScriptBuildsASoundFromAnEmptyPresetAndWritesItBack)
{
    start();
    ASSERT_EQ (corvel->getCurrentPreset(), 0);
    ASSERT_TRUE (corvel->getPresetStore().getPresetNames()[1].isEmpty()) << "slot 1 is free on a fresh store";
    juce::MemoryBlock before, after;
    ASSERT_TRUE (folder.getChildFile ("presets/000.lcp").loadFileAsData (before));

    const auto text = juce::File (SONAVOR_FIRST_PATCH_SCRIPT).loadFileAsString();
    const auto script = virtualpanel::parsePanelScript (text);
    ASSERT_TRUE (script.error.isEmpty()) << script.error;
    ASSERT_FALSE (script.actions.empty());
    panel->play (script.actions);
    panel->advance (500);

    // The program: the patch written to slot 1, now the current preset, nothing left
    // unsaved; preset 0 as it was.
    EXPECT_EQ (corvel->getCurrentPreset(), 1);
    EXPECT_EQ (desktop->getPresetNumberLabel().getText(), "01");
    EXPECT_TRUE (folder.getChildFile ("presets/000.lcp").loadFileAsData (after) && after == before);
    EXPECT_FALSE (corvel->isModified());
    EXPECT_EQ (page(), SubEditorType::Network) << "it ends on the grid";

    // Preset 1 read back by the preset reader.
    const auto file = folder.getChildFile ("presets/001.lcp");
    juce::FileInputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    Sonavor readBack;
    PresetReaderV5 reader;
    juce::String name;
    ASSERT_TRUE (reader.readHeader (stream, name));
    ASSERT_TRUE (reader.readBody (readBack, stream, stream.getPosition()));
    EXPECT_EQ (name.trimEnd(), "new1");

    const auto& patch = readBack.patch();
    const int lfo = patch.cell (0, 0), out = patch.cell (1, 0);
    ASSERT_TRUE (isSlot (lfo));
    ASSERT_TRUE (isSlot (out));
    EXPECT_EQ (readBack.getType (lfo), LFO);
    EXPECT_EQ (readBack.getType (out), OUT);
    int modules = 0;
    for (int slot = 0; slot < kNumSlots; ++slot)
        modules += readBack.getType (slot) != kNoModule ? 1 : 0;
    EXPECT_EQ (modules, 2);
    EXPECT_TRUE (patch.isConnected (lfo, out));
    EXPECT_TRUE (patch.active[lfo]);
    EXPECT_TRUE (patch.active[out]);
    EXPECT_NE (patch.modTarget[lfo][0][kOutIn1Target], 0);
    EXPECT_NE (patch.modParam[out][kOutIn1Target], 0);
    int sends = 0, receives = 0;
    for (int t = 0; t < kNumTargets; ++t)
    {
        receives += patch.modParam[out][t] != 0 ? 1 : 0;
        for (int m = 0; m < kMaxOutputs; ++m)
            sends += patch.modTarget[lfo][m][t] != 0 ? 1 : 0;
    }
    EXPECT_EQ (sends, 1);
    EXPECT_EQ (receives, 1);
    // 440 Hz at the start, ten steps of 20 Hz.
    EXPECT_FLOAT_EQ ((float) readBack.getParameter (lfo, "freq", 0).value_or (0.0), 640.0f);

    // And it sounds: the LFO reaches the first output.
    float peak = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        block->run();
        peak = std::max (peak, peakOf (*block, 0));
    }
    EXPECT_GT (peak, 0.1f);
}
} // namespace sonavor::test
