// A module processor that records what the engine hands to its targets, for engine tests.
#pragma once

#include "engine/ModuleProcessor.h"

#include <array>
#include <atomic>

namespace sonavor::test
{
// Counts per target the values taken in one cycle (non-forced) and the forced resets.
// Workers write the running counts; beginCycle (audio thread, between cycles) publishes
// the counts of the cycle that has just finished, so a test reads complete figures after
// each block.
class ProbeProcessor final : public ModuleProcessor
{
public:
    ProbeProcessor (const ModuleContext& c, int typeId) noexcept : ModuleProcessor (c), typeId (typeId) {}

    int type() const noexcept override { return typeId; }
    void resetSlot (int) override {}

    void applyTarget (int slot, int target, bool force, float x) noexcept override
    {
        if (! isTarget (target))
            return;
        if (force)
        {
            forced[(size_t) target].fetch_add (1);
            lastForcedSlot = slot;
            return;
        }
        running[(size_t) target].fetch_add (1);
        lastValue[(size_t) target].store (x);
    }

    void process (SlotIo& io) noexcept override
    {
        for (int j = 0; j < io.numSamples; ++j)
            applyModulation (io, j, [&] (int t, float x) { applyTarget (io.slot, t, false, x); });
    }

    void beginCycle (int) noexcept override
    {
        for (int t = 0; t < kNumTargets; ++t)
            finishedCycle[(size_t) t].store (running[(size_t) t].exchange (0));
    }

    int appliedLastCycle (int target) const noexcept { return finishedCycle[(size_t) target].load(); }
    float lastApplied (int target) const noexcept { return lastValue[(size_t) target].load(); }
    int forcedResets (int target) const noexcept { return forced[(size_t) target].load(); }

private:
    int typeId;
    std::array<std::atomic<int>, kNumTargets> running {}, finishedCycle {}, forced {};
    std::array<std::atomic<float>, kNumTargets> lastValue {};
    std::atomic<int> lastForcedSlot { -1 };
};
} // namespace sonavor::test
