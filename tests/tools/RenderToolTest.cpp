// The offline renderer run as a process on presets built here: levels, timing, input
// pass-through, byte-identical repeats, and the exit status and message of every failure.
#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "plugins/PluginModule.h"
#include "presets/PresetWriter.h"
#include "tests/presets/LegacyV4Writer.h"
#include "tools/preset/PresetCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sonavor::render
{
namespace
{
    // Send and receive target indices passed to route; JSON patches name the same input by its
    // string, as in "OUT: In1".
    constexpr int kOutIn1 = 37;  // "OUT: In1"
    constexpr int kOutIn2 = 52;  // "OUT: In2"

    // exitCode stays -1 when the process cannot be started, so every test that expects 0, 1 or 2
    // then fails rather than passing by accident.
    struct ToolRun
    {
        int exitCode = -1;
        std::string output;  // standard output and error together
    };

    // Runs the renderer with the given arguments, collects its captured output, then waits up to
    // 60 seconds for it to exit. Each run is a separate process, so no state carries over between
    // runs.
    ToolRun runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { SONAVOR_RENDER_BINARY };
        command.addArray (arguments);
        juce::ChildProcess process;
        ToolRun run;
        if (! process.start (command))
            return run;
        // readAllProcessOutput blocks until the child closes its output; the wait that follows is
        // what makes the exit code available.
        run.output = process.readAllProcessOutput().toStdString();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    // The defaults (zero rate, zero bits, an empty buffer) are what a test sees when the file
    // cannot be opened as WAV, so checks on the rate or the sample count then fail instead of
    // crashing.
    struct WavContents
    {
        double sampleRateHz = 0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
        juce::AudioBuffer<float> audio;
    };

    // Reads the whole file into one buffer at its own channel count and length; the int casts are
    // adequate for the short renders used here.
    WavContents readWav (const juce::File& file)
    {
        WavContents contents;
        juce::WavAudioFormat wav;
        // Passing true lets the reader delete the file stream, and it is also deleted when the
        // reader cannot be created.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return contents;
        contents.sampleRateHz = reader->sampleRate;
        contents.bitsPerSample = (int) reader->bitsPerSample;
        contents.floatingPoint = reader->usesFloatingPointData;
        contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return contents;
    }

    // A patch built on a fresh engine, saved as a version 5 preset.
    juce::MemoryBlock presetImage (const std::function<void (Sonavor&)>& build)
    {
        // Each call starts from a fresh engine, so presets never share modules or routing. Both
        // calls to writeHeader in this file pass a name of exactly sixteen characters.
        auto engine = std::make_unique<Sonavor>();
        build (*engine);
        juce::MemoryOutputStream stream (256);
        PresetWriterV5 writer;
        writer.writeHeader (stream, "render test     ");
        writer.writeBody (*engine, stream);
        return stream.getMemoryBlock();
    }

    void addModule (Sonavor& engine, int slot, int type)
    {
        // The slot is reset before its type is set, so it starts from defaults rather than from
        // whatever the engine held there.
        engine.resetSlot (slot);
        engine.setType (slot, type);
    }

    // Sends the given output of the source slot to a target on the destination and enables the
    // matching receive, both at gain 1.
    void route (Sonavor& engine, int source, int output, int destination, int target)
    {
        auto& patch = engine.patch();
        // toggleConnection flips the link, so it is only called when the slots are not yet linked.
        // A second route between the same pair, as the input test makes, therefore keeps the
        // connection.
        if (! patch.isConnected (source, destination))
            patch.toggleConnection (source, destination);
        patch.setSend (source, output, target, true, 1.0f);
        patch.setReceive (destination, target, true, 1.0f);
    }

    // A constant 0.5 into the left output only; the tests then expect 0.5 on channel 0 and silence
    // on channel 1.
    void dcIntoOut (Sonavor& engine)
    {
        addModule (engine, 0, ModuleType::DCG);
        engine.setParameter (0, "dcLevel", 0, 0.5);
        addModule (engine, 1, ModuleType::OUT);
        route (engine, 0, 0, 1, kOutIn1);
    }

    void lfoIntoOut (Sonavor& engine)
    {
        // A 1 Hz LFO into the left output, so its zero crossings fall half a second apart.
        addModule (engine, 0, ModuleType::LFO);
        engine.setParameter (0, "freq", 0, 1.0);
        addModule (engine, 1, ModuleType::OUT);
        route (engine, 0, 0, 1, kOutIn1);
    }

    // Indices j where the signal changes sign between j - 1 and j.
    std::vector<int> signChanges (const float* samples, int numSamples)
    {
        // Only the sign bit counts, so zero is taken as positive. For example, 0.2, -0.1, -0.3,
        // 0.4 gives {1, 3}, and a stretch of silence followed by a rising sine gives no change.
        std::vector<int> changes;
        for (int j = 1; j < numSamples; ++j)
            if ((samples[j - 1] < 0.0f) != (samples[j] < 0.0f))
                changes.push_back (j);
        return changes;
    }

    // Gives each test an empty directory of its own and removes it afterwards, so the file counts
    // and the existence checks below see only what that test made.
    class RenderToolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // getNonexistentChildFile adds a suffix if the name is already taken, so leftovers
            // from an earlier run with the same process id do not collide.
            directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("sonavor-render-test-" + juce::String ((int) ::getpid()), "");
            ASSERT_TRUE (directory.createDirectory());
        }
        void TearDown() override { directory.deleteRecursively(); }

        // Only builds the path; nothing is created on disk.
        juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

        // Uses EXPECT rather than ASSERT because googletest's ASSERT macros cannot appear in a
        // function that returns a value.
        juce::File writePreset (const juce::String& name, const std::function<void (Sonavor&)>& build) const
        {
            const auto preset = file (name);
            const auto image = presetImage (build);
            EXPECT_TRUE (preset.replaceWithData (image.getData(), image.getSize()));
            return preset;
        }

        juce::File directory;
    };

    // Each case gives its options and the sample rate and block size expected from them; the
    // thread counts change neither. Every case renders to the same dc.wav, so each run replaces
    // the previous file.
    TEST_F (RenderToolTest, DcLevelReachesTheOutputFromTheThirdBlockAtEveryRate)
    {
        const auto preset = writePreset ("dc.lcp", dcIntoOut);
        struct Case
        {
            juce::StringArray options;
            int sampleRateHz;
            int blockSize;
        };
        const std::vector<Case> cases {
            { {}, 48000, 128 },
            { { "--rate", "96000" }, 96000, 256 },
            { { "--rate", "192000" }, 192000, 128 },
            { { "--block", "64" }, 48000, 64 },
            { { "--threads", "2" }, 48000, 128 },
            { { "--threads", "3", "--block", "64" }, 48000, 64 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.options.joinIntoString (" "));
            SCOPED_TRACE (c.sampleRateHz);
            SCOPED_TRACE (c.blockSize);
            const auto wav = file ("dc.wav");
            // Seven and a half blocks: the last block is written in part.
            const int numSamples = c.blockSize * 15 / 2;
            auto arguments = c.options;
            // The duration is printed with nine decimals so that the tool, converting seconds back
            // to samples, arrives at exactly numSamples and not one sample more or less.
            arguments.addArray ({ "--seconds", juce::String ((double) numSamples / c.sampleRateHz, 9),
                                  preset.getFullPathName(), wav.getFullPathName() });
            const auto run = runTool (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            // The summary lists the peak of each channel: 0.5 on the left, where the DC source is
            // routed, and nothing on the right.
            EXPECT_NE (run.output.find ("peaks 1:0.500000 2:0.000000"), std::string::npos) << run.output;

            const auto contents = readWav (wav);
            EXPECT_EQ (contents.sampleRateHz, c.sampleRateHz);
            EXPECT_EQ (contents.bitsPerSample, 32);
            EXPECT_TRUE (contents.floatingPoint);
            ASSERT_EQ (contents.audio.getNumChannels(), 2);
            // The file holds exactly the requested length, so the partial last block is cut rather
            // than written in full.
            ASSERT_EQ (contents.audio.getNumSamples(), numSamples);
            for (int j = 0; j < numSamples; ++j)
            {
                // Exact float equality holds because 0.5 is exact in 32-bit float. With a block of
                // 128, samples 0 to 255 are zero and 256 to 959 are 0.5; the right channel is zero
                // throughout.
                ASSERT_EQ (contents.audio.getSample (0, j), j < 2 * c.blockSize ? 0.0f : 0.5f) << "sample " << j;
                ASSERT_EQ (contents.audio.getSample (1, j), 0.0f) << "sample " << j;
            }
        }
    }

    TEST_F (RenderToolTest, OneHertzSineCrossesZeroEveryHalfSecond)
    {
        const auto preset = writePreset ("lfo.lcp", lfoIntoOut);
        for (const int rate : { 48000, 96000 })
        {
            SCOPED_TRACE (rate);
            const auto wav = file ("lfo.wav");
            // "--channels 1" asks for a mono file, and only channel 0 is examined.
            const auto run = runTool ({ "--quiet", "--rate", juce::String (rate), "--seconds", "1.3", "--channels", "1",
                                        preset.getFullPathName(), wav.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            // --quiet: no summary; the peaks of a full-scale sine still count as clipped.
            EXPECT_EQ (run.output.find ("rendered"), std::string::npos) << run.output;
            const auto contents = readWav (wav);
            ASSERT_EQ (contents.audio.getNumChannels(), 1);
            // Skip the silent blocks before the sine arrives.
            const int start = 4 * 256;
            const auto changes = signChanges (contents.audio.getReadPointer (0) + start, contents.audio.getNumSamples() - start);
            ASSERT_GE (changes.size(), 2u);
            for (size_t i = 1; i < changes.size(); ++i)
                EXPECT_NEAR (changes[i] - changes[i - 1], rate / 2, 2);
        }
    }

    TEST_F (RenderToolTest, InputFilePassesThroughDelayedByTwoBlocksThenSilence)
    {
        // The input module's first two outputs go to the left and right inputs of OUT, so each
        // input channel should come out on the same output channel.
        const auto preset = writePreset ("inp.lcp", [] (Sonavor& engine) {
            addModule (engine, 0, ModuleType::INP);
            addModule (engine, 1, ModuleType::OUT);
            route (engine, 0, 0, 1, kOutIn1);
            route (engine, 0, 1, 1, kOutIn2);
        });

        // Two channels of distinct ramps, 1000 samples long.
        const int inputLength = 1000;
        juce::AudioBuffer<float> source (2, inputLength);
        // The left and right ramps differ in sign and slope, so a swapped or mixed channel is
        // caught. Starting at j + 1 means the first sample is not zero and cannot be confused with
        // silence; the divisors are powers of two, so each value is an exact float.
        for (int j = 0; j < inputLength; ++j)
        {
            source.setSample (0, j, (float) (j + 1) / 2048.0f);
            source.setSample (1, j, -(float) (j + 1) / 4096.0f);
        }
        const auto inputWav = file ("in.wav");
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (inputWav), 48000.0, 2, 32, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, inputLength));
        }

        const auto wav = file ("out.wav");
        // 2048 samples cover the 256-sample delay, the 1000 input samples and almost 800 samples
        // after them, where only silence is expected.
        const int numSamples = 2048;
        const auto run = runTool ({ "--seconds", juce::String ((double) numSamples / 48000.0, 9), "--input",
                                    inputWav.getFullPathName(), preset.getFullPathName(), wav.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto contents = readWav (wav);
        ASSERT_EQ (contents.audio.getNumSamples(), numSamples);
        // Two blocks of the default 128 samples at 48000 Hz.
        const int latency = 2 * 128;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < numSamples; ++j)
            {
                const int i = j - latency;
                // Before the delay has passed, and after the input runs out, the expected value is
                // zero.
                const float expected = i >= 0 && i < inputLength ? source.getSample (c, i) : 0.0f;
                ASSERT_EQ (contents.audio.getSample (c, j), expected) << "channel " << c << " sample " << j;
            }
    }

    TEST_F (RenderToolTest, SamePresetTwiceGivesIdenticalBytes)
    {
        // The LFO drives the left output and, through its second output, the first target of the
        // noise module, whose output feeds the right channel. The noise source is part of the
        // check, so the repeat must reproduce it as well.
        const auto preset = writePreset ("mix.lcp", [] (Sonavor& engine) {
            lfoIntoOut (engine);
            addModule (engine, 2, ModuleType::NOI);
            route (engine, 2, 0, 1, kOutIn2);
            route (engine, 0, 1, 2, catalog::targetsOfType (ModuleType::NOI)[0]);
        });
        juce::MemoryBlock first, second;
        // Both runs write the same path; the bytes of each are loaded before the next run replaces
        // the file.
        for (auto* image : { &first, &second })
        {
            const auto wav = file ("repeat.wav");
            const auto run = runTool ({ "--quiet", "--seconds", "0.5", preset.getFullPathName(), wav.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            ASSERT_TRUE (wav.loadFileAsData (*image));
        }
        EXPECT_GT (first.getSize(), 0u);
        // The comparison covers the whole file, header included, and not just the samples.
        EXPECT_TRUE (first == second);
    }

    TEST_F (RenderToolTest, OlderPresetFormatsAreAccepted)
    {
        const auto xml = file ("old.qdp");
        // An XML preset with a single module slot.
        ASSERT_TRUE (xml.replaceWithText ("<Corvel><Sonavor0 ugType0=\"8\" dcLevel0=\"0.5\"/></Corvel>"));
        // The same single DC slot written in the version 4 binary layout by the test writer.
        test::LegacyPatch legacyPatch;
        legacyPatch.slots[0].type = ModuleType::DCG;
        const auto legacyImage = test::LegacyV4Writer::write (legacyPatch);
        const auto legacy = file ("legacy.lcp");
        ASSERT_TRUE (legacy.replaceWithData (legacyImage.data(), legacyImage.size()));

        // Text before the element is allowed, even text that begins like the binary magic.
        const auto named = file ("named.qdp");
        ASSERT_TRUE (named.replaceWithText ("sonavor export\n<Corvel><Sonavor0 ugType0=\"8\" dcLevel0=\"0.5\"/></Corvel>"));

        // All three formats must render without error.
        for (const auto& preset : { xml, legacy, named })
        {
            SCOPED_TRACE (preset.getFileName());
            const auto wav = file ("old.wav");
            const auto run = runTool ({ "--seconds", "0.01", preset.getFullPathName(), wav.getFullPathName() });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            // 0.01 s at the default 48000 Hz is 480 samples.
            EXPECT_EQ (readWav (wav).audio.getNumSamples(), 480);
        }
    }

    // A sample the preset names but nobody can read is not fatal: the render goes on with
    // that layer empty, and says which file it missed, quiet or not: the missing layer
    // changes what is heard (here the output is silent, which --quiet says too).
    TEST_F (RenderToolTest, UnreadableSampleIsAWarningNotAFailure)
    {
        const auto preset = writePreset ("sampler.lcp", [] (Sonavor& engine) {
            addModule (engine, 0, ModuleType::SAM);
            // A relative sample path that does not exist, so loading this layer fails when the
            // preset is read.
            engine.processor (ModuleType::SAM).setTextParameter (0, "sample", 0, "drums/not-there.wav");
            addModule (engine, 1, ModuleType::OUT);
            route (engine, 0, 0, 1, kOutIn1);
        });
        const auto wav = file ("sampler.wav");
        const auto loud = runTool ({ "--seconds", "0.1", preset.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (loud.exitCode, 0) << loud.output;
        EXPECT_NE (loud.output.find ("sonavor-render: warning: "), std::string::npos) << loud.output;
        EXPECT_NE (loud.output.find ("not-there.wav"), std::string::npos) << loud.output;

        // --quiet removes the summary but keeps the missing-file warning and the silence notice.
        const auto quiet = runTool ({ "--quiet", "--seconds", "0.1", preset.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (quiet.exitCode, 0);
        EXPECT_NE (quiet.output.find ("not-there.wav"), std::string::npos) << quiet.output;
        EXPECT_NE (quiet.output.find ("output silent"), std::string::npos) << quiet.output;
        EXPECT_EQ (quiet.output.find ("rendered"), std::string::npos) << quiet.output;
        // Checks 4800 samples, that is 0.1 s at 48000 Hz, across every channel.
        EXPECT_EQ (readWav (wav).audio.getMagnitude (0, 4800), 0.0f);
    }

    // Every failure must exit with 1, print exactly one line naming the offending file and its
    // reason, and write no output.
    TEST_F (RenderToolTest, FailuresNameTheFileAndLeaveNoOutputBehind)
    {
        const auto good = writePreset ("good.lcp", dcIntoOut);
        const auto image = presetImage (dcIntoOut);
        const auto truncatedBody = file ("body.lcp");
        // Cutting five bytes leaves the header intact and truncates the body; four bytes leave
        // even the header incomplete.
        ASSERT_TRUE (truncatedBody.replaceWithData (image.getData(), image.getSize() - 5));
        const auto truncatedHeader = file ("header.lcp");
        ASSERT_TRUE (truncatedHeader.replaceWithData (image.getData(), 4));
        const auto foreign = file ("foreign.lcp");
        // The text begins with RIFF, the opening of a WAV file, so the tool must reject it as not
        // a preset rather than as truncated.
        ASSERT_TRUE (foreign.replaceWithText ("RIFF this is not a preset"));
        const auto wav = file ("out.wav");
        // An existing directory used as the output path.
        const auto subdirectory = file ("taken");
        ASSERT_TRUE (subdirectory.createDirectory());
        // Opening a FIFO without a writer would wait for ever; reading a device, without end.
        const auto fifo = file ("pipe.lcp");
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

        struct Case
        {
            juce::File preset;
            juce::File output;
            juce::String namedFile;
            std::string reason;
            juce::StringArray options {};
        };
        // The first six cases fail on the preset, the next two on the output path, and the last
        // three on an option's file or folder; foreign.lcp also serves as input that is not audio.
        const std::vector<Case> cases {
            { file ("missing.lcp"), wav, "missing.lcp", "no such file" },
            { truncatedBody, wav, "body.lcp", "truncated" },
            { truncatedHeader, wav, "header.lcp", "truncated" },
            { foreign, wav, "foreign.lcp", "not a preset" },
            { fifo, wav, "pipe.lcp", "is a FIFO" },
            { juce::File ("/dev/zero"), wav, "/dev/zero", "is a device" },
            { good, file ("no/such/dir/out.wav"), "out.wav", "directory does not exist" },
            { good, subdirectory, "taken", "is a directory" },
            { good, wav, "nothing.wav", "no such file", { "--input", file ("nothing.wav").getFullPathName() } },
            { good, wav, "foreign.lcp", "not a readable audio file", { "--input", foreign.getFullPathName() } },
            { good, wav, "nowhere", "not a directory", { "--samples", file ("nowhere").getFullPathName() } },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.namedFile);
            auto arguments = c.options;
            // A short render keeps the cases quick if a failure were not detected.
            arguments.addArray ({ "--seconds", "0.01", c.preset.getFullPathName(), c.output.getFullPathName() });
            const auto run = runTool (arguments);
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_NE (run.output.find (c.namedFile.toStdString()), std::string::npos) << run.output;
            EXPECT_NE (run.output.find (c.reason), std::string::npos) << run.output;
            // Exactly one newline, so the failure is a single line with no extra trace.
            EXPECT_EQ (std::count (run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            // Every case that fails before the output path is used must leave out.wav absent.
            EXPECT_FALSE (wav.exists());
        }
        // Only the files made above: no temporary file left over.
        EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 6);
        // Any name starting with a dot, such as a hidden temporary file, makes this fail.
        EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
    }

    TEST_F (RenderToolTest, FailedRenderKeepsTheOldOutput)
    {
        const auto foreign = file ("foreign.lcp");
        ASSERT_TRUE (foreign.replaceWithText ("not a preset"));
        const auto wav = file ("out.wav");
        ASSERT_TRUE (wav.replaceWithText ("old"));
        // The text file at the output path must survive a failure, so the render must not replace
        // the output before the preset has been read.
        EXPECT_EQ (runTool ({ foreign.getFullPathName(), wav.getFullPathName() }).exitCode, 1);
        EXPECT_EQ (wav.loadFileAsString(), "old");
    }

    TEST_F (RenderToolTest, BadUsageExitsWithTwo)
    {
        const auto good = writePreset ("good.lcp", dcIntoOut);
        const auto out = file ("out.wav").getFullPathName();
        // The cases are, in order: no arguments, a missing output path, an extra positional
        // argument, an unsupported rate, channel counts of 0 and 25, a negative and a non-numeric
        // duration, a zero block, thread counts of 0 and 4, an unknown option, and an option at
        // the end with no value.
        const std::vector<juce::StringArray> cases {
            {},
            { good.getFullPathName() },
            { good.getFullPathName(), out, "extra" },
            { "--rate", "44100", good.getFullPathName(), out },
            { "--channels", "0", good.getFullPathName(), out },
            { "--channels", "25", good.getFullPathName(), out },
            { "--seconds", "-1", good.getFullPathName(), out },
            { "--seconds", "nan", good.getFullPathName(), out },
            { "--block", "0", good.getFullPathName(), out },
            { "--threads", "0", good.getFullPathName(), out },
            { "--threads", "4", good.getFullPathName(), out },
            { "--bogus", good.getFullPathName(), out },
            { good.getFullPathName(), out, "--seconds" },
        };
        for (const auto& arguments : cases)
        {
            SCOPED_TRACE (arguments.joinIntoString (" "));
            const auto run = runTool (arguments);
            EXPECT_EQ (run.exitCode, 2);
            EXPECT_NE (run.output.find ("usage: sonavor-render"), std::string::npos) << run.output;
            // A usage error must not create the output file.
            EXPECT_FALSE (file ("out.wav").exists());
        }
    }

    // A DCG at the given level into OUT: In1, written as a hand-made JSON patch.
    juce::String dcPatchJson (const juce::String& level)
    {
        // The level is spliced in as raw JSON text, so "1.5" or "0" reach the parser exactly as
        // written.
        return R"({"format": "sonavor-patch", "name": "Level", "description": "A steady level on the left.", "modules": [
            {"slot": 0, "type": "DCG", "parameters": {"dcLevel": )" + level + R"(}, "connections": [1],
             "sends": [{"output": "Out", "target": "OUT: In1"}]},
            {"slot": 1, "type": "OUT", "receives": [{"target": "OUT: In1"}]}]})";
    }

    // A JSON patch renders directly: its description first, then the summary; warnings say
    // what the engine clamps, and full scale and silence are reported.
    TEST_F (RenderToolTest, JsonPatchRendersDirectlyAndSaysWhatItHears)
    {
        // Each level lists text that must appear and text that must not; the four cases cover a
        // normal level, full scale, a value the engine clamps, and silence.
        const struct
        {
            const char* level;
            std::vector<std::string> said;
            std::vector<std::string> notSaid;
        } cases[] = {
            { "0.5", { "Level: A steady level on the left.\n", "rendered 0.100 s" }, { "clipped", "silent", "warning" } },
            // Reaches the output from the third block: 4800 - 256 samples at full scale.
            { "1", { "out.wav: 4544 samples clipped\n" }, { "silent" } },
            { "1.5", { "warning: ", "dcLevel: 1.5 is outside the range -1..1", "samples clipped" }, {} },
            { "0", { "out.wav: output silent (every channel below -90 dBFS)\n" }, { "clipped" } },
        };
        const auto wav = file ("out.wav");
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.level);
            const auto patch = file ("level.json");
            // The same level.json is rewritten for each case, and out.wav is replaced each time.
            ASSERT_TRUE (patch.replaceWithText (dcPatchJson (c.level)));
            const auto run = runTool ({ "--seconds", "0.1", patch.getFullPathName(), wav.getFullPathName() });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            for (const auto& text : c.said)
                EXPECT_NE (run.output.find (text), std::string::npos) << text << "\n" << run.output;
            for (const auto& text : c.notSaid)
                EXPECT_EQ (run.output.find (text), std::string::npos) << text << "\n" << run.output;
            // 0.1 s at 48000 Hz gives 4800 samples in every case, clamped or silent alike.
            EXPECT_EQ (readWav (wav).audio.getNumSamples(), 4800);
        }

        // The same checks as sonavor-preset from-json: a misspelt key is an error by its path.
        const auto typo = file ("typo.json");
        // Only the spelling of one key changes, so the refusal can only come from key checking.
        ASSERT_TRUE (typo.replaceWithText (dcPatchJson ("0.5").replace ("\"parameters\"", "\"parmeters\"")));
        // The file from the last case is removed, so the existence check below shows that this
        // refusal wrote nothing.
        wav.deleteFile();
        const auto refused = runTool ({ typo.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (refused.exitCode, 1);
        EXPECT_NE (refused.output.find ("typo.json: modules[0].parmeters: unknown key"), std::string::npos) << refused.output;
        EXPECT_FALSE (wav.exists());

        // Inputs that once took the renderer down: an array where an object belongs, and
        // nesting deep enough to overflow the parser. Each is an error by its path.
        const struct
        {
            juce::String json;
            const char* message;
        } hostile[] = {
            { dcPatchJson ("0.5").replace ("{\"dcLevel\": 0.5}", "[0]"), "modules[0].parameters: expected an object" },
            { "{\"format\": \"sonavor-patch\", \"name\": \"x\", \"modules\": [[]]}", "modules[0]: expected an object" },
            { "{\"format\": \"sonavor-patch\", \"name\": \"x\", \"globals\": [], \"modules\": []}", "globals: expected an object" },
            { "{\"a\": " + juce::String::repeatedString ("[", 45000), "a[0][0][0]" },
        };
        for (const auto& c : hostile)
        {
            SCOPED_TRACE (c.message);
            const auto patch = file ("hostile.json");
            ASSERT_TRUE (patch.replaceWithText (c.json));
            const auto run = runTool ({ patch.getFullPathName(), wav.getFullPathName() });
            EXPECT_EQ (run.exitCode, 1);
            // Each message begins with the file name, then the JSON path.
            EXPECT_NE (run.output.find (std::string ("hostile.json: ") + c.message), std::string::npos) << run.output;
            EXPECT_FALSE (wav.exists());
        }
    }

    // A compiled preset shows the description kept beside it, but only while the notes
    // belong to its bytes; factory patch 008 says it needs audio input.
    TEST_F (RenderToolTest, CompiledPresetShowsItsDescription)
    {
        const auto json = file ("level.json");
        ASSERT_TRUE (json.replaceWithText (dcPatchJson ("0.5")));
        const auto preset = file ("level.lcp");
        // presetCommand runs in this process and writes its messages to the temporary file, which
        // is then closed and discarded.
        std::FILE* sink = std::tmpfile();
        ASSERT_EQ (presettool::ExitCode::ok, presettool::presetCommand ({ "from-json", json.getFullPathName().toStdString(),
                                                                           preset.getFullPathName().toStdString() }, sink, sink));
        std::fclose (sink);
        const auto wav = file ("out.wav").getFullPathName();
        EXPECT_NE (runTool ({ "--seconds", "0.01", preset.getFullPathName(), wav }).output.find ("Level: A steady level on the left.\n"),
                   std::string::npos);

        // Saved over by something else: the old notes no longer describe it.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (preset.loadFileAsData (bytes));
        // Flipping the lowest bit of the last byte keeps the preset readable but makes its bytes
        // differ from those the notes were kept for.
        bytes[bytes.getSize() - 1] ^= 1;
        ASSERT_TRUE (preset.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (runTool ({ "--seconds", "0.01", preset.getFullPathName(), wav }).output.find ("A steady level"), std::string::npos);

        // The factory folder comes from the build, so this check depends on factory/008.lcp being
        // there.
        const auto echo = juce::File (SONAVOR_DEVICE_DIR).getChildFile ("factory/008.lcp");
        const auto run = runTool ({ "--seconds", "0.01", echo.getFullPathName(), wav });
        EXPECT_NE (run.output.find ("Echo Space: Needs audio input"), std::string::npos) << run.output;
        EXPECT_NE (run.output.find ("output silent"), std::string::npos) << run.output;
    }

    // The output may not be the patch or the input audio under any name: the render would
    // destroy what it reads.
    TEST_F (RenderToolTest, OutputThatIsItsOwnInputIsRefused)
    {
        const auto json = file ("level.json");
        ASSERT_TRUE (json.replaceWithText (dcPatchJson ("0.5")));
        const auto preset = writePreset ("good.lcp", dcIntoOut);
        const auto audio = file ("in.wav");
        // A render creates in.wav, so the input case below has a real WAV file to protect.
        ASSERT_EQ (runTool ({ "--seconds", "0.01", preset.getFullPathName(), audio.getFullPathName() }).exitCode, 0);
        const auto link = file ("link.json");
        // A symbolic link and a hard link give the same file a second name.
        ASSERT_TRUE (json.createSymbolicLink (link, true));
        const auto hard = file ("hard.lcp");
        ASSERT_EQ (::link (preset.getFullPathName().toRawUTF8(), hard.getFullPathName().toRawUTF8()), 0);

        const struct
        {
            juce::StringArray arguments;
            const char* reason;
        } cases[] = {
            { { json.getFullPathName(), json.getFullPathName() }, "is the patch itself" },
            { { json.getFullPathName(), link.getFullPathName() }, "is the patch itself" },
            { { preset.getFullPathName(), hard.getFullPathName() }, "is the patch itself" },
            { { "--input", audio.getFullPathName(), preset.getFullPathName(), audio.getFullPathName() }, "is the input file itself" },
        };
        // The contents and sizes are recorded first, so a case that wrote through any of these
        // names before refusing would be seen.
        const auto jsonBefore = json.loadFileAsString();
        const auto presetSize = preset.getSize(), audioSize = audio.getSize();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.arguments.joinIntoString (" "));
            const auto run = runTool (c.arguments);
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_NE (run.output.find (c.reason), std::string::npos) << run.output;
        }
        EXPECT_EQ (json.loadFileAsString(), jsonBefore);
        EXPECT_EQ (preset.getSize(), presetSize);
        EXPECT_EQ (audio.getSize(), audioSize);
    }

    // Ctrl-C in the middle of a render: the process stops, says so, and leaves neither a
    // temporary file nor a changed output behind.
    TEST_F (RenderToolTest, InterruptedRenderLeavesNoTemporaryFile)
    {
        const auto preset = writePreset ("good.lcp", dcIntoOut);
        const auto wav = file ("out.wav");
        ASSERT_TRUE (wav.replaceWithText ("old"));
        // The child is started with posix_spawn rather than ChildProcess so its process id is
        // available for kill and waitpid. A day of audio keeps it rendering until the signal
        // arrives.
        const std::string binary = SONAVOR_RENDER_BINARY, presetPath = preset.getFullPathName().toStdString(),
                          wavPath = wav.getFullPathName().toStdString();
        std::vector<char*> argv { const_cast<char*> (binary.c_str()), const_cast<char*> ("--seconds"), const_cast<char*> ("86400"),
                                  const_cast<char*> (presetPath.c_str()), const_cast<char*> (wavPath.c_str()), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Standard output is discarded and standard error goes to a file, so the interrupt message
        // can be read after the process ends.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, file ("stderr.txt").getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        ASSERT_EQ (posix_spawn (&child, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy (&actions);

        // Wait until the render is writing its hidden temporary file.
        const auto hiddenFiles = [this] { return directory.getNumberOfChildFiles (juce::File::findFiles, ".*"); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        // Polls every 10 ms for up to 30 s, so a slow start does not make the test flaky.
        while (hiddenFiles() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_EQ (hiddenFiles(), 1);
        // The extra pause lets the render get into writing before it is interrupted.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ASSERT_EQ (::kill (child, SIGINT), 0);
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);

        // A normal exit, not death by the signal, shows that the tool handles SIGINT and cleans up
        // itself. 130 is 128 plus the number of SIGINT, the shell convention.
        ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 130);
        EXPECT_EQ (hiddenFiles(), 0);
        EXPECT_EQ (wav.loadFileAsString(), "old");
        // The message names the output path in full.
        EXPECT_TRUE (file ("stderr.txt").loadFileAsString().contains ("interrupted; " + wav.getFullPathName() + " was not written"));
    }

    TEST_F (RenderToolTest, CommandLineConventions)
    {
        const auto preset = writePreset ("good.lcp", dcIntoOut);
        const auto wav = file ("out.wav");
        const struct
        {
            juce::StringArray arguments;
            int exitCode;
            std::string text;
        } cases[] = {
            { { "--help" }, 0, "usage: sonavor-render" },
            { { "-h" }, 0, "--input FILE.wav" },
            { { preset.getFullPathName(), "--help" }, 0, "Ctrl-C stops the render" },
            { { "--version" }, 0, std::string ("sonavor-render ") + SONAVOR_VERSION + "\n" },
            { { "--seconds=0.02", "--channels=1", preset.getFullPathName(), wav.getFullPathName() }, 0, "960 samples at 48000 Hz" },
            { { preset.getFullPathName(), wav.getFullPathName(), "--seconds", "0.02", "--rate=96000" }, 0, "1920 samples at 96000 Hz" },
            { { "--quiet=1", preset.getFullPathName(), wav.getFullPathName() }, 2, "option --quiet takes no value" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.arguments.joinIntoString (" "));
            const auto run = runTool (c.arguments);
            EXPECT_EQ (run.exitCode, c.exitCode);
            EXPECT_NE (run.output.find (c.text), std::string::npos) << run.output;
        }
        // out.wav is the file from the 96000 Hz case, which gave no channel count, so the default
        // of two channels applies; the failed --quiet=1 case did not replace it.
        EXPECT_EQ (readWav (wav).audio.getNumChannels(), 2);
    }

    // "-" is standard input as the patch and standard output as the WAV, as sox has it: the
    // piped render has the same samples as the one written to a file, and no message of the
    // renderer (here "output silent" and the description) gets into the WAV stream.
    TEST_F (RenderToolTest, DashReadsThePatchFromStandardInputAndWritesTheWavToStandardOutput)
    {
        const auto json = file ("level.json");
        ASSERT_TRUE (json.replaceWithText (dcPatchJson ("0.5")));
        const auto wav = file ("out.wav");
        // A reference render written straight to a file, for comparison with the piped one.
        ASSERT_EQ (runTool ({ "--seconds", "0.1", json.getFullPathName(), wav.getFullPathName() }).exitCode, 0);

        const auto piped = file ("piped.wav");
        const auto messages = file ("messages.txt");
        // The shell first changes to the test directory, so a "-" taken as a file name would
        // appear there and be caught by the final check. Standard error goes to its own file,
        // apart from the WAV stream.
        const auto command = "cd '" + directory.getFullPathName() + "' && cat '" + json.getFullPathName() + "' | '" + SONAVOR_RENDER_BINARY
                             + "' --seconds 0.1 - - > '" + piped.getFullPathName() + "' 2> '" + messages.getFullPathName() + "'";
        juce::ChildProcess shell;
        ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", command }, 0));
        ASSERT_TRUE (shell.waitForProcessToFinish (60000));
        // The exit status of the pipeline is that of its last command, the renderer.
        EXPECT_EQ (shell.getExitCode(), 0u) << messages.loadFileAsString();
        EXPECT_TRUE (messages.loadFileAsString().contains ("A steady level on the left.")) << messages.loadFileAsString();
        EXPECT_TRUE (messages.loadFileAsString().contains ("rendered 0.100 s"));
        juce::MemoryBlock a, b;
        ASSERT_TRUE (wav.loadFileAsData (a));
        ASSERT_TRUE (piped.loadFileAsData (b));
        // Byte equality shows that the piped WAV has a complete, correct header as well as the
        // same samples.
        EXPECT_TRUE (a == b) << a.getSize() << " bytes written to the file, " << b.getSize() << " piped";
        EXPECT_FALSE (file ("-").exists());
    }

    // The patch the README teaches with renders as it says: sound, no warning, no clipping.
    TEST_F (RenderToolTest, ReadmeFirstPatchIsHeard)
    {
        // README.md is found two directories above the factory JSON folder; the first fenced json
        // block in it is the patch under test.
        const auto readme = juce::File (SONAVOR_FACTORY_JSON_DIR).getParentDirectory().getParentDirectory().getChildFile ("README.md");
        const auto text = readme.loadFileAsString();
        const auto json = text.fromFirstOccurrenceOf ("```json\n", false, false).upToFirstOccurrenceOf ("```", false, false);
        // Fails with the README path if no block was found or the block is not a patch.
        ASSERT_TRUE (json.contains ("\"sonavor-patch\"")) << readme.getFullPathName();
        const auto patch = file ("first.json");
        ASSERT_TRUE (patch.replaceWithText (json));
        const auto wav = file ("first.wav");
        const auto run = runTool ({ "--seconds", "1", patch.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_EQ (run.output.find ("warning"), std::string::npos) << run.output;
        EXPECT_EQ (run.output.find ("clipped"), std::string::npos) << run.output;
        EXPECT_EQ (run.output.find ("silent"), std::string::npos) << run.output;
        const auto audio = readWav (wav).audio;
        // Both channels must carry real signal, an RMS above 0.05, not just something above
        // silence.
        EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.05f);
        EXPECT_GT (audio.getRMSLevel (1, 0, audio.getNumSamples()), 0.05f);
    }
    // A preset whose VST slot names a plug-in plays it when the plug-in is in the plugins
    // folder: a step of 0.5 through the DC remover (y[n] = 0.999 y[n-1] + x[n] - x[n-1])
    // comes out as 0.5, decaying by 0.999 a sample. Without it the slot is silent and the
    // load warns; a plugins folder that is not there is an error.
    TEST_F (RenderToolTest, VstSlotPlaysItsPluginFromThePluginsFolder)
    {
        constexpr int kVstIn1 = 59;   // "VST: In1"
        const std::string uri = "http://plugin.org.uk/swh-plugins/dcRemove";
        const auto preset = file ("plugin.lcp");
        {
            // The engine is built with plug-in aware module processors so the VST slot accepts a
            // plug-in id. It lives only in this scope and is gone before the renderer runs.
            Sonavor engine { createModuleProcessorsWithPlugins };
            addModule (engine, 0, ModuleType::DCG);
            engine.setParameter (0, "dcLevel", 0, 0.5);
            addModule (engine, 1, ModuleType::VST);
            // The plug-in is named by its URI through the plug-in module.
            ASSERT_TRUE (pluginModuleOf (engine)->setTextParameter (1, "vstFileOrId", 0, uri));
            addModule (engine, 2, ModuleType::OUT);
            route (engine, 0, 0, 1, kVstIn1);
            route (engine, 1, 0, 2, kOutIn1);
            juce::MemoryOutputStream stream (256);
            PresetWriterV5 writer;
            writer.writeHeader (stream, "plug-in         ");
            writer.writeBody (engine, stream);
            ASSERT_TRUE (preset.replaceWithData (stream.getData(), stream.getDataSize()));
        }
        const auto plugins = file ("plugins");
        ASSERT_TRUE (plugins.createDirectory());
        // The bundle comes from the build's LV2 folder and is linked into a plugins folder of this
        // test alone.
        const juce::File bundle (juce::String (SONAVOR_LV2_DIR) + "/dc_remove-swh.lv2");
        ASSERT_TRUE (bundle.isDirectory()) << "scripts/install-deps.sh installs swh-lv2";
        ASSERT_TRUE (bundle.createSymbolicLink (plugins.getChildFile ("dc_remove-swh.lv2"), true));
        const auto wav = file ("out.wav");

        auto run = runTool ({ "--seconds", "0.1", "--channels", "1", "--plugins", plugins.getFullPathName(),
                              preset.getFullPathName(), wav.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // (lilv itself warns on stderr that the bundle is also installed system-wide.)
        EXPECT_EQ (run.output.find ("sonavor-render: warning"), std::string::npos) << run.output;
        {
            const auto audio = readWav (wav).audio;
            const float* y = audio.getReadPointer (0);
            int step = 0;
            // The step is the first sample above 0.1, where the DC arrives after the silent first
            // blocks.
            while (step < audio.getNumSamples() && std::abs (y[step]) < 0.1f)
                ++step;
            // There must be room for the furthest sample checked, 1000 after the step.
            ASSERT_LT (step + 1000, audio.getNumSamples());
            // The plug-in never initialises its state: its output carries a decaying 0.001 x
            // whatever its memory held (0.00037 under ASan, whose malloc fills with 0xbe).
            EXPECT_NEAR (y[step], 0.5f, 1.0e-3f);
            for (int k : { 1, 10, 100, 1000 })
                EXPECT_NEAR (y[step + k], y[step] * std::pow (0.999, k), 1.0e-5) << k;
        }

        // The same patch written as JSON plays the plug-in too.
        const auto json = file ("plugin.json");
        ASSERT_TRUE (json.replaceWithText (R"({"format": "sonavor-patch", "name": "p", "modules": [
            {"slot": 0, "type": "DCG", "parameters": {"dcLevel": 0.5}, "connections": [1], "sends": [{"output": "Out", "target": "VST: In1"}]},
            {"slot": 1, "type": "VST", "parameters": {"vstFileOrId": ")" + juce::String (uri) + R"("}, "connections": [2],
             "receives": [{"target": "VST: In1"}], "sends": [{"output": "Out1", "target": "OUT: In1"}]},
            {"slot": 2, "type": "OUT", "receives": [{"target": "OUT: In1"}]}]})"));
        const auto fromJson = file ("json.wav");
        run = runTool ({ "--seconds", "0.1", "--channels", "1", "--plugins", plugins.getFullPathName(), json.getFullPathName(),
                         fromJson.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.output.find ("sonavor-render: warning"), std::string::npos) << run.output;
        // The sign of the peak is not checked, only that the plug-in passes the step through.
        EXPECT_GT (readWav (fromJson).audio.getMagnitude (0, 0, 4800), 0.4f);

        // The default folder beside the renderer has no such plug-in.
        run = runTool ({ "--seconds", "0.1", "--channels", "1", preset.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_NE (run.output.find ("sonavor-render: warning: "), std::string::npos) << run.output;
        EXPECT_NE (run.output.find (uri), std::string::npos) << run.output;
        EXPECT_NE (run.output.find ("output silent"), std::string::npos) << run.output;

        // A plugins folder that does not exist ends the run with exit status 1 before anything is
        // rendered.
        run = runTool ({ "--plugins", file ("none").getFullPathName(), preset.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_NE (run.output.find ("none: not a directory"), std::string::npos) << run.output;
    }
} // namespace
} // namespace sonavor::render
