// What one slot's own MIDI input leaves for the slot colour: the colour controllers and
// the clock ticks. Written by the MIDI input thread, read by the controller's tick.
#pragma once

#include "engine/Relaxed.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sonavor
{
struct MidiSlotState
{
    static constexpr int kClockCounterWrap = 3072;

    // Controller messages count only on this channel (0..15); -1 takes every channel.
    Relaxed<int> inputChannel { -1 };
    Relaxed<int> outputChannel { 0 };  // 0..15, stored with the patch

    // With colourByController on, controller numbers colourControllers[0..2] set the red,
    // green and blue component: the received value 0..127 and the colour byte, twice it.
    Relaxed<std::uint8_t> colourByController { 0 };
    std::array<Relaxed<int>, 3> colourControllers {};
    std::array<Relaxed<int>, 3> colourValues {};
    std::array<Relaxed<std::uint8_t>, 3> colourBytes {};

    // Clock messages counted modulo 3072; a tick every int(24 x clockDivision) clocks
    // (every clock when that is below 1) and at every start.
    Relaxed<int> clockCounter { 0 };
    Relaxed<float> clockDivision { 1.0f };
    std::atomic<std::uint8_t> clockTick { 0 };

    // True once per tick that arrived since the last call. Any thread.
    bool takeClockTick() noexcept { return clockTick.exchange (0, std::memory_order_relaxed) != 0; }
};
} // namespace sonavor
