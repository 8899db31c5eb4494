// ARP: steps a pitch input up or down on a multiplied clock and returns to it after a number of steps.
#include "engine/modules/Arpeggiator.h"

#include "engine/TargetRules.h"
#include "engine/modules/RisingEdge.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
void Arpeggiator::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.step = 0.2f;
    r.length = 3;
    r.ratio = 0.2f;
    r.random = 0;
    r.randomState = 0x9E3779B9u ^ (std::uint32_t) (slot * 7919 + 1);
    r.input = 0.0f;
    r.output = 0.0f;
    r.period = 100.0f;
    r.stepsTaken = 0;
    r.multipliedClockCounter = 0;
    r.stepCounter = 0;
    r.inputClockCounter = 0;
    r.clockRisen = false;
    r.periodMeasured = false;
    r.previousReset = 0.0f;
    r.previousClock = 0.0f;
}

// A fair coin from a 32-bit xorshift generator.
bool Arpeggiator::drawBoolean (Record& r) noexcept
{
    auto s = r.randomState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    r.randomState = s;
    return (s >> 31) != 0;
}

void Arpeggiator::applyTarget (int slot, int target, bool, float x) noexcept
{
    if (isSlot (slot))
        applyTo (records[(size_t) slot], target, x);
}

void Arpeggiator::applyTo (Record& r, int target, float x) noexcept
{
    switch (target)
    {
        case inputTarget:
            r.input = rules::signal (x);
            break;
        case clockTarget:
            // Counted per update of the target (every fourth sample), so the period in
            // samples is a quarter of the measured one and a square clock of f Hz steps at
            // 4 * ratio * f Hz.
            // The first rise only starts the count: the updates before it are no period.
            if (risesThrough (r.previousClock, x))
            {
                if (r.clockRisen)
                {
                    r.period = (float) r.inputClockCounter / r.ratio.get();
                    r.periodMeasured = true;
                }
                r.clockRisen = true;
                r.inputClockCounter = 0;
            }
            else
            {
                ++r.inputClockCounter;
            }
            r.previousClock = x;
            break;
        case resetTarget:
            if (risesThrough (r.previousReset, x))
            {
                r.output = r.input;
                r.stepCounter = 0;
                r.stepsTaken = 0;
            }
            r.previousReset = x;
            break;
        default:
            break;
    }
}

void Arpeggiator::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    float* const* outs = io.outputs;
    // A clocked arpeggiator waits for its clock's first period; one without a clock route
    // runs on the period it has (its initial one, or the last its clock gave).
    const bool clocked = io.isModulated (clockTarget);
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&] (int t, float x) { applyTo (r, t, x); });

        const double period = (double) r.period.get();
        ++r.multipliedClockCounter;
        ++r.stepCounter;
        if (! ((double) r.multipliedClockCounter < period))
            r.multipliedClockCounter = 0;
        outs[multipliedClockOut][j] = (double) r.multipliedClockCounter < period * 0.5 ? 1.0f : -1.0f;

        float gate = 0.0f;
        if (! ((double) r.stepCounter < period) && (r.periodMeasured || ! clocked))
        {
            float delta = r.step.get();
            if (r.random.get() != 0 && drawBoolean (r))
                delta = -delta;
            r.output += delta;
            if (r.output > 1.0f)
                r.output -= 2.0f;
            if (r.output < -1.0f)
                r.output += 2.0f;
            gate = 1.0f;
            r.stepCounter = 0;
            // A length below 1 returns to the input at every step, as a length of 1 does.
            if (++r.stepsTaken >= r.length.get())
            {
                r.output = r.input;
                r.stepsTaken = 0;
            }
        }
        outs[gateOut][j] = gate;
        outs[out][j] = r.output;
    }
}

bool Arpeggiator::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    if (id == "arpStep")
        r.step = (float) value;
    else if (id == "arpLength")
        r.length = std::isnan (value) ? 1 : (int) std::clamp (value, -1.0e9, 1.0e9);
    else if (id == "arpRatio")
        r.ratio = (float) value;
    else if (id == "arpRandom")
        r.random = value != 0.0 ? 1 : 0;
    else
        return false;
    return true;
}

std::optional<double> Arpeggiator::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "arpStep")
        return r.step.get();
    if (id == "arpLength")
        return r.length.get();
    if (id == "arpRatio")
        return r.ratio.get();
    if (id == "arpRandom")
        return r.random.get();
    return {};
}
} // namespace sonavor
