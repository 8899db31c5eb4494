// The desk's own MIDI inputs: a MIDI file played in real time and a FIFO byte stream,
// through the same ports as a real device.
#include "MidiFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace sonavor::test
{
namespace
{
    // Waits up to two seconds for the condition.
    template <typename Condition>
    bool eventually (Condition&& condition)
    {
        // The deadline is fixed once, before the first check. After that the condition is polled
        // every 2 ms, so a reader thread that never delivers fails the test after two seconds
        // instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (! condition())
        {
            // The deadline is checked only after the condition has failed, so a condition that
            // turns true just before the deadline still returns true.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    // Messages may arrive on the port's own thread while the test thread reads count(). The mutex
    // guards both vectors, which grow together, so sources[i] is the port that delivered
    // messages[i].
    struct Recorder final : MidiInputReceiver
    {
        void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& m) override
        {
            const std::scoped_lock lock (mutex);
            messages.push_back (m);
            sources.push_back (source);
        }
        // This takes the same lock as the delivering thread, so eventually() can poll it while
        // messages are still arriving.
        size_t count()
        {
            const std::scoped_lock lock (mutex);
            return messages.size();
        }
        std::mutex mutex;
        std::vector<juce::MidiMessage> messages;
        std::vector<MidiInputPort*> sources;
    };

    // At 120 beats per minute and 960 ticks per beat: a note at 0, its end at 50 ms, a
    // controller at 100 ms, on two tracks.
    void writeMidiFile (const juce::File& path)
    {
        // No tempo event is written, so the file plays at the MIDI default of 120 bpm, or 500 ms a
        // beat. At 960 ticks per beat, tick 96 is 96/960 × 500 = 50 ms and tick 192 is 100 ms.
        juce::MidiMessageSequence notes, controllers;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60), 96);
        // The meta event at tick 10 falls between the note on and the note off. The test expects
        // exactly three played messages, so it must be dropped.
        notes.addEvent (juce::MidiMessage::textMetaEvent (1, "meta, never played"), 10);
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 192);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        // The controller is on its own track, so playback must merge the two tracks by time for
        // the order on-off-controller to hold.
        file.addTrack (notes);
        file.addTrack (controllers);
        // The old file is deleted first because a juce::FileOutputStream opened on an existing
        // file writes at its end rather than replacing it.
        path.deleteFile();
        juce::FileOutputStream out (path);
        // These ASSERTs return only from this helper. A failed write leaves the calling test
        // running, and its later expectations then fail.
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (file.writeTo (out));
    }

    // createTempFile yields an unused path under the temp directory. The constructor makes that
    // path a folder, and the destructor removes it with everything in it, FIFOs included.
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File file (const char* name) const { return folder.getChildFile (name); }
        juce::File folder = juce::File::createTempFile ("midi-desk");
    };

    // Mode 0600 gives read and write to the owner only. mkfifo fails, and this returns false, if
    // the path already exists.
    bool makeFifo (const juce::File& path) { return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0; }

    void writeBytes (const juce::File& fifo, std::initializer_list<std::uint8_t> bytes)
    {
        // A write-only open of a FIFO normally blocks until a reader has it open. With O_NONBLOCK
        // it fails at once instead, so the assert catches a desk that has not opened the FIFO
        // rather than hanging.
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        const std::vector<std::uint8_t> data (bytes);
        // The write is a single call. A write this short (under PIPE_BUF) goes into a pipe whole.
        EXPECT_EQ (::write (fd, data.data(), data.size()), (ssize_t) data.size());
        ::close (fd);
    }
} // namespace

TEST (MidiDesk, PlaysAMidiFileInRealTimeWithoutItsMetaEvents)
{
    TempFolder temp;
    writeMidiFile (temp.file ("song.mid"));
    ScriptedMidiBackend system;
    system.inputs = { "Keys" };
    MidiDeskBackend desk (system);
    desk.addSource ("Desk Song", MidiDeskBackend::SourceKind::midiFile, temp.file ("song.mid"));
    // The desk's own sources are listed after the system's device names.
    EXPECT_EQ (desk.getInputNames(), (juce::StringArray { "Keys", "Desk Song" }));

    Recorder recorder;
    auto port = desk.openInput ("Desk Song", recorder);
    ASSERT_NE (port, nullptr);
    EXPECT_EQ (port->getName(), "Desk Song");
    port->start();
    // The test waits for the three playable events; the meta event never comes.
    ASSERT_TRUE (eventually ([&] { return recorder.count() >= 3; }));
    // The reads below take no lock, so the test relies on destroying the port to end delivery
    // first.
    port.reset();

    ASSERT_EQ (recorder.messages.size(), 3u);
    EXPECT_TRUE (recorder.messages[0].isNoteOn());
    EXPECT_TRUE (recorder.messages[1].isNoteOff());
    EXPECT_TRUE (recorder.messages[2].isController());
    // Played at its time, not at once: the controller comes 100 ms after the note.
    EXPECT_GE (recorder.messages[2].getTimeStamp() - recorder.messages[0].getTimeStamp(), 0.095);
    // The note and the controller came from different tracks, but both arrived through the same
    // port object.
    EXPECT_EQ (recorder.sources[0], recorder.sources[2]);
}

TEST (MidiDesk, AFifoPlaysTheModulesAndUnplugsWhenItsFileGoes)
{
    TempFolder temp;
    const auto fifo = temp.file ("board-midi");
    MidiRig rig;
    // The source is registered before its FIFO exists, so the poll below finds no device for it
    // yet.
    rig.desk.addSource ("Desk FIFO", MidiDeskBackend::SourceKind::fifo, fifo);
    // Both modules listen on channel 1, so the second note on goes to slot 1 once slot 0 is taken.
    rig.addMidiModule (0, { 1 });
    rig.addMidiModule (1, { 1 });
    rig.manager.poll();
    EXPECT_EQ (rig.ports.getGlobalInput(), nullptr);  // no FIFO yet: no device

    ASSERT_TRUE (makeFifo (fifo));
    // Once mkfifo has made the path a FIFO, the poll finds the new device and makes it the global
    // input.
    rig.manager.poll();
    ASSERT_EQ (rig.ports.getMidiInputNameGlobal(), "Desk FIFO");

    // Trace: 0x90 60 100 is note on 60, channel 1. 0xF8 is a real-time clock, which may sit
    // between messages without ending running status, so 64 100 reuses 0x90 as note on 64. 0xE0
    // 0x00 is a pitch bend missing its second data byte.
    writeBytes (fifo, { 0x90, 60, 100, 0xF8, 64, 100, 0xE0, 0x00 });  // running status, a bend cut short
    ASSERT_TRUE (eventually ([&] { return rig.voice (1).note.get() == 64; }));
    EXPECT_EQ (rig.voice (0).note.get(), 60);
    writeBytes (fifo, { 0x80, 60, 0 });
    ASSERT_TRUE (eventually ([&] { return rig.voice (0).gate.get() == 0.0f; }));
    // The cut-short bend must have left the bend at zero.
    EXPECT_EQ (rig.voice (0).bend.get(), 0.0f);

    // Removing the path counts as an unplug. The next poll must close the port and clear the
    // global input.
    fifo.deleteFile();
    rig.manager.poll();
    EXPECT_EQ (rig.ports.getGlobalInput(), nullptr);
    EXPECT_EQ (rig.ports.numOpenInputs(), 0);
}

TEST (MidiDesk, SourcesOfTheWrongKindRefuseToOpen)
{
    TempFolder temp;
    ASSERT_TRUE (makeFifo (temp.file ("fifo")));
    // The text starts with the MIDI header tag but cannot be parsed as a MIDI file.
    temp.file ("garbage.mid").replaceWithText ("MThd but not really a MIDI file");
    temp.file ("plain").replaceWithText ("text");
    temp.file ("folder").createDirectory();
    ScriptedMidiBackend system;
    MidiDeskBackend desk (system);

    // Each case pairs a path with the kind it is registered as. Every pair is a wrong file type,
    // unparsable, or missing.
    const struct
    {
        const char* path;
        MidiDeskBackend::SourceKind kind;
    } cases[] = {
        { "fifo", MidiDeskBackend::SourceKind::midiFile },  // a FIFO where a file belongs
        { "garbage.mid", MidiDeskBackend::SourceKind::midiFile },
        { "folder", MidiDeskBackend::SourceKind::midiFile },
        { "absent.mid", MidiDeskBackend::SourceKind::midiFile },
        { "plain", MidiDeskBackend::SourceKind::fifo },
        { "folder", MidiDeskBackend::SourceKind::fifo },
        { "absent", MidiDeskBackend::SourceKind::fifo },
    };
    Recorder recorder;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Each case gets its own source name so no case reopens an earlier one.
        const auto name = "Desk " + juce::String ((int) i);
        desk.addSource (name, cases[i].kind, temp.file (cases[i].path));
        // Streaming the path into the expectation names the failing case in the output.
        EXPECT_EQ (desk.openInput (name, recorder), nullptr) << cases[i].path;
    }
    // /dev/null is a character device, not a FIFO.
    desk.addSource ("Desk Null", MidiDeskBackend::SourceKind::fifo, juce::File ("/dev/null"));
    EXPECT_EQ (desk.openInput ("Desk Null", recorder), nullptr);
}
} // namespace sonavor::test
