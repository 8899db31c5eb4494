// The recorders on the simulated board, driven from the front panel: a 16-channel file
// played into the codec's inputs comes back in the input recorder's take, channels 0 and 5
// sample for sample; the output recorder's take holds exactly what the codec's outputs
// carried. Once through a virtual-panel script, once through key reports written into the
// panel's evdev nodes by this test itself, in the kernel's own record layout.
//
// The board runs with --fixed-rate: its rate-converting cards pass every sample through
// ALSA's rate plugin, which quantises to 16 bits even at the server's own rate, so only the
// bare cards carry a float sample unchanged.
#include "SimScratch.h"
#include "app/BoardFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <map>
#include <sys/time.h>
#include <unistd.h>

namespace sonavor::test
{
namespace
{
// The panel's inputs 1 and 2 straight to its outputs 1 and 2.
const char* const throughPatch = R"({ "format": "sonavor-patch", "name": "Through", "modules": [
    { "slot": 0, "type": "INP", "connections": [1],
      "sends": [ { "output": "1", "target": "OUT: In1" }, { "output": "2", "target": "OUT: In2" } ] },
    { "slot": 1, "type": "OUT", "receives": [ { "target": "OUT: In1" }, { "target": "OUT: In2" } ] } ] })";

// Every sample of the input file names its own frame and channel: the sample of channel c
// at frame i is ±(16 i + c + 1) / 2^25, exact in a float for frames below 2^20 (21.8 s at
// 48 kHz), and negative on odd frames so that it looks like audio to a meter. A take's
// sample therefore says which input frame and channel it carries.
constexpr int kInputChannels = 16;
constexpr int kInputFrames = 48000 * 21;
constexpr double kCodeScale = 33554432.0;   // 2^25

float codedSample (int frame, int channel)
{
    const auto magnitude = (float) ((16.0 * frame + channel + 1) / kCodeScale);
    return (frame & 1) != 0 ? -magnitude : magnitude;
}

// The input frame a coded sample carries, -1 for a sample that is not one.
int codedFrame (float sample)
{
    const auto code = (std::int64_t) std::llround (std::abs ((double) sample) * kCodeScale) - 1;
    return code < 0 ? -1 : (int) (code / kInputChannels);
}

void writeCodedInput (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (kInputChannels, kInputFrames);
    for (int c = 0; c < kInputChannels; ++c)
        for (int i = 0; i < kInputFrames; ++i)
            buffer.setSample (c, i, codedSample (i, c));
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), 48000.0, kInputChannels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

// What a take shows of the stream the instrument was given.
struct TakeCheck
{
    int frames = 0;
    int start = -1;             // where the take starts: an input frame, or a frame of the recording
    int slips = 0;              // blocks the board lost, or handed over twice, before the instrument saw them
    int pauses = 0;             // output take: blocks the codec played late or not at all, silence in their place
    juce::String fault;         // empty when every frame is as it went in
};

// The input take holds input channels 0 and 5, frame by frame as they went in: both of the
// same input frame, unaltered, in order, nothing repeated, nothing inserted. Where the
// simulated board's server or the instrument's device ran late, the board loses whole blocks
// before the instrument sees them: the take then goes on a block later, at a block boundary
// of its own (a callback's block), or the device hands the callback silence for the rest of
// a block (JUCE's ALSA device after an overrun). Such slips are counted, not faulted.
TakeCheck checkInputTake (const juce::File& takeFile)
{
    TakeCheck check;
    const auto take = readAll (takeFile);
    check.frames = take.getNumSamples();
    if (take.getNumChannels() != 2 || take.getNumSamples() < 48000)
    {
        check.fault << takeFile.getFileName() << " holds " << take.getNumChannels() << " channels of " << take.getNumSamples() << " frames";
        return check;
    }
    int expected = -1;
    for (int i = 0; i < take.getNumSamples() && check.fault.isEmpty(); ++i)
    {
        // A device that overran hands the callback silence for the rest of that block.
        if (take.getSample (0, i) == 0.0f && take.getSample (1, i) == 0.0f)
        {
            const int blockEnd = std::min (take.getNumSamples(), i + 128 - i % 128);
            bool silent = true;
            for (int k = i; k < blockEnd && silent; ++k)
                silent = take.getSample (0, k) == 0.0f && take.getSample (1, k) == 0.0f;
            if (silent)
            {
                ++check.slips;
                expected = -1;
                i = blockEnd - 1;
                continue;
            }
        }
        const int frame = codedFrame (take.getSample (0, i));
        if (frame < 0 || frame >= kInputFrames || take.getSample (0, i) != codedSample (frame, 0)
            || take.getSample (1, i) != codedSample (frame, 5))
            check.fault << "take frame " << i << " is not input frame " << frame << " of channels 0 and 5";
        else if (expected < 0)
            check.start = frame;
        else if (frame != expected)
        {
            // A jump at a block boundary is the board losing a block, or handing one over
            // twice after an xrun; within a block it would be the recorder's own fault.
            if (i % 128 != 0)
                check.fault << "take frame " << i << " holds input frame " << frame << " where " << expected << " belongs";
            ++check.slips;
        }
        expected = frame + 1;
    }
    return check;
}

// True where the recording's first two outputs are exactly 0 over the frames.
bool silentIn (const juce::AudioBuffer<float>& recording, int first, int frames)
{
    return recording.getMagnitude (0, first, frames) == 0.0f && recording.getMagnitude (1, first, frames) == 0.0f;
}

// The output take holds what the codec's outputs carried (the recording), block by block:
// every block of the take that reached the codec's other side is there unaltered, in order.
// Blocks the board lost on their way out (it ran late) are counted as slips. A block in
// whose place the codec played silence, reaching it late or not at all, is a pause: the
// instrument's device found the underrun before writing and recovered without counting
// it, so no xrun may be reported for it; every block the codec did play is still checked.
TakeCheck checkOutputTake (const juce::File& takeFile, const juce::AudioBuffer<float>& recording)
{
    TakeCheck check;
    const auto take = readAll (takeFile);
    check.frames = take.getNumSamples();
    if (take.getNumChannels() != 2 || take.getNumSamples() < 48000 || recording.getNumChannels() < 2)
    {
        check.fault << takeFile.getFileName() << " holds " << take.getNumChannels() << " channels of " << take.getNumSamples() << " frames";
        return check;
    }
    // Every sample of the first output is a distinct coded value (a patch passes the
    // inputs through): where each value sits in the recording.
    std::map<float, int> positions;
    for (int k = recording.getNumSamples() - 1; k >= 0; --k)
        positions[recording.getSample (0, k)] = k;
    int expected = -1;
    for (int block = 0; block + 128 <= take.getNumSamples() && check.fault.isEmpty(); block += 128)
    {
        // A silent block (the input device overran, or the engine skipped the block) says
        // nothing about where it sits.
        if (take.getMagnitude (block, 128) == 0.0f)
        {
            ++check.slips;
            continue;
        }
        const auto found = positions.find (take.getSample (0, block));
        if (found == positions.end() || found->second + 128 > recording.getNumSamples())
        {
            // The codec played silence where the block belonged: it is a pause, as below.
            if (expected >= 0 && expected + 128 <= recording.getNumSamples() && silentIn (recording, expected, 128))
            {
                ++check.pauses;
                expected += 128;
            }
            else
                ++check.slips;
            continue;
        }
        const int at = found->second;
        for (int i = 0; i < 128 && check.fault.isEmpty(); ++i)
            for (int c = 0; c < 2; ++c)
                if (take.getSample (c, block + i) != recording.getSample (c, at + i))
                    check.fault << "take frame " << block + i << ", channel " << c << " differs from recording frame " << at + i;
        if (check.start < 0)
            check.start = at;
        else if (at > expected && silentIn (recording, expected, at - expected))
            ++check.pauses;  // the block came late: the sound server's plug-in played silence until it did
        else if (at != expected)
            ++check.slips;   // a block lost on the way, or heard twice after an xrun
        expected = at + 128;
    }
    return check;
}

// The xruns of the simulated codec's server and those the instrument's own codec device
// counted, and the blocks the engine skipped (silent in a take): each may leave a slip.
int xrunsIn (const juce::String& report)
{
    const auto count = [&report] (const char* prefix) {
        return report.fromFirstOccurrenceOf (prefix, false, false).getIntValue();
    };
    return count ("xruns reported by the simulated codec: ") + count ("xruns the instrument's devices counted: codec ")
           + count ("blocks skipped by the engine: ");
}

// A take's length against the time its key held it down. A take starts once its thread
// has opened the file: on a loaded desk under a sanitizer that came up to 1.2 s after the
// key, so a take may be up to 1.5 s shorter, and at most 1 s longer.
void expectTakeLength (int frames, double heldSeconds, const juce::String& report)
{
    EXPECT_GE (frames / 48000.0, heldSeconds - 1.5) << report;
    EXPECT_LE (frames / 48000.0, heldSeconds + 1.0) << report;
}

// Writes key reports for the front panel's key matrix straight into its evdev node, as the
// matrix keypad driver reports a key: its scan code, the key, a synchronisation.
class KeyMatrixWriter
{
public:
    explicit KeyMatrixWriter (const juce::File& node)
        : fd (::open (node.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~KeyMatrixWriter()
    {
        if (fd >= 0)
            ::close (fd);
    }
    bool isOpen() const { return fd >= 0; }

    // Presses and releases the key, holding it long enough for the controller's 30 ms tick
    // to see it, and leaves a pause after.
    bool tap (int keyCode)
    {
        const bool ok = report (keyCode, 1);
        std::this_thread::sleep_for (std::chrono::milliseconds (120));
        const bool released = report (keyCode, 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        return ok && released;
    }

private:
    bool report (int keyCode, int value)
    {
        timeval now {};
        ::gettimeofday (&now, nullptr);
        input_event events[3] {};
        const std::pair<int, int> typeAndCode[] { { EV_MSC, MSC_SCAN }, { EV_KEY, keyCode }, { EV_SYN, SYN_REPORT } };
        const int values[] { ++scanCode, value, 0 };
        for (int i = 0; i < 3; ++i)
        {
            events[i].input_event_sec = now.tv_sec;
            events[i].input_event_usec = now.tv_usec;
            events[i].type = (__u16) typeAndCode[i].first;
            events[i].code = (__u16) typeAndCode[i].second;
            events[i].value = values[i];
        }
        ssize_t written;
        do
            written = ::write (fd, events, sizeof (events));
        while (written < 0 && errno == EINTR);
        return written == (ssize_t) sizeof (events);
    }

    int fd = -1;
    int scanCode = 0;
};

// The sandbox a run kept (--keep), removed whatever the test's outcome.
struct KeptSandbox
{
    explicit KeptSandbox (const juce::String& report)
        : folder (report.fromFirstOccurrenceOf ("  sandbox: ", false, false).upToFirstOccurrenceOf ("\n", false, false))
    {
    }
    ~KeptSandbox()
    {
        if (folder.getFileName().startsWith ("sonavor-sim-"))
            folder.deleteRecursively();
    }
    juce::File folder;
};

juce::String fileText (const juce::File& file) { return file.existsAsFile() ? file.loadFileAsString() : juce::String(); }

bool waitForText (const juce::File& file, const juce::String& text, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 100)
    {
        if (fileText (file).contains (text))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return false;
}
} // namespace

TEST (RecorderOnBoard, APanelScriptRecordsInputs0And5AndTheOutputsExactlyAsTheCodecCarriedThem)
{
    Scratch scratch { "sim-recorder" };
    const auto preset = compilePatch (scratch, "through", throughPatch);
    writeCodedInput (scratch.file ("in.wav"));
    // The record page; inputs 1 and 6 armed on the input recorder (active at start-up);
    // the output recorder with outputs 1 and 2 armed starts, then the input recorder; four
    // seconds later both stop.
    juce::String script;
    const auto tap = [&script] (const char* key, int times = 1) {
        for (int i = 0; i < times; ++i)
            script << "tap " << key << "\nwait 200\n";
    };
    tap ("F16");
    tap ("F11");      // Arm: input 1
    tap ("F1", 5);    // down to input 6
    tap ("F11");      // Arm: input 6
    tap ("F5");       // SwRec: the output recorder
    tap ("F7", 5);    // up to output 1
    tap ("F11");      // Arm: output 1
    tap ("F1");
    tap ("F11");      // Arm: output 2
    tap ("F10");      // RecO
    tap ("F9");       // RecI
    script << "wait 4000\n";
    tap ("F9");       // RecI: stop
    tap ("F10");      // RecO: stop
    script << "wait 2000\n";
    const auto scriptFile = scratch.file ("record.panel");
    ASSERT_TRUE (scriptFile.replaceWithText (script));
    juce::ChildProcess sim;
    ASSERT_TRUE (sim.start (juce::StringArray { SONAVOR_SIM_BINARY, "--preset", preset.getFullPathName(), "--play",
                                                scratch.file ("in.wav").getFullPathName(), "--record",
                                                scratch.file ("out.wav").getFullPathName(), "--script",
                                                scriptFile.getFullPathName(), "--keep", "--fixed-rate" }));
    const auto report = sim.readAllProcessOutput();
    ASSERT_TRUE (sim.waitForProcessToFinish (120000));
    EXPECT_EQ (sim.getExitCode(), 0u) << report;
    const KeptSandbox kept (report);
    const auto& sandbox = kept.folder;
    ASSERT_TRUE (sandbox.isDirectory()) << report;
    const auto samples = sandbox.getChildFile ("install/samples");

    // RecO came first: rec.wav is the output take, rec2.wav the input take. A recorder that
    // fell behind says so in the log; neither may have.
    const auto log = sandbox.getChildFile ("application.log").loadFileAsString();
    EXPECT_FALSE (log.contains ("could not be kept")) << log;
    const int xruns = xrunsIn (report);
    const auto input = checkInputTake (samples.getChildFile ("rec2.wav"));
    EXPECT_EQ (input.fault, "") << report;
    expectTakeLength (input.frames, 4.5, report);
    EXPECT_LE (input.slips, xruns) << report;

    const auto recording = readAll (scratch.file ("out.wav"));
    const auto output = checkOutputTake (samples.getChildFile ("rec.wav"), recording);
    EXPECT_EQ (output.fault, "") << report;
    expectTakeLength (output.frames, 5.0, report);
    EXPECT_LE (output.slips, xruns) << report;

    // The board's latency, for the record: the codec's output at recording frame k carries
    // input frame k - R (the other side plays and records from the same frame).
    if (output.start >= 0)
        std::printf ("round trip through the board (inputs, the patch, outputs): %d frames; slips (blocks the board lost): "
                     "%d of the input take, %d of the output take; late blocks after silence: %d; xruns reported: %d\n",
                     output.start - codedFrame (recording.getSample (0, output.start)), input.slips,
                     output.slips, output.pauses, xruns);
}

TEST (RecorderOnBoard, KeyReportsWrittenIntoThePanelsEvdevNodeRecordInputs0And5)
{
    Scratch scratch { "sim-recorder" };
    writeCodedInput (scratch.file ("in.wav"));
    const auto output = scratch.file ("sim.txt"), log = scratch.file ("app.log");
    // The simulator runs 12 s after start-up, its report in a file this test watches, line
    // by line (its first line names the system root).
    juce::ChildProcess sim;
    ASSERT_TRUE (sim.start (juce::StringArray {
        "/bin/sh", "-c",
        // stdbuf preloads its library, which a sanitizer-built simulator would refuse to
        // start beside unless told not to check the library order.
        juce::String ("exec env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" stdbuf -oL '") + SONAVOR_SIM_BINARY + "' --play '" + scratch.file ("in.wav").getFullPathName()
            + "' --fixed-rate --seconds 12 --keep --log '" + log.getFullPathName() + "' > '" + output.getFullPathName() + "' 2>&1" }));
    ASSERT_TRUE (waitForText (output, " root ", kStartUpMs)) << fileText (output);
    ASSERT_TRUE (waitForText (log, "done setting CorvelWindow visible", kStartUpMs)) << fileText (output);
    const juce::File root (fileText (output).fromFirstOccurrenceOf (" root ", false, false).upToFirstOccurrenceOf ("\n", false, false));
    KeyMatrixWriter keys (root.getChildFile ("dev/input/by-path/platform-matrix-keypad-event"));
    ASSERT_TRUE (keys.isOpen()) << root.getFullPathName() << ": " << std::strerror (errno);

    // The record page; Arm input 1, down five channels, Arm input 6; RecI, 3 s, RecI.
    bool written = keys.tap (KEY_F16) && keys.tap (KEY_F11);
    for (int i = 0; i < 5; ++i)
        written = written && keys.tap (KEY_F1);
    written = written && keys.tap (KEY_F11) && keys.tap (KEY_F9);
    std::this_thread::sleep_for (std::chrono::seconds (3));
    written = written && keys.tap (KEY_F9);
    EXPECT_TRUE (written);

    sim.readAllProcessOutput();
    ASSERT_TRUE (sim.waitForProcessToFinish (120000));
    const auto report = fileText (output);
    EXPECT_EQ (sim.getExitCode(), 0u) << report;
    const KeptSandbox kept (report);
    const auto& sandbox = kept.folder;
    ASSERT_TRUE (sandbox.isDirectory()) << report;
    const auto take = sandbox.getChildFile ("install/samples/rec.wav");
    ASSERT_TRUE (take.existsAsFile()) << report;
    const auto check = checkInputTake (take);
    EXPECT_EQ (check.fault, "") << report;
    EXPECT_LE (check.slips, xrunsIn (report)) << report;
    expectTakeLength (check.frames, 3.0, report);
}
} // namespace sonavor::test
