// ARP: steps a pitch input up or down on a multiplied clock and returns to it after a number of steps.
#pragma once

#include "engine/ModuleProcessor.h"

#include <cstdint>

namespace sonavor
{
class Arpeggiator final : public ModuleProcessor
{
public:
    enum Output : int { out = 0, gateOut, multipliedClockOut };
    enum Target : int { inputTarget = 121, clockTarget = 122, resetTarget = 123 };

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::ARP; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<Arpeggiator&> (other).records);
    }
    void resetSlot (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // arpStep (control value per step, -1..1), arpLength (steps, 1..48), arpRatio (clock
    // multiplier, 0.01..16), arpRandom (flag: random step direction). Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Samples per step, as last derived from the clock input. Any thread.
    float periodSamples (int slot) const noexcept { return records[(size_t) slot].period.get(); }

private:
    struct alignas (64) Record
    {
        Relaxed<float> step { 0.0f };    // arpStep
        Relaxed<int> length { 3 };       // arpLength
        Relaxed<float> ratio { 1.0f };   // arpRatio
        Relaxed<std::uint8_t> random { 0 };  // arpRandom

        // Audio-thread state. Counters are 64-bit: a stopped clock input keeps counting.
        std::uint32_t randomState = 0x9E3779B9u;
        float input = 0.0f;              // working value of "ARP: In"
        float output = 0.0f;
        Relaxed<float> period { 100.0f };  // samples per step
        int stepsTaken = 0;
        std::int64_t multipliedClockCounter = 0;
        std::int64_t stepCounter = 0;
        std::int64_t inputClockCounter = 0;  // updates of "ARP: Clk In" since its last rise
        bool clockRisen = false;         // "ARP: Clk In" has risen at least once
        bool periodMeasured = false;     // ... and at least twice: period is a measurement
        float previousReset = 0.0f;
        float previousClock = 0.0f;
    };

    void applyTo (Record& r, int target, float x) noexcept;
    static bool drawBoolean (Record& r) noexcept;

    SlotRecords<Record> records;
};
} // namespace sonavor
