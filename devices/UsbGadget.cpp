// The USB audio function: configfs tree, bind and boot script.
#include "devices/UsbGadget.h"

#include "presets/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor
{
namespace
{
void log (const juce::String& text) { juce::Logger::writeToLog (text); }

juce::String errorText() { return juce::String (std::strerror (errno)); }

// A symbolic link itself, not what it points to.
bool isLink (const juce::File& file)
{
    // lstat does not follow the link. A name that does not exist fails lstat and gives false.
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// Every name in a folder, links and hidden names included, without following anything.
juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    // A folder that cannot be opened yields an empty list; load then throws because the count is
    // not 1.
    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.add (juce::String (juce::CharPointer_UTF8 (entry->d_name)));
        ::closedir (dir);
    }
    return names;
}

// The boot script is written whole or not at all, executable before it takes the real name.
class ExecutableScriptWriter : public AtomicFileWriter
{
public:
    // Set only when chmod fails, so writeStartupScript can tell a mode failure from a failed
    // write.
    juce::String modeFailure;

protected:
    // The base write and sync must succeed first. A chmod error then records its text and returns
    // false, so the whole write fails.
    bool writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes) override
    {
        if (! AtomicFileWriter::writeAndSync (temporary, data, numBytes))
            return false;
        if (::chmod (temporary.getFullPathName().toRawUTF8(), 0755) != 0)
        {
            modeFailure = errorText();
            return false;
        }
        return true;
    }
};
} // namespace

UsbGadget::UsbGadget (SystemRoot r) : root (std::move (r)) {}

// Every path is derived through the root, so with a root of /tmp/r the gadget lives at
// /tmp/r/sys/kernel/config/usb_gadget/g1.
juce::File UsbGadget::gadgetFolder() const { return root.map (juce::String (configfsPath) + "/usb_gadget/g1"); }
juce::File UsbGadget::functionFolder() const { return gadgetFolder().getChildFile ("functions/uac2.aud0"); }
juce::File UsbGadget::configurationFolder() const { return gadgetFolder().getChildFile ("configs/c.1"); }
// The link carries the function folder's name inside the configuration, i.e.
// configs/c.1/uac2.aud0.
juce::File UsbGadget::linkFile() const { return configurationFolder().getChildFile (functionFolder().getFileName()); }

// contains resolves every existing link, so a name that already points elsewhere is refused as
// well. The failure is thrown as a juce::String.
void UsbGadget::requireInside (const juce::File& file, const juce::String& failure) const
{
    if (! root.contains (file))
        throw failure + ": it leads outside " + root.getRoot().getFullPathName();
}

// Overridable hook; writeTo calls it right after writing the text.
bool UsbGadget::truncate (juce::FileOutputStream& stream) { return stream.truncate().wasOk(); }

void UsbGadget::writeTo (const juce::String& text, const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto failure = "Failed to write [" + text + "] to " + path;
    // The check comes before the stream is constructed, because opening it may create the file.
    requireInside (file, failure);
    juce::FileOutputStream stream (file, 16384);
    if (! stream.openedOk())
    {
        log ("AudioSlave::writeTo: failed to open " + path);
        throw failure;
    }
    // The stream opens an existing file at its end. Rewinding, writing and then truncating
    // replaces the contents: writing "48000" over "192000" first gives "480000", and the truncate
    // cuts it to "48000".
    if (! stream.setPosition (0))
    {
        log ("AudioSlave::writeTo: failed to set position " + path);
        throw failure;
    }
    // Written as plain 8-bit text with no byte-order mark and no line-ending translation.
    if (! stream.writeText (text, false, false, nullptr))
    {
        log ("AudioSlave::writeTo: failed to write text " + path);
        throw failure;
    }
    log ("AudioSlave::writeTo: wrote [" + text + "] to " + path);
    if (! truncate (stream))
    {
        log ("AudioSlave::writeTo: failed to truncate " + path);
        throw failure;
    }
    // The stream buffers up to 16384 bytes. Errors that only appear when the buffer is written out
    // are caught by the status check after the flush.
    stream.flush();
    if (stream.getStatus().failed())
    {
        log ("AudioSlave::writeTo: failed to write text " + path);
        throw failure;
    }
}

void UsbGadget::makeDir (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    requireInside (folder, "Failed to create " + path);
    // An existing folder is accepted, so load can run again over a tree it built before.
    if (folder.isDirectory())
    {
        log ("AudioSlave::makeDir: directory already exists " + path);
        return;
    }
    // A file or link (even a dangling one) with the folder's name is refused, not replaced.
    if (folder.exists() || isLink (folder))
        throw path + "is not a directory";
    // One level only: configfs creates the gadget's own entries, never missing parents.
    if (::mkdir (path.toRawUTF8(), 0755) != 0)
        throw "Failed to create " + path + ": " + errorText();
    log ("AudioSlave::makeDir: created directory " + path);
}

void UsbGadget::load (const juce::String& productId, const juce::String& sampleRate, const juce::String& channelMask)
{
    log ("AudioSlave::loadDevice: " + productId + ", " + sampleRate + ", " + channelMask);
    const auto gadget = gadgetFolder();
    const auto strings = gadget.getChildFile ("strings/0x409");
    const auto function = functionFolder();
    const auto configuration = configurationFolder();
    const auto configurationStrings = configuration.getChildFile ("strings/0x409");
    const auto link = linkFile();

    // Writing empty text to UDC unbinds the gadget before any attribute changes.
    makeDir (gadget);
    writeTo ({}, gadget.getChildFile ("UDC"));
    ::sync();

    // The old configuration link is removed before the function is rewritten. The parent is
    // checked rather than the link itself, because contains would follow the link to its target.
    if (isLink (link))
    {
        log ("AudioSlave::loadDevice: file exists as link, unlinking " + link.getFullPathName());
        requireInside (link.getParentDirectory(), "Failed to unlink symbolic link " + link.getFullPathName());
        if (::unlink (link.getFullPathName().toRawUTF8()) != 0)
            throw "Failed to unlink symbolic link " + link.getFullPathName() + ": " + errorText();
        log ("AudioSlave::loadDevice: unlinked " + link.getFullPathName());
    }
    else
    {
        log ("AudioSlave::loadDevice: file does not exist as link " + link.getFullPathName());
    }
    ::sync();

    writeTo ("0x16C0", gadget.getChildFile ("idVendor"));
    writeTo (productId, gadget.getChildFile ("idProduct"));
    writeTo ("0x110", gadget.getChildFile ("bcdDevice"));

    // makeDir creates one level only, so each parent is made before its child.
    makeDir (strings.getParentDirectory());
    makeDir (strings);
    writeTo ("Lumitrax", strings.getChildFile ("manufacturer"));
    writeTo ("Lumitrax Audio", strings.getChildFile ("product"));
    writeTo ("0001", strings.getChildFile ("serialnumber"));

    makeDir (function.getParentDirectory());
    makeDir (function);
    // The c_ and p_ attribute pairs get the same mask, rate and sample size, so both directions
    // match.
    writeTo (channelMask, function.getChildFile ("c_chmask"));
    writeTo (sampleRate, function.getChildFile ("c_srate"));
    writeTo ("4", function.getChildFile ("c_ssize"));
    writeTo (channelMask, function.getChildFile ("p_chmask"));
    writeTo (sampleRate, function.getChildFile ("p_srate"));
    writeTo ("4", function.getChildFile ("p_ssize"));
    writeTo ("8", function.getChildFile ("req_number"));

    makeDir (configuration.getParentDirectory());
    makeDir (configuration);
    makeDir (configurationStrings.getParentDirectory());
    makeDir (configurationStrings);
    writeTo ("uac2", configurationStrings.getChildFile ("configuration"));

    writeTo ("0xEF", gadget.getChildFile ("bDeviceClass"));
    writeTo ("0x02", gadget.getChildFile ("bDeviceSubClass"));
    writeTo ("0x01", gadget.getChildFile ("bDeviceProtocol"));
    ::sync();

    // The link is made only after the function and configuration are filled in. The check comes
    // first because symlink creates the name.
    requireInside (link, "Failed to create symbolic link " + link.getFullPathName());
    if (::symlink (function.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
        throw "Failed to create symbolic link " + link.getFullPathName() + ": " + errorText();
    log ("AudioSlave::loadDevice: created link " + link.getFullPathName());
    ::sync();

    // Binding needs exactly one entry in the controller class folder; its name is what gets
    // written into UDC.
    const auto classFolder = root.map (controllerClassPath);
    if (! classFolder.exists())
        throw juce::String ("UDC class dir does not exist");
    if (! classFolder.isDirectory())
        throw juce::String ("UDC class dir is not a directory");
    const auto entries = entriesOf (classFolder);
    if (entries.size() != 1)
        throw juce::String ("UDC class dir contains more than one file");
    const auto controller = classFolder.getChildFile (entries[0]);
    // The entry may be a link; a link that resolves outside the root refuses the bind.
    requireInside (controller, "Failed to write [" + controller.getFileName() + "] to " + gadget.getChildFile ("UDC").getFullPathName());
    writeTo (controller.getFileName(), gadget.getChildFile ("UDC"));
    ::sync();
}

void UsbGadget::writeStartupScript()
{
    // The home folder is mapped below the root, e.g. /home/user becomes root/home/user/gadget.sh.
    const auto home = root.map (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
    auto script = home.getChildFile ("gadget.sh");
    if (! script.exists())
        script = root.map (fallbackHomePath).getChildFile ("gadget.sh");
    const auto path = script.getFullPathName();
    // The script must already exist in one of the two places; it is rewritten, never created here.
    if (! script.exists())
        throw "Gadget script not found: " + path;
    requireInside (script, "Failed to write to " + path);

    // A shebang, a line that loads the function module, and a mount of configfsPath.
    const juce::String text = juce::String ("#!/bin/sh\n") + "modprobe usb_f_uac2\n" + "mount none " + configfsPath + " -t configfs\n";
    ExecutableScriptWriter writer;
    const auto bytes = text.toStdString();
    if (! writer.write (script, bytes.data(), bytes.size()))
    {
        // A recorded chmod error takes precedence; otherwise the write or rename itself failed.
        if (writer.modeFailure.isNotEmpty())
            throw "Failed to set gadget script executable " + path + ": " + writer.modeFailure;
        throw "Failed to write to " + path;
    }
}
} // namespace sonavor
