// Setters and getters of the cube table, its status mirror and its log lines; the report
// writer on a descriptor that is full.
#include "CubeTestSupport.h"

#include "cubes/ReportWriter.h"

namespace sonavor::cubes::test
{
namespace
{
class CubeTableTest : public ::testing::Test
{
protected:
    LogCapture log;
    // Declared after the log capture, so lines logged while the driver is built are captured.
    CubeDriver driver { std::make_unique<StandInSource>(), false };
};

TEST_F (CubeTableTest, ColourIsStoredFlaggedAndMirroredOnlyForCubesInRange)
{
    // Only the low 24 bits are kept: 0x12FF34AB is stored as 0xFF34AB and flagged as changed.
    driver.setColor (15, 0x12FF34AB);
    EXPECT_EQ (driver.getColor (15), 0xFF34ABu);
    EXPECT_TRUE (driver.getCubeInfo (15).colourChanged);
    EXPECT_EQ (driver.getCubeInfo (15).colour, 0xFF34ABu);

    // Cube numbers outside 0 to 15 are logged and read back as 0.
    for (int cube : { -1, 16 })
    {
        driver.setColor (cube, 0xFFFFFF);
        EXPECT_TRUE (log.contains ("CubeSetColor: parameter cube is out of range (" + std::to_string (cube) + ")"));
        EXPECT_EQ (driver.getColor (cube), 0u);
    }

    // Registering resets the table and its mirror.
    EventRecorder recorder;
    // The fixture pointer serves only as the callback key; registering empties every row.
    driver.setEventCallback (&EventRecorder::callback, this);
    EXPECT_EQ (driver.getColor (15), 0u);
    EXPECT_TRUE (log.contains ("resetCubeInfo: reset cubeInfo struct 15"));
}

TEST_F (CubeTableTest, AlgorithmIsAlwaysThree)
{
    // Any requested value is stored as 3 and flagged as changed.
    driver.setAlgo (4, 9);
    EXPECT_EQ (driver.getAlgo (4), 3);
    EXPECT_EQ (driver.getCubeInfo (4).algo, 3);
    EXPECT_TRUE (driver.getCubeInfo (4).algoChanged);
    EXPECT_TRUE (log.contains ("    CubeSetAlgo: cube 4: set algo to 3\n"));
    driver.setAlgo (16, 3);
    // An out-of-range cube leaves no log line naming it.
    EXPECT_FALSE (log.contains ("cube 16"));
}

TEST_F (CubeTableTest, ModeAndInfoOfCubes)
{
    EXPECT_EQ (driver.getMode (0), 1); // every cube starts as a slave
    EXPECT_FALSE (driver.isMaster (0));
    // Out-of-range reads return -1 or false and log rather than touch the table.
    EXPECT_EQ (driver.getMode (16), -1);
    EXPECT_TRUE (log.contains ("\tCubeGetMode: cube 16 is not in range\n"));
    EXPECT_FALSE (driver.isActive (-1));
    int value = 0;
    EXPECT_FALSE (driver.getSensor (16, 0, value));
    EXPECT_FALSE (driver.getSensor (0, 8, value));

    driver.printInfo();
    // The line a fresh table prints for cube 7.
    EXPECT_TRUE (log.contains ("    uid 0x3fff mslot -1 number 7 master 0 hiddevice 0x0 active 0\n"));
}

TEST (ReportWriterTest, WaitsForRoomAndGivesUpOnADeviceThatTakesNothing)
{
    LogCapture log;
    int pair[2];
    // A stream socket, so drained bytes arrive as one run; the non-blocking write end lets the
    // filling loop stop when the buffer is full instead of hanging.
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ (::fcntl (pair[0], F_SETFL, O_NONBLOCK), 0);
    std::vector<std::uint8_t> filler (4096, 0xEE);
    std::size_t queued = 0;
    for (ssize_t result; (result = ::write (pair[0], filler.data(), filler.size())) > 0;)
        queued += (std::size_t) result;

    Report report = makeReport (cmdSlr);
    for (int byte = 2; byte < kReportSize; ++byte)
        report[(size_t) byte] = (std::uint8_t) byte;
    // With no reader and 20 as the last argument, writeReport gives up and returns
    // statusWriteFail.
    EXPECT_EQ (writeReport (pair[0], report.data(), 20), statusWriteFail);
    EXPECT_TRUE (log.contains ("Cannot write report to device"));

    int status = -1;
    // With 5000 the writer waits while this thread drains the filler; its report then arrives as
    // the last kReportSize bytes.
    std::thread writer ([&] { status = writeReport (pair[0], report.data(), 5000); });
    std::vector<std::uint8_t> received;
    std::uint8_t chunk[1000];
    while (received.size() < queued + kReportSize)
    {
        const auto length = ::read (pair[1], chunk, sizeof (chunk));
        ASSERT_GT (length, 0);
        received.insert (received.end(), chunk, chunk + length);
    }
    writer.join();
    EXPECT_EQ (status, statusSuccess);
    ASSERT_EQ (received.size(), queued + kReportSize);
    EXPECT_TRUE (std::equal (report.begin(), report.end(), received.end() - kReportSize));
    ::close (pair[0]);
    ::close (pair[1]);
}
} // namespace
} // namespace sonavor::cubes::test
