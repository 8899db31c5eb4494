// The report handler on one stand-in device, without the pump thread: numbering, the master's
// list, topology pairs, sensor, error and event reports, and hostile reports.
#include "CubeTestSupport.h"

#include <cstring>

namespace sonavor::cubes::test
{
namespace
{
using Triple = std::array<std::intptr_t, 3>;

class CubeReportTest : public ::testing::Test
{
protected:
    // The driver takes ownership of the source through the unique_ptr; the raw pointer stays
    // usable because the driver member lives as long as the fixture.
    CubeReportTest() : source (new StandInSource), driver (std::unique_ptr<CubeDeviceSource> (source), false)
    {
        // The node must exist before attachDevice opens its path, so it is added first; the
        // returned end is where the driver's replies arrive.
        cube = source->addDevice ("/dev/hidraw0");
        // Registering the callback resets the cube table, so it comes before the attach and before
        // any report.
        EXPECT_TRUE (driver.setEventCallback (&EventRecorder::callback, this));
        EXPECT_EQ (driver.attachDevice ({ "/dev/hidraw0", 0x16C0, 0x07BC }), statusSuccess);
    }

    // Hands a report straight to the handler as device 0, the one attached above, so each test
    // sees its effects at once without the pump thread.
    void feed (const Report& report) { driver.handleReport (0, report.data(), report.size()); }

    // Drains the recorder, so each check sees only the events since the previous call.
    std::vector<Triple> events() { return recorder.codes (recorder.take()); }

    // A master (uid 0x0123, number 0) with two slaves (numbers 1 and 2) from its list.
    void buildThreeCubes()
    {
        // The first uid to ask becomes the master with number 0; its reply is read off so later
        // hasReply checks start empty.
        feed (askNumber (0x0123));
        ASSERT_TRUE (cube->receive());
        // Slot order in the list assigns numbers, 0x0456 getting 1 and 0x0789 getting 2; the list
        // reply is consumed and the set-up events are dropped.
        feed (masterList ({ 0x0123, 0x0456, 0x0789 }));
        ASSERT_TRUE (cube->receive());
        recorder.take();
    }

    // Declared first, so it captures lines logged while the driver is built and is destroyed last.
    LogCapture log;
    EventRecorder recorder;
    StandInSource* source;
    CubeDriver driver;
    // Declared after the driver, so it is destroyed first and hangs up the cube's end before the
    // driver goes.
    std::unique_ptr<CubeEnd> cube;
};

TEST_F (CubeReportTest, MasterAsksForItsNumberOnceAndItsListNumbersTheSlaves)
{
    feed (askNumber (0x0123));
    auto reply = cube->receive();
    ASSERT_TRUE (reply);
    // Reply layout: byte 0 is 1, byte 1 the command, bytes 2 and 3 echo uid 0x0123 high then low,
    // byte 4 is the number 0.
    EXPECT_EQ ((std::vector<int> { (*reply)[0], (*reply)[1], (*reply)[2], (*reply)[3], (*reply)[4] }),
               (std::vector<int> { 1, cmdGiveNbr, 0x01, 0x23, 0 }));
    // Becoming master reports a mode change to 0 before the activation.
    EXPECT_EQ (events(), (std::vector<Triple> { { 0, eventModeChanged, 0 }, { 0, eventActive, 0 } }));
    EXPECT_TRUE (driver.isMaster (0));
    // The sent and received counters are indexed by command code.
    EXPECT_EQ (driver.getCubeInfo (0).sent[cmdGiveNbr], 1u);
    EXPECT_EQ (driver.getCubeInfo (0).received[cmdAskNbr], 1u);

    // Asking again gets the same number and no second activation.
    feed (askNumber (0x0123));
    reply = cube->receive();
    ASSERT_TRUE (reply);
    EXPECT_EQ ((*reply)[4], 0);
    EXPECT_TRUE (events().empty());

    driver.setColor (1, 0xF0A050);
    driver.setColor (2, 0x12AB3C);
    feed (masterList ({ 0x0123, 0x0456, 0x0789 }, 7));
    // Slaves are activated in list order, and the list-processed event for the master carries the
    // sequence byte 7 as its value.
    EXPECT_EQ (events(), (std::vector<Triple> { { 1, eventActive, 0 }, { 2, eventActive, 0 }, { 0, eventListProcessed, 7 } }));
    EXPECT_TRUE (log.contains ("CMD_ML: assigned number 2 to cube with uid 0x789"));
    reply = cube->receive();
    ASSERT_TRUE (reply);
    // Byte 2 echoes sequence 7; only the first 12 bytes are compared.
    const std::vector<int> expected { 1, cmdMlr, 7, 127, 0x00, 0x00, 0x1F, 0xA5, 0x21, 0xA3, 0, 0 };
    EXPECT_EQ (std::vector<int> (reply->begin(), reply->begin() + 12), expected);
    // mslot is the uid's position in the list: 0x0789 is third, so slot 2.
    EXPECT_EQ (driver.getCubeInfo (2).mslot, 2);
    // Mode 1 marks a slave.
    EXPECT_EQ (driver.getMode (1), 1);

    // A slave left out of the next list becomes inactive; the others keep their numbers.
    feed (masterList ({ 0x0123, 0x0789 }, 8));
    EXPECT_EQ (events(), (std::vector<Triple> { { 1, eventInactive, 0 }, { 0, eventListProcessed, 8 } }));
    EXPECT_FALSE (driver.isActive (1));
    EXPECT_TRUE (driver.isActive (2));
    // Cube 2 keeps its number and raises no event, but its mslot follows its new position, 1.
    EXPECT_EQ (driver.getCubeInfo (2).mslot, 1);
    // The second list also gets a reply, drained here.
    ASSERT_TRUE (cube->receive());

    // A gone-away request marks its cube inactive.
    feed (askNumber (0x0789, true, false));
    EXPECT_EQ (events(), (std::vector<Triple> { { 2, eventInactive, 0 } }));
    // The arguments are slave true, present false; a leaving cube gets no reply.
    EXPECT_FALSE (cube->hasReply());
}

TEST_F (CubeReportTest, ListNamingAnotherFirstCubeMovesMastershipToIt)
{
    buildThreeCubes();
    feed (masterList ({ 0x0456, 0x0123 }));
    // Trace: 0x0789 is missing, so cube 2 goes inactive; cube 0 changes to mode 1 and cube 1 to
    // mode 0; the list-processed event is reported for cube 1, the new master.
    EXPECT_EQ (events(), (std::vector<Triple> { { 2, eventInactive, 0 },
                                                { 0, eventModeChanged, 1 },
                                                { 1, eventModeChanged, 0 },
                                                { 1, eventListProcessed, 0 } }));
    EXPECT_TRUE (driver.isMaster (1));
    EXPECT_FALSE (driver.isMaster (0));
}

TEST_F (CubeReportTest, MasterThatLeftComesBackAsSlaveBesideTheNewMaster)
{
    feed (askNumber (0x0123));
    // Trace: 0x0123 becomes master 0 and 0x0456 logs in as cube 1; the leaving master is switched
    // to slave mode and deactivated; the next login finds no master, so cube 1 takes the role; the
    // returning 0x0123 is then only reactivated.
    feed (slaveLogin (0x0456));
    feed (askNumber (0x0123, true, false));
    feed (slaveLogin (0x0456));
    feed (askNumber (0x0123));
    EXPECT_EQ (events(), (std::vector<Triple> { { 0, eventModeChanged, 0 }, { 0, eventActive, 0 },
                                                { 1, eventActive, 0 },
                                                { 0, eventModeChanged, 1 }, { 0, eventInactive, 0 },
                                                { 1, eventModeChanged, 0 },
                                                { 0, eventActive, 0 } }));
    EXPECT_TRUE (driver.isMaster (1));
    EXPECT_FALSE (driver.isMaster (0));
    EXPECT_TRUE (driver.isActive (0));
}

TEST_F (CubeReportTest, SeventeenthCubeGetsNoNumber)
{
    std::vector<std::uint16_t> uids;
    // Uids 1 to kListEntries fill every list entry, so every number is taken.
    for (std::uint16_t uid = 1; uid <= kListEntries; ++uid)
        uids.push_back (uid);
    feed (masterList (uids));
    ASSERT_TRUE (cube->receive());
    recorder.take();
    // Both ways of asking, ASKNBR and SL, are refused with a log line and no reply or event.
    feed (askNumber (0x0500));
    feed (slaveLogin (0x0501));
    EXPECT_FALSE (cube->hasReply());
    EXPECT_TRUE (events().empty());
    EXPECT_TRUE (log.contains ("CMD_ASKNBR: no free cube number for uid 0x500"));
    EXPECT_TRUE (log.contains ("CMD_SL: no free cube number for uid 0x501"));
}

TEST_F (CubeReportTest, SlaveLoginGetsNumberColourModeAndItsStoredBytes)
{
    feed (slaveLogin (0x0042));
    auto reply = cube->receive();
    ASSERT_TRUE (reply);
    EXPECT_EQ (std::vector<int> (reply->begin(), reply->begin() + 11),
               (std::vector<int> { 1, cmdSlr, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Here activation comes before the mode change, the reverse of the ASKNBR order.
    EXPECT_EQ (events(), (std::vector<Triple> { { 0, eventActive, 0 }, { 0, eventModeChanged, 0 } }));

    driver.setColor (0, 0xC07F30);
    // A SLAVE report names its cube by uid in bytes 2 and 3 and carries the stored bytes in 4 to
    // 7; the cube is switched to mode 1.
    feed (makeReport (cmdSlave, { { 2, 0x00 }, { 3, 0x42 }, { 4, 9 }, { 5, 8 }, { 6, 7 }, { 7, 6 } }));
    EXPECT_EQ (events(), (std::vector<Triple> { { 0, eventModeChanged, 1 } }));
    feed (slaveLogin (0x0042));
    // Each colour byte returns only its high nibble, 0xC0 0x7F 0x30 giving 0xC 0x7 0x3, and the
    // stored 9 8 7 6 come back at the end.
    reply = cube->receive();
    ASSERT_TRUE (reply);
    // The cube reports as a slave now, so no master exists and it takes the role again.
    EXPECT_EQ (std::vector<int> (reply->begin(), reply->begin() + 11),
               (std::vector<int> { 1, cmdSlr, 0, 0xC, 0x7, 0x3, 0, 9, 8, 7, 6 }));
}

TEST_F (CubeReportTest, TopologyKeepsDistinctPairsOnceEitherWayRoundAndAtMost128)
{
    auto topology = [] (int cube, std::vector<FacePair> pairs) {
        // Byte 2 holds the pair count and byte 3 the cube number; pair n sits at bytes 4+2n and
        // 5+2n.
        auto report = makeReport (cmdTopolog, { { 2, (std::uint8_t) pairs.size() }, { 3, (std::uint8_t) cube } });
        for (size_t pair = 0; pair < pairs.size(); ++pair)
        {
            report[4 + 2 * pair] = pairs[pair].first;
            report[5 + 2 * pair] = pairs[pair].second;
        }
        return report;
    };
    // Trace: cube 0's repeated {1,2} and reversed {2,1} collapse to {1,2} and {3,4}; cube 5's
    // {4,3} matches {3,4} the other way round and is dropped, leaving {5,6}.
    feed (topology (0, { { 1, 2 }, { 2, 1 }, { 3, 4 }, { 1, 2 } }));
    feed (topology (5, { { 4, 3 }, { 5, 6 } }));
    EXPECT_EQ (driver.getTopologyPairs(), (std::vector<FacePair> { { 1, 2 }, { 3, 4 }, { 5, 6 } }));

    // A cube's new report replaces its old pairs.
    feed (topology (0, { { 7, 8 } }));
    // With cube 0's {3,4} gone, cube 5's {4,3} duplicates nothing and now shows, in the order cube
    // 5 sent it.
    EXPECT_EQ (driver.getTopologyPairs(), (std::vector<FacePair> { { 7, 8 }, { 4, 3 }, { 5, 6 } }));

    // Five cubes each send kMaxCubePairs distinct pairs; the total is expected to stop at the
    // kMaxPairs cap.
    for (int cube = 0; cube < 5; ++cube)
    {
        std::vector<FacePair> pairs;
        for (int pair = 0; pair < kMaxCubePairs; ++pair)
            pairs.push_back ({ (std::uint8_t) (cube * 40 + pair), 255 });
        feed (topology (cube, pairs));
    }
    EXPECT_EQ (driver.getTopologyPairs().size(), (size_t) kMaxPairs);
}

TEST_F (CubeReportTest, SensorErrorAndDataReportsReachTheTableAndTheCallbacks)
{
    buildThreeCubes();

    // Byte 63 names cube 2 and byte 62 its sensor mode 3; records are 16 bytes from byte 2 for
    // faces 4 to 7, so face 5 reads byte 18 and face 6 byte 34.
    auto sensor = makeReport (cmdSensor1, { { 2 + 16, 127 }, { 2 + 32, 42 }, { 62, 3 }, { 63, 2 } });
    feed (sensor);
    int value = 0;
    EXPECT_TRUE (driver.getSensor (2, 4, value));   // first record of the second block
    EXPECT_EQ (value, 0);
    EXPECT_FALSE (driver.getSensor (2, 5, value));  // 127: nothing at that face
    EXPECT_TRUE (driver.getSensor (2, 6, value));
    EXPECT_EQ (value, 42);
    EXPECT_FALSE (driver.getSensor (2, 0, value));  // never reported
    EXPECT_EQ (driver.getCubeInfo (2).sensorMode, 3);

    // The error lands in the master's row, cube 0, in the block given by the code's offset from
    // cmdError0; the row keeps bytes from 2 on, so errors[0] is 2 and errors[15] is 17.
    auto error = makeReport (cmdError0 + 1);
    for (int byte = 2; byte < kReportSize; ++byte)
        error[(size_t) byte] = (std::uint8_t) byte;
    feed (error);
    const auto errors = driver.getCubeInfo (0).errors[1]; // the master sent it
    EXPECT_EQ (errors[0], 2);
    EXPECT_EQ (errors[15], 17);

    // The recorder copies 48 bytes; the test expects report bytes 6 to 53, values 106 to 153.
    auto debug = makeReport (cmdNordicDebug);
    for (int byte = 2; byte < kReportSize; ++byte)
        debug[(size_t) byte] = (std::uint8_t) (100 + byte);
    feed (debug);
    // Byte 2 is the cube number each of these three events is reported for.
    feed (makeReport (cmdSlotNack, { { 2, 3 } }));
    feed (makeReport (cmdNotReady, { { 2, 4 } }));
    feed (makeReport (cmdReturn, { { 2, 15 } }));
    // Report bytes 2 to 9 become the block's eight bytes, and bytes 10 to 13 form 0x12345678,
    // first byte most significant.
    feed (makeReport (cmdExtended, { { 2, 0xAA }, { 9, 0xBB }, { 10, 0x12 }, { 11, 0x34 }, { 12, 0x56 }, { 13, 0x78 } }));

    const auto recorded = recorder.take();
    // Five events only: the sensor and error reports raise none.
    ASSERT_EQ (recorded.size(), 5u);
    EXPECT_EQ (recorder.codes (recorded), (std::vector<Triple> { { 0, eventRadioDebug, 0 },
                                                                 { 3, eventSlotRefused, 0 },
                                                                 { 4, eventNotReady, 0 },
                                                                 { 15, eventReturned, 0 },
                                                                 { 0, eventExtended, 0x12345678 } }));
    EXPECT_EQ (recorded[0].data.front(), 106);
    EXPECT_EQ (recorded[0].data.back(), 153);
    EXPECT_EQ (recorded[4].data, (std::vector<std::uint8_t> { 0xAA, 0, 0, 0, 0, 0, 0, 0xBB }));
}

TEST_F (CubeReportTest, HostileReportsChangeNothing)
{
    buildThreeCubes();
    // A valid topology first, so a rejected report that cleared the pairs would show.
    feed (makeReport (cmdTopolog, { { 2, 1 }, { 3, 0 }, { 4, 1 }, { 5, 2 } }));
    const auto pairs = driver.getTopologyPairs();

    // Receive counters count every well-formed report; everything else must stay as it was.
    auto snapshot = [this] {
        std::vector<CubeInfo> table;
        for (int number = 0; number < kNumCubes; ++number)
        {
            auto info = driver.getCubeInfo (number);
            info.received = {};
            table.push_back (info);
        }
        return table;
    };
    const auto before = snapshot();

    auto highByte = masterList ({ 0x0123 });
    // Entry 1's low byte is at index 9; 0x80 exceeds the 7 bits each list byte carries.
    highByte[9] = 0x80;
    auto wrongId = askNumber (0x0999);
    // Report id 2 where the builder writes kReportId.
    wrongId[0] = 2;
    const std::vector<std::pair<const char*, Report>> reports {
        { "report id 2", wrongId },
        { "topology of cube 16", makeReport (cmdTopolog, { { 2, 1 }, { 3, 16 } }) },
        { "31 topology pairs", makeReport (cmdTopolog, { { 2, 31 }, { 3, 0 } }) },
        { "ASKNBR for uid 0x3FFF", askNumber (0x3FFF) },
        { "ASKNBR for uid 0xFFFF", askNumber (0xFFFF) },
        { "SL for uid 0x4000", slaveLogin (0x4000) },
        { "sensor of cube 16", makeReport (cmdSensor0, { { 62, 1 }, { 63, 16 } }) },
        { "sensor of cube 255", makeReport (cmdSensor1, { { 63, 255 } }) },
        { "slot refused for cube 16", makeReport (cmdSlotNack, { { 2, 16 } }) },
        { "list with a byte above 0x7F", highByte },
        { "SLAVE of an unknown uid", makeReport (cmdSlave, { { 2, 0x11 }, { 3, 0x11 } }) },
        { "TOPO2 of an unknown uid", makeReport (cmdTopo0 + 2, { { 2, 0x11 }, { 3, 0x11 } }) },
        { "unknown code", makeReport (200) },
    };
    for (const auto& [name, report] : reports)
    {
        // Names the failing report; each must leave table, pairs, events and replies as they were.
        SCOPED_TRACE (name);
        feed (report);
        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (driver.getTopologyPairs(), pairs);
        EXPECT_TRUE (recorder.take().empty());
        EXPECT_FALSE (cube->hasReply());
    }

    // Wrong lengths and unknown devices are not read at all, not even counted.
    const auto counted = driver.getCubeInfo (0).received;
    std::uint8_t longReport[kReportSize + 1] {};
    std::memcpy (longReport, askNumber (0x0999).data(), kReportSize);
    // One byte short, one byte long, then a null buffer, all as device 0.
    driver.handleReport (0, longReport, kReportSize - 1);
    driver.handleReport (0, longReport, kReportSize + 1);
    driver.handleReport (0, nullptr, kReportSize);
    // Only device 0 is attached, so 1 is as unknown as the out-of-range indices.
    for (int device : { -1, 1, kMaxDevices, 1000 })
        driver.handleReport (device, longReport, kReportSize);
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (driver.getCubeInfo (0).received, counted);
    EXPECT_TRUE (recorder.take().empty());
    EXPECT_FALSE (cube->hasReply());
}
} // namespace
} // namespace sonavor::cubes::test
