// The device settings file: the controller's global MIDI choices and default folder, and
// the audio settings' device choices, as attributes of one "CorvelSettings" element.
#pragma once

#include "presets/AtomicFileWriter.h"

#include <juce_core/juce_core.h>

namespace sonavor
{
// The controller's part of the settings, with the values used when a file lacks them.
struct GlobalSettings
{
    juce::String midiInGlobal;
    int midiInChGlobal = 1;
    juce::String midiOutGlobal;
    int midiOutChGlobal = 1;
    juce::String defaultPath;
};

// Implemented by the audio settings: their five attributes, "AudioDriverType",
// "MasterDevice", "SlaveDevice", "AudioSampleRate", "AudioBufferSize". Message thread.
class AudioSettingsAttributes
{
public:
    virtual ~AudioSettingsAttributes() = default;
    // Appends the five attributes, in that order, from the current device choices.
    virtual void addSettingsAttributes (juce::XmlElement& settings) = 0;
    // Applies the five attributes of a loaded document (absent ones read as empty) and
    // opens the devices.
    virtual void applySettingsAttributes (const juce::XmlElement& settings) = 0;
};

// Told about the global MIDI choices of a loaded settings file. Message thread.
class SettingsScreen
{
public:
    virtual ~SettingsScreen() = default;
    virtual void showGlobalMidiSettings (const GlobalSettings& settings) = 0;
};

// Reads and writes "Contents/Resources/settings.xml" below the directory that holds the
// executable. Message thread (file I/O).
class SettingsFile
{
public:
    // baseDirectory: the executable's directory on the device, a temporary one in tests.
    // audio and screen may be null (no audio settings, nothing to show).
    SettingsFile (const juce::File& baseDirectory, AudioSettingsAttributes* audio, SettingsScreen* screen,
                  AtomicFileWriter* fileWriter = nullptr);

    // The settings path below a base directory.
    static juce::File settingsFileBelow (const juce::File& baseDirectory);
    juce::File getFile() const { return file; }

    // The audio settings that add and apply their attributes (null: none). The owner sets
    // them once they exist and clears them before they go. Message thread.
    void setAudioSettings (AudioSettingsAttributes* audioSettings) noexcept { audio = audioSettings; }

    GlobalSettings& settings() noexcept { return values; }
    const GlobalSettings& settings() const noexcept { return values; }

    // Reads the file: every controller setting takes the file's value or its default
    // (also, with a log line, for a channel outside 1..16 or a default folder that is a
    // relative path or names something other than a folder),
    // then the audio settings apply theirs and the screen shows the MIDI choices. A file
    // that is missing or does not parse changes nothing (logged); false then.
    bool loadSettings();
    // Writes the ten attributes; the folders are created and the old file stays intact
    // when the write fails (logged, false).
    bool saveSettings();

private:
    juce::File file;
    AudioSettingsAttributes* audio;
    SettingsScreen* screen;
    AtomicFileWriter defaultFileWriter;
    AtomicFileWriter& fileWriter;
    GlobalSettings values;
};
} // namespace sonavor
