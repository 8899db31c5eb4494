// The logical buttons of the panel: which key-matrix bit is which soft button, cursor key,
// shift key or page key, the order of the push keys, and the key numbers the keys have in
// the plug-in control protocol.
#pragma once

#include <array>
#include <cstdint>

namespace sonavor
{
namespace PanelButtons
{
    constexpr std::uint64_t bit (int index) noexcept { return std::uint64_t { 1 } << index; }

    // Key-matrix bits (F1 is bit 0 ... F18 bit 17).
    inline constexpr std::uint64_t kDown = bit (0);    // F1
    inline constexpr std::uint64_t kLeft = bit (1);    // F2
    inline constexpr std::uint64_t kUp = bit (6);      // F7
    inline constexpr std::uint64_t kShift1 = bit (7);  // F8, S1
    inline constexpr std::uint64_t kShift2 = bit (16); // F17, S2
    inline constexpr std::uint64_t kRight = bit (17);  // F18
    inline constexpr std::uint64_t kNavigationKeys = kDown | kLeft | kUp | kRight; // 131139

    // Page keys: global page, network grid, module page (or a plug-in's window), recorder.
    inline constexpr std::array<std::uint64_t, 4> kEditorKeys { bit (12), bit (13), bit (14), bit (15) }; // F13-F16

    // Soft buttons 0-3 (upper row, left to right: F12, F11, F10, F9) and 4-7 (lower row:
    // F6, F5, F4, F3).
    inline constexpr std::array<std::uint64_t, 8> kSoftButtons { 2048, 1024, 512, 256, 32, 16, 8, 4 };
    inline constexpr std::uint64_t kAllSoftButtons = 2048 | 1024 | 512 | 256 | 32 | 16 | 8 | 4;

    // Every key of the matrix.
    inline constexpr std::uint64_t kAllMatrixKeys = bit (18) - 1;

    // The key-matrix masks as the key mapping reads them: a set bit is a held key. The
    // variant-0 board reports its keys with the opposite sense (a clear bit is a held key);
    // its key layout is otherwise taken to be the variant-1 layout above.
    constexpr std::uint64_t heldKeys (std::uint64_t mask, int hardwareVariant) noexcept
    {
        return hardwareVariant == 0 ? (~mask & kAllMatrixKeys) : mask;
    }

    // Push keys 0-3 in their order on the panel: KEY_3, KEY_1, KEY_4, KEY_2 (push-key mask
    // bits 2, 0, 3, 1).
    inline constexpr std::array<std::uint64_t, 4> kPushKeys { bit (2), bit (0), bit (3), bit (1) };

    // Plug-in control protocol: key numbers of the push keys (4 + position) and of the
    // fourteen matrix keys that reach a plug-in.
    inline constexpr int kFirstPushKeyNumber = 4;
    struct PluginKey
    {
        std::uint64_t key;
        int number;
    };
    inline constexpr std::array<PluginKey, 14> kPluginKeys { {
        { bit (11), 8 },  // F12
        { bit (10), 9 },  // F11
        { bit (9), 10 },  // F10
        { bit (8), 11 },  // F9
        { bit (5), 12 },  // F6
        { bit (4), 13 },  // F5
        { bit (3), 14 },  // F4
        { bit (2), 15 },  // F3
        { bit (1), 16 },  // F2
        { bit (17), 17 }, // F18
        { bit (6), 18 },  // F7
        { bit (0), 19 },  // F1
        { bit (7), 20 },  // F8
        { bit (16), 21 }, // F17
    } };
} // namespace PanelButtons
} // namespace sonavor
