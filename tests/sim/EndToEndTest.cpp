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
constexpr int kOutIn1Target = 37, kOutIn2Target = 52;   // "OUT: In1", "OUT: In2"

// Pixels of the grid area in a colour family.
int gridPixels (const juce::Image& screen, std::function<bool (juce::Colour)> matches)
{
    int count = 0;
    for (int y = 62; y < 62 + 312; ++y)
        for (int x = 8; x < 8 + 904; ++x)
            count += matches (screen.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// The targets a slot receives, printed when a mark landed on another row than the script's.
juce::String receivedTargets (const PatchModel& patch, int slot)
{
    juce::String targets ("the slot receives targets");
    for (int target = 0; target < kNumTargets; ++target)
        if (patch.modParam[(size_t) slot][(size_t) target] != 0)
            targets << " " << target;
    return targets;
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
    EXPECT_NE (patch.modParam[out][kOutIn1Target], 0) << receivedTargets (patch, out);
    EXPECT_FLOAT_EQ ((float) readBack.getParameter (lfo, "freq", 0).value_or (0.0), 640.0f);
    Sonavor startUp;
    ASSERT_TRUE (readPreset (presets.getChildFile ("000.lcp"), startUp, name));
    for (int slot = 0; slot < kNumSlots; ++slot)
        EXPECT_EQ (startUp.getType (slot), kNoModule) << "slot " << slot;

    sandbox.deleteRecursively();
    scratch.deleteRecursively();
}

// The README's sample-loading command: from the panel, factory samples go into a sampler
// layer, a grain source and window and a wavetable, and the factory scale (in a folder of
// the scale list) into a quantizer; the sampler, looping its layer into output 1, plays
// the file's samples, the wavetable oscillator on output 2 the file's first wave; the
// written preset keeps every path and, read back through the media
// loader, fills the slots again.
TEST (EndToEnd, TheLoadSamplesScriptLoadsFactoryMediaFromThePanelPlaysTheSampleAndThePresetKeepsThem)
{
    const auto scratch = juce::File::createTempFile ("end-to-end");
    ASSERT_TRUE (scratch.createDirectory());
    const auto recording = scratch.getChildFile ("samples.wav");
    juce::ChildProcess sim;
    ASSERT_TRUE (sim.start (juce::StringArray { SONAVOR_SIM_BINARY, "--script", SONAVOR_LOAD_SAMPLES_SCRIPT, "--record",
                                                recording.getFullPathName(), "--keep" }));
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
    const int sam = patch.cell (0, 0), gra = patch.cell (1, 0), wto = patch.cell (2, 0), mtq = patch.cell (3, 0);
    const int out = patch.cell (0, 1);
    ASSERT_TRUE (isSlot (sam) && isSlot (gra) && isSlot (wto) && isSlot (mtq) && isSlot (out)) << report;
    EXPECT_EQ (readBack.getType (sam), ModuleType::SAM);
    EXPECT_EQ (readBack.getType (gra), ModuleType::GRA);
    EXPECT_EQ (readBack.getType (wto), ModuleType::WTO);
    EXPECT_EQ (readBack.getType (mtq), ModuleType::MTQ);
    EXPECT_EQ (readBack.getType (out), ModuleType::OUT);
    const auto text = [&] (int slot, const char* id, int index = 0) {
        return juce::String (readBack.processor (readBack.getType (slot)).getTextParameter (slot, id, index).value_or (""));
    };
    const auto wavetableFile = factorySamples.getChildFile ("morph-wavetable.wav");
    EXPECT_EQ (text (sam, "sample"), wavetableFile.getFullPathName());
    EXPECT_EQ (text (gra, "grSample"), factorySamples.getChildFile ("kick.wav").getFullPathName());
    EXPECT_EQ (text (gra, "grWin"), factorySamples.getChildFile ("kick.wav").getFullPathName());
    EXPECT_EQ (text (wto, "waveTable"), wavetableFile.getFullPathName());
    EXPECT_EQ (text (mtq, "mtqScale"), install.getChildFile ("scales/factory/septimal-pentatonic.scl").getFullPathName());
    EXPECT_TRUE (patch.isConnected (sam, out));
    EXPECT_NE (patch.modTarget[sam][0][kOutIn1Target], 0);
    EXPECT_NE (patch.modParam[out][kOutIn1Target], 0) << receivedTargets (patch, out);
    EXPECT_EQ (readBack.getParameter (sam, "msampLoop", 0).value_or (0.0), 1.0);
    EXPECT_TRUE (patch.isConnected (wto, out));
    EXPECT_NE (patch.modTarget[wto][0][kOutIn2Target], 0);
    EXPECT_NE (patch.modParam[out][kOutIn2Target], 0) << receivedTargets (patch, out);

    // The sound. Sample slot 1 loops frames 0 .. L - 1 of the file, L = 0.5 x (frames - 1)
    // (its "Lgth" 0.5, from "Start" 0), at the file's own speed: a stretch of output 1 is
    // that loop from some frame on, whatever the latency. Four stretches of the last second,
    // so that a block the simulated codec lost in one does not decide.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> fileReader (wav.createReaderFor (new juce::FileInputStream (wavetableFile), true));
    std::unique_ptr<juce::AudioFormatReader> recorded (wav.createReaderFor (new juce::FileInputStream (recording), true));
    ASSERT_NE (fileReader, nullptr);
    ASSERT_NE (recorded, nullptr) << report;
    const int loopLength = (int) (0.5f * (float) (fileReader->lengthInSamples - 1));
    ASSERT_GT (loopLength, 0);
    juce::AudioBuffer<float> loop (1, loopLength);
    fileReader->read (&loop, 0, loopLength, 0, true, false);
    const int second = (int) recorded->sampleRate;
    ASSERT_GT (recorded->lengthInSamples, 2 * second);

    // The best normalised correlation of a stretch with the loop over every starting
    // frame, and the gain at that frame.
    constexpr int kStretch = 2048, kStretches = 4;
    const auto bestMatch = [&] (juce::int64 first) {
        juce::AudioBuffer<float> heard (1, kStretch);
        recorded->read (&heard, 0, kStretch, first, true, false);
        const float* x = heard.getReadPointer (0);
        const float* s = loop.getReadPointer (0);
        double heardEnergy = 0.0;
        for (int i = 0; i < kStretch; ++i)
            heardEnergy += (double) x[i] * x[i];
        std::pair<double, double> best { -1.0, 0.0 };
        for (int offset = 0; offset < loopLength && heardEnergy > 0.0; ++offset)
        {
            double product = 0.0, loopEnergy = 0.0;
            for (int i = 0, k = offset; i < kStretch; ++i, k = k + 1 == loopLength ? 0 : k + 1)
            {
                product += (double) x[i] * s[k];
                loopEnergy += (double) s[k] * s[k];
            }
            const double match = loopEnergy > 0.0 ? product / std::sqrt (heardEnergy * loopEnergy) : 0.0;
            if (match > best.first)
                best = { match, product / loopEnergy };
        }
        return best;
    };
    int matching = 0;
    juce::String figures;
    for (int n = 0; n < kStretches; ++n)
    {
        const auto [match, gain] = bestMatch (recorded->lengthInSamples - second + n * (second / kStretches));
        matching += match > 0.99 && std::abs (gain - 1.0) < 0.05 ? 1 : 0;
        figures << "correlation " << match << ", gain " << gain << "\n";
    }
    EXPECT_GE (matching, kStretches - 1) << figures << report;

    // Output 2: the oscillator at its 440 Hz on the table's first wave, a sine of the
    // file's peak 0.8. In each quarter of the last second (110 whole periods) nearly all
    // the energy lies at 440 Hz; again one quarter may hold a lost block.
    juce::AudioBuffer<float> last (2, second);
    recorded->read (&last, 0, second, recorded->lengthInSamples - second, true, true);
    const int quarter = second / 4;
    int pure = 0;
    figures.clear();
    for (int n = 0; n < 4; ++n)
    {
        const float* y = last.getReadPointer (1, n * quarter);
        double energy = 0.0, re = 0.0, im = 0.0;
        for (int i = 0; i < quarter; ++i)
        {
            energy += (double) y[i] * y[i];
            const double phase = 2.0 * juce::MathConstants<double>::pi * 440.0 * i / second;
            re += y[i] * std::cos (phase);
            im += y[i] * std::sin (phase);
        }
        // For a sine of amplitude a over N samples: |X|^2 = (a N / 2)^2, the energy a^2 N / 2.
        const double atTone = energy > 0.0 ? (re * re + im * im) * 2.0 / ((double) quarter * energy) : 0.0;
        pure += atTone > 0.95 ? 1 : 0;
        figures << "share at 440 Hz " << atTone << "\n";
    }
    EXPECT_GE (pure, 3) << figures << report;
    EXPECT_NEAR (last.getMagnitude (1, 0, second), 0.8f, 0.05f) << report;
    for (int j = 3; j <= 8; ++j)
        EXPECT_TRUE (report.contains ("peak of output " + juce::String (j) + ": 0.0000 (silent)")) << report;

    sandbox.deleteRecursively();
    scratch.deleteRecursively();
}
} // namespace sonavor::test
