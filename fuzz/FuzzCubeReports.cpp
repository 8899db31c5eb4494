// libFuzzer target of the cube driver's report handler. An input is a run of reports, each
// behind a header byte naming the device it comes from and its length; whatever they hold,
// the cube table must stay within its bounds and consistent, and every reply must be whole.
#include "cubes/CubeDriver.h"
#include "cubes/CubeLog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace sonavor::cubes;

// Two devices, each a socket pair: the driver writes replies into one end, the fuzzer drains
// the other.
class FuzzDevices final : public CubeDeviceSource
{
public:
    FuzzDevices()
    {
        for (auto& pair : pairs)
            if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
                std::abort();
    }

    bool start() override { return true; }
    void stop() override {}
    std::vector<CubeDeviceInfo> enumerate() override { return {}; }
    int monitorDescriptor() const override { return -1; }
    std::optional<CubeDeviceEvent> readEvent() override { return std::nullopt; }
    int openDevice (const std::string& path) override
    {
        return ::fcntl (pairs[path == "/fuzz/1" ? 1 : 0][0], F_DUPFD_CLOEXEC, 0);
    }

    // Every reply is one whole report with its report id.
    void drain() const
    {
        std::uint8_t reply[kReportSize * 2];
        for (const auto& pair : pairs)
            for (ssize_t length; (length = ::read (pair[1], reply, sizeof (reply))) >= 0;)
                if (length != kReportSize || reply[0] != kReportId)
                    std::abort();
    }

private:
    int pairs[2][2] {};
};

void checkEvent (void*, int cube, int event, void* data, std::intptr_t value)
{
    if (cube < 0 || cube >= kNumCubes)
        std::abort();
    volatile std::uint8_t sum = 0;
    if (event == eventRadioDebug)
        for (int byte = 0; byte < 48; ++byte)
            sum = sum + static_cast<const std::uint8_t*> (data)[byte];
    if (event == eventExtended)
        sum = sum + reinterpret_cast<const CubeExtendedData*> (value)->bytes[7];
}

void checkTable (const CubeDriver& driver)
{
    int masters = 0;
    for (int number = 0; number < kNumCubes; ++number)
    {
        const auto cube = driver.getCubeInfo (number);
        if (cube.uid > kNoUid || (cube.active && cube.uid == kNoUid) || cube.numPairs < 0
            || cube.numPairs > kMaxCubePairs || cube.mslot < -1 || cube.mslot >= kListEntries
            || cube.hidDevice < -1 || cube.hidDevice > 1 || (cube.wirelessMode != 0 && cube.wirelessMode != 1)
            || (cube.wirelessMode == 0 && ! cube.active))
            std::abort();
        masters += cube.wirelessMode == 0 ? 1 : 0;
    }
    if (masters > 1)
        std::abort();

    const auto pairs = driver.getTopologyPairs();
    if (pairs.size() > (size_t) kMaxPairs)
        std::abort();
    for (size_t a = 0; a < pairs.size(); ++a)
        for (size_t b = a + 1; b < pairs.size(); ++b)
            if (pairs[a] == pairs[b] || pairs[a] == FacePair { pairs[b].second, pairs[b].first })
                std::abort();
}

FuzzDevices* devices = nullptr;
CubeDriver* driver = nullptr;
int key = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setCubeLogSink ([] (const char*) {});
    devices = new FuzzDevices;
    driver = new CubeDriver (std::unique_ptr<CubeDeviceSource> (devices), false);
    if (driver->attachDevice ({ "/fuzz/0" }) != statusSuccess || driver->attachDevice ({ "/fuzz/1" }) != statusSuccess)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Registering again resets the table: every input starts from no cubes.
    driver->setEventCallback (&checkEvent, &key);

    // Header byte: bit 0 the device; bit 1 set for an odd length (bits 2..7 plus 2, so 2..65),
    // clear for a whole report.
    while (size > 0)
    {
        const auto header = *data++;
        --size;
        const std::size_t length = (header & 2) != 0 ? (std::size_t) (header >> 2) + 2 : (std::size_t) kReportSize;
        if (length > size)
            break;
        // A copy of the exact length, so reads past it show as overflows.
        std::vector<std::uint8_t> exact (data, data + length);
        driver->handleReport (header & 1, exact.data(), exact.size());
        data += length;
        size -= length;
        devices->drain();
        checkTable (*driver);
    }
    return 0;
}
