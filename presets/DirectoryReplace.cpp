// Copy beside, then swap: the factory reset's way of replacing the preset store.
#include "presets/DirectoryReplace.h"

#include <cstdio>
#include <fcntl.h>

namespace sonavor
{
namespace
{
    void log (const juce::String& text) { juce::Logger::writeToLog ("replaceDirectoryWithCopy: " + text); }

    bool renamePath (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    // Exchanges the two directory entries in one step where the file system can.
    bool exchangePaths (const juce::File& a, const juce::File& b)
    {
#ifdef RENAME_EXCHANGE
        return ::renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(),
                            RENAME_EXCHANGE) == 0;
#else
        juce::ignoreUnused (a, b);
        return false;
#endif
    }

    // Puts staging in target's place; retired receives where the old contents went
    // (nothing when target did not exist). False leaves both where they were.
    bool swapIntoPlace (const juce::File& staging, const juce::File& target, juce::File& retired)
    {
        if (! target.exists())
            return renamePath (staging, target);
        if (exchangePaths (staging, target))
        {
            retired = staging;
            return true;
        }

        // No atomic exchange on this file system: move the old one aside, then the new one in.
        const auto aside = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "_old", {}, false);
        if (! renamePath (target, aside))
            return false;
        if (! renamePath (staging, target))
        {
            renamePath (aside, target);
            return false;
        }
        retired = aside;
        return true;
    }
} // namespace

bool replaceDirectoryWithCopy (const juce::File& target, const juce::File& source)
{
    if (! source.isDirectory())
    {
        log ("no directory [" + source.getFullPathName() + "]");
        return false;
    }
    const auto staging = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "_new", {}, false);
    if (! source.copyDirectoryTo (staging))
    {
        log ("could not copy [" + source.getFullPathName() + "]");
        staging.deleteRecursively();
        return false;
    }
    juce::File retired;
    if (! swapIntoPlace (staging, target, retired))
    {
        log ("could not replace [" + target.getFullPathName() + "]");
        staging.deleteRecursively();
        return false;
    }
    if (retired != juce::File() && ! retired.deleteRecursively())
        log ("could not remove the old contents [" + retired.getFullPathName() + "]");
    return true;
}
} // namespace sonavor
