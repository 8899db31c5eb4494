// The application installed in a scratch folder.
#include "sim/ScratchInstall.h"

#include "presets/AtomicFileWriter.h"
#include "presets/RegularFile.h"

#include <unistd.h>

namespace sonavor::sim
{
bool ScratchInstall::create (const juce::File& installFolder, const InstallOptions& options, juce::String& error)
{
    folder = installFolder;
    if (! options.application.existsAsFile())
    {
        error = "no application at " + options.application.getFullPathName();
        return false;
    }
    for (auto name : { "presets", "factory", "samples", "scales", "Contents/Resources" })
        if (! folder.getChildFile (name).createDirectory())
        {
            error = "cannot create " + folder.getChildFile (name).getFullPathName();
            return false;
        }

    // A hard link where the file system allows it (the executable is large); the
    // program takes its folders from the path it was started by.
    executable = folder.getChildFile (options.application.getFileName());
    executable.deleteFile();   // a folder installed into before holds an older one
    if (::link (options.application.getFullPathName().toRawUTF8(), executable.getFullPathName().toRawUTF8()) != 0
        && ! options.application.copyFileTo (executable))
    {
        error = "cannot install " + options.application.getFullPathName() + " in " + folder.getFullPathName();
        return false;
    }
    executable.setExecutePermission (true);

    for (auto name : { "factory", "samples", "scales" })
    {
        const auto source = options.media.getChildFile (name);
        if (source.isDirectory() && ! source.copyDirectoryTo (folder.getChildFile (name)))
        {
            error = "cannot copy " + source.getFullPathName();
            return false;
        }
    }

    if (options.preset != juce::File())
    {
        juce::MemoryBlock data;
        juce::String refusal;
        if (! readRegularFile (options.preset, kMaxPresetFileBytes, data, refusal))
        {
            error = options.preset.getFullPathName() + ": " + refusal;
            return false;
        }
        AtomicFileWriter writer;
        if (! writer.write (getPresetFolder().getChildFile ("000.lcp"), data.getData(), data.getSize()))
        {
            error = "cannot write " + getPresetFolder().getChildFile ("000.lcp").getFullPathName();
            return false;
        }
    }
    return true;
}
} // namespace sonavor::sim
