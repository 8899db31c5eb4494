// The virtual panel's first-patch script against the program: from an empty preset to an
// LFO sounding through the output, written back and read again by the preset reader.
#include "PanelFixture.h"

#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"
#include "tools/virtual-panel/PanelScript.h"

#include <cmath>

namespace sonavor::test
{
using namespace ModuleType;

namespace
{
    constexpr int kOutIn1Target = 37;   // "OUT: In1"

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
    writeEmptyPreset (folder);
    start();
    ASSERT_EQ (corvel->getPresetStore().getPresetNames()[5].trimEnd(), "empty");

    const auto text = juce::File (SONAVOR_FIRST_PATCH_SCRIPT).loadFileAsString();
    const auto script = virtualpanel::parsePanelScript (text);
    ASSERT_TRUE (script.error.isEmpty()) << script.error;
    ASSERT_FALSE (script.actions.empty());
    panel->play (script.actions);
    panel->advance (500);

    // The program: preset 5 loaded, built on and written, nothing left unsaved.
    EXPECT_EQ (corvel->getCurrentPreset(), 5);
    EXPECT_EQ (desktop->getPresetNumberLabel().getText(), "05");
    EXPECT_FALSE (corvel->isModified());
    EXPECT_EQ (page(), SubEditorType::FX);

    // Preset 5 read back by the preset reader.
    const auto file = folder.getChildFile ("presets/005.lcp");
    juce::FileInputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    Sonavor readBack;
    PresetReaderV5 reader;
    juce::String name;
    ASSERT_TRUE (reader.readHeader (stream, name));
    ASSERT_TRUE (reader.readBody (readBack, stream, stream.getPosition()));
    EXPECT_EQ (name.trimEnd(), "empty");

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
