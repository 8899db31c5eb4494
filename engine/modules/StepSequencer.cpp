// STE: the step sequencer with its internal clock, external clock inputs and tempo following.
#include "engine/modules/StepSequencer.h"

#include "engine/modules/RisingEdge.h"
#include "engine/Sonavor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonavor
{
namespace
{
    // Step-element indices are pattern * kSteps + step, so this bounds the index taken by "vel",
    // "stepSeqGate1" and "stepSeqGate2".
    constexpr int kMaxStepIndex = StepSequencer::kPatterns * StepSequencer::kSteps;

    // velPatt and stepSeqFrom: values outside 0..63 (and not-a-number) select 0.
    int indexOrZero (double v) noexcept { return v >= 0.0 && v < 64.0 ? (int) v : 0; }

    // Truncates toward zero within lo..hi; not-a-number gives lo.
    int truncatedInRange (double v, int lo, int hi) noexcept
    {
        // Written as a negated comparison so that not-a-number also fails and gives lo. For
        // example, with lo 1 and hi 64: 3.9 gives 3, -0.5 gives 1 and 100 gives 64.
        if (! (v >= (double) lo))
            return lo;
        return v >= (double) hi ? hi : (int) v;
    }

    // The sign of the duration is dropped and the result is capped at 1. For example, -0.3 gives
    // 0.3 and 2.5 gives 1.
    float durationOf (double v) noexcept { return (float) std::min (std::abs (v), 1.0); }

    bool validStepIndex (int index) noexcept { return index >= 0 && index < kMaxStepIndex; }
} // namespace

//==============================================================================
// Slot reset, sample rate and timing

void StepSequencer::resetSlot (int slot)
{
    // The stored values (what a save reads back) are reset first, then the working copies the
    // audio thread modulates.
    auto& r = records[(size_t) slot];
    r.storedTempo = 120.0f;
    r.storedDivision = 1.0f;
    r.storedDuration = 1.0f;
    r.storedPattern = 0;
    r.storedLength = 64;
    r.storedFirstStep = 0;
    r.midiSync = 0;
    r.clockSync = 0;
    for (int p = 0; p < kPatterns; ++p)
        for (int s = 0; s < kSteps; ++s)
        {
            r.values[(size_t) p][(size_t) s] = 0.0f;
            r.gates1[(size_t) p][(size_t) s] = 0;
            r.gates2[(size_t) p][(size_t) s] = 0;
        }
    // The step values were zeroed just above, so the rescale inside setStepLevels leaves them at 0
    // and only the level count becomes 128.
    setStepLevels (r, 128);

    r.stepValue = 0.0f;
    r.latched1 = 0.0f;
    r.latched2 = 0.0f;
    r.gate1 = 0;
    r.gate2 = 0;
    r.pattern = 0;
    r.length = 64;
    r.firstStep = 0;
    r.currentStep = 0;
    r.duration = 1.0f;
    r.tempo = 120.0f;
    r.division = 1.0f;
    r.direction = 0.0f;
    r.running = 1;
    r.previousClock = 0.0f;
    r.previousDividedClock = 0.0f;
    r.previousBegin = r.previousEnd = r.previousStart = r.previousStop = 0.0f;
    r.samplesSinceStep = 0;
    r.dividedClockCounter = 0;
    r.pulseCounter = 0;
    r.cursorStep = 0;
    r.cursorPattern = 0;
    // Must come after tempo, division and duration are reset, because period, gateLength and
    // effectiveTempo are derived from them.
    recomputeTiming (r);
}

void StepSequencer::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    r.sampleRate = sampleRateHz;
    // Period and gate length are in samples, so they must follow every change of the sample rate.
    recomputeTiming (r);
}

// Effective tempo = tempo / division; 16 pulses per beat; the period is 0 (clock stopped)
// when the pulse rate is 0. The gate length follows the duration only from here.
void StepSequencer::recomputeTiming (Record& r) noexcept
{
    // For example, a tempo of 120 with division 1 gives 16 * 120 / 60 = 32 pulses a second; at
    // 48000 Hz that is a period of 1500 samples, and a duration of 0.5 gives a gate of 750
    // samples. A negative tempo gives a negative period, which process treats as a stopped clock.
    const float effective = r.tempo.get() / r.division.get();
    const float pulseRate = (float) kPulsesPerBeat * effective / 60.0f;
    const float period = pulseRate == 0.0f ? 0.0f : r.sampleRate.get() / pulseRate;
    r.effectiveTempo = effective;
    r.period = period;
    r.gateLength = r.duration.get() * period;
}

void StepSequencer::setStepLevels (Record& r, int levels) noexcept
{
    // Step values are counted in levels, so changing the count rescales every stored value by the
    // ratio to keep value / levels the same. For example, 64 of 128 becomes 128 of 256, and the
    // step output stays 1.0.
    const int old = r.stepLevels.get();
    if (levels != old)
    {
        const double factor = (double) levels / (double) old;
        for (auto& pattern : r.values)
            for (auto& v : pattern)
                v = (float) ((double) v.get() * factor);
    }
    r.stepLevels = levels;
}

//==============================================================================
// Steps

// Wraps the requested step into first step .. min(first + length, 64) - 1 and takes the
// value and gates of that step of the working pattern.
void StepSequencer::setStep (Record& r, int slot, float requested) noexcept
{
    // For example, with first 60 and length 8, end is capped at 64: a request for 64 wraps to 60,
    // and 59 wraps to 63. A not-a-number request fails the first test and lands on first.
    const int first = r.firstStep.get();
    const int end = std::min (first + r.length.get(), kSteps);
    float x = requested;
    if (! (x < (float) end))
        x = (float) first;
    else if (x < (float) first)
        x = (float) (end - 1);
    const int step = (int) x;
    const int pattern = r.pattern.get();

    // The value is truncated to whole levels and doubled over the level count. For example, 64 of
    // 128 levels gives 1.0, and 127.9 gives 2 * 127 / 128.
    const float value = 2.0f * std::trunc (r.values[(size_t) pattern][(size_t) step].get()) / (float) r.stepLevels.get();
    const bool g1 = r.gates1[(size_t) pattern][(size_t) step].get() != 0;
    const bool g2 = r.gates2[(size_t) pattern][(size_t) step].get() != 0;
    // The view is notified only when the step or its value changes; the gates and latched values
    // below are updated on every call.
    const bool changed = step != r.currentStep.get() || value != r.stepValue.get();
    r.currentStep = step;
    r.stepValue = value;
    r.gate1 = g1 ? 1 : 0;
    r.gate2 = g2 ? 1 : 0;
    // Each latched output keeps the value of the last step whose gate was set.
    if (g1)
        r.latched1 = value;
    if (g2)
        r.latched2 = value;
    if (changed)
        showInView (r, slot);
}

void StepSequencer::stepOnce (Record& r, int slot) noexcept
{
    const int current = r.currentStep.get();
    // A direction of 0 counts as forward. Moving past either end of the range is wrapped by
    // setStep.
    setStep (r, slot, (float) (r.direction.get() >= 0.0f ? current + 1 : current - 1));
    // Restarts the gate window that process counts against gateLength.
    r.samplesSinceStep = 0;
}

void StepSequencer::returnToFirstStep (int slot) noexcept
{
    if (isSlot (slot))
        setStep (records[(size_t) slot], slot, (float) records[(size_t) slot].firstStep.get());
}

void StepSequencer::refreshStep (int slot) noexcept
{
    // Re-reads the current step, so edits to its value or gates reach the outputs without moving
    // the sequencer.
    if (isSlot (slot))
        setStep (records[(size_t) slot], slot, (float) records[(size_t) slot].currentStep.get());
}

// "STE: DivIn": each rise moves the tempo 5 % of the way towards the tempo that a clock of
// 16 pulses per beat at the measured interval implies (0.1875 = 0.05 * 60 / 16).
void StepSequencer::followDividedClock (Record& r, int slot, float x) noexcept
{
    // In steady state the tempo settles where estimate = 0.05 * tempo. For example, at 48000 Hz
    // with rises every 1500 samples the estimate is 48000 / 1500 * 0.1875 = 6, and 120 * 0.95 + 6
    // = 120. On the first rise after a reset the counter is still 0, so the estimate is 0.
    if (risesThrough (r.previousDividedClock, x))
    {
        const float estimate = r.dividedClockCounter == 0
                                   ? 0.0f
                                   : r.sampleRate.get() / (float) r.dividedClockCounter * 0.1875f;
        r.tempo = r.tempo.get() * 0.95f + estimate;
        recomputeTiming (r);
        showInView (r, slot);
        // Set to 1, not 0, because this sample already counts toward the next interval.
        r.dividedClockCounter = 1;
    }
    else if (r.dividedClockCounter != -1)
    {
        // A counter of -1 is left alone here and stays -1 until the next rise.
        ++r.dividedClockCounter;
    }
    r.previousDividedClock = x;
}

//==============================================================================
// Targets

void StepSequencer::applyTarget (int slot, int target, bool, float x) noexcept
{
    // The force flag is ignored. An out-of-range slot is dropped before the record is indexed.
    if (isSlot (slot))
        applyTo (records[(size_t) slot], slot, target, x);
}

void StepSequencer::applyTo (Record& r, int slot, int target, float x) noexcept
{
    switch (target)
    {
        case stepLengthTarget:
            // Only the working duration changes; the gate length follows it at the next
            // recomputeTiming, when tempo or division changes.
            r.duration = std::min (std::abs (r.storedDuration.get() + x), 1.0f);
            break;
        case tempoTarget:
            // No limit: a tempo of 0 or below stops the internal clock.
            r.tempo = r.storedTempo.get() + x;
            recomputeTiming (r);
            break;
        case clockTarget:
            // This external clock shares previousClock with the internal clock in process, so the
            // two edge detectors see each other's last value.
            if (risesThrough (r.previousClock, x))
                stepOnce (r, slot);
            r.previousClock = x;
            break;
        case beginTarget:
            if (risesThrough (r.previousBegin, x))
                setStep (r, slot, (float) r.firstStep.get());
            r.previousBegin = x;
            break;
        case endTarget:
            // The last step of the range can reach past 63. For example, first 60 with length 8
            // asks for 67, which setStep wraps to 60.
            if (risesThrough (r.previousEnd, x))
                setStep (r, slot, (float) (r.firstStep.get() + r.length.get() - 1));
            r.previousEnd = x;
            break;
        case positionTarget:
        {
            // Every application moves the step, a forced one too: the route's removal
            // (x = 0) leaves the sequencer on the middle step of its range.
            const float position = std::isnan (x) ? -1.0f : std::clamp (x, -1.0f, 1.0f);
            // Position -1..1 maps linearly onto first .. first + length - 1. For example, first 0
            // with length 64 and x = 0 gives 31.5, truncated to step 31. Not-a-number counts as
            // -1, the first step.
            setStep (r, slot, (float) r.firstStep.get() + (float) (r.length.get() - 1) * (position * 0.5f + 0.5f));
            break;
        }
        case patternTarget:
        {
            float p = (float) r.storedPattern.get() + x;
            if (p < 0.0f)
                p = 0.0f;
            // A pattern past the last wraps to 0 instead of clamping; a negative sum was already
            // raised to 0.
            const int pattern = p < (float) kPatterns ? (int) p : 0;
            if (pattern != r.pattern.get())
            {
                r.pattern = pattern;
                showInView (r, slot);
            }
            break;
        }
        case patternLengthTarget:
        {
            // The length is clamped to 1..kSteps and then truncated, so a sum of 0.4 still gives
            // length 1.
            const int length = (int) std::clamp ((float) r.storedLength.get() + x, 1.0f, (float) kSteps);
            if (length != r.length.get())
            {
                r.length = length;
                showInView (r, slot);
            }
            break;
        }
        case divisionTarget:
            // The lower bound of 0.05 keeps the division in recomputeTiming away from zero.
            r.division = std::clamp (r.storedDivision.get() + x, 0.05f, 128.0f);
            recomputeTiming (r);
            break;
        case fromTarget:
        {
            const float f = (float) r.storedFirstStep.get() + x;
            // A first step outside 0..kSteps - 1 falls back to 0.
            const int first = f >= (float) kSteps || f < 0.0f ? 0 : (int) f;
            if (first != r.firstStep.get())
            {
                r.firstStep = first;
                showInView (r, slot);
            }
            break;
        }
        case directionTarget:
            // The raw value is kept; only its sign matters, in stepOnce.
            r.direction = x;
            break;
        case startTarget:
            if (risesThrough (r.previousStart, x))
                r.running = 1;
            r.previousStart = x;
            break;
        case stopTarget:
            if (risesThrough (r.previousStop, x))
                r.running = 0;
            r.previousStop = x;
            break;
        case dividedClockTarget:
            followDividedClock (r, slot, x);
            break;
        default:
            break;
    }
}

//==============================================================================
// Processing

void StepSequencer::process (SlotIo& io) noexcept
{
    const int slot = io.slot;
    auto& r = records[(size_t) slot];
    float* const* out = io.outputs;
    for (int j = 0; j < io.numSamples; ++j)
    {
        // Modulation is applied before this sample's clock and outputs, so a change takes effect
        // on the same sample.
        applyModulation (io, j, [&] (int t, float x) { applyTo (r, slot, t, x); });

        // The pulse counter runs even while the sequencer is stopped. A period of 0 or
        // below (or not a number) keeps it at 0, so the clock stays low and never rises.
        const double period = (double) r.period.get();
        // The counter counts up to the period and wraps to 0. For example, with a period of 1500
        // it runs 1..1499 and then 0. A not-a-number period fails the comparison and keeps the
        // counter at 0.
        ++r.pulseCounter;
        if (! ((double) r.pulseCounter < period))
            r.pulseCounter = 0;

        float clock = 0.0f;
        if (r.running.get() != 0)
        {
            // The clock is high for the first half of each period, so it rises once per period,
            // when the counter wraps to 0. While stopped the output clock is 0 and previousClock
            // keeps its last value.
            clock = (double) r.pulseCounter < period * 0.5 ? 1.0f : -1.0f;
            if (risesThrough (r.previousClock, clock))
                stepOnce (r, slot);
            r.previousClock = clock;
        }

        float g1 = 0.0f, g2 = 0.0f;
        // Both gates stay open for gateLength samples after each step. samplesSinceStep stops
        // counting once the window closes, until stepOnce resets it.
        if ((float) r.samplesSinceStep < r.gateLength.get())
        {
            g1 = r.gate1.get() != 0 ? 1.0f : 0.0f;
            g2 = r.gate2.get() != 0 ? 1.0f : 0.0f;
            ++r.samplesSinceStep;
        }

        out[stepOut][j] = r.stepValue.get();
        out[gate1Out][j] = g1;
        out[gate2Out][j] = g2;
        out[latched1Out][j] = r.latched1.get();
        out[latched2Out][j] = r.latched2.get();
        out[clockOut][j] = clock;
    }
}

//==============================================================================
// Stored parameters and edits (message thread)

bool StepSequencer::setParameter (int slot, std::string_view id, int index, double value)
{
    auto& r = records[(size_t) slot];
    if (id == "tempo")
    {
        // The stored tempo is the base that tempoTarget modulation is added to; setting it also
        // replaces the working tempo.
        r.storedTempo = (float) value;
        r.tempo = (float) value;
        recomputeTiming (r);
        showInView (r, slot);
    }
    else if (id == "stepSeqDivFactor")
    {
        // Same limits as divisionTarget, so stored and working values agree.
        const float division = (float) std::clamp (value, 0.05, 128.0);
        r.storedDivision = division;
        r.division = division;
        recomputeTiming (r);
        showInView (r, slot);
    }
    else if (id == "duration")
    {
        // Takes effect at the next recomputation of the timing, like "STE: StLen". The
        // value is kept as given (a save writes it back); only the gates use min(|v|, 1).
        r.storedDuration = (float) value;
        r.duration = durationOf (value);
    }
    else if (id == "velPatt")
    {
        // Both the stored and the working pattern are set, so the change shows at once without
        // waiting for patternTarget.
        r.storedPattern = indexOrZero (value);
        r.pattern = indexOrZero (value);
        showInView (r, slot);
    }
    else if (id == "seqLen")
    {
        r.storedLength = truncatedInRange (value, 1, kSteps);
        r.length = truncatedInRange (value, 1, kSteps);
        showInView (r, slot);
    }
    else if (id == "stepSeqFrom")
    {
        r.storedFirstStep = indexOrZero (value);
        r.firstStep = indexOrZero (value);
        showInView (r, slot);
    }
    else if (id == "stepLvls")
    {
        // At least one level: the step values are divided by it and rescaled by its ratio.
        setStepLevels (r, truncatedInRange (value, 1, std::numeric_limits<int>::max()));
    }
    else if (id == "run")
    {
        r.running = value != 0.0 ? 1 : 0;
    }
    else if (id == "midiSync")
    {
        r.midiSync = value != 0.0 ? 1 : 0;
    }
    else if (id == "clockSync")
    {
        r.clockSync = value != 0.0 ? 1 : 0;
    }
    else if (id == "vel" || id == "stepSeqGate1" || id == "stepSeqGate2")
    {
        if (! validStepIndex (index))
            return false;
        // Splits the flat index into pattern and step. For example, with 64 steps, index 130 is
        // pattern 2, step 2.
        const auto p = (size_t) (index / kSteps), s = (size_t) (index % kSteps);
        if (id == "vel")
            r.values[p][s] = (float) value;
        else
            (id == "stepSeqGate1" ? r.gates1 : r.gates2)[p][s] = value != 0.0 ? 1 : 0;
    }
    else
    {
        // Unknown ids are reported as not handled.
        return false;
    }
    return true;
}

std::optional<double> StepSequencer::getParameter (int slot, std::string_view id, int index) const
{
    const auto& r = records[(size_t) slot];
    // Returns the stored values, not the modulated working ones, except for stepLvls, run and the
    // two sync flags, which have only one copy.
    if (id == "tempo")
        return r.storedTempo.get();
    if (id == "stepSeqDivFactor")
        return r.storedDivision.get();
    if (id == "duration")
        return r.storedDuration.get();
    if (id == "velPatt")
        return r.storedPattern.get();
    if (id == "seqLen")
        return r.storedLength.get();
    if (id == "stepSeqFrom")
        return r.storedFirstStep.get();
    if (id == "stepLvls")
        return r.stepLevels.get();
    if (id == "run")
        return r.running.get();
    if (id == "midiSync")
        return r.midiSync.get();
    if (id == "clockSync")
        return r.clockSync.get();
    if ((id == "vel" || id == "stepSeqGate1" || id == "stepSeqGate2") && validStepIndex (index))
    {
        const auto p = (size_t) (index / kSteps), s = (size_t) (index % kSteps);
        if (id == "vel")
            return r.values[p][s].get();
        return (id == "stepSeqGate1" ? r.gates1 : r.gates2)[p][s].get();
    }
    // An unknown id, or a step index out of range, gives an empty optional.
    return {};
}

void StepSequencer::setTempo (int slot, float bpm)
{
    if (! isSlot (slot))
        return;
    // Without midiSync only this slot takes the tempo. With it, every STE slot that has midiSync
    // set takes the tempo, this one included.
    if (records[(size_t) slot].midiSync.get() == 0)
    {
        setParameter (slot, "tempo", 0, bpm);
        return;
    }
    for (int s = 0; s < kNumSlots; ++s)
        if (context.patch().ugType[s] == ModuleType::STE && records[(size_t) s].midiSync.get() != 0)
            setParameter (s, "tempo", 0, bpm);
}

//==============================================================================
// The attached view

void StepSequencer::attachView (int slot, StepSequencerView* view) noexcept
{
    if (! isSlot (slot))
        return;
    auto& r = records[(size_t) slot];
    // The message thread waits for the lock here, while showInView on the processing thread only
    // tries it.
    const juce::SpinLock::ScopedLockType held (r.viewLock);
    r.view = view;
}

void StepSequencer::exchangePatchState (ModuleProcessor& other) noexcept
{
    auto& spare = static_cast<StepSequencer&> (other);
    records.swap (spare.records);
    // The screen's views and editor cursors belong to the slot, not to the patch.
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        auto& mine = records[(size_t) slot];
        auto& theirs = spare.records[(size_t) slot];
        // Both slot locks are held together, so neither view is seen half exchanged.
        const juce::SpinLock::ScopedLockType heldMine (mine.viewLock);
        const juce::SpinLock::ScopedLockType heldTheirs (theirs.viewLock);
        std::swap (mine.view, theirs.view);
        // The cursor pair is swapped by hand because the fields are read with get() and assigned
        // as values.
        const int step = mine.cursorStep, pattern = mine.cursorPattern;
        mine.cursorStep = theirs.cursorStep.get();
        mine.cursorPattern = theirs.cursorPattern.get();
        theirs.cursorStep = step;
        theirs.cursorPattern = pattern;
    }
}

void StepSequencer::setEditorCursor (int slot, int step, int pattern) noexcept
{
    if (! isSlot (slot))
        return;
    // The cursor is only shown by the view, through displayOf; processing does not read it.
    records[(size_t) slot].cursorStep = step;
    records[(size_t) slot].cursorPattern = pattern;
}

// The processing thread never waits here: while the view is being exchanged the update
// is skipped, and the next change shows the state again.
void StepSequencer::showInView (Record& r, int slot) noexcept
{
    // If the lock is busy the update is dropped; the next change sends the full state again.
    const juce::SpinLock::ScopedTryLockType held (r.viewLock);
    if (held.isLocked() && r.view != nullptr)
        r.view->sequencerChanged (slot, displayOf (r));
}

StepSequencerDisplay StepSequencer::displayOf (const Record& r) noexcept
{
    // A snapshot of the working values, taken field by field without a lock.
    StepSequencerDisplay d;
    d.stepValue = r.stepValue.get();
    d.currentStep = r.currentStep.get();
    d.pattern = r.pattern.get();
    d.length = r.length.get();
    d.firstStep = r.firstStep.get();
    d.tempo = r.tempo.get();
    d.effectiveTempo = r.effectiveTempo.get();
    d.cursorStep = r.cursorStep.get();
    d.cursorPattern = r.cursorPattern.get();
    return d;
}

StepSequencerDisplay StepSequencer::display (int slot) const noexcept { return displayOf (records[(size_t) slot]); }
int currentPatternElement (const Sonavor& engine, int slot, int step)
{
    // Reads the stored velPatt through the engine and clamps it to a valid pattern. The result is
    // a flat element index for "vel" and the gate ids; the step itself is not checked.
    const int pattern = (int) engine.getParameter (slot, "velPatt", 0).value_or (0.0);
    return std::clamp (pattern, 0, StepSequencer::kPatterns - 1) * StepSequencer::kSteps + step;
}
} // namespace sonavor
