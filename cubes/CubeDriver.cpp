// The cube driver's registry, setters and getters, device list and pump thread.
#include "cubes/CubeDriver.h"

#include "cubes/CubeLog.h"
#include "cubes/ReportWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace sonavor::cubes
{
namespace
{
// Valid cube numbers are 0..kNumCubes-1 (0..15). Most setters and getters check here before
// indexing `cubes`; getColor and getAlgo pass the number straight to the status block.
bool inRange (int cube) noexcept
{
    return cube >= 0 && cube < kNumCubes;
}

// The USB (vendor, product) identifiers of the cubes' HID interfaces.
constexpr std::array<std::array<unsigned, 2>, 2> watchList { { { 0x07B5, 0x0007 }, { 0x16C0, 0x07BC } } };

// Every cube runs algorithm 3; the table never holds another.
constexpr int kCubeAlgo = 3;
} // namespace

CubeDriver::CubeDriver (std::unique_ptr<CubeDeviceSource> deviceSource, bool pumpAllowed)
    : source (std::move (deviceSource)), runsPump (pumpAllowed)
{
    // Reserving kMaxPairs up front lets the pairs list grow to 128 under `lock` without
    // reallocating.
    pairs.reserve (kMaxPairs);
    // Room for two queued events per cube before the queue reallocates.
    pending.reserve (kNumCubes * 2);
}

CubeDriver::~CubeDriver()
{
    // The thread is joined first, so nothing polls or reads the devices while they are closed
    // below.
    stopPump();
    std::lock_guard guard (lock);
    // Also closes devices attached while no pump ran, for example through attachDevice called
    // directly.
    closeAllDevicesLocked();
}

bool CubeDriver::isWatched (unsigned vendorId, unsigned productId) noexcept
{
    // Both identifiers of a pair must match; a vendor match alone is not enough.
    return std::any_of (watchList.begin(), watchList.end(),
                        [&] (const auto& pair) { return pair[0] == vendorId && pair[1] == productId; });
}

//==============================================================================
bool CubeDriver::setEventCallback (CubeEventCallback newCallback, void* key)
{
    {
        // The table is wiped before the key is even looked up, so registering an existing key
        // still clears every cube record and the pair list.
        std::lock_guard guard (lock);
        // `lock` is released before `registryLock` is taken, so this method never holds the two
        // together.
        resetCubesLocked();
    }
    bool first = false;
    {
        std::lock_guard guard (registryLock);
        // A duplicate key succeeds without replacing the callback.
        if (std::find (keys.begin(), keys.end(), key) != keys.end())
            return true;
        if ((int) keys.size() >= kMaxKeys)
        {
            cubeLog ("CubeSetEventCallback: cannot hold more than %d keys\n", kMaxKeys);
            return false;
        }
        // There is one callback for all keys: each new registration replaces the function every
        // earlier key is called with.
        callback = newCallback;
        keys.push_back (key);
        first = keys.size() == 1;
    }
    // startPump runs outside `registryLock`; it takes only `pumpLock`.
    if (first)
        startPump();
    return true;
}

void CubeDriver::removeEventCallback (void* key)
{
    bool last = false;
    {
        std::lock_guard guard (registryLock);
        const auto found = std::find (keys.begin(), keys.end(), key);
        // Removing an unknown key changes nothing.
        if (found == keys.end())
            return;
        keys.erase (found);
        last = keys.empty();
    }
    // The callback pointer stays set after the last key goes, but with no keys deliverEvents calls
    // nothing.
    if (last)
        stopPump();
}

int CubeDriver::numKeys() const
{
    std::lock_guard guard (registryLock);
    return (int) keys.size();
}

//==============================================================================
void CubeDriver::setColor (int cube, std::uint32_t rgb)
{
    if (! inRange (cube))
    {
        // An out-of-range cube is logged and nothing changes.
        cubeLog ("CubeSetColor: parameter cube is out of range (%d)\n", cube);
        return;
    }
    std::lock_guard guard (lock);
    // The record keeps only the low 24 bits, so 0x12345678 is stored as 0x345678; the status block
    // gets `rgb` as passed.
    cubes[(size_t) cube].colour = rgb & 0xFFFFFF;
    cubes[(size_t) cube].colourChanged = true;
    status.setColour (cube, rgb);
}

// The requested algorithm is ignored; an out-of-range cube returns without a log line, unlike
// setColor.
void CubeDriver::setAlgo (int cube, int)
{
    if (! inRange (cube))
        return;
    std::lock_guard guard (lock);
    cubes[(size_t) cube].algo = kCubeAlgo;
    cubes[(size_t) cube].algoChanged = true;
    status.setAlgo (cube, kCubeAlgo);
    cubeLog ("    CubeSetAlgo: cube %d: set algo to %d\n", cube, kCubeAlgo);
}

int CubeDriver::getMode (int cube) const
{
    if (! inRange (cube))
    {
        cubeLog ("\tCubeGetMode: cube %d is not in range\n", cube);
        return -1;
    }
    std::lock_guard guard (lock);
    return cubes[(size_t) cube].wirelessMode;
}

bool CubeDriver::isMaster (int cube) const
{
    // An out-of-range cube gives -1 from getMode, so it is never reported as master.
    return getMode (cube) == 0;
}

void CubeDriver::forgetCube (int number)
{
    if (! inRange (number))
    {
        cubeLog ("    CubeForgetCube: cube number %d is out of range\n", number);
        return;
    }
    std::lock_guard guard (lock);
    int master = -1;
    // The first cube in master mode whose device is still open is used; it need not be active.
    for (int cube = 0; cube < kNumCubes && master < 0; ++cube)
        if (cubes[(size_t) cube].wirelessMode == 0 && deviceOpenLocked (cubes[(size_t) cube].hidDevice))
            master = cube;
    if (master < 0)
    {
        cubeLog ("    CubeForgetCube: failed to find master cube\n");
        return;
    }
    Report report {};
    report[0] = kReportId;
    report[1] = cmdForget;
    report[2] = (std::uint8_t) number;
    // The send result is not checked: the record below is cleared whether or not the master got
    // the command, and sendLocked counts the outcome against the master.
    sendLocked (master, cubes[(size_t) master].hidDevice, report);

    // Only identity, role and link fields are reset; colour, counters, sensor and topology data of
    // the number are kept.
    auto& forgotten = cubes[(size_t) number];
    forgotten.active = false;
    forgotten.wirelessMode = 1;
    forgotten.uid = kNoUid;
    forgotten.mslot = -1;
    forgotten.hidDevice = -1;
    cubeLog ("    CubeForgetCube: forgot cube number %d\n", number);
}

void CubeDriver::printInfo() const
{
    std::lock_guard guard (lock);
    for (int number = 0; number < kNumCubes; ++number)
    {
        const auto& cube = cubes[(size_t) number];
        // A cube without an open device is logged with descriptor 0.
        const int fd = deviceOpenLocked (cube.hidDevice) ? devices[(size_t) cube.hidDevice]->fd : 0;
        cubeLog ("    uid 0x%x mslot %d number %d master %d hiddevice 0x%x active %d\n", (unsigned) cube.uid,
                 cube.mslot, number, cube.wirelessMode == 0 ? 1 : 0, (unsigned) fd, cube.active ? 1 : 0);
    }
}

std::uint32_t CubeDriver::getColor (int cube) const
{
    return status.read (cube).colour;
}

int CubeDriver::getAlgo (int cube) const
{
    return status.read (cube).algo;
}

bool CubeDriver::isActive (int cube) const
{
    if (! inRange (cube))
        return false;
    std::lock_guard guard (lock);
    return cubes[(size_t) cube].active;
}

bool CubeDriver::getSensor (int cube, int face, int& value) const
{
    // Set first so every false return also leaves 127, the "nothing" value.
    value = 127;
    if (! inRange (cube) || face < 0 || face >= 8)
        return false;
    std::lock_guard guard (lock);
    // Faces 0..3 read the first sensor block, 4..7 the second, taking the first byte of the
    // 16-byte record: face 5 reads block 1, byte 16.
    value = cubes[(size_t) cube].sensor[(size_t) face / 4][(size_t) (face % 4) * 16];
    return value != 127;
}

std::vector<FacePair> CubeDriver::getTopologyPairs() const
{
    std::lock_guard guard (lock);
    return pairs;
}

CubeInfo CubeDriver::getCubeInfo (int cube) const
{
    if (! inRange (cube))
        return {};
    std::lock_guard guard (lock);
    return cubes[(size_t) cube];
}

int CubeDriver::numOpenDevices() const
{
    std::lock_guard guard (lock);
    // Counts occupied slots; a slot is filled only by attachDevice.
    return (int) std::count_if (devices.begin(), devices.end(), [] (const auto& device) { return device != nullptr; });
}

//==============================================================================
void CubeDriver::resetCubesLocked()
{
    // Devices stay open, but every record loses its hidDevice link, so no cube is reachable until
    // the handler links it again.
    for (int cube = 0; cube < kNumCubes; ++cube)
    {
        cubeLog ("resetCubeInfo: reset cubeInfo struct %d\n", cube);
        cubes[(size_t) cube] = CubeInfo {};
        status.clear (cube);
    }
    pairs.clear();
}

int CubeDriver::sendLocked (int cube, int device, Report& report)
{
    // Byte 0 is forced to the report id whatever the caller filled in.
    report[0] = kReportId;
    const int code = report[1];
    // A closed or out-of-range device gives statusDeviceNotOpen without a write.
    const int result = deviceOpenLocked (device) ? writeReport (devices[(size_t) device]->fd, report.data())
                                                 : (int) statusDeviceNotOpen;
    // Counters are kept per command code only for a valid cube number and a code below
    // kNumCounters; a cube of -1 sends without counting.
    if (inRange (cube) && code < kNumCounters)
    {
        // Any result other than statusSuccess counts as a failed send.
        auto& counters = result == statusSuccess ? cubes[(size_t) cube].sent : cubes[(size_t) cube].failed;
        ++counters[(size_t) code];
    }
    return result;
}

void CubeDriver::queueLocked (int cube, int event, std::intptr_t value)
{
    PendingEvent pendingEvent;
    pendingEvent.cube = cube;
    pendingEvent.event = event;
    pendingEvent.value = value;
    // Events wait here until deliverEvents runs, so the callbacks are never called with `lock`
    // held.
    pending.push_back (pendingEvent);
}

void CubeDriver::deliverEvents()
{
    std::vector<PendingEvent> events;
    {
        std::lock_guard guard (lock);
        // The swap leaves `pending` empty and runs callbacks on a private copy, so a callback may
        // call the getters that take `lock`.
        events.swap (pending);
        // After the swap `pending` holds the empty vector from `events`, which has no capacity.
        pending.reserve (kNumCubes * 2);
    }
    if (events.empty())
        return;

    CubeEventCallback target = nullptr;
    std::vector<void*> targetKeys;
    {
        std::lock_guard guard (registryLock);
        // Callback and keys are copied and the lock released; a key removed during delivery still
        // receives the rest of this batch.
        target = callback;
        targetKeys = keys;
    }
    if (target == nullptr)
        return;

    for (auto& event : events)
    {
        void* data = nullptr;
        auto value = event.value;
        if (event.data == PendingEvent::Data::bytes)
            data = event.bytes.data();
        else if (event.data == PendingEvent::Data::extended)
        {
            data = &event.extended;
            // For an extended event the value handed on is the address of its block, not the
            // queued number.
            value = reinterpret_cast<std::intptr_t> (&event.extended);
        }
        // Each event goes to every key, in registration order, before the next event.
        for (auto* key : targetKeys)
            target (key, event.cube, event.event, data, value);
    }
}

int CubeDriver::findUidLocked (std::uint16_t uid) const noexcept
{
    // kNoUid and above never match, so cleared records holding kNoUid are not found.
    if (uid >= kNoUid)
        return -1;
    for (int cube = 0; cube < kNumCubes; ++cube)
        if (cubes[(size_t) cube].uid == uid)
            return cube;
    return -1;
}

int CubeDriver::findFreeNumberLocked() const noexcept
{
    for (int cube = 0; cube < kNumCubes; ++cube)
        if (! cubes[(size_t) cube].active)
            return cube;
    return -1;
}

int CubeDriver::masterLocked() const noexcept
{
    for (int cube = 0; cube < kNumCubes; ++cube)
        if (cubes[(size_t) cube].active && cubes[(size_t) cube].wirelessMode == 0)
            return cube;
    return -1;
}

int CubeDriver::deviceCubeLocked (int device) const noexcept
{
    // A negative index never matches, so cubes without a device are not returned for -1.
    if (device < 0)
        return -1;
    for (int cube = 0; cube < kNumCubes; ++cube)
        if (cubes[(size_t) cube].hidDevice == device)
            return cube;
    return -1;
}

bool CubeDriver::deviceOpenLocked (int device) const noexcept
{
    // Checked before indexing `devices`, so any int, including -1, is safe to pass.
    return device >= 0 && device < kMaxDevices && devices[(size_t) device] != nullptr;
}

void CubeDriver::makeMasterLocked (int cube, int device)
{
    auto& info = cubes[(size_t) cube];
    // The link is set on every call; the mode event is queued only when the mode actually changes.
    info.hidDevice = device;
    if (info.wirelessMode != 0)
    {
        info.wirelessMode = 0;
        queueLocked (cube, eventModeChanged, 0);
    }
}

void CubeDriver::activateLocked (int cube)
{
    // Only the inactive-to-active transition queues an event.
    if (! cubes[(size_t) cube].active)
    {
        cubes[(size_t) cube].active = true;
        queueLocked (cube, eventActive);
    }
}

void CubeDriver::deactivateLocked (int cube)
{
    auto& info = cubes[(size_t) cube];
    // An inactive cube queues nothing.
    if (! info.active)
        return;
    // A cube that is gone is nobody's master; left as one it would come back as a second
    // master beside the cube that took over.
    if (info.wirelessMode == 0)
    {
        info.wirelessMode = 1;
        queueLocked (cube, eventModeChanged, 1);
    }
    info.active = false;
    queueLocked (cube, eventInactive);
}

//==============================================================================
int CubeDriver::attachDevice (const CubeDeviceInfo& info)
{
    std::lock_guard guard (lock);
    // Paths match case-insensitively; an already open path returns success without opening it
    // again.
    for (const auto& device : devices)
        if (device != nullptr && strcasecmp (device->path.c_str(), info.path.c_str()) == 0)
            return statusSuccess;

    const auto slot = std::find (devices.begin(), devices.end(), nullptr);
    // A full list gives a null pointer too, so it is logged and returned as a memory error like a
    // failed allocation.
    std::unique_ptr<Device> device (slot != devices.end() ? new (std::nothrow) Device : nullptr);
    if (device == nullptr)
    {
        cubeLog ("Cannot allocate memory for device\n");
        return statusMallocError;
    }
    device->path = info.path;
    // On an open failure the unique_ptr frees the device and the slot stays empty.
    device->fd = source->openDevice (info.path);
    if (device->fd < 0)
    {
        cubeLog ("Cannot open device\n");
        return statusFail;
    }
    // Replies wait in writeReport with a time limit instead of blocking the pump thread.
    const int flags = ::fcntl (device->fd, F_GETFL);
    // If the flags cannot be read the descriptor stays blocking.
    if (flags >= 0)
        ::fcntl (device->fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl (device->fd, F_SETFD, FD_CLOEXEC);

    // The slot position is the device index that cubes store in hidDevice.
    const auto index = (int) (slot - devices.begin());
    cubeLog ("allocated hidDevice %x in HID_ATTACH\n", (unsigned) index);
    cubeLog ("HIDOpenDeviceWithBuffer: %s\n", info.path.c_str());
    *slot = std::move (device);
    return statusSuccess;
}

void CubeDriver::detachDevice (const std::string& path)
{
    {
        std::lock_guard guard (lock);
        int index = -1;
        for (int candidate = 0; candidate < kMaxDevices && index < 0; ++candidate)
            if (devices[(size_t) candidate] != nullptr && strcasecmp (devices[(size_t) candidate]->path.c_str(), path.c_str()) == 0)
                index = candidate;
        if (index < 0)
            return;

        auto& device = devices[(size_t) index];
        cubeLog ("HID_DETACH: closing device %s\n", device->path.c_str());
        ::close (device->fd);
        cubeLog ("HID_DETACH: freeing report buffer of device %x\n", (unsigned) index);
        // Frees the slot for the next attach, which may reuse this index.
        device.reset();
        cubeLog ("HID_DETACH: freed hidDevice %x\n", (unsigned) index);

        for (int cube = 0; cube < kNumCubes; ++cube)
        {
            auto& info = cubes[(size_t) cube];
            if (info.hidDevice != index)
                continue;
            // Every cube linked to the index loses the link; a slave keeps its mode and active
            // state.
            info.hidDevice = -1;
            if (info.wirelessMode != 0)
                cubeLog ("HID_DETACH: cube %d was SLAVE, will keep working wirelessly\n", cube);
            else
            {
                cubeLog ("HID_DETACH: cube %d was MASTER, assuming cube becomes slave automatically ...\n", cube);
                // With the mode already 1, deactivateLocked queues only the inactive event, so a
                // master gets mode change, inactive, then detached.
                info.wirelessMode = 1;
                queueLocked (cube, eventModeChanged, 1);
                deactivateLocked (cube);

                bool candidate = false;
                for (const auto& other : cubes)
                    candidate = candidate || deviceOpenLocked (other.hidDevice);
                if (candidate)
                    cubeLog ("HID_DETACH: master candidate found, will become master on next CMD_SL\n");
                else
                {
                    cubeLog ("HID_DETACH: no master candidate found, setting all cubes inactive\n");
                    // With no device left for any cube, every other cube is made inactive too.
                    for (int other = 0; other < kNumCubes; ++other)
                        if (other != cube)
                            deactivateLocked (other);
                }
            }
            // Queued for each linked cube, slave or master, after its mode and inactive events.
            queueLocked (cube, eventDetached);
        }
    }
    // Events are delivered after the lock is released.
    deliverEvents();
}

void CubeDriver::closeAllDevicesLocked()
{
    for (auto& device : devices)
        if (device != nullptr)
        {
            ::close (device->fd);
            device.reset();
        }
    for (auto& cube : cubes)
        cube.hidDevice = -1;
}

//==============================================================================
void CubeDriver::startPump()
{
    std::lock_guard guard (pumpLock);
    // Does nothing when the driver was built without a pump or the thread already runs.
    if (! runsPump || pump.joinable())
        return;
    wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
    {
        cubeLog ("HIDError: %s\n", statusName (statusFail));
        return;
    }
    // Both flags are set before the thread exists, so its loop never sees a stale stop request.
    stopping = false;
    pumpRunning = true;
    try
    {
        // std::thread throws std::system_error when no thread can be created; the handler undoes
        // the flag and the descriptor.
        pump = std::thread ([this] { runPump(); });
    }
    catch (const std::exception&)
    {
        cubeLog ("HIDError: %s\n", statusName (statusFail));
        pumpRunning = false;
        ::close (wakeFd);
        wakeFd = -1;
    }
}

void CubeDriver::stopPump()
{
    std::lock_guard guard (pumpLock);
    if (! pump.joinable())
        return;
    // The flag makes the loop end even if poll returned for another descriptor this round.
    stopping = true;
    const std::uint64_t one = 1;
    // An eventfd write of 8 bytes cannot be partial; it only fails on counter overflow.
    [[maybe_unused]] const auto woken = ::write (wakeFd, &one, sizeof (one));
    // Joining from the pump thread itself throws std::system_error, which is why a callback must
    // not remove the last key.
    pump.join();
    ::close (wakeFd);
    wakeFd = -1;
    pumpRunning = false;
}

void CubeDriver::runPump()
{
    pthread_setname_np (pthread_self(), "libquodra2");
    sched_param priority {};
    priority.sched_priority = 85;
    if (pthread_setschedparam (pthread_self(), SCHED_RR, &priority) != 0)
        cubeLog ("installMessagePump: warning: high priority scheduling failed\n");

    source->start();
    // Devices already plugged in are attached before the first poll; later ones come through the
    // monitor.
    for (const auto& info : source->enumerate())
        if (isWatched (info.vendorId, info.productId))
            attachDevice (info);

    // Room for the wake descriptor, the monitor and every device slot.
    std::array<pollfd, kMaxDevices + 2> descriptors {};
    std::array<int, kMaxDevices> polledDevices {};
    // The list is rebuilt each round because devices attach and detach between polls.
    while (! stopping)
    {
        int count = 0;
        descriptors[(size_t) count++] = { wakeFd, POLLIN, 0 };
        const int monitorFd = source->monitorDescriptor();
        const int monitorIndex = monitorFd >= 0 ? count : -1;
        if (monitorFd >= 0)
            descriptors[(size_t) count++] = { monitorFd, POLLIN, 0 };
        const int firstDevice = count;
        {
            std::lock_guard guard (lock);
            for (int index = 0; index < kMaxDevices; ++index)
                if (devices[(size_t) index] != nullptr)
                {
                    // Maps a poll entry back to its device index: devices 2 and 5 with a monitor
                    // give entries 2 and 3, which map to 2 and 5.
                    polledDevices[(size_t) (count - firstDevice)] = index;
                    descriptors[(size_t) count++] = { devices[(size_t) index]->fd, POLLIN, 0 };
                }
        }

        // No timeout: only the wake descriptor, the monitor or a device ends the wait.
        const int ready = ::poll (descriptors.data(), (nfds_t) count, -1);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            // Other poll errors end the thread; they are logged unless a stop is under way.
            if (! stopping)
                cubeLog ("Cannot poll HID devices\n");
            break;
        }
        // A wake or stop request ends the loop before any monitor or device work of this round.
        if (descriptors[0].revents != 0 || stopping)
            break;
        // The monitor goes first, so a device it removes is skipped by readDevice's null check.
        if (monitorIndex >= 0 && descriptors[(size_t) monitorIndex].revents != 0)
            serveMonitor();
        for (int entry = firstDevice; entry < count; ++entry)
            if (descriptors[(size_t) entry].revents != 0)
                readDevice (polledDevices[(size_t) (entry - firstDevice)]);
    }

    {
        std::lock_guard guard (lock);
        // On exit devices are closed without detach events.
        closeAllDevicesLocked();
    }
    source->stop();
}

void CubeDriver::serveMonitor()
{
    const auto event = source->readEvent();
    if (! event)
    {
        cubeLog ("Cannot get device from udev monitor\n");
        return;
    }
    // Additions of unwatched devices are ignored; removals are passed on for any path, and
    // detachDevice skips paths it does not hold.
    if (event->action == CubeDeviceEvent::Action::add && isWatched (event->device.vendorId, event->device.productId))
        attachDevice (event->device);
    else if (event->action == CubeDeviceEvent::Action::remove)
        detachDevice (event->device.path);
}

void CubeDriver::readDevice (int index)
{
    std::array<std::uint8_t, kReportSize> report {};
    std::string path;
    ssize_t length = 0;
    int error = 0;
    {
        std::lock_guard guard (lock);
        auto* device = devices[(size_t) index].get();
        if (device == nullptr)
            return; // detached by a monitor event of this round
        // The descriptor is non-blocking, so an empty read returns at once with EAGAIN or
        // EWOULDBLOCK.
        length = ::read (device->fd, device->buffer.data(), device->buffer.size());
        error = length < 0 ? errno : 0;
        if (length > 0)
            report = device->buffer;
        path = device->path;
    }
    if (length > 0)
        handleReport (index, report.data(), (size_t) length);
    else if (length == 0 || (error != EAGAIN && error != EWOULDBLOCK && error != EINTR))
        // An unplugged node reads as an error until its remove event arrives; polling it
        // again would spin, so it goes now.
        detachDevice (path);
}
} // namespace sonavor::cubes
