// MTQ: snaps a pitch control value to the nearest frequency of a scale built around a root.
#include "engine/modules/MicrotonalQuantizer.h"

#include "engine/TargetRules.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    // Control value of a frequency: the inverse of the pitch rule around the reference,
    // 0.18862 being 1 / 5.301665. Limited to -1..1; no frequency (0) gives -1.
    float controlValueOf (float hz) noexcept
    {
        // The negated test also sends a NaN to -1. The 0 that quantize stores when the table is
        // empty also ends up here.
        if (! (hz > 0.0f))
            return -1.0f;
        // Worked example: at the reference frequency log2 gives 0 and v is 0.02325. One octave up
        // adds 0.18862, giving 0.21187.
        const float v = std::log2 (hz / MicrotonalQuantizer::kReferenceHz) * 0.18862f + 0.02325f;
        return std::clamp (v, -1.0f, 1.0f);
    }
} // namespace

// Sets the root back to the reference and empties the live table, so every input quantizes to -1
// until a scale arrives. Setting lastInputHz to 0 makes the first input after the reset be
// quantized.
void MicrotonalQuantizer::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    {
        const juce::ScopedLock loader (loaderLock);
        r.ratios.clear();
        r.scalePath.clear();
        r.rootCoarseHz = kDefaultRootHz;
        r.rootFineHz = 0.0f;
        r.rootHz = kDefaultRootHz;
    }
    {
        const juce::SpinLock::ScopedLockType held (r.tableLock);
        r.liveTable.clear();
    }
    r.tableFull = 0;
    r.lastInputHz = 0.0f;
    r.quantizedHz = 0.0f;
    r.output = 0.0f;
    r.chosenEntry = -1;
}

// Swapping into locals takes the memory out while the locks are held; the locals free it on
// return. The table lock is taken inside the loader lock, the same order rebuildTable follows when
// called from setScale, clearScale and setParameter.
void MicrotonalQuantizer::releaseResources (int slot)
{
    auto& r = records[(size_t) slot];
    std::vector<float> live, building;
    ScaleRatios ratios;
    {
        const juce::ScopedLock loader (loaderLock);
        building.swap (r.buildingTable);
        ratios.swap (r.ratios);
        const juce::SpinLock::ScopedLockType held (r.tableLock);
        live.swap (r.liveTable);
    }
    // The memory is released here, outside both locks.
}

//==============================================================================
// Scale and root (message or loader thread)

void MicrotonalQuantizer::setScale (int slot, ScaleRatios ratios, const std::string& path)
{
    if (! isSlot (slot))
        return;
    auto& r = records[(size_t) slot];
    const juce::ScopedLock loader (loaderLock);
    // Sorting here keeps the stored ratios ascending, whatever order the parser gave.
    std::sort (ratios.begin(), ratios.end());
    r.ratios = std::move (ratios);
    r.scalePath = path;
    rebuildTable (r);
}

void MicrotonalQuantizer::clearScale (int slot)
{
    if (! isSlot (slot))
        return;
    auto& r = records[(size_t) slot];
    const juce::ScopedLock loader (loaderLock);
    r.ratios.clear();
    r.scalePath.clear();
    rebuildTable (r);
}

// Builds outside the table lock, then exchanges the two tables under it: the audio side
// sees either the old table or the new one, never a half-built one.
void MicrotonalQuantizer::rebuildTable (Record& r)
{
    // After the exchange below, buildingTable holds the previous live table, which the next
    // rebuild writes over.
    const bool full = scale::buildFrequencyTable (r.ratios, r.rootHz.get(), r.buildingTable);
    {
        const juce::SpinLock::ScopedLockType held (r.tableLock);
        std::swap (r.liveTable, r.buildingTable);
        // A steady input is quantized again against the new table at its next update.
        r.lastInputHz = 0.0f;
    }
    r.tableFull = full ? 1 : 0;
}

void MicrotonalQuantizer::updateRoot (int slot)
{
    auto& r = records[(size_t) slot];
    // Worked example: coarse 440 plus fine -50 gives 390 Hz, and coarse 4990 plus fine 50 gives
    // 5040, limited to 5000. An unchanged sum returns before any rebuild.
    const float root = std::clamp (r.rootCoarseHz.get() + r.rootFineHz.get(), scale::kLowestHz, scale::kHighestHz);
    if (root == r.rootHz.get())
        return;
    r.rootHz = root;
    rebuildTable (r);
}

// The index is ignored, and an unknown id returns false without touching the root. The loader lock
// taken here is still held when updateRoot calls rebuildTable.
bool MicrotonalQuantizer::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    const juce::ScopedLock loader (loaderLock);
    if (id == "mtqRootFreq")
        r.rootCoarseHz = (float) value;
    else if (id == "mtqRootFreqFine")
        r.rootFineHz = (float) value;
    else
        return false;
    updateRoot (slot);
    return true;
}

std::optional<double> MicrotonalQuantizer::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "mtqRootFreq")
        return r.rootCoarseHz.get();
    if (id == "mtqRootFreqFine")
        return r.rootFineHz.get();
    return {};
}

// The table is left as it is; only setScale or clearScale replaces it.
bool MicrotonalQuantizer::setTextParameter (int slot, std::string_view id, int, const std::string& value)
{
    if (id != "mtqScale")
        return false;
    const juce::ScopedLock loader (loaderLock);
    records[(size_t) slot].scalePath = value;
    return true;
}

std::optional<std::string> MicrotonalQuantizer::getTextParameter (int slot, std::string_view id, int) const
{
    if (id != "mtqScale")
        return {};
    const juce::ScopedLock loader (loaderLock);
    return records[(size_t) slot].scalePath;
}

std::vector<float> MicrotonalQuantizer::frequencyTable (int slot) const
{
    const auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType held (r.tableLock);
    return r.liveTable;
}

//==============================================================================
// Audio thread

void MicrotonalQuantizer::quantize (Record& r, float x) noexcept
{
    float hz = kReferenceHz * rules::pitchFactor (x);
    if (! isNormalFinite (hz))
        return;
    hz = std::clamp (hz, scale::kLowestHz, scale::kHighestHz);
    // A steady input is looked up once rather than every sample. Because rebuildTable resets
    // lastInputHz to 0, the same input is looked up again against a new table.
    if (hz == r.lastInputHz.get())
        return;

    float chosenHz = 0.0f;
    int entry = -1;
    {
        const juce::SpinLock::ScopedLockType held (r.tableLock);
        // lastInputHz is written under the table lock so that a rebuild's reset to 0 cannot be
        // overwritten by a value quantized against the old table.
        r.lastInputHz = hz;
        // An empty table gives -1, which leaves chosenHz at 0 and makes the output -1.
        entry = scale::nearestEntry (r.liveTable, hz);
        if (entry >= 0)
            chosenHz = r.liveTable[(size_t) entry];
    }
    r.chosenEntry = entry;
    r.quantizedHz = chosenHz;
    r.output = controlValueOf (chosenHz);
}

void MicrotonalQuantizer::applyTarget (int slot, int target, bool, float x) noexcept
{
    if (target == kPitchTarget)
        quantize (records[(size_t) slot], rules::signal (x));
}

void MicrotonalQuantizer::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&] (int t, float x) {
            if (t == kPitchTarget)
                quantize (r, x);
        });
        // Between changes of the pitch input, the output holds its last quantized value.
        out[j] = r.output.get();
    }
}
} // namespace sonavor
