// Relative media paths of a preset resolved against the renderer's samples directory.
#include "tools/render/SampleDirectoryLoader.h"

#include "engine/modules/SamplerModules.h"
#include "tests/engine/EngineHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <unistd.h>

namespace sonavor::render
{
namespace
{
    TEST (SampleDirectoryLoaderTest, ResolvesOnlyRelativeNamesThatExistUnderTheDirectory)
    {
        // The process id keeps the folder name apart between test runs, and
        // getNonexistentChildFile adds a suffix if that name is still taken.
        const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("sonavor-samples-test-" + juce::String ((int) ::getpid()), "");
        // create() also makes the "kits" folder, and resolve only needs the file to exist, so an
        // empty file is enough here.
        ASSERT_TRUE (directory.getChildFile ("kits/kick.wav").create());
        const auto kick = directory.getChildFile ("kits/kick.wav").getFullPathName().toStdString();

        const SampleDirectoryLoader loader (directory);
        // A default juce::File has an empty path: this is the loader with no samples directory.
        const SampleDirectoryLoader withoutDirectory { juce::File() };
        EXPECT_EQ (loader.resolve ("kits/kick.wav"), kick);
        EXPECT_EQ (loader.resolve ("kits/missing.wav"), "kits/missing.wav");   // a plug-in id stays an id
        // An absolute path comes back as given, even though nothing exists there.
        EXPECT_EQ (loader.resolve ("/abs/kick.wav"), "/abs/kick.wav");
        // With no directory, even a name that exists on disk is left unresolved.
        EXPECT_EQ (withoutDirectory.resolve ("kits/kick.wav"), "kits/kick.wav");
        directory.deleteRecursively();
    }

    TEST (SampleDirectoryLoaderTest, LoadsTheAudioItResolves)
    {
        const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("sonavor-samples-test-" + juce::String ((int) ::getpid()), "");
        const auto kick = directory.getChildFile ("kick.wav");
        ASSERT_TRUE (directory.createDirectory());
        {
            // The samples are silent, because the checks below look only at length and rate.
            juce::AudioBuffer<float> audio (2, 300);
            audio.clear();
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (kick.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 300));
        }

        test::EngineHarness h;
        h.addModule (0, ModuleType::SAM);
        // Both sample slots are checked on this module through its layer queries.
        auto& sampler = static_cast<Sampler&> (h.engine.processor (ModuleType::SAM));
        SampleDirectoryLoader loader (directory);
        loader.loadFile (h.engine, 0, "sample", 0, "kick.wav");
        loader.loadFile (h.engine, 0, "sample", 1, "missing.wav");
        EXPECT_EQ (sampler.layerLength (0, 0), 300);
        EXPECT_EQ (sampler.layerRate (0, 0), 44100.0f);
        // The slot keeps the resolved full path rather than the preset's relative name.
        EXPECT_EQ (sampler.getTextParameter (0, "sample", 0), kick.getFullPathName().toStdString());
        // Found in neither directory: nothing loaded, the preset's name kept for the next save.
        EXPECT_EQ (sampler.layerLength (0, 1), 0);
        EXPECT_EQ (sampler.getTextParameter (0, "sample", 1), "missing.wav");
        directory.deleteRecursively();
    }
} // namespace
} // namespace sonavor::render
