// One record of the cube table: identity, number, role, colour, algorithm, sensor, topology
// and error data, and the report counters of one cube.
#pragma once

#include "cubes/CubeProtocol.h"

#include <array>
#include <cstdint>

namespace sonavor::cubes
{
// Two faces of two cubes touching, as a cube reports it: (own face, other face) bytes.
struct FacePair
{
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    friend bool operator== (const FacePair&, const FacePair&) = default;
};

struct CubeInfo
{
    static constexpr std::array<std::array<std::uint8_t, 64>, 2> absentSensors() noexcept
    {
        std::array<std::array<std::uint8_t, 64>, 2> blocks {};
        for (auto& block : blocks)
            for (size_t record = 0; record < 4; ++record)
                block[record * 16] = 127;
        return blocks;
    }

    bool active = false;
    std::uint16_t uid = kNoUid;  // 14-bit identity
    int mslot = -1;              // slot in the master's list, -1 for none
    int wirelessMode = 1;        // 0 master (reached by USB), 1 slave
    int hidDevice = -1;          // index of the open device the cube is reached through, -1 none

    std::uint32_t colour = 0;    // 0xRRGGBB
    bool colourChanged = false;
    int algo = 0;
    bool algoChanged = false;

    // Per command code: reports received from the cube, reports sent and sends that failed.
    std::array<std::uint32_t, kNumCounters> received {};
    std::array<std::uint32_t, kNumCounters> sent {};
    std::array<std::uint32_t, kNumCounters> failed {};

    // Four 16-byte records from each of the two sensor reports; a record whose first byte
    // is 127 reports nothing.
    std::array<std::array<std::uint8_t, 64>, 2> sensor = absentSensors();
    std::uint8_t sensorMode = 0;

    int numPairs = 0;
    std::array<FacePair, kMaxCubePairs> pairs {};
    std::array<std::array<std::uint8_t, kReportSize>, 4> topologyFrames {};

    std::array<std::array<std::uint8_t, 16>, 4> errors {};

    // The four bytes of the cube's last SLAVE report, echoed back in its SLR reply.
    std::array<std::uint8_t, 4> slaveData {};

    friend bool operator== (const CubeInfo&, const CubeInfo&) = default;
};
} // namespace sonavor::cubes
