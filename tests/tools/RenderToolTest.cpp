// The offline renderer run as a process on presets built here: levels, timing, input
// pass-through, byte-identical repeats, and the exit status and message of every failure.
#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "presets/PresetWriter.h"
#include "tests/presets/LegacyV4Writer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sonavor::render
{
namespace
{
    constexpr int kOutIn1 = 37;  // "OUT: In1"
    constexpr int kOutIn2 = 52;  // "OUT: In2"

    struct ToolRun
    {
        int exitCode = -1;
        std::string output;  // standard output and error together
    };

    ToolRun runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { SONAVOR_RENDER_BINARY };
        command.addArray (arguments);
        juce::ChildProcess process;
        ToolRun run;
        if (! process.start (command))
            return run;
        run.output = process.readAllProcessOutput().toStdString();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    struct WavContents
    {
        double sampleRateHz = 0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
        juce::AudioBuffer<float> audio;
    };

    WavContents readWav (const juce::File& file)
    {
        WavContents contents;
        juce::WavAudioFormat wav;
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
        engine.resetSlot (slot);
        engine.setType (slot, type);
    }

    void route (Sonavor& engine, int source, int output, int destination, int target)
    {
        auto& patch = engine.patch();
        if (! patch.isConnected (source, destination))
            patch.toggleConnection (source, destination);
        patch.setSend (source, output, target, true, 1.0f);
        patch.setReceive (destination, target, true, 1.0f);
    }

    void dcIntoOut (Sonavor& engine)
    {
        addModule (engine, 0, ModuleType::DCG);
        engine.setParameter (0, "dcLevel", 0, 0.5);
        addModule (engine, 1, ModuleType::OUT);
        route (engine, 0, 0, 1, kOutIn1);
    }

    void lfoIntoOut (Sonavor& engine)
    {
        addModule (engine, 0, ModuleType::LFO);
        engine.setParameter (0, "freq", 0, 1.0);
        addModule (engine, 1, ModuleType::OUT);
        route (engine, 0, 0, 1, kOutIn1);
    }

    // Indices j where the signal changes sign between j - 1 and j.
    std::vector<int> signChanges (const float* samples, int numSamples)
    {
        std::vector<int> changes;
        for (int j = 1; j < numSamples; ++j)
            if ((samples[j - 1] < 0.0f) != (samples[j] < 0.0f))
                changes.push_back (j);
        return changes;
    }

    class RenderToolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("sonavor-render-test", "");
            ASSERT_TRUE (directory.createDirectory());
        }
        void TearDown() override { directory.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

        juce::File writePreset (const juce::String& name, const std::function<void (Sonavor&)>& build) const
        {
            const auto preset = file (name);
            const auto image = presetImage (build);
            EXPECT_TRUE (preset.replaceWithData (image.getData(), image.getSize()));
            return preset;
        }

        juce::File directory;
    };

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
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.sampleRateHz);
            SCOPED_TRACE (c.blockSize);
            const auto wav = file ("dc.wav");
            // Seven and a half blocks: the last block is written in part.
            const int numSamples = c.blockSize * 15 / 2;
            auto arguments = c.options;
            arguments.addArray ({ "--seconds", juce::String ((double) numSamples / c.sampleRateHz, 9),
                                  preset.getFullPathName(), wav.getFullPathName() });
            const auto run = runTool (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_NE (run.output.find ("peaks 1:0.500000 2:0.000000"), std::string::npos) << run.output;

            const auto contents = readWav (wav);
            EXPECT_EQ (contents.sampleRateHz, c.sampleRateHz);
            EXPECT_EQ (contents.bitsPerSample, 32);
            EXPECT_TRUE (contents.floatingPoint);
            ASSERT_EQ (contents.audio.getNumChannels(), 2);
            ASSERT_EQ (contents.audio.getNumSamples(), numSamples);
            for (int j = 0; j < numSamples; ++j)
            {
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
            const auto run = runTool ({ "--quiet", "--rate", juce::String (rate), "--seconds", "1.3", "--channels", "1",
                                        preset.getFullPathName(), wav.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_EQ (run.output, "");  // --quiet: no summary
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
        const auto preset = writePreset ("inp.lcp", [] (Sonavor& engine) {
            addModule (engine, 0, ModuleType::INP);
            addModule (engine, 1, ModuleType::OUT);
            route (engine, 0, 0, 1, kOutIn1);
            route (engine, 0, 1, 1, kOutIn2);
        });

        // Two channels of distinct ramps, 1000 samples long.
        const int inputLength = 1000;
        juce::AudioBuffer<float> source (2, inputLength);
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
        const int numSamples = 2048;
        const auto run = runTool ({ "--seconds", juce::String ((double) numSamples / 48000.0, 9), "--input",
                                    inputWav.getFullPathName(), preset.getFullPathName(), wav.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto contents = readWav (wav);
        ASSERT_EQ (contents.audio.getNumSamples(), numSamples);
        const int latency = 2 * 128;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < numSamples; ++j)
            {
                const int i = j - latency;
                const float expected = i >= 0 && i < inputLength ? source.getSample (c, i) : 0.0f;
                ASSERT_EQ (contents.audio.getSample (c, j), expected) << "channel " << c << " sample " << j;
            }
    }

    TEST_F (RenderToolTest, SamePresetTwiceGivesIdenticalBytes)
    {
        const auto preset = writePreset ("mix.lcp", [] (Sonavor& engine) {
            lfoIntoOut (engine);
            addModule (engine, 2, ModuleType::NOI);
            route (engine, 2, 0, 1, kOutIn2);
            route (engine, 0, 1, 2, catalog::targetsOfType (ModuleType::NOI)[0]);
        });
        juce::MemoryBlock first, second;
        for (auto* image : { &first, &second })
        {
            const auto wav = file ("repeat.wav");
            const auto run = runTool ({ "--quiet", "--seconds", "0.5", preset.getFullPathName(), wav.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            ASSERT_TRUE (wav.loadFileAsData (*image));
        }
        EXPECT_GT (first.getSize(), 0u);
        EXPECT_TRUE (first == second);
    }

    TEST_F (RenderToolTest, OlderPresetFormatsAreAccepted)
    {
        const auto xml = file ("old.qdp");
        ASSERT_TRUE (xml.replaceWithText ("<Corvel><Sonavor0 ugType0=\"8\" dcLevel0=\"0.5\"/></Corvel>"));
        test::LegacyPatch legacyPatch;
        legacyPatch.slots[0].type = ModuleType::DCG;
        const auto legacyImage = test::LegacyV4Writer::write (legacyPatch);
        const auto legacy = file ("legacy.lcp");
        ASSERT_TRUE (legacy.replaceWithData (legacyImage.data(), legacyImage.size()));

        for (const auto& preset : { xml, legacy })
        {
            SCOPED_TRACE (preset.getFileName());
            const auto wav = file ("old.wav");
            const auto run = runTool ({ "--seconds", "0.01", preset.getFullPathName(), wav.getFullPathName() });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            EXPECT_EQ (readWav (wav).audio.getNumSamples(), 480);
        }
    }

    // A sample the preset names but nobody can read is not fatal: the render goes on with
    // that layer empty, and says which file it missed unless asked to be quiet.
    TEST_F (RenderToolTest, UnreadableSampleIsAWarningNotAFailure)
    {
        const auto preset = writePreset ("sampler.lcp", [] (Sonavor& engine) {
            addModule (engine, 0, ModuleType::SAM);
            engine.processor (ModuleType::SAM).setTextParameter (0, "sample", 0, "drums/not-there.wav");
            addModule (engine, 1, ModuleType::OUT);
            route (engine, 0, 0, 1, kOutIn1);
        });
        const auto wav = file ("sampler.wav");
        const auto loud = runTool ({ "--seconds", "0.1", preset.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (loud.exitCode, 0) << loud.output;
        EXPECT_NE (loud.output.find ("sonavor-render: warning: "), std::string::npos) << loud.output;
        EXPECT_NE (loud.output.find ("not-there.wav"), std::string::npos) << loud.output;

        const auto quiet = runTool ({ "--quiet", "--seconds", "0.1", preset.getFullPathName(), wav.getFullPathName() });
        EXPECT_EQ (quiet.exitCode, 0);
        EXPECT_EQ (quiet.output, "");
        EXPECT_EQ (readWav (wav).audio.getMagnitude (0, 4800), 0.0f);
    }

    TEST_F (RenderToolTest, FailuresNameTheFileAndLeaveNoOutputBehind)
    {
        const auto good = writePreset ("good.lcp", dcIntoOut);
        const auto image = presetImage (dcIntoOut);
        const auto truncatedBody = file ("body.lcp");
        ASSERT_TRUE (truncatedBody.replaceWithData (image.getData(), image.getSize() - 5));
        const auto truncatedHeader = file ("header.lcp");
        ASSERT_TRUE (truncatedHeader.replaceWithData (image.getData(), 4));
        const auto foreign = file ("foreign.lcp");
        ASSERT_TRUE (foreign.replaceWithText ("RIFF this is not a preset"));
        const auto wav = file ("out.wav");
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
            arguments.addArray ({ "--seconds", "0.01", c.preset.getFullPathName(), c.output.getFullPathName() });
            const auto run = runTool (arguments);
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_NE (run.output.find (c.namedFile.toStdString()), std::string::npos) << run.output;
            EXPECT_NE (run.output.find (c.reason), std::string::npos) << run.output;
            EXPECT_EQ (std::count (run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            EXPECT_FALSE (wav.exists());
        }
        // Only the files made above: no temporary file left over.
        EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 6);
        EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
    }

    TEST_F (RenderToolTest, FailedRenderKeepsTheOldOutput)
    {
        const auto foreign = file ("foreign.lcp");
        ASSERT_TRUE (foreign.replaceWithText ("not a preset"));
        const auto wav = file ("out.wav");
        ASSERT_TRUE (wav.replaceWithText ("old"));
        EXPECT_EQ (runTool ({ foreign.getFullPathName(), wav.getFullPathName() }).exitCode, 1);
        EXPECT_EQ (wav.loadFileAsString(), "old");
    }

    TEST_F (RenderToolTest, BadUsageExitsWithTwo)
    {
        const auto good = writePreset ("good.lcp", dcIntoOut);
        const auto out = file ("out.wav").getFullPathName();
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
            { "--bogus", good.getFullPathName(), out },
            { good.getFullPathName(), out, "--seconds" },
        };
        for (const auto& arguments : cases)
        {
            SCOPED_TRACE (arguments.joinIntoString (" "));
            const auto run = runTool (arguments);
            EXPECT_EQ (run.exitCode, 2);
            EXPECT_NE (run.output.find ("usage: sonavor-render"), std::string::npos) << run.output;
            EXPECT_FALSE (file ("out.wav").exists());
        }
    }
} // namespace
} // namespace sonavor::render
