// The cube controller driver: the cube table, the callback registry, the open HID devices and
// the pump thread that reads their reports and answers the cubes' numbering requests.
#pragma once

#include "cubes/CubeDeviceSource.h"
#include "cubes/CubeInfo.h"
#include "cubes/CubeStatusBlock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sonavor::cubes
{
// Called on the pump thread once per registered key. `data` points at event data that lives
// only for the call (radio debug bytes, a CubeExtendedData); `value` is the event's number
// (or, for a code-66 report, the address of its CubeExtendedData). A callback must hand its
// work to the program's own threads and must not remove the last key.
using CubeEventCallback = void (*) (void* key, int cube, int event, void* data, std::intptr_t value);

class CubeDriver
{
public:
    // `runsPump` false keeps the thread from ever starting: the report handler is then driven
    // by handleReport() alone (the report fuzzer does this).
    explicit CubeDriver (std::unique_ptr<CubeDeviceSource> source, bool runsPump = true);
    ~CubeDriver();
    CubeDriver (const CubeDriver&) = delete;
    CubeDriver& operator= (const CubeDriver&) = delete;

    //==============================================================================
    // Registry. Program threads, never from inside a callback.

    // Resets every cube record, then registers the key; the first key starts the pump thread.
    // False when the key cannot be held (256 keys already).
    bool setEventCallback (CubeEventCallback callback, void* key);

    // Removes a key; the last one stops the pump thread (promptly: its poll is woken) and
    // closes every device.
    void removeEventCallback (void* key);

    bool isPumpRunning() const noexcept { return pumpRunning.load(); }
    int numKeys() const;

    //==============================================================================
    // Setters and getters of the cube table. Any thread; cube numbers 0..15.

    // 24-bit 0xRRGGBB colour; sets its changed flag and mirrors it in the status block.
    void setColor (int cube, std::uint32_t rgb);

    // The cube's algorithm becomes 3, the only one the cubes of this line run, whatever is
    // asked; the changed flag is set and the value mirrored.
    void setAlgo (int cube, int algo);

    // 0 master, 1 slave; -1 (logged) outside 0..15.
    int getMode (int cube) const;
    bool isMaster (int cube) const;

    // Tells the master to forget a cube and clears the cube's record. Number 0..15.
    void forgetCube (int number);

    // Logs one line per cube.
    void printInfo() const;

    std::uint32_t getColor (int cube) const;   // from the status block, 0 outside 0..15
    int getAlgo (int cube) const;              // from the status block, 0 outside 0..15
    bool isActive (int cube) const;

    // Sensor value of a face 0..7 (first byte of its 16-byte record); 127 and false when the
    // face reports nothing or the arguments are out of range.
    bool getSensor (int cube, int face, int& value) const;

    // The distinct face-connection pairs over all cubes (at most 128).
    std::vector<FacePair> getTopologyPairs() const;

    // A copy of one record (a default record outside 0..15).
    CubeInfo getCubeInfo (int cube) const;

    int numOpenDevices() const;

    //==============================================================================
    // Pump-thread work, public for the report fuzzer and the tests.

    // Handles one report read from the open device with index `device`.
    void handleReport (int device, const std::uint8_t* data, std::size_t size);

    // Opens a device and adds it to the list; a status code.
    int attachDevice (const CubeDeviceInfo& info);

    // Closes the device with this path (case-insensitive) and hands mastership on.
    void detachDevice (const std::string& path);

    // True for the USB (vendor, product) pairs of the cubes.
    static bool isWatched (unsigned vendorId, unsigned productId) noexcept;

private:
    struct Device
    {
        std::string path;
        int fd = -1;
        std::array<std::uint8_t, kReportSize> buffer {};
    };

    struct PendingEvent
    {
        int cube = 0;
        int event = 0;
        std::intptr_t value = 0;
        std::array<std::uint8_t, 48> bytes {};
        CubeExtendedData extended;
        enum class Data { none, bytes, extended } data = Data::none;
    };

    using Report = std::array<std::uint8_t, kReportSize>;

    // Everything below with the suffix Locked runs with `lock` held.
    void resetCubesLocked();
    int sendLocked (int cube, int device, Report& report);
    void queueLocked (int cube, int event, std::intptr_t value = 0);
    void deliverEvents();
    int findUidLocked (std::uint16_t uid) const noexcept;
    int findFreeNumberLocked() const noexcept;
    // The number a uid holds, else the first inactive number, now given to it; -1 (logged)
    // when every number is taken.
    int numberForUidLocked (std::uint16_t uid, int command);
    int masterLocked() const noexcept;
    int deviceCubeLocked (int device) const noexcept;
    bool deviceOpenLocked (int device) const noexcept;
    void makeMasterLocked (int cube, int device);
    void activateLocked (int cube);
    void deactivateLocked (int cube);
    void rebuildPairsLocked();
    void closeAllDevicesLocked();

    // The report handler, one function per command family.
    void handleAskNumber (int device, const std::uint8_t* report);
    void handleTopologyList (const std::uint8_t* report);
    void handleMasterList (int device, const std::uint8_t* report);
    void handleSlaveLogin (int device, const std::uint8_t* report);

    void startPump();
    void stopPump();
    void runPump();
    void serveMonitor();
    void readDevice (int index);

    std::unique_ptr<CubeDeviceSource> source;
    const bool runsPump;

    mutable std::mutex lock; // cube table, pairs, devices, pending events
    std::array<CubeInfo, kNumCubes> cubes {};
    std::vector<FacePair> pairs;
    std::array<std::unique_ptr<Device>, kMaxDevices> devices {};
    std::vector<PendingEvent> pending;
    CubeStatusBlock status;

    mutable std::mutex registryLock;
    CubeEventCallback callback = nullptr;
    std::vector<void*> keys;

    std::mutex pumpLock; // start and stop of the thread
    std::thread pump;
    std::atomic<bool> pumpRunning { false };
    std::atomic<bool> stopping { false };
    int wakeFd = -1;
};
} // namespace sonavor::cubes
