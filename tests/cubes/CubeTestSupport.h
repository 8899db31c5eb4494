// Stand-ins for the cubes' HID devices (one socket pair per device) and their hot-plug
// monitor, an event recorder, a log capture and report builders for the cube driver tests.
#pragma once

#include "cubes/CubeDriver.h"
#include "cubes/CubeLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sonavor::cubes::test
{
using Report = std::array<std::uint8_t, kReportSize>;

inline Report makeReport (std::uint8_t code, std::initializer_list<std::pair<int, std::uint8_t>> bytes = {})
{
    Report report {};
    report[0] = kReportId;
    report[1] = code;
    for (const auto& [index, value] : bytes)
        report[(size_t) index] = value;
    return report;
}

inline Report askNumber (std::uint16_t uid, bool slave = false, bool present = true)
{
    return makeReport (cmdAskNbr, { { 2, (std::uint8_t) (uid >> 8) }, { 3, (std::uint8_t) uid },
                                    { 5, (std::uint8_t) slave }, { 6, (std::uint8_t) present } });
}

inline Report slaveLogin (std::uint16_t uid)
{
    return makeReport (cmdSl, { { 2, (std::uint8_t) (uid >> 8) }, { 3, (std::uint8_t) uid } });
}

// The master's list: the uids in slot order (others empty), with a sequence byte.
inline Report masterList (std::vector<std::uint16_t> uids, std::uint8_t sequence = 0)
{
    auto report = makeReport (cmdMl, { { 5, sequence } });
    uids.resize (kListEntries, kNoUid);
    for (size_t entry = 0; entry < uids.size(); ++entry)
    {
        report[6 + 2 * entry] = (std::uint8_t) (uids[entry] >> 7);
        report[7 + 2 * entry] = (std::uint8_t) (uids[entry] & 0x7F);
    }
    return report;
}

// The test's end of a stand-in device: it writes the cube's reports and reads the replies.
class CubeEnd
{
public:
    explicit CubeEnd (int descriptor) : fd (descriptor) {}
    ~CubeEnd() { hangUp(); }
    CubeEnd (const CubeEnd&) = delete;

    void send (const Report& report) const { sendBytes (report.data(), report.size()); }
    void sendBytes (const std::uint8_t* data, size_t size) const
    {
        ASSERT_EQ (::write (fd, data, size), (ssize_t) size);
    }

    // The next reply, or nullopt when none comes within two seconds.
    std::optional<Report> receive (int timeoutMs = 2000) const
    {
        pollfd readable { fd, POLLIN, 0 };
        if (::poll (&readable, 1, timeoutMs) <= 0)
            return std::nullopt;
        Report reply {};
        if (::read (fd, reply.data(), reply.size()) != (ssize_t) reply.size())
            return std::nullopt;
        return reply;
    }

    bool hasReply() const { return receive (0).has_value(); }

    void hangUp()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

private:
    int fd;
};

// Devices the test plugs and unplugs; owned by the driver, driven through a pointer.
class StandInSource final : public CubeDeviceSource
{
public:
    StandInSource()
    {
        if (::pipe2 (monitorPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            ADD_FAILURE() << "pipe";
    }
    ~StandInSource() override
    {
        ::close (monitorPipe[0]);
        ::close (monitorPipe[1]);
        for (auto& [path, fd] : nodes)
            ::close (fd);
    }

    // A device node; `present` ones are found by enumeration. The cube's end is returned.
    std::unique_ptr<CubeEnd> addDevice (const std::string& path, bool present = false,
                                        unsigned vendorId = 0x16C0, unsigned productId = 0x07BC)
    {
        int pair[2];
        if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            ADD_FAILURE() << "socketpair";
        std::lock_guard guard (mutex);
        nodes[path] = pair[0];
        infos[path] = { path, vendorId, productId };
        if (present)
            presentPaths.push_back (path);
        return std::make_unique<CubeEnd> (pair[1]);
    }

    void plug (const std::string& path) { post ({ CubeDeviceEvent::Action::add, infos.at (path) }); }
    void unplug (const std::string& path) { post ({ CubeDeviceEvent::Action::remove, { path, 0, 0 } }); }

    bool start() override { return true; }
    void stop() override {}
    std::vector<CubeDeviceInfo> enumerate() override
    {
        std::lock_guard guard (mutex);
        std::vector<CubeDeviceInfo> found;
        for (const auto& path : presentPaths)
            found.push_back (infos.at (path));
        return found;
    }
    int monitorDescriptor() const override { return monitorPipe[0]; }
    std::optional<CubeDeviceEvent> readEvent() override
    {
        char byte;
        if (::read (monitorPipe[0], &byte, 1) != 1)
            return std::nullopt;
        std::lock_guard guard (mutex);
        if (events.empty())
            return std::nullopt;
        auto event = events.front();
        events.pop_front();
        return event;
    }
    int openDevice (const std::string& path) override
    {
        std::lock_guard guard (mutex);
        const auto node = nodes.find (path);
        return node != nodes.end() ? ::fcntl (node->second, F_DUPFD_CLOEXEC, 0) : -1;
    }

private:
    void post (CubeDeviceEvent event)
    {
        {
            std::lock_guard guard (mutex);
            events.push_back (std::move (event));
        }
        const char byte = 1;
        ASSERT_EQ (::write (monitorPipe[1], &byte, 1), 1);
    }

    std::mutex mutex;
    int monitorPipe[2] { -1, -1 };
    std::map<std::string, int> nodes;
    std::map<std::string, CubeDeviceInfo> infos;
    std::vector<std::string> presentPaths;
    std::deque<CubeDeviceEvent> events;
};

struct RecordedEvent
{
    void* key;
    int cube;
    int event;
    std::intptr_t value;
    std::vector<std::uint8_t> data; // radio debug bytes, when the event carries them

    friend bool operator== (const RecordedEvent& a, const RecordedEvent& b)
    {
        return a.key == b.key && a.cube == b.cube && a.event == b.event && a.value == b.value;
    }
};

// Every callback delivery, in order. One recorder at a time (the callback has no context
// besides its key).
class EventRecorder
{
public:
    EventRecorder() { current = this; }
    ~EventRecorder() { current = nullptr; }

    static void callback (void* key, int cube, int event, void* data, std::intptr_t value)
    {
        RecordedEvent recorded { key, cube, event, value, {} };
        if (event == eventRadioDebug)
            recorded.data.assign ((std::uint8_t*) data, (std::uint8_t*) data + 48);
        if (event == eventExtended)
        {
            // The value carries the block's address.
            const auto* block = reinterpret_cast<const CubeExtendedData*> (value);
            recorded.data.assign (block->bytes, block->bytes + 8);
            recorded.value = block->number;
        }
        std::lock_guard guard (current->mutex);
        current->events.push_back (std::move (recorded));
    }

    std::vector<RecordedEvent> take()
    {
        std::lock_guard guard (mutex);
        return std::exchange (events, {});
    }

    // The events of these codes, as (cube, event, value) triples.
    std::vector<std::array<std::intptr_t, 3>> codes (std::vector<RecordedEvent> recorded)
    {
        std::vector<std::array<std::intptr_t, 3>> triples;
        for (const auto& event : recorded)
            triples.push_back ({ event.cube, event.event, event.value });
        return triples;
    }

private:
    static inline EventRecorder* current = nullptr;
    std::mutex mutex;
    std::vector<RecordedEvent> events;
};

// Log lines while it lives, instead of standard output.
class LogCapture
{
public:
    LogCapture() { setCubeLogSink (&LogCapture::sink); }
    ~LogCapture()
    {
        setCubeLogSink (nullptr);
        std::lock_guard guard (mutex());
        lines().clear();
    }

    bool contains (const std::string& text) const
    {
        std::lock_guard guard (mutex());
        for (const auto& line : lines())
            if (line.find (text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::mutex& mutex() { static std::mutex m; return m; }
    static std::vector<std::string>& lines() { static std::vector<std::string> l; return l; }
    static void sink (const char* line)
    {
        std::lock_guard guard (mutex());
        lines().push_back (line);
    }
};

// Waits up to five seconds for a condition the pump thread brings about.
template <typename Condition>
bool eventually (Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}
} // namespace sonavor::cubes::test
