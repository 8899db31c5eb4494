// The quantizer's frequency table: built from a scale's ratio list and a root, searched for the nearest entry.
#include "engine/modules/ScaleTable.h"

#include <algorithm>
#include <cmath>

namespace sonavor::scale
{
bool isUsableRatio (float q) noexcept { return q > 0.0f && std::isfinite (q); }

bool hasUsableRatio (const ScaleRatios& ratios) noexcept { return std::any_of (ratios.begin(), ratios.end(), isUsableRatio); }

namespace
{
    // Appends while there is room; counts the table as full once it holds the limit.
    struct LimitedTable
    {
        std::vector<float>& values;

        bool full() const noexcept { return (int) values.size() >= kMaxTableEntries; }
        bool append (float hz)
        {
            if (full())
                return false;
            values.push_back (hz);
            return true;
        }
    };

    // Downward pass: root / q from the last ratio to the first, the root halved each round,
    // until a value below 1 Hz has been appended. False when the table ran full.
    bool appendBelowRoot (LimitedTable& table, const ScaleRatios& ratios, float rootHz)
    {
        for (float r = rootHz;; r *= 0.5f)
            for (auto q = ratios.rbegin(); q != ratios.rend(); ++q)
            {
                if (! isUsableRatio (*q))
                    continue;
                if (! table.append (r / *q))
                    return false;
                if (table.values.back() < kLowestHz)
                    return true;
            }
    }

    // Upward pass: root * q from the first ratio to the last, the root doubled each round,
    // until a value above 5000 Hz has been appended; then the root itself.
    void appendAboveRoot (LimitedTable& table, const ScaleRatios& ratios, float rootHz)
    {
        for (float r = rootHz;; r *= 2.0f)
            for (float q : ratios)
            {
                if (! isUsableRatio (q))
                    continue;
                if (! table.append (r * q))
                    return;
                if (table.values.back() > kHighestHz)
                {
                    table.append (rootHz);
                    return;
                }
            }
    }
} // namespace

bool buildFrequencyTable (const ScaleRatios& ratios, float rootHz, std::vector<float>& values)
{
    values.clear();
    // Every round of a pass appends at least one value, so the entry limit ends both
    // passes even when a ratio keeps the values from ever crossing 1 Hz or 5000 Hz.
    if (! hasUsableRatio (ratios))
        return false;
    values.reserve ((size_t) kMaxTableEntries);

    LimitedTable table { values };
    if (appendBelowRoot (table, ratios, rootHz))
        appendAboveRoot (table, ratios, rootHz);
    std::sort (values.begin(), values.end());
    return table.full();
}

int nearestEntry (std::span<const float> table, float hz) noexcept
{
    if (table.empty())
        return -1;
    const auto above = std::lower_bound (table.begin(), table.end(), hz);
    if (above == table.end())
        return (int) table.size() - 1;
    const int upper = (int) (above - table.begin());
    if (upper == 0)
        return 0;
    const float lower = table[(size_t) upper - 1];
    return hz - lower < *above - hz ? upper - 1 : upper;
}
} // namespace sonavor::scale
