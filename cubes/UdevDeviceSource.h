// The cubes' HID devices as libudev sees them: "hidraw" nodes and their USB parents.
#pragma once

#include "cubes/CubeDeviceSource.h"

struct udev;
struct udev_monitor;

namespace sonavor::cubes
{
class UdevDeviceSource final : public CubeDeviceSource
{
public:
    UdevDeviceSource() = default;
    ~UdevDeviceSource() override;

    bool start() override;
    void stop() override;
    std::vector<CubeDeviceInfo> enumerate() override;
    int monitorDescriptor() const override;
    std::optional<CubeDeviceEvent> readEvent() override;
    int openDevice (const std::string& path) override;

private:
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};
} // namespace sonavor::cubes
