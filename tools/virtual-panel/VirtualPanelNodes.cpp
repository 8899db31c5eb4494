// The FIFOs that stand in for the panel's evdev nodes, and the records written into them.
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace sonavor::virtualpanel
{
namespace
{
// Builds one evdev record from a gettimeofday-style stamp; type and code are narrowed to the
// 16-bit fields of input_event.
input_event record (const timeval& stamp, int type, int code, int value)
{
    input_event event {};
    event.input_event_sec = stamp.tv_sec;
    event.input_event_usec = stamp.tv_usec;
    event.type = (__u16) type;
    event.code = (__u16) code;
    event.value = value;
    return event;
}
} // namespace

// Closes only descriptors that create opened; slots still at -1 are skipped.
VirtualPanelNodes::~VirtualPanelNodes()
{
    for (auto& fd : fds)
        if (fd >= 0)
            ::close (fd);
}

// Each device node is set up in turn, and the first failure returns at once; nodes opened before
// it stay open in fds until a later create or the destructor closes them.
bool VirtualPanelNodes::create (const sonavor::SystemRoot& root, juce::String& error)
{
    for (int device = 0; device < kNumPanelDevices; ++device)
    {
        // root.map places the device path below the system root, and contains rejects a mapped
        // path that ends up outside it.
        const auto node = root.map (kPanelDeviceNodes[(std::size_t) device]);
        const auto path = node.getFullPathName();
        if (! root.contains (node))
        {
            error = path + " leads outside " + root.getRoot().getFullPathName();
            return false;
        }
        if (! node.getParentDirectory().createDirectory())
        {
            error = "cannot create the folder " + node.getParentDirectory().getFullPathName();
            return false;
        }
        struct stat info {};
        // lstat does not follow a symbolic link, so a link at the path counts as not a FIFO and is
        // refused rather than written through.
        if (::lstat (path.toRawUTF8(), &info) == 0)
        {
            if (! S_ISFIFO (info.st_mode))
            {
                error = path + " exists and is not a FIFO; it is left as it is";
                return false;
            }
        }
        else if (::mkfifo (path.toRawUTF8(), 0660) != 0)
        {
            error = "cannot create the FIFO " + path + ": " + juce::String (std::strerror (errno));
            return false;
        }
        // Closing an earlier descriptor first lets create run again on the same object without
        // leaking one.
        auto& fd = fds[(std::size_t) device];
        if (fd >= 0)
            ::close (fd);
        // On Linux a read-write open of a FIFO returns at once without a reader; O_NONBLOCK makes
        // a full FIFO fail the write instead of stalling the caller.
        fd = ::open (path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            error = "cannot open the FIFO " + path + ": " + juce::String (std::strerror (errno));
            return false;
        }
    }
    return true;
}

bool VirtualPanelNodes::writeRecords (int device, const input_event* records, int count)
{
    // Bad device numbers, unopened nodes and empty reports are refused before any state changes.
    if (device < 0 || device >= kNumPanelDevices || fds[(std::size_t) device] < 0 || count <= 0)
        return false;
    const auto fd = fds[(std::size_t) device];
    auto& overrun = overrunPending[(std::size_t) device];

    // A report is at most a few records, well inside the size a FIFO writes atomically.
    input_event report[8];
    int n = 0;
    // A pending overrun puts SYN_DROPPED first, stamped with the first record's time; it takes one
    // of the eight slots, leaving seven for the report.
    if (overrun)
    {
        const timeval stamp { (time_t) records[0].input_event_sec, (suseconds_t) records[0].input_event_usec };
        report[n++] = record (stamp, EV_SYN, SYN_DROPPED, 0);
    }
    for (int i = 0; i < count && n < (int) std::size (report); ++i)
        report[n++] = records[i];

    const auto bytes = sizeof (input_event) * (std::size_t) n;
    ssize_t written;
    // Retries only when a signal interrupts the write; EAGAIN from a full FIFO falls through to
    // the drop below.
    do
        written = ::write (fd, report, bytes);
    while (written < 0 && errno == EINTR);
    // The pending overrun is cleared only once a whole report, notice included, has gone through.
    if (written == (ssize_t) bytes)
    {
        overrun = false;
        return true;
    }
    // A full FIFO takes nothing of a write this small: the report is lost, as the kernel
    // loses events when its reader falls behind.
    ++droppedReports;
    // For example, a detent lost to a full FIFO makes the next report on that device start with
    // SYN_DROPPED.
    overrun = true;
    return false;
}

bool VirtualPanelNodes::writeDetent (int encoder, int direction, const timeval& stamp)
{
    if (encoder < 0 || encoder >= kNumEncoders)
        return false;
    // Any negative direction becomes -1 and anything else +1, so a turn of -3 detents writes -1
    // three times.
    const input_event report[] { record (stamp, EV_REL, REL_X, direction < 0 ? -1 : 1),
                                 record (stamp, EV_SYN, SYN_REPORT, 0) };
    return writeRecords (kEncoderDevice[(std::size_t) encoder], report, 2);
}

bool VirtualPanelNodes::writeKey (KeyGroup group, int code, int value, const timeval& stamp)
{
    if (group == KeyGroup::pushKeys)
    {
        const input_event report[] { record (stamp, EV_KEY, code, value), record (stamp, EV_SYN, SYN_REPORT, 0) };
        return writeRecords (kPushKeyDevice, report, 2);
    }
    // The MSC_SCAN record carries the key code itself as the scan value.
    const input_event report[] { record (stamp, EV_MSC, MSC_SCAN, code), record (stamp, EV_KEY, code, value),
                                 record (stamp, EV_SYN, SYN_REPORT, 0) };
    return writeRecords (kKeyMatrixDevice, report, 3);
}

bool VirtualPanelNodes::writeOverrun (int device, const timeval& stamp)
{
    const auto notice = record (stamp, EV_SYN, SYN_DROPPED, 0);
    return writeRecords (device, &notice, 1);
}

// Wall-clock seconds and microseconds, the same two fields input_event stores.
timeval VirtualPanelNodes::now() noexcept
{
    timeval stamp {};
    ::gettimeofday (&stamp, nullptr);
    return stamp;
}
} // namespace sonavor::virtualpanel
