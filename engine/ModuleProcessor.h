// The interface between the block engine and the module families: what one slot's
// processing sees for a cycle, and the hooks every module type implements.
#pragma once

#include "engine/Catalog.h"
#include "engine/EngineConstants.h"
#include "engine/PatchModel.h"
#include "engine/Relaxed.h"
#include "engine/WideVectors.h"
#include "engine/modules/SlotRecords.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavor
{
// One slot's view of a cycle, handed to ModuleProcessor::process.
struct SlotIo
{
    int slot = 0;
    int numSamples = 0;
    float* const* outputs = nullptr;              // kMaxOutputs channels of the slot's current buffer, cleared
    const float* const* modulation = nullptr;     // per target: the clamped modulation sum, -1..1, per sample;
                                                  // valid for the modulated targets only
    const std::uint8_t* modulatedTargets = nullptr;  // targets reached by a route this cycle, in arrival order
    int numModulated = 0;
    float* countdowns = nullptr;                  // per target update countdown of this slot
    const float* updateIntervals = nullptr;       // per target, samples (catalog values, cached for the hot path)
    const float* halfRanges = nullptr;            // per target, (max - min) * 0.5
    // Bit c: something reads output c of this cycle (a route, or the screen showing the
    // slot). A module may leave the other channels as they were, if its completeOutputs
    // can produce them afterwards.
    std::uint32_t readOutputs = ~std::uint32_t { 0 };

    bool isModulated (int target) const noexcept
    {
        for (int i = 0; i < numModulated; ++i)
            if (modulatedTargets[i] == target)
                return true;
        return false;
    }
};

// Applies the modulation of sample j: for every modulated target whose update countdown
// has run out, calls apply (target, x) with x = (max - min) * 0.5 * m. This is the
// "no force" path of apply target; modules call it at the top of each sample.
template <typename ApplyFn>
inline void applyModulation (const SlotIo& io, int j, ApplyFn&& apply) noexcept
{
    for (int i = 0; i < io.numModulated; ++i)
    {
        const int t = io.modulatedTargets[i];
        float& countdown = io.countdowns[t];
        if (countdown > 1.0f)
        {
            countdown -= 1.0f;
            continue;
        }
        countdown = io.updateIntervals[t];
        apply (t, io.halfRanges[t] * io.modulation[t][j]);
    }
}

// The samples of a block at which the slot's modulated targets take their values, for
// modules that compute the samples between two such points as one run. Targets that the
// module reads per sample as arrays (its audio inputs, updated at every sample) are left
// out by the predicate. Applying at a sample works as applyModulation does there: the due
// targets in list order, their countdowns reloaded; finish() leaves every countdown as
// the per-sample loop would at the end of the block.
class ModulationSchedule
{
public:
    template <typename IsStream>
    ModulationSchedule (const SlotIo& ioToUse, IsStream&& isStream) noexcept : io (ioToUse)
    {
        for (int i = 0; i < io.numModulated; ++i)
        {
            const int t = io.modulatedTargets[i];
            if (isStream (t))
                continue;
            // A countdown above 1 is counted down once per sample before the target takes a value.
            const float countdown = io.countdowns[t];
            entries[(size_t) count++] = { t, countdown > 1.0f ? (int) std::ceil (countdown - 1.0f) : 0, -1,
                                          std::max (1, (int) io.updateIntervals[t]) };
        }
        updateNext();
    }

    ModulationSchedule (const ModulationSchedule&) = delete;
    ModulationSchedule& operator= (const ModulationSchedule&) = delete;

    // The next sample at which a scheduled target takes a value; numSamples when none does.
    int next() const noexcept { return nextDue; }

    // Applies every target due at sample j (j == next()).
    template <typename ApplyFn>
    void applyAt (int j, ApplyFn&& apply) noexcept
    {
        if (count == 1)
        {
            // The common case, one scheduled target: no search for the next one.
            auto& e = entries[0];
            if (e.due == j)
            {
                apply (e.target, io.halfRanges[e.target] * io.modulation[e.target][j]);
                e.lastApplied = j;
                e.due = j + e.interval;
            }
            nextDue = std::min (io.numSamples, e.due);
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            auto& e = entries[(size_t) i];
            if (e.due != j)
                continue;
            apply (e.target, io.halfRanges[e.target] * io.modulation[e.target][j]);
            e.lastApplied = j;
            e.due = j + e.interval;
        }
        updateNext();
    }

    // When the only scheduled target is `target`: takes every value it takes before sample
    // `to`, as applyAt at each of those samples would, writing the samples and the values in
    // order, and returns how many. Any other schedule: -1, and nothing is taken.
    int takeEach (int target, int to, int* at, float* values) noexcept
    {
        if (! takesOnly (target))
            return -1;
        auto& e = entries[0];
        const float halfRange = io.halfRanges[target];
        const float* modulation = io.modulation[target];
        int n = 0;
        for (; e.due < to; e.due += e.interval, ++n)
        {
            at[n] = e.due;
            values[n] = halfRange * modulation[e.due];
        }
        if (n > 0)
            e.lastApplied = at[n - 1];
        nextDue = std::min (io.numSamples, e.due);
        return n;
    }

    // True when `target` is the only scheduled target.
    bool takesOnly (int target) const noexcept { return count == 1 && entries[0].target == target; }

    // When takesOnly (target), for a gate: takes its values in order, as applyAt at each of
    // their samples would, up to and including the first on the other side of 0.5 than
    // wasLow says (a value is low when it is not a finite number of at least 0.5), and
    // returns that sample with the value in stopValue; numSamples when none crosses.
    // lastPassed receives the last value taken before it, and passed whether there is
    // one. Four values are compared at a time; the four with the crossing one by one.
    int takeUntilSideChanges (int target, bool wasLow, float& stopValue, float& lastPassed, bool& passed) noexcept
    {
        auto& e = entries[0];
        const float halfRange = io.halfRanges[target];
        const float* modulation = io.modulation[target];
        const int step = e.interval;
        using Four = float __attribute__ ((vector_size (16)));
        using Mask = std::int32_t __attribute__ ((vector_size (16)));
        const Mask lowSide = wasLow ? Mask {} - 1 : Mask {};
        for (; e.due + 3 * step < io.numSamples; e.due += 4 * step)
        {
            const float* m = modulation + e.due;
            const Four x = halfRange * Four { m[0], m[step], m[2 * step], m[3 * step] };
            if (anyLaneSet (~((x >= 0.5f) & (x <= kMaxFinite)) ^ lowSide))
                break;
            lastPassed = x[3];
            passed = true;
            e.lastApplied = e.due + 3 * step;
        }
        int found = io.numSamples;
        for (; e.due < io.numSamples; e.due += step)
        {
            const float x = halfRange * modulation[e.due];
            e.lastApplied = e.due;
            if (! (x >= 0.5f && x <= kMaxFinite) != wasLow)
            {
                found = e.due;
                stopValue = x;
                e.due += step;
                break;
            }
            lastPassed = x;
            passed = true;
        }
        nextDue = std::min (io.numSamples, e.due);
        return found;
    }

    // The countdowns as the per-sample loop leaves them after the block.
    void finish() noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& e = entries[(size_t) i];
            float& countdown = io.countdowns[e.target];
            countdown = e.lastApplied >= 0 ? io.updateIntervals[e.target] - (float) (io.numSamples - 1 - e.lastApplied)
                                           : countdown - (float) io.numSamples;
        }
    }

private:
    void updateNext() noexcept
    {
        nextDue = io.numSamples;
        for (int i = 0; i < count; ++i)
            nextDue = std::min (nextDue, entries[(size_t) i].due);
    }

    struct Entry
    {
        int target;
        int due;          // next sample at which it takes a value
        int lastApplied;  // -1 while it has taken none in this block
        int interval;     // samples between two updates, at least 1
    };
    const SlotIo& io;
    std::array<Entry, kNumTargets> entries;
    int count = 0;
    int nextDue = 0;
};

// Per-target catalog figures as flat arrays, for the per-sample modulation loop.
struct TargetTables
{
    std::array<float, kNumTargets> updateIntervals {};
    std::array<float, kNumTargets> halfRanges {};

    static const TargetTables& get() noexcept
    {
        static const TargetTables tables = [] {
            TargetTables t;
            for (int i = 0; i < kNumTargets; ++i)
            {
                t.updateIntervals[(size_t) i] = (float) catalog::targetUpdateInterval (i);
                t.halfRanges[(size_t) i] = catalog::targetHalfRange (i);
            }
            return t;
        }();
        return tables;
    }
};

// What module processors may read from the engine besides their own records.
struct ModuleContext
{
    ModuleContext (const PatchModel& patchToRead, const std::array<Relaxed<float>, kNumMacros>& macros) noexcept
        : rendered (&patchToRead), macroLevels (macros)
    {
    }
    ModuleContext (const ModuleContext&) = delete;
    ModuleContext& operator= (const ModuleContext&) = delete;

    // The patch the block function renders: the engine's own, or for the few blocks
    // of a preset switch the prepared patch it has just taken in (both hold the same
    // values once the switch is over). Any thread.
    const PatchModel& patch() const noexcept { return *rendered.load (std::memory_order_acquire); }
    // The engine points its processors at another patch (audio thread, at a block boundary).
    void renderPatch (const PatchModel& next) noexcept { rendered.store (&next, std::memory_order_release); }

private:
    std::atomic<const PatchModel*> rendered;

public:
    const std::array<Relaxed<float>, kNumMacros>& macroLevels;  // -1..1, set by the panel's macro page
};

// One module type. Its records for all 64 slots live inside the object, so a slot's
// runtime state of every type exists whatever the slot currently holds; state that a
// reset deliberately keeps (phases, noise state, filter memories) survives type changes.
// Each record starts on a cache line of its own (alignas (64)), so that the threads
// processing neighbouring slots never write to the same line.
// Threads: construction, resetSlot, typeAssigned, releaseResources and the parameter
// setters run on the message thread; setSampleRate and prepare from setBufferSize with
// the workers stopped; beginCycle, feedInputs and process on the audio thread or a worker,
// never allocating.
class ModuleProcessor
{
public:
    explicit ModuleProcessor (const ModuleContext& contextToUse) noexcept : context (contextToUse) {}
    virtual ~ModuleProcessor() = default;
    ModuleProcessor (const ModuleProcessor&) = delete;
    ModuleProcessor& operator= (const ModuleProcessor&) = delete;

    virtual int type() const noexcept = 0;

    // Restores the slot's record of this type to its defaults (every slot reset calls
    // this for every type).
    virtual void resetSlot (int slot) = 0;
    // Before a slot first takes this type, without the engine held: build what every slot
    // of the type shares, so that typeAssigned under the engine lock stays short.
    virtual void prepareType() {}
    // The slot now holds this type: build what the type owns (delay lines, reverb).
    virtual void typeAssigned (int slot) {}
    // The slot is being reset while it holds this type: free what the type owns.
    virtual void releaseResources (int slot) {}

    // Exchanges the patch state of every slot (records, owned objects, stored paths and
    // settings) with other, a processor of the same type built by the same factory in
    // which a preset load prepared the next patch. What belongs to the device rather
    // than the patch (views attached by the screen, MIDI voices held by the input) stays.
    // Audio thread at a block boundary, with no slot being processed and the thread that
    // prepared other waiting: pointer exchanges only, never allocating or freeing.
    virtual void exchangePatchState (ModuleProcessor& other) noexcept {}

    // Device start: the engine's sample rate (Hz) and block length (samples). Buffers
    // that depend on the block length are allocated in prepare.
    virtual void setSampleRate (int slot, float sampleRateHz) {}
    virtual void prepare (int slot, int blockSize) {}

    // Step 4 of the block function: latch what other threads collected since the last block.
    virtual void beginCycle (int slot) noexcept {}
    // Step 6 of the block function, for processed slots: the device inputs of this block.
    virtual void feedInputs (int slot, const float* const* inputs, int numInputs, int numSamples) noexcept {}

    // The output channels process() touches: every sample of the first `filled` channels
    // in every block, whatever the slot's state, and nothing at or beyond `extent`. The
    // engine clears the rest of the slot's buffer before process (only what may hold
    // something), so the module sees zeros wherever it does not write. Any thread.
    struct OutputFootprint
    {
        int filled = 0;
        int extent = kMaxOutputs;
    };
    virtual OutputFootprint outputFootprint() const noexcept { return {}; }

    // The target's rule for one value (force: the last route has gone and x is 0).
    virtual void applyTarget (int slot, int target, bool force, float x) noexcept = 0;
    // Computes the slot's outputs for io.numSamples samples, applying modulation per sample.
    virtual void process (SlotIo& io) noexcept = 0;
    // Something starts reading outputs that the slot's last process left out (those
    // outside its io.readOutputs): computes the channels in `wanted` of that block into
    // outputs, exactly as process would have written them. The engine calls it before the
    // new reader sees the block, with nothing processed on the slot in between. A type
    // that always writes every output needs none. Audio thread, between two cycles.
    virtual void completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept {}

    // Slots of this type that process may take at once (slots of one cycle never depend on
    // each other, so a type may compute several together, e.g. in the lanes of a vector).
    virtual int batchWidth() const noexcept { return 1; }
    // count slots of this type (at most batchWidth), each as process would.
    virtual void processBatch (SlotIo* const* ios, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            process (*ios[i]);
    }

    // Stored parameters by catalog identifier and index (layer, channel, ...), as
    // doubles for every numeric kind. False / nullopt when this type has no such parameter.
    virtual bool setParameter (int slot, std::string_view id, int index, double value) { return false; }
    virtual std::optional<double> getParameter (int slot, std::string_view id, int index) const { return {}; }
    virtual bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) { return false; }
    virtual std::optional<std::string> getTextParameter (int slot, std::string_view id, int index) const { return {}; }

protected:
    const ModuleContext& context;
};
} // namespace sonavor
