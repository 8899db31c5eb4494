// Relative media paths of a preset resolved against the renderer's samples directory.
#include "tools/render/SampleDirectoryLoader.h"

namespace sonavor::render
{
std::string SampleDirectoryLoader::resolve (const std::string& path) const
{
    if (samplesDirectory == juce::File() || juce::File::isAbsolutePath (path))
        return path;
    // Plug-in references may be ids rather than file names; only names that exist under
    // the directory are rewritten.
    const auto candidate = samplesDirectory.getChildFile (juce::String::fromUTF8 (path.c_str()));
    return candidate.exists() ? candidate.getFullPathName().toStdString() : path;
}

void SampleDirectoryLoader::loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                                      const std::string& path)
{
    next.loadFile (engine, slot, parameter, index, resolve (path));
}
} // namespace sonavor::render
