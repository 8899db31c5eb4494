// Relative media paths of a preset resolved against the renderer's samples directory.
#include "tools/render/SampleDirectoryLoader.h"

#include <gtest/gtest.h>

namespace sonavor::render
{
namespace
{
    TEST (SampleDirectoryLoaderTest, ResolvesOnlyRelativeNamesThatExistUnderTheDirectory)
    {
        const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("sonavor-samples-test", "");
        ASSERT_TRUE (directory.getChildFile ("kits/kick.wav").create());
        const auto kick = directory.getChildFile ("kits/kick.wav").getFullPathName().toStdString();

        const SampleDirectoryLoader loader (directory);
        const SampleDirectoryLoader withoutDirectory { juce::File() };
        EXPECT_EQ (loader.resolve ("kits/kick.wav"), kick);
        EXPECT_EQ (loader.resolve ("kits/missing.wav"), "kits/missing.wav");   // a plug-in id stays an id
        EXPECT_EQ (loader.resolve ("/abs/kick.wav"), "/abs/kick.wav");
        EXPECT_EQ (withoutDirectory.resolve ("kits/kick.wav"), "kits/kick.wav");
        directory.deleteRecursively();
    }
} // namespace
} // namespace sonavor::render
