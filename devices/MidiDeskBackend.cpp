// MIDI inputs of the desk: virtual devices of our own that play a standard MIDI file or
// the raw bytes written into a FIFO, in real time, through the same path as a real port.
#include "devices/MidiDeskBackend.h"

#include "devices/MidiByteParser.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace sonavor
{
namespace
{
    double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

    bool isRegularFile (const juce::File& path)
    {
        struct stat info {};
        return ::stat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    bool isFifo (const juce::File& path)
    {
        struct stat info {};
        return ::stat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    // A desk port: one thread of its own delivers the messages while the port runs.
    class DeskInputPort : public MidiInputPort, protected juce::Thread
    {
    public:
        DeskInputPort (const juce::String& portName, MidiInputReceiver& r)
            : juce::Thread ("MIDI " + portName), name (portName), receiver (r)
        {
        }
        // Stops the thread first, so no message is in flight when the port goes.
        ~DeskInputPort() override { stopThread (2000); }

        juce::String getName() const override { return name; }
        void start() override { startThread(); }
        void stop() override { stopThread (2000); }

    protected:
        void deliver (const juce::MidiMessage& message) { receiver.handleIncomingMidiMessage (this, message); }

    private:
        juce::String name;
        MidiInputReceiver& receiver;
    };

    // Plays a MIDI file's events at their times, from the start each time the port starts.
    class MidiFilePort final : public DeskInputPort
    {
    public:
        MidiFilePort (const juce::String& portName, MidiInputReceiver& r, juce::MidiMessageSequence events)
            : DeskInputPort (portName, r), sequence (std::move (events))
        {
        }
        ~MidiFilePort() override { stopThread (2000); }

    private:
        void run() override
        {
            const double startSec = nowSeconds();
            for (int i = 0; i < sequence.getNumEvents() && ! threadShouldExit(); ++i)
            {
                const auto& message = sequence.getEventPointer (i)->message;
                const double dueSec = startSec + message.getTimeStamp();
                for (double now = nowSeconds(); now < dueSec && ! threadShouldExit(); now = nowSeconds())
                    wait (juce::jlimit (1, 100, (int) ((dueSec - now) * 1000.0)));
                if (threadShouldExit())
                    return;
                auto timed = message;
                timed.setTimeStamp (nowSeconds());
                deliver (timed);
            }
        }

        juce::MidiMessageSequence sequence;
    };

    // Reads a FIFO's bytes as they come. The FIFO is held open for writing too, so it never
    // reaches end-of-file between two writers.
    class MidiFifoPort final : public DeskInputPort
    {
    public:
        MidiFifoPort (const juce::String& portName, MidiInputReceiver& r, int fifoFd)
            : DeskInputPort (portName, r), fd (fifoFd)
        {
        }
        ~MidiFifoPort() override
        {
            stopThread (2000);
            ::close (fd);
        }

    private:
        void run() override
        {
            std::uint8_t buffer[256];
            while (! threadShouldExit())
            {
                pollfd p { fd, POLLIN, 0 };
                const int ready = ::poll (&p, 1, 50);
                if (ready < 0 && errno != EINTR)
                    return;
                if (ready <= 0)
                    continue;
                const auto n = ::read (fd, buffer, sizeof (buffer));
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0)
                    return;
                parser.feed (buffer, (int) n, nowSeconds(), [this] (const juce::MidiMessage& m) { deliver (m); });
            }
        }

        int fd;
        MidiByteParser parser;
    };

    // The file's tracks merged into one sequence in seconds, without meta events; empty
    // optional when the file is not a readable MIDI file.
    std::optional<juce::MidiMessageSequence> readMidiFile (const juce::File& path)
    {
        if (! isRegularFile (path) || path.getSize() > MidiDeskBackend::kMaxMidiFileBytes)
            return {};
        juce::FileInputStream stream (path);
        juce::MidiFile file;
        if (! stream.openedOk() || ! file.readFrom (stream, true))
            return {};
        file.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence merged;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* event : *file.getTrack (t))
                if (! event->message.isMetaEvent())
                    merged.addEvent (event->message);
        merged.sort();
        return merged;
    }
} // namespace

MidiDeskBackend::MidiDeskBackend (MidiPortBackend& systemDevices) : system (systemDevices) {}

void MidiDeskBackend::addSource (const juce::String& name, SourceKind kind, const juce::File& path)
{
    sources.push_back ({ name, kind, path });
}

const MidiDeskBackend::Source* MidiDeskBackend::findSource (const juce::String& name) const
{
    for (const auto& s : sources)
        if (s.name == name)
            return &s;
    return nullptr;
}

juce::StringArray MidiDeskBackend::getInputNames()
{
    auto names = system.getInputNames();
    for (const auto& s : sources)
        if (s.path.exists())
            names.addIfNotAlreadyThere (s.name);
    return names;
}

std::unique_ptr<MidiInputPort> MidiDeskBackend::openInput (const juce::String& name, MidiInputReceiver& receiver)
{
    const auto* source = findSource (name);
    if (source == nullptr)
        return system.openInput (name, receiver);

    if (source->kind == SourceKind::midiFile)
    {
        auto events = readMidiFile (source->path);
        if (! events)
            return {};
        return std::make_unique<MidiFilePort> (name, receiver, std::move (*events));
    }

    if (! isFifo (source->path))
        return {};
    const int fd = ::open (source->path.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISFIFO (info.st_mode))
    {
        ::close (fd);
        return {};
    }
    return std::make_unique<MidiFifoPort> (name, receiver, fd);
}
} // namespace sonavor
