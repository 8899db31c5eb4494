// The factory set: every patch's JSON source round-trips exactly through the binary form,
// and every compiled preset, loaded with its samples and scales, plays sound that stays
// finite and inside the output range.
#include "engine/Sonavor.h"
#include "tools/preset/PresetCommand.h"
#include "tools/render/BlockRenderer.h"
#include "tools/render/PresetFileReader.h"
#include "media/MediaFileLoader.h"

#include <gtest/gtest.h>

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

TEST (FactorySet, EveryPresetPlaysFiniteSoundThatLasts)
{
    constexpr int kBlock = 128, kRateHz = 48000, kBlocks = 4 * kRateHz / kBlock;
    const auto presets = filesIn (deviceDirectory.getChildFile ("factory"), "*.lcp");
    EXPECT_EQ (filesIn (jsonDirectory, "*.json").size(), presets.size());

    // A plucked 220 Hz tone every half second on inputs 1 and 2, for the patches that
    // process the audio input.
    std::vector<float> tone (kBlock);
    std::vector<const float*> inputs (kNumIoChannels, tone.data());
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.getFileName().toStdString());
        auto engine = std::make_unique<Sonavor>();
        engine->setBufferSize (kBlock, kRateHz);
        while (! engine->workersReady())
            std::this_thread::yield();
        MediaFileLoader loader (deviceDirectory.getChildFile ("samples"), deviceDirectory.getChildFile ("scales"));
        const auto read = render::readPresetFile (*engine, preset, loader);
        ASSERT_TRUE (read.ok) << read.reason;

        render::BlockRenderer renderer (*engine, kBlock, 2);
        double lateEnergy = 0.0;
        bool finite = true;
        for (int b = 0; b < kBlocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = std::fmod ((double) (b * kBlock + i) / kRateHz, 0.5);
                tone[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * 220.0 * t) * std::exp (-8.0 * t));
            }
            renderer.renderBlock (inputs.data());
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float x = renderer.outputs()[c][i];
                    finite = finite && std::isfinite (x);
                    if (b >= kBlocks / 2)
                        lateEnergy += (double) x * x;
                }
        }
        renderer.measure (kBlock);
        EXPECT_TRUE (finite);
        EXPECT_LE (std::max (renderer.peak (0), renderer.peak (1)), 1.0f);
        // Still sounding in the second half: RMS over both channels above -60 dBFS.
        EXPECT_GT (std::sqrt (lateEnergy / (kBlocks / 2 * kBlock * 2)), 1.0e-3);
    }
}
} // namespace sonavor
