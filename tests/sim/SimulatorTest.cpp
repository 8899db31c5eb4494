// sonavor-sim as a command: a WAV file played into the panel's inputs comes back on its
// outputs through a patch, the recording and the screen's picture are written, the
// figures are printed; a switch of sample rate from the panel keeps the gadget at the new
// rate and the recording going; a sound server killed under it is reported with the true
// run time; and a MIDI file plugged in plays the patch's MIDI module.
#include "SimScratch.h"
#include "app/BoardFixture.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace sonavor::test
{
namespace
{
// The panel's inputs 1 and 2 straight to its outputs 1 and 2.
const char* const throughPatch = R"({ "format": "sonavor-patch", "name": "Through", "modules": [
    { "slot": 0, "type": "INP", "connections": [1],
      "sends": [ { "output": "1", "target": "OUT: In1" }, { "output": "2", "target": "OUT: In2" } ] },
    { "slot": 1, "type": "OUT", "receives": [ { "target": "OUT: In1" }, { "target": "OUT: In2" } ] } ] })";

// The MIDI module's gate to output 1.
const char* const gatePatch = R"({ "format": "sonavor-patch", "name": "Gate", "modules": [
    { "slot": 0, "type": "MIDI", "connections": [1], "sends": [ { "output": "Gate", "target": "OUT: In1" } ] },
    { "slot": 1, "type": "OUT", "receives": [ { "target": "OUT: In1" } ] } ] })";

// A 440 Hz saw on output 1.
const char* const tonePatch = R"({ "format": "sonavor-patch", "name": "Tone", "modules": [
    { "slot": 0, "type": "LFO", "parameters": { "freq": 440 }, "connections": [1],
      "sends": [ { "output": "Sw", "target": "OUT: In1", "scaling": 0.5 } ] },
    { "slot": 1, "type": "OUT", "receives": [ { "target": "OUT: In1" } ] } ] })";

// The same over [from, to) seconds of a recording's first channel.
double recordedFrequency (juce::AudioFormatReader& reader, double from, double to)
{
    const auto start = (juce::int64) (from * reader.sampleRate);
    const int length = (int) ((to - from) * reader.sampleRate);
    juce::AudioBuffer<float> part (1, length);
    reader.read (&part, 0, length, start, true, false);
    return typicalFrequency (part.getReadPointer (0), length, reader.sampleRate);
}

// Runs sonavor-sim with the arguments; its report (standard output and error).
juce::String runSim (juce::StringArray arguments, int timeoutMs = 120000)
{
    arguments.insert (0, SONAVOR_SIM_BINARY);
    juce::ChildProcess sim;
    if (! sim.start (arguments))
        return "cannot start sonavor-sim";
    auto report = sim.readAllProcessOutput();
    if (! sim.waitForProcessToFinish (timeoutMs))
        report << "\n(no exit)";
    else
        report << "\nexit code " << (int) sim.getExitCode();
    return report;
}

void writeSine (const juce::File& file, double frequencyHz, float amplitude, double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) (48000.0 * seconds));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / 48000.0));
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::FileInputStream (file), true));
}
} // namespace

TEST (Simulator, PlaysAFileThroughTheInstrumentAndRecordsItsOutputsAndScreen)
{
    Scratch scratch;
    const auto preset = compilePatch (scratch, "through", throughPatch);
    writeSine (scratch.file ("in.wav"), 440.0, 0.5f, 20.0);

    juce::ChildProcess sim;
    // Plain jack PCMs: through the rate converters a block the loaded desk loses makes the
    // converter's filter ring past the file's peak.
    ASSERT_TRUE (sim.start (juce::StringArray { SONAVOR_SIM_BINARY, "--fixed-rate", "--preset", preset.getFullPathName(), "--seconds", "3",
                                                "--play", scratch.file ("in.wav").getFullPathName(), "--record",
                                                scratch.file ("out.wav").getFullPathName(), "--screenshot",
                                                scratch.file ("screen.png").getFullPathName() }));
    const auto report = sim.readAllProcessOutput();
    ASSERT_TRUE (sim.waitForProcessToFinish (60000));
    EXPECT_EQ (sim.getExitCode(), 0u) << report;

    // The figures.
    EXPECT_TRUE (report.contains ("xruns reported by the simulated codec: ")) << report;
    EXPECT_TRUE (report.contains ("blocks skipped by the engine: ")) << report;
    EXPECT_TRUE (report.contains ("peak of output 8: 0.0000 (silent)")) << report;
    EXPECT_TRUE (report.contains ("application stopped, exit status 0")) << report;

    // The recording: eight outputs at 48 kHz for the run; the sine on outputs 1 and 2
    // (two blocks late, which does not matter here), nothing on the others.
    auto reader = openWav (scratch.file ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 8u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_NEAR ((double) reader->lengthInSamples / 48000.0, 3.0, 0.5);
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&out, 0, out.getNumSamples(), 0, true, true));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (out.getMagnitude (c, 0, out.getNumSamples()), 0.5f, 0.01f) << "output " << c + 1;
        // 440 Hz, from a tenth of a second after the sine first sounds (a slow start, under
        // a sanitizer, delays it) to the end of the run.
        int first = 0;
        while (first < out.getNumSamples() && std::abs (out.getSample (c, first)) < 0.25f)
            ++first;
        const int from = first + 4800;
        ASSERT_LT (from, out.getNumSamples() - 24000) << "output " << c + 1 << ": the sine sounded for less than half a second";
        EXPECT_NEAR (typicalFrequency (out.getReadPointer (c) + from, out.getNumSamples() - from, 48000.0), 440.0, 10.0)
            << "output " << c + 1 << "\n" << report;
    }
    for (int c = 2; c < 8; ++c)
        EXPECT_EQ (out.getMagnitude (c, 0, out.getNumSamples()), 0.0f) << "output " << c + 1;

    // The screen: the panel's picture, with the two modules on the grid.
    const auto screen = juce::ImageFileFormat::loadFrom (scratch.file ("screen.png"));
    ASSERT_TRUE (screen.isValid());
    EXPECT_EQ (screen.getWidth(), 1600);
    EXPECT_EQ (screen.getHeight(), 480);
    EXPECT_FALSE (scratch.file (".out.wav.recording").exists());
}

TEST (Simulator, ARateSwitchFromThePanelKeepsTheGadgetAtTheNewRateAndTheOutputsSoundingAndRecorded)
{
    Scratch scratch;
    const auto preset = compilePatch (scratch, "tone", tonePatch);
    struct Case
    {
        const char* rate;
        const char* key;   // the rate's soft button on the global page's third legend page
    };
    for (const Case c : { Case { "96000", "F4" }, Case { "192000", "F3" } })
    {
        // Two seconds at 48 kHz, the switch, then four seconds at the new rate.
        const auto script = scratch.file ("switch.panel");
        ASSERT_TRUE (script.replaceWithText (juce::String ("wait 2000\ntap F13\nwait 300\ntap F18\nwait 300\ntap F18\nwait 300\ntap ")
                                             + c.key + "\nwait 4000\n"));
        const auto recording = scratch.file (juce::String ("out-") + c.rate + ".wav");
        const auto report = runSim ({ "--preset", preset.getFullPathName(), "--script", script.getFullPathName(), "--record",
                                      recording.getFullPathName() });
        EXPECT_TRUE (report.contains ("\nexit code 0")) << report;
        EXPECT_TRUE (report.contains (juce::String ("sample rate in the gadget tree at the end: ") + c.rate + " Hz")) << report;
        EXPECT_TRUE (report.contains ("codec reopened: 1 time (at ")) << report;

        // The recording holds the tone before and after the switch, at 48 kHz throughout.
        auto reader = openWav (recording);
        ASSERT_NE (reader, nullptr) << report;
        const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
        ASSERT_GT (seconds, 5.0) << report;
        EXPECT_NEAR (recordedFrequency (*reader, 0.5, 1.5), 440.0, 10.0) << c.rate << " before\n" << report;
        EXPECT_NEAR (recordedFrequency (*reader, seconds - 2.0, seconds - 0.5), 440.0, 10.0) << c.rate << " after\n" << report;
    }
}

TEST (Simulator, ASoundServerKilledUnderTheInstrumentIsReportedWithTheWholeRunTime)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // As in the devices' own test of a lost device: ALSA's jack PCM plugin reads freed
    // server memory when its server dies in the middle of a read, and the instrument built
    // with a sanitizer lands there every time.
    GTEST_SKIP() << "the desk's jack plugin crashes when its server dies under a sanitizer";
#endif
    Scratch scratch;
    const auto preset = compilePatch (scratch, "tone", tonePatch);
    const auto log = scratch.file ("app.log");
    const auto out = scratch.file ("report.txt");
    // The shell starts the simulator for 12 s (bare jack PCMs, which outlive their server),
    // waits for the window, lets it play 4 s and stops the sound server under it, the
    // simulator's jackd child (SIGTERM: a killed jackd would keep its entry in JACK's table
    // of servers, which has room for eight on a machine).
    const auto command = juce::String ("\"") + SONAVOR_SIM_BINARY + "\" --fixed-rate --seconds 12 --preset '"
                         + preset.getFullPathName() + "' --record '" + scratch.file ("out.wav").getFullPathName() + "' --log '"
                         + log.getFullPathName() + "' > '" + out.getFullPathName() + "' 2>&1 & sim=$!; "
                         + "for i in $(seq 600); do grep -q 'done setting CorvelWindow visible' '" + log.getFullPathName()
                         + "' 2> /dev/null && break; sleep 0.1; done; sleep 4; kill -TERM $(pgrep -P $sim -x jackd); wait $sim";
    // ALSA's JACK plug-in sometimes crashes inside its read when the server dies under it
    // (exit status 139), out of the instrument's reach: such a try is made again.
    juce::String report;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::ChildProcess shell;
        ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", command }));
        shell.readAllProcessOutput();
        ASSERT_TRUE (shell.waitForProcessToFinish (120000));
        report = out.loadFileAsString();
        if (! report.contains ("application ended by itself, exit status 139"))
            break;
        log.deleteFile();
    }

    // It recorded until the kill, ran the whole 12 s, and the instrument, which lost its
    // devices, stopped cleanly at the end.
    const auto figure = [&] (const juce::String& before) { return report.fromFirstOccurrenceOf (before, false, false).getDoubleValue(); };
    EXPECT_NEAR (figure ("ran "), 12.0, 1.0) << report;
    EXPECT_GT (figure ("recorded "), 2.0) << report;
    EXPECT_LT (figure ("recorded "), 8.0) << report;
    EXPECT_TRUE (report.contains ("(the sound server went away before the end)")) << report;
    EXPECT_TRUE (report.contains ("application stopped, exit status 0")) << report;
    EXPECT_TRUE (report.contains (" MiB at the start")) << report;
}

TEST (Simulator, AMidiFilePluggedInBecomesTheGlobalInputAndPlaysTheMidiModule)
{
    Scratch scratch;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 96.0 * 60);   // a minute at 120 bpm
    juce::MidiFile song;
    song.setTicksPerQuarterNote (96);
    song.addTrack (track);
    {
        juce::FileOutputStream stream (scratch.file ("song.mid"));
        ASSERT_TRUE (song.writeTo (stream));
    }

    auto options = boardOptions();
    options.preset = compilePatch (scratch, "gate", gatePatch);
    options.midiFile = scratch.file ("song.mid");
    auto board = launchBoard (options);
    ASSERT_NE (board, nullptr);
    ASSERT_TRUE (board->waitUntilStarted (kStartUpMs));
    juce::String error;
    ASSERT_TRUE (board->plugMidiInput (error)) << error;
    ASSERT_TRUE (board->waitForLogLine ("tryOpeningMidiInputGlobal: opened Desk MIDI File", kStartUpMs))
        << board->logLines().joinIntoString ("\n");

    sim::CodecTap tap (board->getDesk(), board->getCodec(), board->getCodecVariant());
    ASSERT_TRUE (tap.isOpen() && tap.activate() && tap.connectToCodec (10000));
    tap.startRecording();
    std::this_thread::sleep_for (std::chrono::seconds (2));
    EXPECT_TRUE (tap.stopRecording (error));
    EXPECT_GT (tap.getPeaks()[0], 0.5f);   // the held note's gate
    EXPECT_EQ (board->stop(), 0);
}
} // namespace sonavor::test
