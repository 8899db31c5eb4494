// The factory set: every patch's JSON source round-trips exactly through the binary form,
// and every compiled preset, loaded with its samples and scales, plays sound that stays
// finite and inside the output range.
#include "engine/Sonavor.h"
#include "tools/preset/PresetCommand.h"
#include "tools/render/BlockRenderer.h"
#include "tools/render/PresetFileReader.h"
#include "media/MediaFileLoader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace sonavor
{
namespace
{
    const juce::File deviceDirectory (SONAVOR_DEVICE_DIR);
    const juce::File jsonDirectory (SONAVOR_FACTORY_JSON_DIR);

    juce::Array<juce::File> filesIn (const juce::File& directory, const juce::String& pattern)
    {
        auto files = directory.findChildFiles (juce::File::findFiles, false, pattern);
        files.sort();
        return files;
    }

    // Runs sonavor-preset in-process; what it said on standard error (a failure or a
    // warning: the factory patches compile without either), "failed" for a silent failure.
    std::string runPresetTool (const std::vector<std::string>& arguments)
    {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* err = open_memstream (&text, &size);
        const auto code = presettool::presetCommand (arguments, stdout, err);
        std::fclose (err);
        std::string message (text, size);
        std::free (text);
        return code != presettool::ExitCode::ok && message.empty() ? "failed" : message;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
} // namespace

TEST (FactorySet, EveryPatchIsDescribedAndRoundTripsExactly)
{
    const auto sources = filesIn (jsonDirectory, "*.json");
    ASSERT_FALSE (sources.isEmpty());
    juce::TemporaryFile work;
    ASSERT_TRUE (work.getFile().createDirectory());
    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.getFileName().toStdString());
        const auto json = juce::JSON::parse (source);
        for (const char* field : { "name", "description", "purpose" })
            EXPECT_TRUE (json[field].isString() && json[field].toString().isNotEmpty()) << field;

        // Source -> binary -> JSON -> binary: the two binaries and the two JSON texts agree.
        const auto path = [&] (const char* name) { return work.getFile().getChildFile (name).getFullPathName().toStdString(); };
        ASSERT_EQ ("", runPresetTool ({ "from-json", source.getFullPathName().toStdString(), path ("a.lcp") }));
        ASSERT_EQ ("", runPresetTool ({ "to-json", path ("a.lcp"), path ("a.json") }));
        ASSERT_EQ ("", runPresetTool ({ "from-json", path ("a.json"), path ("b.lcp") }));
        ASSERT_EQ ("", runPresetTool ({ "to-json", path ("b.lcp"), path ("b.json") }));
        EXPECT_EQ (bytesOf (juce::File (path ("a.lcp"))), bytesOf (juce::File (path ("b.lcp"))));
        EXPECT_EQ (juce::File (path ("a.json")).loadFileAsString(), juce::File (path ("b.json")).loadFileAsString());

        // The preset the build placed beside the tools is this source's current compile.
        const auto compiled = deviceDirectory.getChildFile ("factory").getChildFile (source.getFileName().substring (0, 3) + ".lcp");
        EXPECT_EQ (bytesOf (juce::File (path ("a.lcp"))), bytesOf (compiled));
    }
}

namespace
{
    // What the inputs carry every half second, for the patches that process the audio
    // input: a plucked 220 Hz tone, or a burst of noise, whose echoes do not beat with
    // the next burst as a tone's do (so levels compare across rates).
    enum class InputSignal { pluckedTone, noiseBurst };

    // A compiled factory preset played for a number of seconds at a rate, with the input
    // signal on every input; each block of the first two outputs goes to the callback.
    template <typename BlockCallback>
    ::testing::AssertionResult playPreset (const juce::File& preset, int rateHz, double seconds, InputSignal input,
                                           BlockCallback&& onBlock)
    {
        constexpr int kBlock = 128;
        auto engine = std::make_unique<Sonavor>();
        engine->setBufferSize (kBlock, rateHz);
        while (! engine->workersReady())
            std::this_thread::yield();
        MediaFileLoader loader (deviceDirectory.getChildFile ("samples"), deviceDirectory.getChildFile ("scales"));
        const auto read = render::readPresetFile (*engine, preset, loader);
        if (! read.ok)
            return ::testing::AssertionFailure() << read.reason;

        render::BlockRenderer renderer (*engine, kBlock, 2);
        std::vector<float> signal (kBlock);
        std::vector<const float*> inputs (kNumIoChannels, signal.data());
        const int blocks = (int) (seconds * rateHz) / kBlock;
        juce::Random noise (1);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = std::fmod ((double) (b * kBlock + i) / rateHz, 0.5);
                const double source = input == InputSignal::pluckedTone ? std::sin (2.0 * M_PI * 220.0 * t)
                                                                          : 2.0 * noise.nextDouble() - 1.0;
                signal[(size_t) i] = (float) (0.5 * source * std::exp (-8.0 * t));
            }
            renderer.renderBlock (inputs.data());
            renderer.measure (kBlock);
            onBlock (b, blocks, renderer.outputs(), kBlock);
        }
        if (std::max (renderer.peak (0), renderer.peak (1)) > 1.0f)
            return ::testing::AssertionFailure() << "peak above 1";
        return ::testing::AssertionSuccess();
    }
} // namespace

TEST (FactorySet, EveryPresetPlaysFiniteSoundThatLasts)
{
    const auto presets = filesIn (deviceDirectory.getChildFile ("factory"), "*.lcp");
    EXPECT_EQ (filesIn (jsonDirectory, "*.json").size(), presets.size());
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.getFileName().toStdString());
        double lateEnergy = 0.0;
        long lateSamples = 0;
        bool finite = true;
        EXPECT_TRUE (playPreset (preset, 48000, 4.0, InputSignal::pluckedTone, [&] (int b, int blocks, const float* const* out, int n) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    finite = finite && std::isfinite (out[c][i]);
                    if (b >= blocks / 2)
                    {
                        lateEnergy += (double) out[c][i] * out[c][i];
                        ++lateSamples;
                    }
                }
        }));
        EXPECT_TRUE (finite);
        // Still sounding in the second half: RMS over both channels above -60 dBFS.
        EXPECT_GT (std::sqrt (lateEnergy / (double) lateSamples), 1.0e-3);
    }
}

// The set sounds alike at every rate the device runs at: after the first second, each
// output's mean (its DC offset) stays below -40 dBFS and its RMS level within 3 dB of the
// level at 48 kHz. (The membranes of 007 sound higher at higher rates, by design, but
// not louder.)
TEST (FactorySet, EveryPresetKeepsItsLevelWithoutDcAtEveryRate)
{
    for (const auto& preset : filesIn (deviceDirectory.getChildFile ("factory"), "*.lcp"))
    {
        std::array<double, 2> levelAt48k {};
        for (int rateHz : { 48000, 96000, 192000 })
        {
            SCOPED_TRACE (preset.getFileName().toStdString() + " at " + std::to_string (rateHz) + " Hz");
            std::array<double, 2> sum {}, sumOfSquares {};
            long count = 0;
            ASSERT_TRUE (playPreset (preset, rateHz, 4.0, InputSignal::noiseBurst, [&] (int b, int, const float* const* out, int n) {
                if ((long) b * n < rateHz)
                    return;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        sum[(size_t) c] += out[c][i];
                        sumOfSquares[(size_t) c] += (double) out[c][i] * out[c][i];
                    }
                count += n;
            }));
            for (size_t c = 0; c < 2; ++c)
            {
                const double dc = sum[c] / (double) count, rms = std::sqrt (sumOfSquares[c] / (double) count);
                EXPECT_LT (std::abs (dc), 0.01) << "DC on output " << c + 1;
                if (rateHz == 48000)
                    levelAt48k[c] = rms;
                else
                    EXPECT_NEAR (20.0 * std::log10 (rms / levelAt48k[c]), 0.0, 3.0) << "level of output " << c + 1 << " against 48 kHz";
            }
        }
    }
}
} // namespace sonavor
