// Engine-wide sizes and the module type numbering shared by every subsystem.
#pragma once

#include <bit>
#include <cstdint>

namespace sonavor
{
inline constexpr int kNumSlots = 64;
inline constexpr int kNumModuleTypes = 27;   // 0..26; kNoModule marks an empty slot
inline constexpr int kNumTargets = 196;      // modulation targets 0..195
inline constexpr int kTargetNone = 196;      // the "None" entry of list views, never routed
inline constexpr int kMaxOutputs = 24;       // outputs of one module (the INP list is the longest)
inline constexpr int kNumIoChannels = 24;    // engine inputs and outputs exchanged with the callback
inline constexpr int kMaxRoutes = 1000;      // routes per cycle
inline constexpr int kGridColumns = 128;
inline constexpr int kGridRows = 128;
inline constexpr int kNumBuses = 64;
inline constexpr int kBusChannels = 8;
inline constexpr int kNumMacros = 8;

// Smallest and largest magnitudes that count as a normal finite float.
inline constexpr float kMinNormal = 1.1754944e-38f;
inline constexpr float kMaxFinite = 3.4028235e38f;

// Module type identifiers; the numbering is stored in presets and never changes.
namespace ModuleType
{
    enum : int
    {
        COM = 0, WS, SVF, NOI, LFO, SAM, GRA, WTO, DCG, OUT, INP, ENV, STE, MIDI, MTQ,
        VST, BCR, EFL, BUS, SWI, SDL, ARP, PMM, DLY, RVB, MAC, VCA,
        NO = 27
    };
}
inline constexpr int kNoModule = ModuleType::NO;

inline constexpr bool isModuleType (int type) noexcept { return type >= 0 && type < kNumModuleTypes; }
inline constexpr bool isTarget (int target) noexcept { return target >= 0 && target < kNumTargets; }
inline constexpr bool isSlot (int slot) noexcept { return slot >= 0 && slot < kNumSlots; }

// True when |x| is a normal finite float (zero, denormals, infinities and NaN are not):
// its exponent field is neither all zeros nor all ones, which one unsigned comparison of
// the bits without the sign tells.
inline bool isNormalFinite (float x) noexcept
{
    static_assert (std::bit_cast<std::uint32_t> (kMinNormal) == 0x00800000u && std::bit_cast<std::uint32_t> (kMaxFinite) == 0x7F7FFFFFu);
    return (std::bit_cast<std::uint32_t> (x) & 0x7FFFFFFFu) - 0x00800000u < 0x7F000000u;
}
} // namespace sonavor
