// The instrument played on the simulated board from its front panel, as the README's
// first-patch command does it on a fresh install: the virtual panel's first-patch script
// builds an LFO into the output on the empty preset loaded at start-up and writes it to the
// first free slot; the codec's outputs carry the LFO, the screen shows the two modules on
// the grid, and the preset file reads back with the patch.
#include "app/BoardFixture.h"

#include "engine/Sonavor.h"
#include "presets/PresetReaderV5.h"

#include <cmath>

namespace sonavor::test
{
namespace
{
constexpr int kOutIn1Target = 37;   // "OUT: In1"

// Pixels of the grid area in a colour family.
int gridPixels (const juce::Image& screen, std::function<bool (juce::Colour)> matches)
{
    int count = 0;
    for (int y = 62; y < 62 + 312; ++y)
        for (int x = 8; x < 8 + 904; ++x)
            count += matches (screen.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

bool readPreset (const juce::File& file, Sonavor& patch, juce::String& name)
{
    juce::FileInputStream stream (file);
    PresetReaderV5 reader;
    return stream.openedOk() && reader.readHeader (stream, name) && reader.readBody (patch, stream, stream.getPosition());
}
} // namespace

TEST (EndToEnd, TheReadmesFirstPatchCommandBuildsAPatchThatSoundsShowsOnTheGridAndIsWrittenAsAPreset)
{
    const auto scratch = juce::File::createTempFile ("end-to-end");
    ASSERT_TRUE (scratch.createDirectory());
    const auto recording = scratch.getChildFile ("first-patch.wav");
    const auto picture = scratch.getChildFile ("first-patch.png");

    // The README's command, with the output files in the scratch folder.
    juce::ChildProcess sim;
    ASSERT_TRUE (sim.start (juce::StringArray { SONAVOR_SIM_BINARY, "--script", SONAVOR_FIRST_PATCH_SCRIPT, "--record",
                                                recording.getFullPathName(), "--screenshot", picture.getFullPathName(), "--keep" }));
    const auto report = sim.readAllProcessOutput();
    ASSERT_TRUE (sim.waitForProcessToFinish (120000));
    EXPECT_EQ (sim.getExitCode(), 0u) << report;
    const juce::File sandbox (report.fromFirstOccurrenceOf ("  sandbox: ", false, false).upToFirstOccurrenceOf ("\n", false, false));
    ASSERT_TRUE (sandbox.isDirectory()) << report;
    const auto presets = sandbox.getChildFile ("install/presets");

    // The sound: the LFO at 640 Hz on output 1, nothing elsewhere.
    EXPECT_FALSE (report.contains ("peak of output 1: 0.0000")) << report;
    for (int j = 2; j <= 8; ++j)
        EXPECT_TRUE (report.contains ("peak of output " + juce::String (j) + ": 0.0000 (silent)")) << report;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (recording), true));
    ASSERT_NE (reader, nullptr) << report;
    const int second = (int) reader->sampleRate;
    ASSERT_GT (reader->lengthInSamples, 2 * second);
    juce::AudioBuffer<float> last (1, second);
    reader->read (&last, 0, second, reader->lengthInSamples - second, true, false);
    int changes = 0;
    for (int i = 1; i < second; ++i)
        changes += (last.getSample (0, i - 1) < 0.0f) != (last.getSample (0, i) < 0.0f);
    EXPECT_NEAR (changes, 2 * 640, 20);
    EXPECT_GT (last.getMagnitude (0, 0, second), 0.1f);

    // The screen: the network page with the LFO (green, under the cursor) and the OUT
    // (yellow) on the grid.
    const auto screen = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (screen.isValid()) << report;
    EXPECT_GT (gridPixels (screen, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }), 2000);
    EXPECT_GT (gridPixels (screen, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 60; }), 2000);

    // The preset, read back from the first free slot: the two modules, connected, LFO
    // output 0 to "OUT: In1". Preset 0, loaded at start-up, stays empty.
    Sonavor readBack;
    juce::String name;
    ASSERT_TRUE (readPreset (presets.getChildFile ("001.lcp"), readBack, name)) << report;
    EXPECT_EQ (name.trimEnd(), "new1");
    const auto& patch = readBack.patch();
    const int lfo = patch.cell (0, 0), out = patch.cell (1, 0);
    ASSERT_TRUE (isSlot (lfo) && isSlot (out));
    EXPECT_EQ (readBack.getType (lfo), ModuleType::LFO);
    EXPECT_EQ (readBack.getType (out), ModuleType::OUT);
    EXPECT_TRUE (patch.isConnected (lfo, out));
    EXPECT_NE (patch.modTarget[lfo][0][kOutIn1Target], 0);
    EXPECT_NE (patch.modParam[out][kOutIn1Target], 0);
    EXPECT_FLOAT_EQ ((float) readBack.getParameter (lfo, "freq", 0).value_or (0.0), 640.0f);
    Sonavor startUp;
    ASSERT_TRUE (readPreset (presets.getChildFile ("000.lcp"), startUp, name));
    for (int slot = 0; slot < kNumSlots; ++slot)
        EXPECT_EQ (startUp.getType (slot), kNoModule) << "slot " << slot;

    sandbox.deleteRecursively();
    scratch.deleteRecursively();
}

// The README's sample-loading command: from the panel, factory samples go into a sampler
// layer, a grain source and window and a wavetable; the written preset keeps their paths
// and, read back through the media loader, fills the slots again.
TEST (EndToEnd, TheLoadSamplesScriptLoadsFactorySamplesFromThePanelAndThePresetKeepsThem)
{
    juce::ChildProcess sim;
    ASSERT_TRUE (sim.start (juce::StringArray { SONAVOR_SIM_BINARY, "--script", SONAVOR_LOAD_SAMPLES_SCRIPT, "--keep" }));
    const auto report = sim.readAllProcessOutput();
    ASSERT_TRUE (sim.waitForProcessToFinish (180000));
    EXPECT_EQ (sim.getExitCode(), 0u) << report;
    const juce::File sandbox (report.fromFirstOccurrenceOf ("  sandbox: ", false, false).upToFirstOccurrenceOf ("\n", false, false));
    ASSERT_TRUE (sandbox.isDirectory()) << report;
    const auto install = sandbox.getChildFile ("install");
    const auto factorySamples = install.getChildFile ("samples/factory");

    Sonavor readBack;
    juce::String name;
    ASSERT_TRUE (readPreset (install.getChildFile ("presets/001.lcp"), readBack, name)) << report;
    const auto& patch = readBack.patch();
    const int sam = patch.cell (0, 0), gra = patch.cell (1, 0), wto = patch.cell (2, 0);
    ASSERT_TRUE (isSlot (sam) && isSlot (gra) && isSlot (wto)) << report;
    EXPECT_EQ (readBack.getType (sam), ModuleType::SAM);
    EXPECT_EQ (readBack.getType (gra), ModuleType::GRA);
    EXPECT_EQ (readBack.getType (wto), ModuleType::WTO);
    const auto text = [&] (int slot, const char* id, int index = 0) {
        return juce::String (readBack.processor (readBack.getType (slot)).getTextParameter (slot, id, index).value_or (""));
    };
    EXPECT_EQ (text (sam, "sample"), factorySamples.getChildFile ("morph-wavetable.wav").getFullPathName());
    EXPECT_EQ (text (gra, "grSample"), factorySamples.getChildFile ("kick.wav").getFullPathName());
    EXPECT_EQ (text (gra, "grWin"), factorySamples.getChildFile ("kick.wav").getFullPathName());
    EXPECT_EQ (text (wto, "waveTable"), factorySamples.getChildFile ("morph-wavetable.wav").getFullPathName());

    sandbox.deleteRecursively();
}
} // namespace sonavor::test
