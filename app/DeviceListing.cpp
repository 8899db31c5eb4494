// The "showlist" listing.
#include "app/DeviceListing.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace sonavor
{
namespace
{
// UTF-8 text, so that a device name the terminal's locale cannot show is still printed
// and the rest of the listing is not lost with it.
void put (std::FILE* out, const juce::String& text) { std::fputs (text.toRawUTF8(), out); }
void line (std::FILE* out, const juce::String& text) { put (out, text + "\n"); }

// Items written "%..., " with a line end and four tabs before the 1st, 9th, 17th ... entry.
template <typename Items, typename Format>
void putWrapped (std::FILE* out, const juce::String& caption, const Items& items, Format format)
{
    put (out, caption);
    for (int i = 0; i < items.size(); ++i)
    {
        if (i % 8 == 0)
            put (out, "\n\t\t\t\t");
        put (out, format (items[i]));
    }
    put (out, "\n");
}

void listDevice (std::FILE* out, juce::AudioIODeviceType& type, const juce::String& name, bool isOutput)
{
    line (out, juce::String (isOutput ? "\t\tOUTPUT Device [" : "\t\tINPUT Device [") + name + "]");
    std::unique_ptr<juce::AudioIODevice> device (isOutput ? type.createDevice (name, {}) : type.createDevice ({}, name));
    if (device == nullptr)
    {
        juce::Logger::writeToLog ("\t\t\tfailed to create device, skipping");
        return;
    }
    putWrapped (out, "\t\t\tSample Rates: ", device->getAvailableSampleRates(),
                [] (double rate) { return juce::String::formatted ("%.0f, ", rate); });
    putWrapped (out, "\t\t\tBuffer Sizes: ", device->getAvailableBufferSizes(),
                [] (int size) { return juce::String::formatted ("%d, ", size); });
}
} // namespace

void printDeviceList (std::FILE* out, MidiPortBackend& midi)
{
    line (out, "MIDI Devices:");
    line (out, "*************");
    for (auto& name : midi.getInputNames())
        line (out, "\tDevice [" + name + "]");

    line (out, "Audio devices:");
    line (out, "**************");
    juce::AudioDeviceManager manager;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        line (out, "\tDriver [" + type->getTypeName() + "]");
        line (out, "\t------------------------------------------------------");
        type->scanForDevices();
        for (auto& name : type->getDeviceNames (false))
            listDevice (out, *type, name, true);
        for (auto& name : type->getDeviceNames (true))
            listDevice (out, *type, name, false);
        put (out, "\n");
    }
    std::fflush (out);
}
} // namespace sonavor
