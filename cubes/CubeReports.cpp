// The cube driver's report handler: numbering, the master's list, topology, sensor and error
// data, and the events they raise. Every index a report carries is checked before use.
#include "cubes/CubeDriver.h"

#include "cubes/CubeLog.h"

#include <algorithm>
#include <cstring>

namespace sonavor::cubes
{
namespace
{
// A 16-bit identity from two report bytes; only values below 0x3FFF name a cube.
std::uint16_t uidAt (const std::uint8_t* report, int index) noexcept
{
    // Reads the high byte first, so bytes 0x12 then 0x34 give 0x1234; the caller must leave room
    // for report[index + 1].
    return (std::uint16_t) (report[index] * 256 + report[index + 1]);
}

// High nibbles of a 0xRRGGBB colour, as the cubes' replies carry them.
int redNibble (std::uint32_t rgb) noexcept { return (int) ((rgb >> 20) & 0xF); }
// For 0xFF8040 the three helpers give red 0xF, green 0x8 and blue 0x4; the low nibble of each
// channel is dropped.
int greenNibble (std::uint32_t rgb) noexcept { return (int) ((rgb >> 12) & 0xF); }
int blueNibble (std::uint32_t rgb) noexcept { return (int) ((rgb >> 4) & 0xF); }
} // namespace

// Drops null, wrongly sized or wrongly identified reports, then dispatches on the command byte
// data[1] under the lock. Every case checks a cube index taken from the report before using it.
void CubeDriver::handleReport (int device, const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size != (std::size_t) kReportSize || data[0] != kReportId)
        return;
    {
        std::lock_guard guard (lock);
        // Reports from a device that deviceOpenLocked rejects are dropped before any state
        // changes.
        if (! deviceOpenLocked (device))
            return;

        const int code = data[1];
        // Negative when no cube owns the device; the error case stores blocks only when it is not
        // negative.
        const int sender = deviceCubeLocked (device);

        switch (code)
        {
            case cmdStatus0:
                cubeLog ("CMD_STATUS0: incoming status report for cube %d\n", sender);
                break;

            case cmdTopolog:
                handleTopologyList (data);
                break;

            case cmdAskNbr:
                handleAskNumber (device, data);
                break;

            case cmdSensor0:
            case cmdSensor1:
            {
                // The cube number is in byte 63 and the mode in byte 62. The byte is unsigned, so
                // only the upper bound needs a check. cmdSensor0 fills record 0 and cmdSensor1
                // fills record 1.
                const int cube = data[63];
                if (cube >= kNumCubes)
                    break;
                // Four 16-byte records start at byte 2; the report ends two bytes into the
                // fourth one's tail, which stays zero.
                auto& block = cubes[(size_t) cube].sensor[(size_t) (code - cmdSensor0)];
                block.fill (0);
                std::memcpy (block.data(), data + 2, (size_t) kReportSize - 2);
                cubes[(size_t) cube].sensorMode = data[62];
                break;
            }

            case cmdNordicDebug:
            {
                // The fields are written into pending.back(), which relies on queueLocked having
                // appended this event last. The payload starts at byte 6.
                queueLocked (0, eventRadioDebug);
                auto& event = pending.back();
                std::memcpy (event.bytes.data(), data + 6, event.bytes.size());
                event.data = PendingEvent::Data::bytes;
                break;
            }

            case cmdSlotNack:
            case cmdNotReady:
            case cmdReturn:
            {
                // The cube number is in byte 2. The command picks the event: a slot refusal, a
                // not-ready notice or a return.
                const int cube = data[2];
                if (cube < kNumCubes)
                    queueLocked (cube, code == cmdSlotNack ? eventSlotRefused
                                       : code == cmdNotReady ? eventNotReady
                                                             : eventReturned);
                break;
            }

            case cmdDsp:
            case cmdIllegal:
            case cmdDoubleSync:
            case cmdDetect2:
            case cmdIdentInit:
            case cmdDetectInit:
                // These diagnostics are only logged, with bytes 2 to 5; no state changes and no
                // event is queued.
                cubeLog ("CMD_%s: diagnostic report from cube %d: %02x %02x %02x %02x\n", commandName (code), sender,
                         data[2], data[3], data[4], data[5]);
                break;

            case cmdSlave:
            {
                // Unknown identities are ignored. The mode event is queued only on a change, so
                // repeated reports raise no duplicate event. Bytes 4 to 7 are kept and later
                // echoed in a slave-login reply from byte 7.
                const int cube = findUidLocked (uidAt (data, 2));
                if (cube < 0)
                    break;
                auto& info = cubes[(size_t) cube];
                if (info.wirelessMode != 1)
                {
                    info.wirelessMode = 1;
                    queueLocked (cube, eventModeChanged, 1);
                }
                std::copy (data + 4, data + 8, info.slaveData.begin());
                break;
            }

            case cmdTopo0:
            case cmdTopo0 + 1:
            case cmdTopo0 + 2:
            case cmdTopo3:
            {
                // code - cmdTopo0 selects the frame. The whole report, header included, is stored,
                // and the cube is bound to the device it arrived on.
                const int cube = findUidLocked (uidAt (data, 2));
                if (cube < 0)
                    break;
                cubes[(size_t) cube].hidDevice = device;
                std::copy (data, data + kReportSize, cubes[(size_t) cube].topologyFrames[(size_t) (code - cmdTopo0)].begin());
                break;
            }

            case cmdMl:
                handleMasterList (device, data);
                break;

            case cmdError0:
            case cmdError0 + 1:
            case cmdError0 + 2:
            case cmdError3:
                if (sender >= 0)
                {
                    // Only the cube that owns the device gets the block, filled with block.size()
                    // bytes from byte 2.
                    auto& block = cubes[(size_t) sender].errors[(size_t) (code - cmdError0)];
                    std::copy (data + 2, data + 2 + block.size(), block.begin());
                }
                break;

            case cmdSl:
                handleSlaveLogin (device, data);
                break;

            case cmdExtended:
            {
                // The eight bytes 2 to 9 are copied as they are. Bytes 10 to 13 form a big-endian
                // number, so 00 00 01 02 gives 258.
                queueLocked (0, eventExtended);
                auto& event = pending.back();
                std::copy (data + 2, data + 10, event.extended.bytes);
                event.extended.number = ((std::uint32_t) data[10] << 24) | ((std::uint32_t) data[11] << 16)
                                      | ((std::uint32_t) data[12] << 8) | (std::uint32_t) data[13];
                event.data = PendingEvent::Data::extended;
                break;
            }

            default:
                break;
        }

        // Counted after handling, so a cube's first request counts once it owns the device.
        if (const int counted = deviceCubeLocked (device); counted >= 0 && code < kNumCounters)
            ++cubes[(size_t) counted].received[(size_t) code];
    }
    // Runs after the guard's scope has closed, so the events queued above are delivered without
    // the lock held.
    deliverEvents();
}

void CubeDriver::handleTopologyList (const std::uint8_t* report)
{
    // The count is in byte 2 and the cube in byte 3, followed by two bytes per pair. A count of 2
    // reads bytes 4 to 7. Too large a count rejects the report and leaves the old pairs in place.
    const int cube = report[3];
    const int count = report[2];
    if (cube >= kNumCubes || count > kMaxCubePairs)
        return;
    auto& info = cubes[(size_t) cube];
    info.numPairs = count;
    for (int pair = 0; pair < count; ++pair)
        info.pairs[(size_t) pair] = { report[4 + 2 * pair], report[5 + 2 * pair] };
    rebuildPairsLocked();
}

// Merges every cube's pairs into one list, in cube order, and drops a pair already present in
// either orientation, so (3,7) and (7,3) are kept once. It stops at kMaxPairs.
void CubeDriver::rebuildPairsLocked()
{
    pairs.clear();
    for (const auto& cube : cubes)
        for (int index = 0; index < cube.numPairs && (int) pairs.size() < kMaxPairs; ++index)
        {
            const auto pair = cube.pairs[(size_t) index];
            const FacePair reverse { pair.second, pair.first };
            if (std::find (pairs.begin(), pairs.end(), pair) == pairs.end()
                && std::find (pairs.begin(), pairs.end(), reverse) == pairs.end())
                pairs.push_back (pair);
        }
}

// Returns the cube's existing number, or else claims the first free number by storing the uid
// there. It returns a negative value, and logs, when no number is free.
int CubeDriver::numberForUidLocked (std::uint16_t uid, int command)
{
    if (const int cube = findUidLocked (uid); cube >= 0)
        return cube;
    const int cube = findFreeNumberLocked();
    if (cube < 0)
        cubeLog ("CMD_%s: no free cube number for uid 0x%x\n", commandName (command), (unsigned) uid);
    else
        cubes[(size_t) cube].uid = uid;
    return cube;
}

void CubeDriver::handleAskNumber (int device, const std::uint8_t* report)
{
    const auto uid = uidAt (report, 2);
    if (uid >= kNoUid)
        return;
    // A slave flag that is nonzero but not 1 skips the removal branch below even when the cube is
    // absent.
    const bool slave = report[5] != 0;
    const bool present = report[6] != 0;

    if (! present && report[5] == 1)
    {
        if (const int cube = findUidLocked (uid); cube >= 0)
            deactivateLocked (cube);
        return;
    }

    const int cube = numberForUidLocked (uid, cmdAskNbr);
    if (cube < 0)
        return;

    // The reply echoes the identity bytes 2 and 3 and puts the assigned number in byte 4. It is
    // sent before activation.
    Report reply {};
    reply[1] = cmdGiveNbr;
    reply[2] = report[2];
    reply[3] = report[3];
    reply[4] = (std::uint8_t) cube;
    sendLocked (cube, device, reply);

    if (! slave)
    {
        cubes[(size_t) cube].hidDevice = device;
        // A non-slave cube becomes master only while there is none.
        if (masterLocked() < 0)
            makeMasterLocked (cube, device);
    }
    activateLocked (cube);
}

void CubeDriver::handleMasterList (int device, const std::uint8_t* report)
{
    std::array<std::uint16_t, kListEntries> uids {};
    for (int entry = 0; entry < kListEntries; ++entry)
    {
        const int high = report[6 + 2 * entry];
        const int low = report[7 + 2 * entry];
        // Each byte carries seven bits of a 14-bit identity; anything else is not a list.
        if (high > 0x7F || low > 0x7F)
            return;
        // High 0x05 and low 0x10 give 5 * 128 + 16 = 656. A bad byte in any entry aborts before
        // any cube changes.
        uids[(size_t) entry] = (std::uint16_t) (high * 128 + low);
    }

    // Known cubes keep their numbers before new ones take free numbers, so a returning cube
    // never loses its number to a newcomer listed ahead of it.
    std::array<int, kListEntries> numbers;
    numbers.fill (-1);
    for (int entry = 0; entry < kListEntries; ++entry)
        if (uids[(size_t) entry] != kNoUid)
            if (const int cube = findUidLocked (uids[(size_t) entry]); cube >= 0)
            {
                numbers[(size_t) entry] = cube;
                cubes[(size_t) cube].mslot = entry;
                activateLocked (cube);
            }
    // Cubes the list no longer names give up their numbers before newcomers take free ones.
    for (int cube = 0; cube < kNumCubes; ++cube)
        if (cubes[(size_t) cube].active && std::find (uids.begin(), uids.end(), cubes[(size_t) cube].uid) == uids.end())
        {
            cubeLog ("        CMD_ML: removing cube number %d with uid 0x%x\n", cube, (unsigned) cubes[(size_t) cube].uid);
            deactivateLocked (cube);
        }
    for (int entry = 0; entry < kListEntries; ++entry)
    {
        const auto uid = uids[(size_t) entry];
        if (uid == kNoUid || numbers[(size_t) entry] >= 0)
            continue;
        const bool known = findUidLocked (uid) >= 0; // listed twice
        const int cube = numberForUidLocked (uid, cmdMl);
        if (cube < 0)
            continue;
        if (! known)
            cubeLog ("        CMD_ML: assigned number %d to cube with uid 0x%x\n", cube, (unsigned) uid);
        numbers[(size_t) entry] = cube;
        cubes[(size_t) cube].mslot = entry;
        activateLocked (cube);
    }

    // The master is the number given to the first entry that received one, or -1 when none did.
    const auto firstListed = std::find_if (numbers.begin(), numbers.end(), [] (int number) { return number >= 0; });
    const int master = firstListed != numbers.end() ? *firstListed : -1;
    if (master >= 0)
    {
        // One master at a time: the one the list names.
        for (int cube = 0; cube < kNumCubes; ++cube)
            if (cube != master && cubes[(size_t) cube].wirelessMode == 0)
            {
                cubes[(size_t) cube].wirelessMode = 1;
                queueLocked (cube, eventModeChanged, 1);
            }
        makeMasterLocked (master, device);
    }
    // Without a master the event goes to cube 0. Byte 5 is carried as its value.
    queueLocked (std::max (master, 0), eventListProcessed, report[5]);

    if (master < 0 || ! cubes[(size_t) master].active || ! deviceOpenLocked (cubes[(size_t) master].hidDevice))
        return;
    // Byte 2 echoes byte 5. Each numbered entry takes two bytes: the number times 16 plus red,
    // then green times 16 plus blue. Cube 3 coloured 0xFF8040 gives 0x3F and 0x84. Unnumbered
    // entries stay zero.
    Report reply {};
    reply[1] = cmdMlr;
    reply[2] = report[5];
    reply[3] = 127;
    for (int entry = 0; entry < kListEntries; ++entry)
        if (const int cube = numbers[(size_t) entry]; cube >= 0)
        {
            const auto rgb = cubes[(size_t) cube].colour;
            reply[(size_t) (4 + 2 * entry)] = (std::uint8_t) (cube * 16 + redNibble (rgb));
            reply[(size_t) (5 + 2 * entry)] = (std::uint8_t) (greenNibble (rgb) * 16 + blueNibble (rgb));
        }
    sendLocked (master, cubes[(size_t) master].hidDevice, reply);
}

void CubeDriver::handleSlaveLogin (int device, const std::uint8_t* report)
{
    // The cube gets a number, is activated and is bound to the device, becoming master when none
    // exists. The reply carries the number, the colour nibbles, the wireless mode and the bytes
    // last stored by cmdSlave.
    const auto uid = uidAt (report, 2);
    if (uid >= kNoUid)
        return;
    const int cube = numberForUidLocked (uid, cmdSl);
    if (cube < 0)
        return;
    activateLocked (cube);
    auto& info = cubes[(size_t) cube];
    info.hidDevice = device;
    if (masterLocked() < 0)
        makeMasterLocked (cube, device);

    Report reply {};
    reply[1] = cmdSlr;
    reply[2] = (std::uint8_t) cube;
    reply[3] = (std::uint8_t) redNibble (info.colour);
    reply[4] = (std::uint8_t) greenNibble (info.colour);
    reply[5] = (std::uint8_t) blueNibble (info.colour);
    reply[6] = (std::uint8_t) info.wirelessMode;
    std::copy (info.slaveData.begin(), info.slaveData.end(), reply.begin() + 7);
    sendLocked (cube, device, reply);
}
} // namespace sonavor::cubes
