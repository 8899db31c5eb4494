// The settings document: one element, attributes only, written atomically.
#include "presets/SettingsFile.h"

#include "presets/RegularFile.h"
#include "presets/TextExcerpt.h"

namespace sonavor
{
namespace
{
    // Far above any settings file this system writes (a few hundred bytes).
    constexpr juce::int64 kMaxSettingsFileBytes = 1 << 20;
    constexpr const char* kElementName = "CorvelSettings";

    void logRefused (const char* attribute, const juce::String& value, const juce::String& why, const juce::String& fallback)
    {
        juce::Logger::writeToLog (juce::String ("loadSettings: ") + attribute + " \"" + textExcerpt (value.toStdString()) + "\" " + why
                                  + ", using \"" + fallback + "\"");
    }

    // A MIDI channel, 1..16; anything else (not a number, 99, -3) is the default.
    int channelAttribute (const juce::XmlElement& document, const char* attribute, int fallback)
    {
        if (! document.hasAttribute (attribute))
            return fallback;
        const auto text = document.getStringAttribute (attribute).trim();
        const int channel = text.getIntValue();
        if (text.containsOnly ("0123456789") && text.isNotEmpty() && channel >= 1 && channel <= 16 && text.length() <= 2)
            return channel;
        logRefused (attribute, text, "is not a MIDI channel 1..16", juce::String (fallback));
        return fallback;
    }

    // The default folder: empty, or an absolute path that is a folder or not there (yet),
    // such as a stick not plugged in. A file, a device, a FIFO or a relative path is not a
    // folder to offer.
    juce::String folderAttribute (const juce::XmlElement& document, const char* attribute, const juce::String& fallback)
    {
        const auto text = document.getStringAttribute (attribute, fallback);
        if (text.isEmpty())
            return text;
        if (! juce::File::isAbsolutePath (text))
        {
            logRefused (attribute, text, "is not an absolute path", fallback);
            return fallback;
        }
        const juce::File folder (text);
        if (folder.exists() && ! folder.isDirectory())
        {
            logRefused (attribute, text, "is not a folder", fallback);
            return fallback;
        }
        return text;
    }
} // namespace

SettingsFile::SettingsFile (const juce::File& baseDirectory, AudioSettingsAttributes* audioToUse,
                            SettingsScreen* screenToUse, AtomicFileWriter* writerToUse)
    : file (settingsFileBelow (baseDirectory)),
      audio (audioToUse),
      screen (screenToUse),
      fileWriter (writerToUse != nullptr ? *writerToUse : defaultFileWriter)
{
}

juce::File SettingsFile::settingsFileBelow (const juce::File& baseDirectory)
{
    return baseDirectory.getChildFile ("Contents/Resources/settings.xml");
}

bool SettingsFile::loadSettings()
{
    // The element's name is not checked: any document's attributes are taken.
    // Read as a regular file of bounded size: a FIFO or device here must not hang the start.
    juce::MemoryBlock text;
    juce::String refusal;
    const auto document = readRegularFile (file, kMaxSettingsFileBytes, text, refusal)
                              ? juce::XmlDocument::parse (juce::MemoryInputStream (text, false).readEntireStreamAsString())
                              : nullptr;
    if (document == nullptr)
    {
        juce::Logger::writeToLog ("loadSettings: no settings read from [" + file.getFullPathName() + "], keeping the defaults");
        return false;
    }

    const GlobalSettings defaults;
    values.midiInGlobal = document->getStringAttribute ("MIDIInGlobal", defaults.midiInGlobal);
    values.midiInChGlobal = channelAttribute (*document, "MIDIInChGlobal", defaults.midiInChGlobal);
    values.midiOutGlobal = document->getStringAttribute ("MIDIOutGlobal", defaults.midiOutGlobal);
    values.midiOutChGlobal = channelAttribute (*document, "MIDIOutChGlobal", defaults.midiOutChGlobal);
    values.defaultPath = folderAttribute (*document, "DefaultPath", defaults.defaultPath);

    if (audio != nullptr)
        audio->applySettingsAttributes (*document);
    if (screen != nullptr)
        screen->showGlobalMidiSettings (values);
    return true;
}

bool SettingsFile::saveSettings()
{
    juce::XmlElement settings (kElementName);
    settings.setAttribute ("MIDIInGlobal", values.midiInGlobal);
    settings.setAttribute ("MIDIInChGlobal", values.midiInChGlobal);
    settings.setAttribute ("MIDIOutGlobal", values.midiOutGlobal);
    settings.setAttribute ("MIDIOutChGlobal", values.midiOutChGlobal);
    settings.setAttribute ("DefaultPath", values.defaultPath);
    if (audio != nullptr)
        audio->addSettingsAttributes (settings);

    auto format = juce::XmlElement::TextFormat();
    format.dtd = {};
    format.lineWrapLength = 60;
    const auto text = settings.toString (format);

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        juce::Logger::writeToLog ("saveSettings: could not create [" + folder.getFullPathName() + "]");
        return false;
    }
    if (! fileWriter.write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        juce::Logger::writeToLog ("saveSettings: could not write [" + file.getFullPathName() + "], the old file is kept");
        return false;
    }
    return true;
}
} // namespace sonavor
