// A JSON patch rendered directly and the preset compiled from it play the same samples,
// bit for bit: every factory patch, every patch the README shows, and a step sequencer
// whose timing keys come in every order.
#include "tools/preset/PresetCommand.h"

#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sonavor
{
namespace
{
    // The name labels the trace and marks the sequencer cases, which all start with "STE"; json is
    // the whole patch text as it would be written to a file.
    struct PatchCase
    {
        juce::String name;
        juce::String json;
    };

    // Every ```json block of the README that is a patch.
    std::vector<PatchCase> readmePatches()
    {
        // The README is found two folders above the factory JSON folder.
        const auto readme = juce::File (SONAVOR_FACTORY_JSON_DIR).getParentDirectory().getParentDirectory().getChildFile ("README.md");
        std::vector<PatchCase> patches;
        auto rest = readme.loadFileAsString();
        // Each pass drops the text up to and including the next opening fence and takes what lies
        // before the following fence. A closing fence never matches "```json\n", so the loop moves
        // on to the next opening one. Blocks without the format string are skipped, and numbering
        // counts only kept patches: the first patch is "README patch 1" whatever comes before it.
        while (rest.contains ("```json\n"))
        {
            rest = rest.fromFirstOccurrenceOf ("```json\n", false, false);
            const auto block = rest.upToFirstOccurrenceOf ("```", false, false);
            if (block.contains ("\"sonavor-patch\""))
                patches.push_back ({ "README patch " + juce::String ((int) patches.size() + 1), block });
        }
        return patches;
    }

    std::vector<PatchCase> factoryPatches()
    {
        // Sorted so the cases run in the same order on every system.
        auto files = juce::File (SONAVOR_FACTORY_JSON_DIR).findChildFiles (juce::File::findFiles, false, "*.json");
        files.sort();
        std::vector<PatchCase> patches;
        for (const auto& file : files)
            patches.push_back ({ file.getFileName(), file.loadFileAsString() });
        return patches;
    }

    // A sequencer at tempo 60 with division 0.5 (32 steps a second), every step gated, the
    // gate open for 0.3 of a step, driving the left output. Its three timing keys are
    // written in the given order: the gate length follows the duration only when the timing
    // is recomputed, so an engine built key by key depends on that order.
    juce::String sequencerPatch (const std::array<const char*, 3>& order)
    {
        // Each key gets its value whatever its position: tempo 60, stepSeqDivFactor 0.5, and the
        // remaining key (duration) 0.3.
        juce::StringArray keys;
        for (const char* key : order)
        {
            const juce::String k (key);
            keys.add ("\"" + k + "\": " + (k == "tempo" ? "60" : k == "stepSeqDivFactor" ? "0.5" : "0.3"));
        }
        juce::StringArray gates;
        // 4096 gate values, of which only the first four are 1; with seqLen 4 those are the steps
        // that play.
        for (int i = 0; i < 64 * 64; ++i)
            gates.add (i < 4 ? "1" : "0");
        return R"({"format": "sonavor-patch", "name": "Gate order", "modules": [
            {"slot": 0, "type": "STE", "parameters": {)" + keys.joinIntoString (", ") + R"(, "seqLen": 4,
              "stepSeqGate1": [)" + gates.joinIntoString (",") + R"(]},
             "connections": [1], "sends": [{"output": "G1", "target": "OUT: In1"}]},
            {"slot": 1, "type": "OUT", "receives": [{"target": "OUT: In1"}]}]})";
    }

    std::vector<PatchCase> sequencerOrders()
    {
        // The array starts in ascending strcmp order ("duration" < "stepSeqDivFactor" < "tempo"),
        // so next_permutation with the same comparison visits all 3! = 6 orders before returning
        // false; the test asserts that count.
        std::array<const char*, 3> order { "duration", "stepSeqDivFactor", "tempo" };
        std::vector<PatchCase> patches;
        do
            patches.push_back ({ juce::String ("STE keys ") + order[0] + ", " + order[1] + ", " + order[2], sequencerPatch (order) });
        while (std::next_permutation (order.begin(), order.end(), [] (const char* a, const char* b) { return std::strcmp (a, b) < 0; }));
        return patches;
    }

    // Returns -1 when the renderer cannot start. Its output is read to the end before waiting up
    // to 60 seconds, and the exit code is then returned as an int.
    int runRenderer (const juce::StringArray& arguments, std::string& output)
    {
        juce::StringArray command { SONAVOR_RENDER_BINARY };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command))
            return -1;
        output = process.readAllProcessOutput().toStdString();
        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    }

    std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes ownership of the stream (the true argument). A missing file or one that
        // is not WAV gives no reader, and so a null result.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return nullptr;
        auto audio = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads every channel and every sample into the new buffer, whose shape is taken from the
        // reader.
        reader->read (audio.get(), 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }

    // The first sample where two renders differ, or -1 when they are equal bit for bit.
    long firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Buffers of different shapes count as differing at sample 0. memcmp compares bit
        // patterns, so -0.0 against 0.0, or two NaNs, differ here although == would judge them
        // otherwise.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 0;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int j = 0; j < a.getNumSamples(); ++j)
                if (std::memcmp (a.getReadPointer (c) + j, b.getReadPointer (c) + j, sizeof (float)) != 0)
                    return j;
        return -1;
    }

    class PatchParityTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process id in the name keeps test processes that run side by side in separate
            // folders.
            directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("sonavor-parity-test-" + juce::String ((int) ::getpid()), "");
            ASSERT_TRUE (directory.createDirectory());
        }
        void TearDown() override { directory.deleteRecursively(); }

        // Renders the patch from its JSON and from the preset compiled from it; both renders.
        std::pair<std::unique_ptr<juce::AudioBuffer<float>>, std::unique_ptr<juce::AudioBuffer<float>>> renderBothWays (const PatchCase& c)
        {
            // The same four file names serve every case; each call overwrites the previous case's
            // files.
            const auto json = directory.getChildFile ("patch.json");
            const auto preset = directory.getChildFile ("patch.lcp");
            const auto fromJson = directory.getChildFile ("from-json.wav");
            const auto fromPreset = directory.getChildFile ("from-preset.wav");
            EXPECT_TRUE (json.replaceWithText (c.json));
            // Output of the compile goes to the null device; only its exit code is checked here.
            EXPECT_EQ (presettool::ExitCode::ok,
                       presettool::presetCommand ({ "from-json", json.getFullPathName().toStdString(), preset.getFullPathName().toStdString() },
                                                  sink, sink));
            std::string said;
            // Both renders use identical settings, so any difference comes from the input form
            // alone.
            const juce::StringArray common { "--quiet", "--seconds", "2.5", "--channels", "8" };
            auto arguments = common;
            arguments.addArray ({ json.getFullPathName(), fromJson.getFullPathName() });
            EXPECT_EQ (runRenderer (arguments, said), 0) << said;
            arguments = common;
            arguments.addArray ({ preset.getFullPathName(), fromPreset.getFullPathName() });
            EXPECT_EQ (runRenderer (arguments, said), 0) << said;
            // Either buffer is null when its WAV could not be read; the caller asserts both.
            return { readWav (fromJson), readWav (fromPreset) };
        }

        juce::File directory;
        // Opened when the fixture is constructed and closed in its destructor, so it lives for
        // exactly one test.
        std::FILE* sink = std::fopen ("/dev/null", "w");
        ~PatchParityTest() override { std::fclose (sink); }
    };

    TEST_F (PatchParityTest, JsonAndCompiledPresetPlayTheSameSamples)
    {
        std::vector<PatchCase> cases = factoryPatches();
        // Guards against an empty or misplaced factory folder making the test pass with nothing to
        // compare.
        ASSERT_GE (cases.size(), 10u);
        const auto readme = readmePatches();
        ASSERT_FALSE (readme.empty());
        cases.insert (cases.end(), readme.begin(), readme.end());
        const auto orders = sequencerOrders();
        ASSERT_EQ (orders.size(), 6u);
        cases.insert (cases.end(), orders.begin(), orders.end());

        // Holds the first sequencer render; every later order is compared with it.
        std::unique_ptr<juce::AudioBuffer<float>> firstOrder;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name.toStdString());
            auto [fromJson, fromPreset] = renderBothWays (c);
            ASSERT_TRUE (fromJson != nullptr && fromPreset != nullptr);
            EXPECT_EQ (firstDifference (*fromJson, *fromPreset), -1);
            // Every case must match its own preset; sequencer cases are checked further below.
            if (! c.name.startsWith ("STE"))
                continue;
            // Every order plays the same gates: open 0.3 of each step, closed the rest.
            if (firstOrder == nullptr)
            {
                const float* left = fromJson->getReadPointer (0);
                const int n = fromJson->getNumSamples();
                // Samples above 0.5 count as gate open. With the gate open for 0.3 of each step,
                // about 30% of the 2.5 seconds should be high, within 0.02.
                const long open = std::count_if (left, left + n, [] (float x) { return x > 0.5f; });
                EXPECT_NEAR ((double) open / n, 0.3, 0.02);
                // Moved, so fromJson is empty after this; only the stored copy is used from here
                // on.
                firstOrder = std::move (fromJson);
            }
            else
            {
                // A bit-for-bit match across key orders shows that the order in which the timing
                // keys are applied leaves no trace in the render.
                EXPECT_EQ (firstDifference (*fromJson, *firstOrder), -1);
            }
        }
    }
} // namespace
} // namespace sonavor
