// Where the pump thread finds the cubes' HID devices: the ones present at start, hot-plug
// events, and the opening of a device node.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonavor::cubes
{
// A HID device node and the identifiers of the USB device it belongs to (0 when it has none).
struct CubeDeviceInfo
{
    std::string path;
    unsigned vendorId = 0;
    unsigned productId = 0;
};

struct CubeDeviceEvent
{
    enum class Action { add, remove, other };
    Action action = Action::other;
    CubeDeviceInfo device;
};

// Every call comes from the pump thread, between one start() and its stop().
class CubeDeviceSource
{
public:
    virtual ~CubeDeviceSource() = default;

    // Prepares the hot-plug monitor; false when it cannot be had (logged; devices present
    // at start are still served).
    virtual bool start() = 0;

    // Releases the monitor and everything start() took.
    virtual void stop() = 0;

    // The HID devices present now.
    virtual std::vector<CubeDeviceInfo> enumerate() = 0;

    // Descriptor that becomes readable when an event waits, or -1 without a monitor.
    virtual int monitorDescriptor() const = 0;

    // The waiting event; nullopt when none could be read.
    virtual std::optional<CubeDeviceEvent> readEvent() = 0;

    // Opens a device node for reading and writing reports; a descriptor, or -1.
    virtual int openDevice (const std::string& path) = 0;
};
} // namespace sonavor::cubes
