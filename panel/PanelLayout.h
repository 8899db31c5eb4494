// The front panel's input devices: their nodes, the wiring of the encoders and the key codes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sonavor
{
inline constexpr int kNumEncoders = 4;
inline constexpr int kNumPanelDevices = 6;
inline constexpr int kPushKeyDevice = 4;
inline constexpr int kKeyMatrixDevice = 5;

/** The evdev node of each device, as a system path below the system root: devices 0-3 are
    the rotary encoders, 4 the push keys, 5 the key matrix. */
inline constexpr std::array<const char*, kNumPanelDevices> kPanelDeviceNodes {
    "/dev/input/by-path/platform-rotary@0-event",
    "/dev/input/by-path/platform-rotary@1-event",
    "/dev/input/by-path/platform-rotary@2-event",
    "/dev/input/by-path/platform-rotary@3-event",
    "/dev/input/by-path/platform-gpio-keys-event",
    "/dev/input/by-path/platform-matrix-keypad-event",
};

/** Encoders as numbered on the panel are wired to these rotary devices. */
inline constexpr std::array<int, kNumEncoders> kEncoderDevice { 2, 0, 3, 1 };

enum class KeyGroup
{
    pushKeys,
    keyMatrix
};

/** One key of the panel: its name in scripts and logs, its group, its Linux key code and
    its bit in the group's 64-bit key mask. */
struct PanelKey
{
    const char* name;
    KeyGroup group;
    int code;
    int bit;
};

inline constexpr std::array<PanelKey, 22> kPanelKeys { {
    { "KEY_1", KeyGroup::pushKeys, 2, 0 },
    { "KEY_2", KeyGroup::pushKeys, 3, 1 },
    { "KEY_3", KeyGroup::pushKeys, 4, 2 },
    { "KEY_4", KeyGroup::pushKeys, 5, 3 },
    { "F1", KeyGroup::keyMatrix, 59, 0 },
    { "F2", KeyGroup::keyMatrix, 60, 1 },
    { "F3", KeyGroup::keyMatrix, 61, 2 },
    { "F4", KeyGroup::keyMatrix, 62, 3 },
    { "F5", KeyGroup::keyMatrix, 63, 4 },
    { "F6", KeyGroup::keyMatrix, 64, 5 },
    { "F7", KeyGroup::keyMatrix, 65, 6 },
    { "F8", KeyGroup::keyMatrix, 66, 7 },
    { "F9", KeyGroup::keyMatrix, 67, 8 },
    { "F10", KeyGroup::keyMatrix, 68, 9 },
    { "F11", KeyGroup::keyMatrix, 87, 10 },
    { "F12", KeyGroup::keyMatrix, 88, 11 },
    { "F13", KeyGroup::keyMatrix, 183, 12 },
    { "F14", KeyGroup::keyMatrix, 184, 13 },
    { "F15", KeyGroup::keyMatrix, 185, 14 },
    { "F16", KeyGroup::keyMatrix, 186, 15 },
    { "F17", KeyGroup::keyMatrix, 187, 16 },
    { "F18", KeyGroup::keyMatrix, 188, 17 },
} };

/** The mask bit of a key code in a group: 1 << bit, or 0 for a code that is not a key of
    that group. Any thread. */
std::uint64_t keyMaskBit (KeyGroup group, int code) noexcept;

/** The key of that name ("F13", "KEY_2", case-insensitive), or nullptr. Any thread. */
const PanelKey* findPanelKey (std::string_view name) noexcept;
} // namespace sonavor
