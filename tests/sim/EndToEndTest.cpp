// The instrument played on the simulated board from its front panel: the virtual panel's
// first-patch script builds an LFO into the output on an empty preset and writes it back;
// the codec's outputs carry the LFO, the screen shows the two modules on the grid, and the
// preset file reads back with the patch.
#include "app/BoardFixture.h"

#include "engine/Sonavor.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"

#include <cmath>

namespace sonavor::test
{
namespace
{
constexpr int kOutIn1Target = 37;   // "OUT: In1"

// An empty patch named "empty", as the script expects in preset slot 5.
bool writeEmptyPreset (const juce::File& file)
{
    Sonavor empty;
    juce::MemoryOutputStream image;
    PresetWriterV5 writer;
    writer.writeHeader (image, juce::String ("empty").paddedRight (' ', 16));
    writer.writeBody (empty, image);
    return file.replaceWithData (image.getData(), image.getDataSize());
}

// Pixels of the grid area in a colour family.
int gridPixels (const juce::Image& screen, std::function<bool (juce::Colour)> matches)
{
    int count = 0;
    for (int y = 62; y < 62 + 312; ++y)
        for (int x = 8; x < 8 + 904; ++x)
            count += matches (screen.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
} // namespace

TEST (EndToEnd, APanelScriptBuildsAPatchThatSoundsShowsOnTheGridAndIsWrittenAsAPreset)
{
    const auto scratch = juce::File::createTempFile ("end-to-end");
    ASSERT_TRUE (scratch.createDirectory());
    const auto recording = scratch.getChildFile ("outputs.wav");

    sim::SimulatedBoard board (boardOptions());
    juce::String error;
    ASSERT_TRUE (board.prepare (error)) << error;
    const auto preset = board.getInstall().getPresetFolder().getChildFile ("005.lcp");
    ASSERT_TRUE (writeEmptyPreset (preset));
    sim::CodecTap tap (board.getDesk(), board.getCodec(), board.getCodecVariant());
    ASSERT_TRUE (tap.isOpen());
    ASSERT_TRUE (tap.setRecordingFile (recording, error)) << error;
    ASSERT_TRUE (tap.activate());
    ASSERT_TRUE (board.launch (error)) << error;
    ASSERT_TRUE (board.waitUntilStarted (kStartUpMs)) << board.getApplicationOutput();
    ASSERT_TRUE (tap.connectToCodec (10000));
    tap.startRecording();

    // The script as written, then back to the grid to look at it.
    const auto script = juce::File (SONAVOR_FIRST_PATCH_SCRIPT).loadFileAsString() + "\ntap F14\nwait 1000\n";
    ASSERT_TRUE (board.playPanelScript (script, error)) << error;
    const auto screen = board.getDisplayProbe().grabScreen();
    ASSERT_TRUE (tap.stopRecording (error)) << error;
    EXPECT_TRUE (board.isRunning());
    EXPECT_EQ (board.stop(), 0);

    // The sound: the LFO at 640 Hz on output 1, nothing elsewhere.
    const auto peaks = tap.getPeaks();
    EXPECT_GT (peaks[0], 0.1f);
    for (size_t j = 1; j < peaks.size(); ++j)
        EXPECT_EQ (peaks[j], 0.0f) << "output " << j + 1;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (recording), true));
    ASSERT_NE (reader, nullptr);
    const int second = (int) reader->sampleRate;
    ASSERT_GT (reader->lengthInSamples, 2 * second);
    juce::AudioBuffer<float> last (1, second);
    reader->read (&last, 0, second, reader->lengthInSamples - second, true, false);
    int changes = 0;
    for (int i = 1; i < second; ++i)
        changes += (last.getSample (0, i - 1) < 0.0f) != (last.getSample (0, i) < 0.0f);
    EXPECT_NEAR (changes, 2 * 640, 20);

    // The screen: the network page with the LFO (green, under the cursor) and the OUT
    // (yellow) on the grid.
    ASSERT_TRUE (screen.isValid());
    EXPECT_GT (gridPixels (screen, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }), 2000);
    EXPECT_GT (gridPixels (screen, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 60; }), 2000);

    // The preset, read back: the two modules, connected, LFO output 0 to "OUT: In1".
    juce::FileInputStream stream (preset);
    ASSERT_TRUE (stream.openedOk());
    Sonavor readBack;
    PresetReaderV5 presetReader;
    juce::String name;
    ASSERT_TRUE (presetReader.readHeader (stream, name));
    ASSERT_TRUE (presetReader.readBody (readBack, stream, stream.getPosition()));
    EXPECT_EQ (name.trimEnd(), "empty");
    const auto& patch = readBack.patch();
    const int lfo = patch.cell (0, 0), out = patch.cell (1, 0);
    ASSERT_TRUE (isSlot (lfo) && isSlot (out));
    EXPECT_EQ (readBack.getType (lfo), ModuleType::LFO);
    EXPECT_EQ (readBack.getType (out), ModuleType::OUT);
    EXPECT_TRUE (patch.isConnected (lfo, out));
    EXPECT_NE (patch.modTarget[lfo][0][kOutIn1Target], 0);
    EXPECT_NE (patch.modParam[out][kOutIn1Target], 0);
    EXPECT_FLOAT_EQ ((float) readBack.getParameter (lfo, "freq", 0).value_or (0.0), 640.0f);
    scratch.deleteRecursively();
}
} // namespace sonavor::test
