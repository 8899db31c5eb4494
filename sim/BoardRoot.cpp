// The board's system folders in a temporary root.
#include "sim/BoardRoot.h"

#include "app/DeskMidiInputs.h"
#include "devices/UsbGadget.h"
#include "presets/AtomicFileWriter.h"
#include "presets/RegularFile.h"

namespace sonavor::sim
{
namespace
{
bool makeFolder (const juce::File& folder, juce::String& error)
{
    if (folder.createDirectory())
        return true;
    error = "cannot create " + folder.getFullPathName();
    return false;
}

bool writeText (const juce::File& file, const juce::String& text, juce::String& error)
{
    AtomicFileWriter writer;
    const auto bytes = text.toStdString();
    if (file.getParentDirectory().createDirectory() && writer.write (file, bytes.data(), bytes.size()))
        return true;
    error = "cannot write " + file.getFullPathName();
    return false;
}
} // namespace

bool BoardRoot::create (const juce::File& rootFolder, const BoardRootOptions& options, juce::String& error)
{
    folder = rootFolder;
    const SystemRoot root (folder);
    if (! makeFolder (folder, error))
        return false;
    // configfs as mounted at boot with the gadget module loaded: its gadget folder is
    // there, empty until the gadget is configured.
    if (! makeFolder (root.map (juce::String (UsbGadget::configfsPath) + "/usb_gadget"), error)
        || ! makeFolder (root.map (UsbGadget::controllerClassPath), error))
        return false;
    for (int i = 0; i < options.controllerEntries; ++i)
    {
        const juce::String name = i == 0 ? juce::String (controllerName) : "dummy_udc." + juce::String (i);
        if (! writeText (root.map (UsbGadget::controllerClassPath).getChildFile (name), {}, error))
            return false;
    }
    const auto home = root.map (homePath);
    if (! makeFolder (home, error))
        return false;
    if (options.gadgetScript && ! writeText (home.getChildFile ("gadget.sh"), "#!/bin/sh\n", error))
        return false;
    // The machine's own CPU counters, so the load shown is the real one.
    const auto stat = root.map ("/proc/stat");
    if (! makeFolder (stat.getParentDirectory(), error) || ! juce::File ("/proc/stat").createSymbolicLink (stat, true))
    {
        error = "cannot link " + stat.getFullPathName();
        return false;
    }
    if (! makeFolder (root.map (DeskMidiInputs::fileInputPath).getParentDirectory(), error))
        return false;

    panel = std::make_unique<virtualpanel::VirtualPanelNodes>();
    return panel->create (root, error);
}

bool BoardRoot::plugMidiFile (const juce::File& midiFile, juce::String& error)
{
    juce::MemoryBlock data;
    juce::String refusal;
    if (! readRegularFile (midiFile, MidiDeskBackend::kMaxMidiFileBytes, data, refusal))
    {
        error = midiFile.getFullPathName() + ": " + refusal;
        return false;
    }
    // Written whole, then renamed into place: the input appears with its complete file.
    AtomicFileWriter writer;
    const auto target = getSystemRoot().map (DeskMidiInputs::fileInputPath);
    if (writer.write (target, data.getData(), data.getSize()))
        return true;
    error = "cannot write " + target.getFullPathName();
    return false;
}
} // namespace sonavor::sim
