// A preset switch on the simulated board, as a musician makes it on stage: two presets,
// each with a sampler of eight layers naming 200 MB of WAV files and an LV2 plug-in, are
// switched back and forth from the global page's "Nxt Pr" and "Prv Pr" while the codec's
// outputs are recorded. The engine skips no block, each switch fades out and in without a
// step larger than the fade's, and the new preset sounds afterwards, its plug-in included.
//
// The samplers play steady levels of opposite sign (+0.5 and -0.5 on output 1), so a switch
// without its fades would step by 1.0 between two samples; the plug-in carries a tone (100
// and 150 Hz on output 2), whose frequency says which preset's plug-in is playing.
//
// The board runs with --fixed-rate: only its bare cards carry a float sample unchanged.
#include "SimScratch.h"
#include "app/BoardFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace sonavor::test
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;                  // the instrument's block on the board: the fades' length
constexpr int kLayers = 8;
constexpr int kLayerFrames = 6'500'000;      // 26 MB of 32-bit float a layer, 208 MB a preset
constexpr float kLevel = 0.5f;               // output 1: the sum of the eight layers
constexpr float kToneAmplitude = 0.25f;      // output 2: the tone through the plug-in
// An inverter: it keeps no state, so whatever the output carries at a switch comes from
// the engine (a plug-in that leaves its state uninitialised sounds its own step).
const char* const kPluginBundle = "inv-swh.lv2";
const char* const kPluginUri = "http://plugin.org.uk/swh-plugins/inv";

// One preset of the pair: eight looping layers of the files samples/switch/<name>1..8.wav,
// all into output 1; an LFO's sine through the plug-in into output 2.
juce::String switchPatch (const juce::String& name, double toneHz)
{
    juce::StringArray samples, ones, sends;
    for (int k = 1; k <= kLayers; ++k)
    {
        samples.add ("\"switch/" + name + juce::String (k) + ".wav\"");
        ones.add ("1");
        sends.add ("{ \"output\": \"Out" + juce::String (k) + "\", \"target\": \"OUT: In1\" }");
    }
    return R"({ "format": "sonavor-patch", "name": ")" + name + R"(", "modules": [
        { "slot": 0, "type": "SAM", "parameters": { "sample": [ )" + samples.joinIntoString (", ") + R"( ],
            "msampLength": [ )" + ones.joinIntoString (", ") + R"( ], "msampLoop": [ )" + ones.joinIntoString (", ") + R"( ] },
          "connections": [2], "sends": [ )" + sends.joinIntoString (", ") + R"( ] },
        { "slot": 1, "type": "LFO", "parameters": { "freq": )" + juce::String (toneHz) + R"( }, "connections": [3],
          "sends": [ { "output": "Sn", "target": "VST: In1", "scaling": )" + juce::String (kToneAmplitude) + R"( } ] },
        { "slot": 3, "type": "VST", "parameters": { "vstFileOrId": ")" + kPluginUri + R"(" }, "connections": [2],
          "receives": [ { "target": "VST: In1" } ], "sends": [ { "output": "Out1", "target": "OUT: In2" } ] },
        { "slot": 2, "type": "OUT", "receives": [ { "target": "OUT: In1" }, { "target": "OUT: In2" } ] } ] })";
}

// A mono 32-bit float file holding one level throughout.
bool writeLevelFile (const juce::File& file, float level)
{
    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.release(), kRate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    juce::AudioBuffer<float> chunk (1, 1 << 16);
    for (int i = 0; i < chunk.getNumSamples(); ++i)
        chunk.setSample (0, i, level);
    for (int written = 0; written < kLayerFrames;)
    {
        const int n = std::min (chunk.getNumSamples(), kLayerFrames - written);
        if (! writer->writeFromAudioSampleBuffer (chunk, 0, n))
            return false;
        written += n;
    }
    return writer->flush();
}

juce::String logValue (const juce::StringArray& log, const juce::String& prefix)
{
    for (auto& line : log)
        if (line.startsWith (prefix))
            return line.fromFirstOccurrenceOf (prefix, false, false);
    return "unknown";
}

// Where output 1 went over from one preset's level to the other's after the key.
struct Switch
{
    int key = 0;          // recording frame at the key press
    int left = -1;        // first frame off the old level
    int sounding = -1;    // first frame of the new level's sign (the fade-in's first sample)
    int settled = -1;     // first frame at the new level
    float largestStep[2] {};
};
} // namespace

TEST (PresetSwitchOnBoard, NxtPrAndPrvPrBetweenPresetsOfSamplesAndAPluginSkipNoBlockAndFadeWithoutAClick)
{
    const juce::File bundle = juce::File (SONAVOR_LV2_DIR).getChildFile (kPluginBundle);
    if (! bundle.isDirectory())
        GTEST_SKIP() << bundle.getFullPathName() << " is missing: scripts/install-deps.sh installs swh-lv2";

    Scratch scratch { "sim-switch" };
    auto options = boardOptions();
    options.fixedRate = true;
    options.preset = compilePatch (scratch, "up", switchPatch ("up", 100.0));
    const auto second = compilePatch (scratch, "down", switchPatch ("down", 150.0));

    // The sandbox (and with it the 416 MB of samples) goes when the board does.
    sim::SimulatedBoard board (options);
    juce::String error;
    ASSERT_TRUE (board.prepare (error)) << error;
    const auto install = board.getInstall().getFolder();
    const auto samples = install.getChildFile ("samples/switch");
    ASSERT_TRUE (samples.createDirectory());
    for (int k = 1; k <= kLayers; ++k)
    {
        ASSERT_TRUE (writeLevelFile (samples.getChildFile ("up" + juce::String (k) + ".wav"), kLevel / kLayers));
        ASSERT_TRUE (writeLevelFile (samples.getChildFile ("down" + juce::String (k) + ".wav"), -kLevel / kLayers));
    }
    ASSERT_TRUE (second.copyFileTo (board.getInstall().getPresetFolder().getChildFile ("001.lcp")));
    ASSERT_TRUE (install.getChildFile ("plugins").createDirectory());
    ASSERT_TRUE (bundle.createSymbolicLink (install.getChildFile ("plugins").getChildFile (kPluginBundle), true));

    sim::CodecTap tap (board.getDesk(), board.getCodec(), board.getCodecVariant());
    const auto recordingFile = scratch.file ("out.wav");
    ASSERT_TRUE (tap.isOpen() && tap.setRecordingFile (recordingFile, error)) << error;
    ASSERT_TRUE (tap.activate());
    ASSERT_TRUE (board.launch (error)) << error;
    ASSERT_TRUE (board.waitUntilStarted (kStartUpMs)) << board.logLines().joinIntoString ("\n");
    ASSERT_TRUE (tap.connectToCodec (10000));
    tap.startRecording();

    // Once the preset loaded at start-up plays: the global page, then Nxt Pr (to "down"),
    // Prv Pr (back to "up"), twice; each preset plays for 5 s, long enough to read and
    // decode the other's 208 MB on a loaded machine.
    for (int waited = 0; waited < kStartUpMs && tap.getPeaks()[0] < kLevel - 1.0e-3f; waited += 100)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    std::this_thread::sleep_for (std::chrono::seconds (1));
    ASSERT_TRUE (board.playPanelScript ("tap F13\nwait 500\n", error)) << error;
    std::vector<Switch> switches;
    for (const char* key : { "F11", "F12", "F11", "F12" })
    {
        Switch s;
        s.key = (int) tap.getRecordedSamples();
        switches.push_back (s);
        ASSERT_TRUE (board.playPanelScript (juce::String ("tap ") + key + "\nwait 5000\n", error)) << error;
    }
    ASSERT_TRUE (tap.stopRecording (error)) << error;
    const int xruns = tap.getXruns();
    const auto dropped = tap.getDroppedSamples();
    EXPECT_EQ (board.stop(), 0);
    const auto log = board.logLines();

    // The engine took every switch without skipping a block.
    const auto skipped = logValue (log, "CorvelWindow: the engine skipped ");
    EXPECT_EQ (skipped, "0 blocks") << log.joinIntoString ("\n");
    EXPECT_EQ (dropped, 0);

    const auto out = readAll (recordingFile);
    ASSERT_GE (out.getNumChannels(), 2);
    ASSERT_GT (out.getNumSamples(), switches.back().key + 4 * (int) kRate);

    // The largest steps the fades allow between two samples: the level over the fade's
    // length on output 1; on output 2 the tone's own largest step and its level's.
    const float fadeBound = kLevel / kBlock;
    const float toneStep = kToneAmplitude * (float) (2.0 * juce::MathConstants<double>::pi * 150.0 / kRate);
    const float bounds[2] { fadeBound + 1.0e-4f, toneStep + kToneAmplitude / kBlock + 1.0e-3f };
    const int frames = out.getNumSamples();
    const auto stepAt = [&] (int c, int i) { return std::abs (out.getSample (c, i) - out.getSample (c, i - 1)); };
    const auto abruptAt = [&] (int i) { return stepAt (0, i) > bounds[0] || stepAt (1, i) > bounds[1]; };
    const auto silentAt = [&] (int i) {
        for (int c = 0; c < out.getNumChannels(); ++c)
            if (out.getSample (c, i) != 0.0f)
                return false;
        return true;
    };

    // Blocks the board itself lost on their way (its server's xruns, the instrument's
    // device running late under the machine's load) are holes in which every output is 0,
    // stepped into from the sound and out of it back into the sound. They are the desk's
    // and are counted apart. The engine's own silence between the fades is entered and
    // left through the fades, so a switch that lacked either shows as a click.
    std::vector<bool> holeEdge ((size_t) frames + 1, false);
    std::vector<std::pair<int, int>> holeSpans;
    int holes = 0;
    for (int i = 1; i < frames;)
    {
        if (! silentAt (i))
        {
            ++i;
            continue;
        }
        int after = i;
        while (after < frames && silentAt (after))
            ++after;
        if (after < frames && abruptAt (i) && abruptAt (after))
        {
            holeEdge[(size_t) i] = holeEdge[(size_t) after] = true;
            holeSpans.emplace_back (i, after);
            ++holes;
        }
        i = after + 1;
    }
    const auto soundStep = [&] (int c, int i) { return holeEdge[(size_t) i] ? 0.0f : stepAt (c, i); };

    // Each switch: output 1 leaves the old level after the key, goes through the fades and
    // settles on the new one; the largest step of each output from a block before it leaves
    // to a block after it settles stays within the fades'.
    const float* y = out.getReadPointer (0);
    EXPECT_NEAR (y[switches[0].key - 1], kLevel, 1.0e-4f) << "the first preset did not play before the first key";
    for (size_t n = 0; n < switches.size(); ++n)
    {
        auto& s = switches[n];
        const float from = n % 2 == 0 ? kLevel : -kLevel, to = -from;
        const int end = n + 1 < switches.size() ? switches[n + 1].key : frames;
        for (int i = s.key; i < end && s.settled < 0; ++i)
        {
            if (s.left < 0 && std::abs (y[i] - from) > 1.0e-4f)
                s.left = i;
            if (s.sounding < 0 && y[i] * to > 0.0f)
                s.sounding = i;
            if (s.sounding >= 0 && std::abs (y[i] - to) <= 1.0e-4f)
                s.settled = i;
        }
        ASSERT_GE (s.settled, 0) << "switch " << n + 1 << ": output 1 never reached " << to;
        for (int c = 0; c < 2; ++c)
        {
            for (int i = std::max (1, s.left - kBlock); i < std::min (end, s.settled + kBlock); ++i)
                s.largestStep[c] = std::max (s.largestStep[c], soundStep (c, i));
            EXPECT_LE (s.largestStep[c], bounds[c]) << "switch " << n + 1 << ", output " << c + 1;
        }

        // The new preset sounds, its plug-in too: its level on output 1 and its tone on
        // output 2 in the last second before the next key that the desk played (a loaded
        // desk has been seen to lose a whole second there, every output exactly 0).
        int lastPlayed = end - 1;
        while (lastPlayed > s.settled && silentAt (lastPlayed))
            --lastPlayed;
        const int lastSecond = lastPlayed + 1 - (int) kRate;
        ASSERT_GT (lastSecond, s.settled) << "switch " << n + 1;
        int level = lastSecond;   // the level's first frame there outside a hole of the desk's
        while (level < end && silentAt (level))
            ++level;
        ASSERT_LT (level, end) << "switch " << n + 1;
        EXPECT_NEAR (y[level], to, 1.0e-4f) << "switch " << n + 1;
        EXPECT_LT (out.getMagnitude (0, lastSecond, (int) kRate), kLevel + 1.0e-4f) << "switch " << n + 1;
        EXPECT_NEAR (typicalFrequency (out.getReadPointer (1) + lastSecond, (int) kRate, kRate), to < 0.0f ? 150.0 : 100.0, 2.0)
            << "switch " << n + 1;
        EXPECT_NEAR (out.getMagnitude (1, lastSecond, (int) kRate), kToneAmplitude, 0.01f) << "switch " << n + 1;
        std::printf ("switch %d (%s): largest step %.5f on output 1 (the fade allows %.5f), %.5f on output 2 (the tone and its "
                     "fade allow %.5f); from the key to the new preset sounding: %.0f ms\n",
                     (int) n + 1, n % 2 == 0 ? "Nxt Pr" : "Prv Pr", s.largestStep[0], fadeBound, s.largestStep[1], bounds[1],
                     (s.sounding - s.key) * 1000.0 / kRate);
    }

    const auto deviceXruns = logValue (log, "CorvelWindow: xruns the devices counted: ");
    const int boardSlips = xruns + deviceXruns.fromFirstOccurrenceOf ("codec ", false, false).getIntValue();

    // Away from the switches, the only steps are the board's: a block it lost without
    // leaving a hole jumps the tone's phase on output 2. Each such place (steps within one
    // block count once) needs a slip the board reported.
    int playing = 1;
    while (playing < frames && std::abs (y[playing] - kLevel) > 1.0e-4f)
        ++playing;
    int clicks = 0, firstClick = -1, lastClick = -kBlock;
    for (int i = playing; i < frames; ++i)
        if (soundStep (0, i) > bounds[0] || soundStep (1, i) > bounds[1])
        {
            if (i - lastClick >= kBlock)
                ++clicks;
            lastClick = i;
            firstClick = firstClick < 0 ? i : firstClick;
        }

    // A hole inside a switch's window could hide a missing fade, so each needs a slip the
    // board reported. One away from the switches cannot: the engine plays a steady level and
    // tone there, and an exact 0 on every output with a step at both ends is the desk's
    // transport. Those are not always reported: the sound server's ALSA plug-in plays
    // silence for a late write, and the instrument's ALSA device counts an underrun only
    // when a write fails, not when the poll before it finds one and recovers.
    int holesAtSwitches = 0;
    for (const auto& [first, after] : holeSpans)
        for (const auto& s : switches)
            if (after >= s.left - kBlock && first < s.settled + kBlock)
            {
                ++holesAtSwitches;
                break;
            }

    std::printf ("blocks skipped by the engine: %s; holes the board left in the recording: %d (%d at the switches), other "
                 "steps away from the switches: %d (xruns of the simulated codec: %d; the instrument's devices: %s)\n",
                 skipped.toRawUTF8(), holes, holesAtSwitches, clicks, xruns, deviceXruns.toRawUTF8());
    EXPECT_LE (holesAtSwitches + clicks, boardSlips) << "the first step away from the switches at recording frame " << firstClick;
}
} // namespace sonavor::test
