// Name tables of the cube report commands and of the device status codes.
#include "cubes/CubeProtocol.h"

#include <array>
#include <string_view>

namespace sonavor::cubes
{
namespace
{
// Indexed by command code: cmdAskNbr 27 names "ASKNBR" and cmdSlr 65 names "SLR"; with 66 entries,
// code 66 has no name.
constexpr std::array<const char*, kNumCommandNames> commandNames {
    "CHGCOLR", "CHGALGO", "CHGPARM", "GETCOLR", "GETSUPA", "GETSUPP", "POLLALG", "LOADSND",
    "FINDCUB", "GETWAVN", "GETPARM", "GETALGO", "GETINFO", "SNDBUFF", "UPGFIRM", "DETECT",
    "SNDBUF0", "SNDBUF1", "SNDBUF2", "SNDBUF3", "SNDBUF4", "STATUS0", "STATUS1", "LOADCLP",
    "CHGCOL2", "TOPOLOG", "GIVENBR", "ASKNBR", "TELLCOL", "FREEUID", "SENSOR0", "SENSOR1",
    "FWTUNE", "SNSONLY", "NORDICDEBUG", "CHGALG2", "SLOTNACK", "SETMODE", "NOTREADY", "DSP",
    "ILLEGAL", "DOUBLESYNC", "DETECT2", "IDENTINIT", "DETECTINIT", "SLAVE", "TOPO", "RETURN",
    "FORGET", "TOPO0", "TOPO1", "TOPO2", "TOPO3", "SETREC", "ML", "ERROR0",
    "ERROR1", "ERROR2", "ERROR3", "ISRERR", "SERERR", "MLR", "SLAVER", "TOPOR",
    "SL", "SLR",
};

// The first three entries name device events; status code n is entry n + 3.
constexpr std::array<const char*, 38> hidNames {
    "HID_CHANGED", "HID_ATTACH", "HID_DETACH",
    "HID_SUCCESS", "HID_FAIL", "HID_INVALID_PTR", "HID_DEV_NOT_FOUND", "HID_WRITE_FAIL",
    "HID_READ_FAIL", "HID_INIT_FAIL", "HID_REGISTER_FAIL", "HID_UNREGISTER_FAIL",
    "HID_ENUMERATE_FAIL", "HID_OPEN_FAIL", "HID_CLOSE_FAIL", "HID_DEVICE_NOT_OPEN",
    "HID_DEVICE_ALREADY_OPEN", "HID_NOT_INITIALIZED", "HID_ALREADY_INITIALIZED",
    "HID_LIST_FULL", "HID_NOT_IN_LIST", "HID_TIMEOUT", "HID_BUFFER_TOO_SMALL",
    "HID_REPORT_TOO_LONG", "HID_NO_REPORT", "HID_INVALID_PATH", "HID_DEVICE_BUSY",
    "HID_PERMISSION_DENIED", "HID_THREAD_FAIL", "HID_SIGNAL_FAIL", "HID_MONITOR_FAIL",
    "HID_POLL_FAIL", "HID_UNSUPPORTED", "HID_INTERRUPTED", "HID_OUT_OF_RANGE", "HID_RESERVED", "HID_MALLOC_ERROR",
    "HID_FAIL_IOCP_INIT",
};
// Pins the offset of 3 at compile time: a shifted table fails to build rather than naming statuses
// wrongly.
static_assert (std::string_view (hidNames[statusDeviceNotOpen + 3]) == "HID_DEVICE_NOT_OPEN");
static_assert (std::string_view (hidNames[statusMallocError + 3]) == "HID_MALLOC_ERROR");
} // namespace

const char* commandName (int code) noexcept
{
    // Negative codes and codes from 66 up, cmdExtended included, give "?".
    return code >= 0 && code < kNumCommandNames ? commandNames[(size_t) code] : "?";
}

const char* statusName (int status) noexcept
{
    // Status n reads entry n + 3: statusWriteFail 4 gives "HID_WRITE_FAIL". Negative statuses give
    // "?", so the three device-event names are unreachable here; the highest named status is 34.
    return status >= 0 && status + 3 < (int) hidNames.size() ? hidNames[(size_t) status + 3] : "?";
}
} // namespace sonavor::cubes
