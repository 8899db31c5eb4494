// The settings file: attribute order, round trip, defaults, corrupt and unwritable files.
#include "StoreTestSupport.h"

#include "presets/SettingsFile.h"

#include <cstring>
#include <sys/stat.h>

namespace sonavor::test
{
namespace
{
    // The audio settings' side: five texts out, the texts it was given back.
    class FakeAudioSettings final : public AudioSettingsAttributes
    {
    public:
        // Writes the five audio attributes in a fixed order: driver, master, slave, sample rate,
        // buffer size. The round-trip test expects them in this order after the five global
        // attributes.
        void addSettingsAttributes (juce::XmlElement& settings) override
        {
            settings.setAttribute ("AudioDriverType", "ALSA");
            settings.setAttribute ("MasterDevice", "ak4458,ak5558,hardware");
            settings.setAttribute ("SlaveDevice", "UAC2,hardware");
            settings.setAttribute ("AudioSampleRate", "48000");
            settings.setAttribute ("AudioBufferSize", "128");
        }
        // Reads the attributes in a different order from the one it wrote them in, with slave
        // before master. The check on appliedValues therefore shows that values are looked up by
        // name, not by position. An attribute that is absent is read as an empty string.
        void applySettingsAttributes (const juce::XmlElement& settings) override
        {
            ++applied;
            for (const auto* name : { "AudioDriverType", "SlaveDevice", "MasterDevice", "AudioSampleRate", "AudioBufferSize" })
                appliedValues.add (settings.getStringAttribute (name));
        }
        int applied = 0;
        juce::StringArray appliedValues;
    };

    // Counts how often the loaded global settings are shown and keeps the last ones shown.
    class RecordingSettingsScreen final : public SettingsScreen
    {
    public:
        void showGlobalMidiSettings (const GlobalSettings& s) override
        {
            ++shown;
            last = s;
        }
        int shown = 0;
        GlobalSettings last;
    };

    // The defaults are empty MIDI device names, channel 1 for both input and output, and an empty
    // default folder.
    void expectDefaults (const GlobalSettings& s)
    {
        EXPECT_TRUE (s.midiInGlobal.isEmpty());
        EXPECT_EQ (1, s.midiInChGlobal);
        EXPECT_TRUE (s.midiOutGlobal.isEmpty());
        EXPECT_EQ (1, s.midiOutChGlobal);
        EXPECT_TRUE (s.defaultPath.isEmpty());
    }
} // namespace

// Each test gets its own temporary base directory. The settings file lives two folders below it,
// in Contents/Resources.
class SettingsFileTest : public ::testing::Test
{
protected:
    juce::File settingsPath() const { return base.get().getChildFile ("Contents/Resources/settings.xml"); }

    TemporaryDirectory base;
    FakeAudioSettings audio;
    RecordingSettingsScreen screen;
};

TEST_F (SettingsFileTest, WrittenThenReadGivesTheSameValues)
{
    SettingsFile writer (base.get(), &audio, nullptr);
    EXPECT_EQ (settingsPath(), writer.getFile());
    // The fields are, in order: input device, input channel, output device, output channel,
    // default folder. The output name holds quotes, an ampersand and angle brackets, so the round
    // trip also checks XML escaping.
    writer.settings() = { "Keystep 32", 10, "Midi Out \"A\" & <B>", 16, "/media/usb/samples" };
    // Contents/Resources does not exist yet, so the save has to create both folders.
    ASSERT_TRUE (writer.saveSettings()) << "the folders are created";

    // Ten attributes of one element, in their fixed order.
    const auto document = juce::XmlDocument::parse (settingsPath());
    ASSERT_NE (nullptr, document);
    EXPECT_EQ ("CorvelSettings", document->getTagName());
    EXPECT_EQ (0, document->getNumChildElements());
    juce::StringArray names;
    for (int i = 0; i < document->getNumAttributes(); ++i)
        names.add (document->getAttributeName (i));
    EXPECT_EQ (juce::StringArray ({ "MIDIInGlobal", "MIDIInChGlobal", "MIDIOutGlobal", "MIDIOutChGlobal", "DefaultPath",
                                    "AudioDriverType", "MasterDevice", "SlaveDevice", "AudioSampleRate", "AudioBufferSize" }),
               names);
    EXPECT_TRUE (settingsPath().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (settingsPath().loadFileAsString().contains ("DOCTYPE"));

    // This reader is given a screen. A successful load must apply the audio attributes exactly
    // once and show the settings exactly once.
    SettingsFile reader (base.get(), &audio, &screen);
    ASSERT_TRUE (reader.loadSettings());
    const auto& s = reader.settings();
    EXPECT_EQ ("Keystep 32", s.midiInGlobal);
    EXPECT_EQ (10, s.midiInChGlobal);
    EXPECT_EQ ("Midi Out \"A\" & <B>", s.midiOutGlobal);
    EXPECT_EQ (16, s.midiOutChGlobal);
    EXPECT_EQ ("/media/usb/samples", s.defaultPath);
    EXPECT_EQ (1, audio.applied);
    EXPECT_EQ (juce::StringArray ({ "ALSA", "UAC2,hardware", "ak4458,ak5558,hardware", "48000", "128" }), audio.appliedValues);
    EXPECT_EQ (1, screen.shown);
    EXPECT_EQ ("Keystep 32", screen.last.midiInGlobal);
}

TEST_F (SettingsFileTest, MissingAttributesTakeTheirDefaults)
{
    settingsPath().create();
    settingsPath().replaceWithText ("<Other MIDIInGlobal=\"Pads\"/>");
    SettingsFile settings (base.get(), &audio, &screen);
    // The value 9 set before the load is expected to come back as 1. An attribute missing from the
    // file resets the setting to its default rather than keeping the in-memory value.
    settings.settings().midiOutChGlobal = 9;

    ASSERT_TRUE (settings.loadSettings()) << "the element's name is not checked";
    EXPECT_EQ ("Pads", settings.settings().midiInGlobal);
    EXPECT_EQ (1, settings.settings().midiOutChGlobal);
    // The audio side is still applied, once, with five empty strings.
    EXPECT_EQ (juce::StringArray ({ "", "", "", "", "" }), audio.appliedValues);
}

// Each value is checked on read: a channel outside 1..16 or a default folder that is no
// folder takes the default, with a log line, and is not written back.
TEST_F (SettingsFileTest, ValuesOutOfRangeOrOfTheWrongKindTakeTheirDefaults)
{
    // An existing folder under the base directory. Given as an absolute path it is kept; given as
    // the relative name "samples" it is refused.
    const auto folder = base.get().getChildFile ("samples");
    ASSERT_TRUE (folder.createDirectory());
    // The channel value 4294967297 is two to the thirty-second plus one. Cut down to 32 bits it
    // would give 1, which is in range, yet it must still be rejected. For paths, /dev/zero and the
    // settings file itself are not folders and are refused. An absolute path that does not exist,
    // such as an unplugged drive, is kept.
    const struct
    {
        const char* attribute;
        juce::String value;
        juce::String kept;   // what the setting holds after the read
        // Whether exactly one log line is expected, beginning with "loadSettings: " and the
        // attribute name.
        bool logged;
    } cases[] = {
        { "MIDIInChGlobal", "99", "1", true },
        { "MIDIInChGlobal", "-3", "1", true },
        { "MIDIInChGlobal", "0", "1", true },
        { "MIDIInChGlobal", "17", "1", true },
        { "MIDIInChGlobal", "seven", "1", true },
        { "MIDIInChGlobal", "4294967297", "1", true },
        { "MIDIInChGlobal", "16", "16", false },
        { "MIDIOutChGlobal", "99", "1", true },
        { "MIDIOutChGlobal", "1", "1", false },
        { "DefaultPath", "/dev/zero", "", true },
        { "DefaultPath", settingsPath().getFullPathName(), "", true },
        { "DefaultPath", "samples", "", true },
        { "DefaultPath", folder.getFullPathName(), folder.getFullPathName(), false },
        { "DefaultPath", "/media/usb/not-plugged-in", "/media/usb/not-plugged-in", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.value);
        // Each case writes a fresh file holding only the attribute under test, so every other
        // field reads as its default.
        juce::XmlElement document ("CorvelSettings");
        document.setAttribute (c.attribute, c.value);
        ASSERT_TRUE (settingsPath().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsPath().replaceWithText (document.toString()));
        CapturingLogger logger;
        // Loading accepts a null audio side and a null screen.
        SettingsFile settings (base.get(), nullptr, nullptr);
        ASSERT_TRUE (settings.loadSettings());
        const auto& s = settings.settings();
        const juce::String read = juce::String (c.attribute) == "MIDIInChGlobal"    ? juce::String (s.midiInChGlobal)
                                  : juce::String (c.attribute) == "MIDIOutChGlobal" ? juce::String (s.midiOutChGlobal)
                                                                                    : s.defaultPath;
        EXPECT_EQ (c.kept, read);
        EXPECT_EQ (c.logged ? 1 : 0, logger.lines.size()) << logger.lines.joinIntoString ("\n");
        if (c.logged)
            EXPECT_TRUE (logger.lines[0].startsWith ("loadSettings: " + juce::String (c.attribute))) << logger.lines[0];

        // Saving after the load must write the kept value, so a rejected value never reaches the
        // file.
        ASSERT_TRUE (settings.saveSettings());
        const auto written = juce::XmlDocument::parse (settingsPath());
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (c.kept, written->getStringAttribute (c.attribute));
    }
}

TEST_F (SettingsFileTest, MissingOrCorruptFileKeepsTheDefaults)
{
    // A null text means no file at all. The other three cases are files whose content cannot be
    // parsed.
    const struct { const char* name; const char* text; } cases[] = {
        { "missing", nullptr },
        { "empty", "" },
        { "cut off", "<?xml version=\"1.0\"?>\n<CorvelSettings MIDIInGlobal=\"Pa" },
        { "binary", "\x01\x02\xff\xfe garbage" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsPath().deleteFile();
        if (c.text != nullptr)
        {
            settingsPath().create();
            // With empty text, create() leaves a zero-length file and nothing more is written.
            if (std::strlen (c.text) > 0)
                settingsPath().replaceWithData (c.text, std::strlen (c.text));
        }
        CapturingLogger logger;
        FakeAudioSettings freshAudio;
        RecordingSettingsScreen freshScreen;
        SettingsFile settings (base.get(), &freshAudio, &freshScreen);

        // For every unreadable file the load returns false. The defaults stay in place, nothing is
        // applied or shown, and one log line names the full path.
        EXPECT_FALSE (settings.loadSettings());
        expectDefaults (settings.settings());
        EXPECT_EQ (0, freshAudio.applied);
        EXPECT_EQ (0, freshScreen.shown);
        EXPECT_TRUE (logger.contains ("loadSettings: no settings read from [" + settingsPath().getFullPathName()
                                      + "], keeping the defaults"));
    }

    // A FIFO in the file's place is refused at once rather than waited on.
    settingsPath().deleteFile();
    // mkfifo puts a named pipe where the file would be. Opening a pipe for reading can block until
    // some writer appears, so this load must return false without opening it for a blocking read.
    ASSERT_EQ (0, ::mkfifo (settingsPath().getFullPathName().toRawUTF8(), 0644));
    SettingsFile settings (base.get(), nullptr, nullptr);
    EXPECT_FALSE (settings.loadSettings());
    expectDefaults (settings.settings());
}

TEST_F (SettingsFileTest, FailedWriteKeepsTheOldFile)
{
    SettingsFile first (base.get(), &audio, nullptr);
    first.settings().midiInGlobal = "first";
    ASSERT_TRUE (first.saveSettings());
    const auto oldText = settingsPath().loadFileAsString();

    // The interrupted writer puts half the image into its temporary file and then reports failure.
    FailingFileWriter failing (FailingFileWriter::Failure::interrupted);
    SettingsFile second (base.get(), &audio, nullptr, &failing);
    second.settings().midiInGlobal = "second";
    EXPECT_FALSE (second.saveSettings());
    // The file written by the first save must stay byte for byte. The directory listing then
    // checks that no temporary file is left beside it.
    EXPECT_EQ (oldText, settingsPath().loadFileAsString());
    EXPECT_EQ (juce::StringArray ("settings.xml"), fileNamesIn (settingsPath().getParentDirectory()));

    // The settings folder's place is taken by a file: nothing can be created there.
    base.get().getChildFile ("Contents").deleteRecursively();
    // A plain file now sits where the Contents folder belongs. The first object's save, using its
    // default writer, cannot create the folders and must fail.
    base.get().getChildFile ("Contents").replaceWithText ("in the way");
    EXPECT_FALSE (first.saveSettings());
}
} // namespace sonavor::test
