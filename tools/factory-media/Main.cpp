// sonavor-factory-media SAMPLES_DIR: writes the factory set's samples under SAMPLES_DIR.
#include "tools/factory-media/FactorySounds.h"
#include "tools/render/WavFileOutput.h"

#include <cstdio>

int main (int argc, char** argv)
{
    // Usage errors exit with 2, which keeps them apart from 1 for a file that cannot be written.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: sonavor-factory-media SAMPLES_DIR\n");
        return 2;
    }
    // A relative SAMPLES_DIR is taken from the current directory, and an absolute one is used as
    // given.
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    for (auto& sound : sonavor::factory::makeFactorySounds())
    {
        const auto file = directory.getChildFile (sound.fileName);
        std::string reason;
        sonavor::render::WavFileOutput output (file, sound.sampleRateHz, sound.audio.getNumChannels());
        // The steps short-circuit, so each one runs only after the one before it succeeds.
        if (! file.getParentDirectory().createDirectory() || ! output.open (reason)
            || ! output.write (sound.audio.getArrayOfReadPointers(), sound.audio.getNumSamples()) || ! output.commit (reason))
        {
            // reason can still be empty if the directory or the write step failed, so a general
            // message is printed then.
            std::fprintf (stderr, "sonavor-factory-media: %s: %s\n", file.getFullPathName().toRawUTF8(),
                          reason.empty() ? "cannot be written" : reason.c_str());
            return 1;
        }
    }
    return 0;
}
