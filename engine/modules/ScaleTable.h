// The quantizer's frequency table: built from a scale's ratio list and a root, searched for the nearest entry.
#pragma once

#include <span>
#include <vector>

namespace sonavor
{
// A scale as the scale-file parser delivers it: one pitch ratio per scale degree,
// relative to the root (1.5 is a fifth, 2 the octave), ascending.
using ScaleRatios = std::vector<float>;

namespace scale
{
    inline constexpr int kMaxTableEntries = 12000;
    inline constexpr float kLowestHz = 1.0f;
    inline constexpr float kHighestHz = 5000.0f;

    // A ratio the table is built from: positive and finite. A scale without any (every
    // pitch 0) would never reach either end of the table, so the file loader refuses it by
    // the same rule. Any thread.
    bool isUsableRatio (float q) noexcept;
    bool hasUsableRatio (const ScaleRatios& ratios) noexcept;

    // Fills `table` (cleared first) with the frequencies of the scale below and above the
    // root, ascending, equal values kept: downward root / q per ratio, halving the root
    // each round until a value falls below 1 Hz; upward root * q, doubling each round until
    // a value exceeds 5000 Hz, then the root itself. Ratios that are not positive and finite
    // are skipped; a list without any usable ratio gives an empty table. Returns true when
    // the table was cut at kMaxTableEntries. Allocates: message or loader thread only.
    bool buildFrequencyTable (const ScaleRatios& ratios, float rootHz, std::vector<float>& table);

    // Index of the entry nearest to hz in an ascending table: the first entry at or above
    // hz, or its lower neighbour when that is strictly closer (a tie goes up); the last
    // entry when every entry is below hz; -1 for an empty table. Any thread.
    int nearestEntry (std::span<const float> table, float hz) noexcept;
} // namespace scale
} // namespace sonavor
