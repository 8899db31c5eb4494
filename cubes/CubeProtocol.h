// Sizes, command codes, event codes and status codes of the cube controllers' USB HID reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavor::cubes
{
constexpr int kNumCubes = 16;           // cube numbers 0..15
constexpr int kMaxDevices = 16;         // open HID devices at once
constexpr int kReportSize = 64;         // every report, in and out, in bytes
constexpr int kMaxCubePairs = 30;       // face-connection pairs one cube reports
constexpr int kMaxPairs = 128;          // distinct pairs over all cubes
constexpr int kMaxKeys = 256;           // registered callback keys
constexpr int kListEntries = 16;        // slot entries of the master's list
constexpr std::uint16_t kNoUid = 0x3FFF; // a 14-bit identity meaning "none"
constexpr std::uint8_t kReportId = 1;   // byte 0 of every report

// Command codes: byte 1 of a report, an index into commandName().
enum Command : std::uint8_t
{
    cmdStatus0 = 21,
    cmdTopolog = 25,
    cmdGiveNbr = 26,
    cmdAskNbr = 27,
    cmdSensor0 = 30,
    cmdSensor1 = 31,
    cmdNordicDebug = 34,
    cmdSlotNack = 36,
    cmdNotReady = 38,
    cmdDsp = 39,
    cmdIllegal = 40,
    cmdDoubleSync = 41,
    cmdDetect2 = 42,
    cmdIdentInit = 43,
    cmdDetectInit = 44,
    cmdSlave = 45,
    cmdReturn = 47,
    cmdForget = 48,
    cmdTopo0 = 49,
    cmdTopo3 = 52,
    cmdMl = 54,
    cmdError0 = 55,
    cmdError3 = 58,
    cmdMlr = 61,
    cmdSl = 64,
    cmdSlr = 65,
    cmdExtended = 66, // accepted from a cube, has no name
};

constexpr int kNumCommandNames = 66;
constexpr int kNumCounters = kNumCommandNames + 1; // named codes plus code 66

// Events delivered to the registered callbacks.
enum Event : int
{
    eventDetached = 1,        // the cube's USB device went away
    eventActive = 5,          // the cube became active
    eventRadioDebug = 7,      // radio debug data, 48 bytes
    eventSlotRefused = 9,
    eventNotReady = 10,
    eventReturned = 11,
    eventInactive = 12,       // the cube became inactive
    eventListProcessed = 18,  // the master's list was processed; value = its sequence byte
    eventModeChanged = 20,    // wireless mode changed; value 1 = now slave, 0 = now master
    eventExtended = 21,       // a code-66 report; value = address of a CubeExtendedData
};

// Status codes of device operations, indices into statusName().
enum Status : int
{
    statusSuccess = 0,
    statusFail = 1,
    statusWriteFail = 4,
    statusDeviceNotOpen = 12,
    statusMallocError = 33,
};

// Name of a command code, or "?" for a code without a name. Any thread.
const char* commandName (int code) noexcept;

// Name of a device status code (0..), or "?" outside the table. Any thread.
const char* statusName (int status) noexcept;

// The block a code-66 report carries to the callbacks.
struct CubeExtendedData
{
    std::uint8_t bytes[8] {};
    std::uint32_t number = 0; // big-endian in the report
};
} // namespace sonavor::cubes
