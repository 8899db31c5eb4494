// The pump thread on stand-in devices: enumeration and hot-plug, report traffic through real
// descriptors, the master unplugged, a cube forgotten, and a prompt, clean stop.
#include "CubeTestSupport.h"

#include "cubes/CubeApi.h"

#include <dirent.h>

namespace sonavor::cubes::test
{
namespace
{
using Triple = std::array<std::intptr_t, 3>;

// readdir also returns "." and "..", but the counts are only compared with each other, so that
// constant offset cancels out. A folder that cannot be opened counts as 0.
int countEntries (const char* folder)
{
    int count = 0;
    if (auto* directory = ::opendir (folder))
    {
        while (::readdir (directory) != nullptr)
            ++count;
        ::closedir (directory);
    }
    return count;
}

// The driver takes ownership of the source, and the raw pointer is kept for steering devices.
// source is declared before driver, so it is already set when driver is constructed from it, and
// the pointer stays valid while the driver lives.
class CubePumpTest : public ::testing::Test
{
protected:
    CubePumpTest() : source (new StandInSource), driver (std::unique_ptr<CubeDeviceSource> (source)) {}

    // Registering the fixture as a callback key starts the pump thread, as
    // StopIsPromptAndLeavesNothingOpen checks with isPumpRunning.
    void startPump() { ASSERT_TRUE (driver.setEventCallback (&EventRecorder::callback, this)); }

    std::vector<Triple> events() { return recorder.codes (recorder.take()); }

    // Waits until the events recorded so far end with `count` events, then takes them.
    std::vector<Triple> waitForEvents (size_t count)
    {
        std::vector<RecordedEvent> seen;
        eventually ([&] {
            auto more = recorder.take();
            seen.insert (seen.end(), more.begin(), more.end());
            return seen.size() >= count;
        });
        return recorder.codes (seen);
    }

    LogCapture log;
    EventRecorder recorder;
    StandInSource* source;
    CubeDriver driver;
};

TEST_F (CubePumpTest, AttachesWatchedDevicesPresentAtStartAndPluggedLater)
{
    // Only hidraw0 is both present and created with the default identifiers. hidraw1 is present
    // but has other vendor and product numbers, and hidraw2 and hidraw3 are absent at start.
    auto present = source->addDevice ("/dev/hidraw0", true);
    auto foreign = source->addDevice ("/dev/hidraw1", true, 0x046D, 0xC52B);
    auto older = source->addDevice ("/dev/hidraw2", false, 0x07B5, 0x0007);
    auto later = source->addDevice ("/dev/hidraw3", false, 0x1234, 0x0001);
    startPump();
    EXPECT_TRUE (eventually ([&] { return driver.numOpenDevices() == 1; }));

    source->plug ("/dev/hidraw2");
    source->plug ("/dev/hidraw3");
    EXPECT_TRUE (eventually ([&] { return log.contains ("HIDOpenDeviceWithBuffer: /dev/hidraw2"); }));
    // The path is given in upper case, yet the test expects hidraw0 to be detached.
    source->unplug ("/DEV/HIDRAW0");
    EXPECT_TRUE (eventually ([&] { return log.contains ("HID_DETACH: freed hidDevice 0"); }));
    // Only hidraw2 remains open: hidraw3 is plugged but never appears in the log.
    EXPECT_EQ (driver.numOpenDevices(), 1);
    EXPECT_FALSE (log.contains ("/dev/hidraw3"));

    // A device whose other end goes away is let go instead of being polled in a loop.
    older->hangUp();
    EXPECT_TRUE (eventually ([&] { return driver.numOpenDevices() == 0; }));
}

TEST_F (CubePumpTest, SeventeenthDeviceIsNotAttached)
{
    std::vector<std::unique_ptr<CubeEnd>> ends;
    // The inclusive bound creates kMaxDevices + 1 devices, one more than the driver will open.
    for (int device = 0; device <= kMaxDevices; ++device)
        ends.push_back (source->addDevice ("/dev/hidraw" + std::to_string (device), true));
    startPump();
    EXPECT_TRUE (eventually ([&] { return log.contains ("Cannot allocate memory for device"); }));
    EXPECT_EQ (driver.numOpenDevices(), kMaxDevices);
}

TEST_F (CubePumpTest, MasterAndTwoSlavesThroughRealDescriptors)
{
    auto master = source->addDevice ("/dev/hidraw0", true);
    startPump();
    ASSERT_TRUE (eventually ([&] { return driver.numOpenDevices() == 1; }));

    // The first uid to ask for a number receives reply number 0 in byte 4.
    master->send (askNumber (0x0123));
    auto reply = master->receive();
    ASSERT_TRUE (reply);
    EXPECT_EQ ((*reply)[1], cmdGiveNbr);
    EXPECT_EQ ((*reply)[4], 0);

    // The list names three uids, and the events expected are cube 0's mode change, cubes 0 to 2
    // becoming active, and the list processed with a value of 3.
    master->send (masterList ({ 0x0123, 0x0456, 0x0789 }, 3));
    reply = master->receive();
    ASSERT_TRUE (reply);
    EXPECT_EQ ((*reply)[1], cmdMlr);
    EXPECT_EQ ((*reply)[8], 2 * 16);
    EXPECT_EQ (waitForEvents (5), (std::vector<Triple> { { 0, eventModeChanged, 0 }, { 0, eventActive, 0 },
                                                         { 1, eventActive, 0 }, { 2, eventActive, 0 },
                                                         { 0, eventListProcessed, 3 } }));

    // A short report and one with another report id go unanswered.
    const auto ask = askNumber (0x0999);
    master->sendBytes (ask.data(), kReportSize - 1);
    auto wrongId = ask;
    wrongId[0] = 0;
    master->send (wrongId);
    // A valid request after the two bad ones is answered, and no second reply is waiting. That
    // shows neither bad report produced an answer and that uid 0x0999 never became cube 3.
    master->send (askNumber (0x0123));
    reply = master->receive();
    ASSERT_TRUE (reply);
    EXPECT_EQ ((*reply)[4], 0);
    EXPECT_FALSE (master->hasReply());
    EXPECT_FALSE (driver.isActive (3));
}

TEST_F (CubePumpTest, UnpluggedMasterHandsOverToTheOtherUsbCubeAtItsNextLogin)
{
    auto first = source->addDevice ("/dev/hidraw0", true);
    auto second = source->addDevice ("/dev/hidraw1", true);
    startPump();
    ASSERT_TRUE (eventually ([&] { return driver.numOpenDevices() == 2; }));
    // The first cube to ask becomes the master, and the second ends up as a non-master cube 1.
    first->send (askNumber (0x0100));
    ASSERT_TRUE (first->receive());
    second->send (askNumber (0x0200));
    ASSERT_TRUE (second->receive());
    waitForEvents (3);
    EXPECT_TRUE (driver.isMaster (0));
    EXPECT_FALSE (driver.isMaster (1));

    source->unplug ("/dev/hidraw0");
    // Unplugging the master changes its mode, marks it inactive and detaches it, while cube 1
    // stays active until it logs in again.
    EXPECT_EQ (waitForEvents (3), (std::vector<Triple> { { 0, eventModeChanged, 1 }, { 0, eventInactive, 0 },
                                                         { 0, eventDetached, 0 } }));
    EXPECT_TRUE (log.contains ("HID_DETACH: master candidate found, will become master on next CMD_SL"));
    EXPECT_TRUE (driver.isActive (1));

    // At the next slave login, cube 1 is promoted: reply byte 6 reads 0, and cube 1's mode
    // changes.
    second->send (slaveLogin (0x0200));
    const auto reply = second->receive();
    ASSERT_TRUE (reply);
    EXPECT_EQ ((*reply)[1], cmdSlr);
    EXPECT_EQ ((*reply)[2], 1);
    EXPECT_EQ ((*reply)[6], 0); // now the master
    EXPECT_EQ (waitForEvents (1), (std::vector<Triple> { { 1, eventModeChanged, 0 } }));
}

TEST_F (CubePumpTest, UnpluggedMasterWithOnlyWirelessSlavesLeavesNoCubeActive)
{
    auto master = source->addDevice ("/dev/hidraw0", true);
    startPump();
    ASSERT_TRUE (eventually ([&] { return driver.numOpenDevices() == 1; }));
    master->send (askNumber (0x0123));
    ASSERT_TRUE (master->receive());
    master->send (masterList ({ 0x0123, 0x0456, 0x0789 }));
    ASSERT_TRUE (master->receive());
    waitForEvents (5);

    source->unplug ("/dev/hidraw0");
    // With no other USB cube to take over, every cube in the list goes inactive. Cube 1 keeps
    // wirelessMode 1.
    EXPECT_EQ (waitForEvents (5), (std::vector<Triple> { { 0, eventModeChanged, 1 }, { 0, eventInactive, 0 },
                                                         { 1, eventInactive, 0 }, { 2, eventInactive, 0 },
                                                         { 0, eventDetached, 0 } }));
    for (int cube = 0; cube < kNumCubes; ++cube)
        EXPECT_FALSE (driver.isActive (cube));
    EXPECT_EQ (driver.getCubeInfo (1).wirelessMode, 1);
}

TEST_F (CubePumpTest, ForgottenCubeIsToldToTheMasterAndCleared)
{
    // Without a master, forgetting fails and only logs.
    driver.forgetCube (1);
    EXPECT_TRUE (log.contains ("CubeForgetCube: failed to find master cube"));

    auto master = source->addDevice ("/dev/hidraw0", true);
    startPump();
    ASSERT_TRUE (eventually ([&] { return driver.numOpenDevices() == 1; }));
    master->send (askNumber (0x0123));
    ASSERT_TRUE (master->receive());
    master->send (masterList ({ 0x0123, 0x0456 }));
    ASSERT_TRUE (master->receive());
    waitForEvents (4);

    // With a master present, a forget report for cube 1 goes out to it, cube 1's info is cleared,
    // and cube 0's count of sent forget commands rises to 1.
    driver.forgetCube (1);
    const auto report = master->receive();
    ASSERT_TRUE (report);
    EXPECT_EQ (std::vector<int> (report->begin(), report->begin() + 4), (std::vector<int> { 1, cmdForget, 1, 0 }));
    EXPECT_TRUE (log.contains ("CubeForgetCube: forgot cube number 1"));
    const auto forgotten = driver.getCubeInfo (1);
    EXPECT_FALSE (forgotten.active);
    EXPECT_EQ (forgotten.uid, kNoUid);
    EXPECT_EQ (driver.getCubeInfo (0).sent[cmdForget], 1u);

    // The forgotten uid comes back as a newcomer.
    master->send (masterList ({ 0x0123, 0x0456 }));
    ASSERT_TRUE (master->receive());
    EXPECT_TRUE (eventually ([&] { return driver.isActive (1); }));
    // 16 lies beyond the cube numbers the driver accepts, so it is rejected with a log.
    driver.forgetCube (16);
    EXPECT_TRUE (log.contains ("CubeForgetCube: cube number 16 is out of range"));
}

// Registering and removing keys, with devices open and the thread waiting in poll, leaves no
// thread and no descriptor behind.
TEST_F (CubePumpTest, StopIsPromptAndLeavesNothingOpen)
{
    auto device = source->addDevice ("/dev/hidraw0", true);
    // One round first: a sanitizer's runtime starts its own helper thread with the first thread.
    ASSERT_TRUE (driver.setEventCallback (&EventRecorder::callback, this));
    driver.removeEventCallback (this);
    const int descriptors = countEntries ("/proc/self/fd");
    const int threads = countEntries ("/proc/self/task");
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE (driver.setEventCallback (&EventRecorder::callback, this));
        ASSERT_TRUE (driver.isPumpRunning());
        // Even rounds stop with a device open, and odd rounds may stop before the device is
        // attached, so both states must close down cleanly.
        if (round % 2 == 0)
            ASSERT_TRUE (eventually ([&] { return driver.numOpenDevices() == 1; }));
        driver.removeEventCallback (this);
        ASSERT_FALSE (driver.isPumpRunning());
        ASSERT_EQ (driver.numOpenDevices(), 0);
    }
    EXPECT_EQ (countEntries ("/proc/self/fd"), descriptors);
    EXPECT_EQ (countEntries ("/proc/self/task"), threads);
}

// Uses the process-wide driver through the C API, with a local variable's address serving as the
// key.
TEST (CubeUdevTest, DefaultDriverStartsAndStopsCleanlyOnThisMachine)
{
    LogCapture log;
    EventRecorder recorder;
    int key = 0;
    ASSERT_TRUE (CubeSetEventCallback (&EventRecorder::callback, &key));
    CubeRemoveEventCallback (&key);
    const int descriptors = countEntries ("/proc/self/fd");
    const int threads = countEntries ("/proc/self/task");
    for (int round = 0; round < 10; ++round)
    {
        ASSERT_TRUE (CubeSetEventCallback (&EventRecorder::callback, &key));
        CubeRemoveEventCallback (&key);
    }
    EXPECT_FALSE (cubeDriver().isPumpRunning());
    EXPECT_EQ (countEntries ("/proc/self/fd"), descriptors);
    EXPECT_EQ (countEntries ("/proc/self/task"), threads);
}

TEST (CubeRegistryTest, KeysAreHeldOnceUpTo256AndEachGetsEveryEvent)
{
    LogCapture log;
    EventRecorder recorder;
    auto* source = new StandInSource;
    // handleReport is called directly here, so delivery is expected to finish before it returns,
    // which is why recorder.take follows with no waiting.
    CubeDriver driver (std::unique_ptr<CubeDeviceSource> (source), false);
    auto device = source->addDevice ("/dev/hidraw0");
    std::array<char, kMaxKeys + 1> keys {};
    for (int key = 0; key < kMaxKeys; ++key)
        ASSERT_TRUE (driver.setEventCallback (&EventRecorder::callback, &keys[(size_t) key]));
    // Registering an existing key again succeeds without adding a second entry.
    EXPECT_TRUE (driver.setEventCallback (&EventRecorder::callback, &keys[0]));
    EXPECT_EQ (driver.numKeys(), kMaxKeys);
    // One key beyond kMaxKeys is refused, and the count is unchanged.
    EXPECT_FALSE (driver.setEventCallback (&EventRecorder::callback, &keys[kMaxKeys]));
    EXPECT_EQ (driver.numKeys(), kMaxKeys);

    driver.attachDevice ({ "/dev/hidraw0" });
    const auto report = makeReport (cmdReturn, { { 2, 4 } });
    driver.handleReport (0, report.data(), report.size());
    const auto delivered = recorder.take();
    // Every registered key receives exactly one copy of the event, with 4 and eventReturned, in
    // the order the keys were registered.
    ASSERT_EQ (delivered.size(), (size_t) kMaxKeys);
    for (int key = 0; key < kMaxKeys; ++key)
        EXPECT_EQ (delivered[(size_t) key], (RecordedEvent { &keys[(size_t) key], 4, eventReturned, 0, {} }));
}
} // namespace
} // namespace sonavor::cubes::test
