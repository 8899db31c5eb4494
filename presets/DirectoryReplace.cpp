// Copy beside, then swap: the factory reset's way of replacing the preset store.
#include "presets/DirectoryReplace.h"

#include "presets/CheckedFileWrite.h"
#include "presets/RegularFile.h"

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

    // Copies source's files and sub-directories into the new directory destination, every
    // write checked and every file and directory synced, so that nothing is swapped into
    // place that is not complete on disk. A link is copied as the file it names; a dangling
    // link, a linked directory, a FIFO or a device fails the copy. Hidden files are copied.
    bool copyChecked (const juce::File& source, const juce::File& destination)
    {
        if (! destination.createDirectory().wasOk())
        {
            log ("could not create [" + destination.getFullPathName() + "]");
            return false;
        }
        for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto& from = entry.getFile();
            const auto to = destination.getChildFile (from.getFileName());
            if (from.isDirectory() && ! from.isSymbolicLink())
            {
                if (! copyChecked (from, to))
                    return false;
                continue;
            }
            juce::MemoryBlock image;
            juce::String error;
            if (! readRegularFile (from, kMaxPresetFileBytes, image, error))
            {
                log ("could not read [" + from.getFullPathName() + "]: " + error);
                return false;
            }
            if (! writeFileAndSync (to, image.getData(), image.getSize(), error))
            {
                log ("could not write [" + to.getFullPathName() + "]: " + error);
                return false;
            }
        }
        if (! syncDirectory (destination))
        {
            log ("could not sync [" + destination.getFullPathName() + "]");
            return false;
        }
        return true;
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
    if (! copyChecked (source, staging))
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
    // Makes the swap durable before the old contents go.
    if (! syncDirectory (target.getParentDirectory()))
        log ("could not sync [" + target.getParentDirectory().getFullPathName() + "]");
    if (retired != juce::File() && ! retired.deleteRecursively())
        log ("could not remove the old contents [" + retired.getFullPathName() + "]");
    return true;
}
} // namespace sonavor
