// The three sample rates the instrument runs at, with the block size and the USB gadget's
// product id and channel mask of each.
#pragma once

#include <array>

namespace sonavor
{
struct SampleRateRow
{
    int sampleRate;
    int bufferSize;
    int usbProductId;
    int usbChannelMask;
};

inline constexpr std::array<SampleRateRow, 3> sampleRateTable { {
    { 48000, 128, 1985, 0xFFFFFF },   // 24 USB channels each way
    { 96000, 256, 1984, 0xFFFF },     // 16
    { 192000, 128, 1983, 0xFF },      // 8
} };
} // namespace sonavor
