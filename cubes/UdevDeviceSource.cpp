// The cubes' HID devices as libudev sees them: "hidraw" nodes and their USB parents.
#include "cubes/UdevDeviceSource.h"

#include "cubes/CubeLog.h"

#include <libudev.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>

namespace sonavor::cubes
{
namespace
{
// Parses a sysfs attribute as hex, so "1a2b" gives 0x1A2B. A missing attribute gives 0.
unsigned hexAttribute (udev_device* device, const char* name)
{
    const char* text = udev_device_get_sysattr_value (device, name);
    return text != nullptr ? (unsigned) std::strtoul (text, nullptr, 16) : 0u;
}

// The node's path and its USB parent's identifiers (0 without a USB parent).
CubeDeviceInfo describe (udev_device* device)
{
    CubeDeviceInfo info;
    // The path stays empty when the device has no node; enumerate() then skips it.
    if (const char* node = udev_device_get_devnode (device))
        info.path = node;
    // The parent is owned by the child and freed with it.
    if (auto* usb = udev_device_get_parent_with_subsystem_devtype (device, "usb", "usb_device"))
    {
        info.vendorId = hexAttribute (usb, "idVendor");
        info.productId = hexAttribute (usb, "idProduct");
    }
    return info;
}
} // namespace

UdevDeviceSource::~UdevDeviceSource()
{
    stop();
}

bool UdevDeviceSource::start()
{
    // Stopping first lets start() be called again without leaking the previous handles.
    stop();
    context = udev_new();
    if (context == nullptr)
    {
        cubeLog ("Cannot create udev monitor\n");
        return false;
    }
    // If a later step fails, the context is kept and is released by the next stop() or by the
    // destructor.
    monitor = udev_monitor_new_from_netlink (context, "udev");
    if (monitor == nullptr)
    {
        cubeLog ("Cannot create udev monitor\n");
        return false;
    }
    // Only hidraw devices are reported by the monitor.
    if (udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) < 0)
    {
        cubeLog ("Cannot add filter to udev monitor\n");
        udev_monitor_unref (monitor);
        monitor = nullptr;
        return false;
    }
    if (udev_monitor_enable_receiving (monitor) < 0)
    {
        cubeLog ("Cannot add device to watch list\n");
        udev_monitor_unref (monitor);
        monitor = nullptr;
        return false;
    }
    return true;
}

void UdevDeviceSource::stop()
{
    // The monitor is released before the context it was created from. Both are nulled, so a second
    // call does nothing.
    if (monitor != nullptr)
        udev_monitor_unref (monitor);
    if (context != nullptr)
        udev_unref (context);
    monitor = nullptr;
    context = nullptr;
}

std::vector<CubeDeviceInfo> UdevDeviceSource::enumerate()
{
    std::vector<CubeDeviceInfo> devices;
    // Returns an empty list until start() has created a context.
    if (context == nullptr)
        return devices;
    auto* enumeration = udev_enumerate_new (context);
    if (enumeration == nullptr)
        return devices;
    udev_enumerate_add_match_subsystem (enumeration, "hidraw");
    udev_enumerate_scan_devices (enumeration);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumeration))
    {
        if (auto* device = udev_device_new_from_syspath (context, udev_list_entry_get_name (entry)))
        {
            // describe() copies everything it needs, so the device can be released right after.
            auto info = describe (device);
            if (! info.path.empty())
                devices.push_back (std::move (info));
            udev_device_unref (device);
        }
    }
    udev_enumerate_unref (enumeration);
    return devices;
}

int UdevDeviceSource::monitorDescriptor() const
{
    // Returns -1 before start() succeeds. Otherwise it returns the descriptor a caller can poll
    // before calling readEvent().
    return monitor != nullptr ? udev_monitor_get_fd (monitor) : -1;
}

std::optional<CubeDeviceEvent> UdevDeviceSource::readEvent()
{
    if (monitor == nullptr)
        return std::nullopt;
    // A null device here yields no event.
    auto* device = udev_monitor_receive_device (monitor);
    if (device == nullptr)
        return std::nullopt;

    CubeDeviceEvent event;
    event.device = describe (device);
    const char* action = udev_device_get_action (device);
    // Actions other than "add" and "remove" leave the action at its default.
    if (action != nullptr && std::strcmp (action, "add") == 0)
        event.action = CubeDeviceEvent::Action::add;
    else if (action != nullptr && std::strcmp (action, "remove") == 0)
        event.action = CubeDeviceEvent::Action::remove;
    udev_device_unref (device);
    return event;
}

int UdevDeviceSource::openDevice (const std::string& path)
{
    // Opened non-blocking so writeReport's poll path, not the write call, waits on a busy device.
    // O_CLOEXEC keeps the descriptor out of child processes. Failure returns open's -1.
    return ::open (path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
}
} // namespace sonavor::cubes
