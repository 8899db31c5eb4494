// Module family: signal sources that generate rather than process (NOI, LFO, WTO, DCG, MAC).
#include "engine/modules/SourceModules.h"

#include "engine/TargetRules.h"
#include "engine/WideVectors.h"
#include "engine/modules/FastSine.h"
#include "engine/modules/ModuleRegistry.h"

#if SONAVOR_WIDE_VECTORS
    #include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>

namespace sonavor
{
namespace
{
    // Float-to-int conversion that saturates at the int limits instead of being undefined
    // out of range; not-a-number gives 0.
    int truncateSaturating (double v) noexcept
    {
        // The NaN test comes first because every comparison with NaN is false, so NaN would
        // otherwise reach the cast.
        if (std::isnan (v))
            return 0;
        // INT_MAX converts to a double exactly, so anything at or above it saturates; 3e9 gives
        // INT_MAX.
        if (v >= (double) INT_MAX)
            return INT_MAX;
        // INT_MIN is exact too; -5e9 gives INT_MIN.
        if (v <= (double) INT_MIN)
            return INT_MIN;
        // In range, the cast truncates toward zero: -2.7 gives -2 and 2.7 gives 2.
        return (int) v;
    }

    // Parameter values are stored as 32-bit floats; anything that is not finite there is refused.
    bool isStorable (double value) noexcept { return std::isfinite ((float) value); }

    // One step of the chaotic map: the fractional part of s², shifted to -0.5..0.5.
    float nextNoiseValue (double& state) noexcept
    {
        // Each step squares the state; the next value depends on this one, so the steps cannot
        // overlap.
        const double q = state * state;
        // The state stays in 19..20, so q in 361..400: below 512 and at least 256 the
        // whole part of a double is its bits with the lowest 44 cleared, which is quicker
        // than a conversion to an integer and back on this chain of dependent steps.
        constexpr std::uint64_t kFractionBits = (std::uint64_t { 1 } << 44) - 1;
        // For q in [256, 512) the exponent is 8, so 52 - 8 = 44 fraction bits lie below the binary
        // point. Clearing them yields the whole part of the positive q, so 361.25 gives 361. Any
        // other q (only possible if the state leaves 19..20) takes std::trunc.
        const double whole = q >= 256.0 && q < 512.0 ? std::bit_cast<double> (std::bit_cast<std::uint64_t> (q) & ~kFractionBits)
                                                      : std::trunc (q);
        // The fractional part, in [0, 1).
        const double f = q - whole;
        // Putting 19 back keeps the state in [19, 20), so the next square lands in [361, 400) and
        // takes the bit path again.
        state = f + 19.0;
        // Shifted from [0, 1) to [-0.5, 0.5).
        return (float) (f - 0.5);
    }

    // Brings a phase back into [0, period) after one step. Far-out values (a huge or
    // negative frequency from extreme parameters) take fmod rather than a loop that
    // could run for ever; a phase that is not finite restarts at 0.
    double wrapLfoPhase (double phase, double period) noexcept
    {
        // Most calls end here. A phase of exactly 0 is not taken, but the loops below bring it
        // back to 0.
        if (phase > 0.0 && phase < period)
            return phase;
        // An infinite or NaN phase would not end the loops below.
        if (! std::isfinite (phase))
            return 0.0;
        // Past four periods, fmod replaces the loops. It keeps the sign, so a negative result
        // still goes through the first loop; 30 at a period of 2π gives about 4.867.
        if (std::abs (phase) > 4.0 * period)
            phase = std::fmod (phase, period);
        // A negative phase, or exactly 0, gains one period: -0.5 becomes 2π - 0.5, and 0 becomes
        // 2π, which the next loop takes back to 0.
        while (phase <= 0.0)
            phase += period;
        // A phase at or above the period loses periods until it falls below.
        while (phase >= period)
            phase -= period;
        // The result lies in [0, period).
        return phase;
    }

    // As wrapLfoPhase for a wave phase in samples; negative increments (a negative
    // frequency) and increments beyond one wave wrap too, so the phase always indexes the wave.
    float wrapWavePhase (float phase, float length) noexcept
    {
        // A single subtraction handles the usual step just past the end: 100.5 at length 100 gives
        // 0.5.
        if (phase >= length)
            phase -= length;
        // Returns here for every positive increment shorter than one wave.
        if (phase >= 0.0f && phase < length)
            return phase;
        // A negative phase, or one more than two lengths out: -3.5 at length 100 gives -3.5 here
        // and 96.5 below.
        phase = std::fmod (phase, length);
        if (phase < 0.0f)
            phase += length;
        // Catches NaN (every comparison false) and a tiny negative phase where adding the length
        // rounds to the length itself, as -1e-9 + 100 does in float; both give 0.
        return phase >= 0.0f && phase < length ? phase : 0.0f;
    }

    // Largest n with n³ <= count, at least 1.
    int integerCubeRoot (int count) noexcept
    {
        // Starts at 1, so a count of 0 or 1 still gives a cube of one.
        int n = 1;
        // With 64 the loop stops at 4 (125 > 64); with 100 it also stops at 4.
        while ((n + 1) * (n + 1) * (n + 1) <= count)
            ++n;
        // For any count of at least 1, n³ does not exceed the count.
        return n;
    }

    // Half a period in radians; the square wave flips sign past it.
    constexpr float kHalfPeriodRad = juce::MathConstants<float>::pi;
    // One full period in radians.
    constexpr float kPeriodRad = juce::MathConstants<float>::twoPi;
} // namespace

// Samples each noise value is held: half the sample rate over the rate, truncated. 44100 Hz at 440
// Hz gives 50.11, so 50. A rate of 0 gives infinity, which saturates to INT_MAX; NaN gives 0.
int noiseHoldLength (float sampleRateHz, float rateHz) noexcept
{
    // Computed in float and passed to truncateSaturating, so out-of-range quotients saturate
    // instead of being undefined.
    return truncateSaturating (sampleRateHz * 0.5f / rateHz);
}

//==============================================================================
// NOI

void NoiseGenerator::resetSlot (int slot)
{
    // The record's defaults: 440 Hz, no fine offset, waveform 0 (mode 0, held noise).
    auto& r = records[(size_t) slot];
    r.settings.freq = 440.0f;
    r.settings.freqFine = 0.0f;
    r.settings.noiseWaveform = 0.0f;
    r.settings.mode = 0;
    // Brings baseRate in line with the new settings and raises rateChanged.
    setBaseRate (r);
    // takeReset, which both process and applyTarget call first, sees this flag on the audio side.
    r.resetRequested.raise();
}

void NoiseGenerator::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    // Only stored here; the hold length that depends on it is recomputed in process when it takes
    // rateChanged.
    r.sampleRateHz = sampleRateHz;
    r.rateChanged.raise();
}

void NoiseGenerator::setBaseRate (Record& r) noexcept
{
    // The rate is the coarse plus the fine frequency.
    const float sum = r.settings.freq.get() + r.settings.freqFine.get();
    // A sum of exactly 0, as with 10 and -10, falls back to 440 Hz instead of a rate of 0.
    r.settings.baseRate = sum == 0.0f ? 440.0f : sum;
    r.rateChanged.raise();
}

bool NoiseGenerator::setParameter (int slot, std::string_view id, int, double value)
{
    // Maps the id to its field; an unknown id gives nullptr.
    auto& r = records[(size_t) slot];
    Relaxed<float>* field = id == "freq" ? &r.settings.freq
                          : id == "freqFine" ? &r.settings.freqFine
                          : id == "noiseWaveform" ? &r.settings.noiseWaveform
                          : nullptr;
    // False means the id is not this module's.
    if (field == nullptr)
        return false;
    // A value that is not finite as a float is accepted as this module's, but not stored.
    if (! isStorable (value))
        return true;
    *field = (float) value;
    // The waveform picks the mode as twice the value, truncated and capped at 1: 0.3 gives mode 0
    // (held), 0.5 and above give mode 1 (a new value every sample). A negative value such as -0.6
    // gives -1, which process renders as silence.
    if (field == &r.settings.noiseWaveform)
        r.settings.mode = std::min (1, truncateSaturating (2.0 * (float) value));
    else
        setBaseRate (r);
    // Frequency changes go through setBaseRate instead, so the rate and its flag follow.
    return true;
}

// Reads the stored settings; an unknown id gives an empty result.
std::optional<double> NoiseGenerator::getParameter (int slot, std::string_view id, int) const
{
    const auto& s = records[(size_t) slot].settings;
    if (id == "freq")
        return s.freq.get();
    if (id == "freqFine")
        return s.freqFine.get();
    if (id == "noiseWaveform")
        return s.noiseWaveform.get();
    return {};
}

// Applies one target value to the working state. Every change that affects the rate raises
// rateChanged, so process recomputes the hold length at that sample.
void NoiseGenerator::apply (Record& r, int target, bool force, float x) noexcept
{
    auto& w = r.working;
    switch (target)
    {
        case kPitchTarget:
            // With force set, the pitch input is dropped and the base rate is used again.
            if (force)
            {
                w.usePitchedRate = false;
                r.rateChanged.raise();
            }
            else if (rules::pitchedFrequency (r.settings.baseRate.get(), x, w.pitchedRateHz))
            {
                w.usePitchedRate = true;
                r.rateChanged.raise();
            }
            break;
        case kFreqTarget:
            // Added to whichever rate is in use, base or pitched.
            w.rateOffsetHz = rules::signal (x);
            r.rateChanged.raise();
            break;
        case kAmpTarget:
            // The level only scales the output and does not touch the hold length, so no flag is
            // needed.
            w.level = rules::level (force, x);
            break;
        default:
            break;
    }
}

// Applies a single target value outside process.
void NoiseGenerator::applyTarget (int slot, int target, bool force, float x) noexcept
{
    auto& r = records[(size_t) slot];
    // As in process, a pending reset is taken before the value lands on the record.
    takeReset (r);
    apply (r, target, force, x);
}

// Renders a block as runs between modulation updates.
void NoiseGenerator::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    takeReset (r);
    auto& w = r.working;
    float* out = io.outputs[0];
    // Every target of the noise takes a value at its updates only, so between two of them
    // the rate, the level and the mode stand still: the samples of such a run are generated
    // in one loop, one value after the other.
    ModulationSchedule schedule (io, [] (int) { return false; });
    for (int j = 0; j < io.numSamples;)
    {
        // At an update's sample, every value due there is applied before that sample is rendered.
        if (schedule.next() == j)
            schedule.applyAt (j, [&r] (int t, float x) { apply (r, t, false, x); });
        // Recomputed at most once per run, and only when a value that affects the rate has
        // changed.
        if (r.rateChanged.take())
        {
            // The pitched or base rate, plus the frequency offset.
            const float rateHz = (w.usePitchedRate ? w.pitchedRateHz : r.settings.baseRate.get()) + w.rateOffsetHz;
            w.holdLength = noiseHoldLength (r.sampleRateHz, rateHz);
        }
        // The run ends at the next update, where the outer loop applies it.
        const int end = schedule.next();
        const float level = w.level;
        // The mode is read once per run.
        switch (r.settings.mode.get())
        {
            // Held noise: a new value is drawn when the counter reaches the hold length, so a
            // length of 50 changes the value every 50 samples. A length of 0 or less draws every
            // sample.
            case 0:
                for (; j < end; ++j)
                {
                    if (++w.holdCounter >= w.holdLength)
                    {
                        w.lastValue = nextNoiseValue (r.state);
                        w.holdCounter = 0;
                    }
                    out[j] = w.lastValue * level;
                }
                break;
            // Per-sample noise: the state and last value are copied into locals for the loop and
            // written back after it.
            case 1:
            {
                double state = r.state;
                float value = w.lastValue;
                for (; j < end; ++j)
                {
                    value = nextNoiseValue (state);
                    out[j] = value * level;
                }
                r.state = state;
                w.lastValue = value;
                break;
            }
            // Any other mode, such as -1 from a negative waveform, outputs zeros and clears the
            // held value.
            default:
                w.lastValue = 0.0f;
                std::fill (out + j, out + end, 0.0f * level);
                j = end;
                break;
        }
    }
    // Closes the block's modulation schedule.
    schedule.finish();
}

//==============================================================================
// LFO

void LowFrequencyOscillator::resetSlot (int slot)
{
    // The record's defaults. A group of 0 means no group, and a halted flag of 0 lets the
    // oscillator run.
    auto& r = records[(size_t) slot];
    auto& s = r.settings;
    s.freq = 440.0f;
    s.freqFine = 0.0f;
    s.lfoWaveform = 0.0f;
    s.loRatio = 1.0f;
    s.loDetune = 0.0f;
    s.loGroup = 0;
    s.halted = 0;
    // Brings baseFrequency in line with freq and freqFine.
    setBaseFrequency (r);
    r.resetRequested.raise();
}

void LowFrequencyOscillator::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    r.sampleRateHz = sampleRateHz;
    // The reciprocal is kept so each frequency change costs a multiplication, not a division.
    r.samplePeriod = 1.0f / sampleRateHz;
}

void LowFrequencyOscillator::prepare (int slot, int blockSize)
{
    auto& r = records[(size_t) slot];
    // Sized to the block, because renderRuns and processBatch leave shapes out only when this
    // buffer holds the whole block.
    r.blockPhases.assign ((size_t) blockSize, 0.0);
    // Clears any left-out mask so completeOutputs has nothing to do before the next block.
    r.leftOut = 0;
}

void LowFrequencyOscillator::setBaseFrequency (Record& r) noexcept
{
    // Not clamped: a zero or negative sum is allowed, and processBatch sends such a slot to
    // process because its increment is not positive.
    r.settings.baseFrequency = r.settings.freq.get() + r.settings.freqFine.get();
}

void LowFrequencyOscillator::setGroupValue (int slot, Relaxed<float> Settings::*field, float value) noexcept
{
    // The calling slot always takes the value.
    records[(size_t) slot].settings.*field = value;
    const int group = records[(size_t) slot].settings.loGroup.get();
    // Groups 1..kNumGroups are shared; 0 and out-of-range groups affect this slot only.
    if (group < 1 || group > kNumGroups)
        return;
    // Copies the value to every other slot that currently holds an LFO in the same group. With
    // slots 2 and 5 both in group 3, setting the ratio on slot 2 also sets slot 5. Slots of other
    // types are skipped even if a stale loGroup matches.
    for (int other = 0; other < kNumSlots; ++other)
        if (other != slot && context.patch().ugType[(size_t) other].get() == ModuleType::LFO
            && records[(size_t) other].settings.loGroup.get() == group)
            records[(size_t) other].settings.*field = value;
}

// Ratio and detune are set across the slot's group; every other value is set on this slot alone.
bool LowFrequencyOscillator::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    auto& s = r.settings;
    // Checks the id first, so an unknown id returns false before the value is examined.
    const bool known = id == "freq" || id == "freqFine" || id == "lfoWaveform" || id == "loRatio"
                       || id == "loDetune" || id == "loGroup";
    if (! known)
        return false;
    // A non-finite value is accepted but not stored.
    if (! isStorable (value))
        return true;

    if (id == "freq" || id == "freqFine")
    {
        (id == "freq" ? s.freq : s.freqFine) = (float) value;
        setBaseFrequency (r);
    }
    else if (id == "lfoWaveform")
        s.lfoWaveform = (float) value;
    else if (id == "loRatio")
        setGroupValue (slot, &Settings::loRatio, (float) value);
    else if (id == "loDetune")
        setGroupValue (slot, &Settings::loDetune, (float) value);
    else
        s.loGroup = truncateSaturating (std::round (value));
    return true;
}

// Reads the stored settings; an unknown id gives an empty result.
std::optional<double> LowFrequencyOscillator::getParameter (int slot, std::string_view id, int) const
{
    const auto& s = records[(size_t) slot].settings;
    if (id == "freq")
        return s.freq.get();
    if (id == "freqFine")
        return s.freqFine.get();
    if (id == "lfoWaveform")
        return s.lfoWaveform.get();
    if (id == "loRatio")
        return s.loRatio.get();
    if (id == "loDetune")
        return s.loDetune.get();
    if (id == "loGroup")
        return s.loGroup.get();
    return {};
}

void LowFrequencyOscillator::apply (Record& r, int target, bool force, float x) noexcept
{
    auto& w = r.working;
    switch (target)
    {
        case kPitchTarget:
        {
            // With force set, the pitched frequency is dropped and the base frequency is used
            // again.
            if (force)
            {
                w.usePitchedFrequency = false;
                break;
            }
            // Kept even when the conversion below fails.
            w.pitchInput = x;
            float pitchedHz = 0.0f;
            // When no pitched frequency comes out, the previous one stays in use.
            if (! rules::pitchedFrequency (r.settings.baseFrequency.get(), x, pitchedHz))
                break;
            // Detune is in semitones, both ways: the factor is 2^(|d|/12), and a negative detune
            // divides by it.
            const double detune = r.settings.loDetune.get();
            const double detuneFactor = std::exp2 (std::abs (detune) / 12.0);
            // For example, a pitched 100 Hz with ratio 2 and detune -12 gives 100 · 2 / 2 = 100
            // Hz; detune +7 gives about 299.7 Hz.
            w.pitchedFrequencyHz = (double) r.settings.loRatio.get() * pitchedHz
                                   * (detune < 0.0 ? 1.0 / detuneFactor : detuneFactor);
            w.usePitchedFrequency = true;
            break;
        }
        case kFreqTarget:
            w.frequencyOffsetHz = rules::signal (x);
            break;
        case kAmpTarget:
            w.level = rules::level (force, x);
            break;
        // x = 1 adds a whole period, which wrapLfoPhase removes again.
        case kPhaseTarget:
            // -1 adds nothing, 0 adds half a period per sample; without a route the phase
            // runs freely again.
            w.phaseAdvance = force ? 0.0f : kHalfPeriodRad * (1.0f + x);
            break;
        case kSyncTarget:
            // The rising crossing from below 0 to 0 or above is detected against previousSync when
            // the sample is rendered.
            w.sync = x;
            break;
        default:
            break;
    }
}

void LowFrequencyOscillator::applyTarget (int slot, int target, bool force, float x) noexcept
{
    // Applies one target value outside process.
    auto& r = records[(size_t) slot];
    // As in process, a pending reset is taken before the value lands on the record.
    takeReset (r);
    apply (r, target, force, x);
}

namespace
{
    // The float constants widened to double. Doubling kLfoHalfPeriod is exact, so 2 ·
    // kLfoHalfPeriod in lfoIncrement equals kLfoPeriod and the phase wraps consistently.
    constexpr double kLfoPeriod = (double) kPeriodRad;
    // The square wave flips sign past this half period.
    constexpr double kLfoHalfPeriod = (double) kHalfPeriodRad;

    // The frequency of the working values, limited to half the sample rate, and the phase
    // increment per sample it gives.
    template <typename Working>
    double lfoIncrement (Working& w, float baseFrequencyHz, float sampleRateHz, float samplePeriod) noexcept
    {
        // A pitched frequency replaces the base frequency; the offset is added to either.
        double frequencyHz = w.usePitchedFrequency ? (double) w.frequencyOffsetHz + w.pitchedFrequencyHz
                                                   : (double) baseFrequencyHz + w.frequencyOffsetHz;
        // Capped at half the sample rate: at 44100 Hz the highest is 22050 Hz, an increment of π
        // per sample. There is no lower cap, so a negative frequency passes through.
        frequencyHz = std::min (frequencyHz, (double) sampleRateHz * 0.5);
        // Kept in the working state as the frequency in use.
        w.effectiveFrequencyHz = frequencyHz;
        // The increment is 2π · f / sample rate; 1 Hz at 48000 Hz gives about 1.309e-4 radians per
        // sample.
        w.phaseIncrement = 2.0 * kLfoHalfPeriod * (double) samplePeriod * frequencyHz;
        return w.phaseIncrement;
    }

    // The ramp 2p / period (0..2 over one period) as a product with the reciprocal, which
    // differs from the quotient at most in the last bit of the double and then rounds to
    // the same float in all but a few of a billion samples.
    constexpr double kLfoRampPerRadian = 2.0 / kLfoPeriod;

    // How much of the shapes' limiting a run needs, from its level a: at |a| <= 1 every
    // shape stays within -1..1 and finite (the sine never exceeds 1), so only the sine's
    // test for a normal value remains; at a = 1 the saw is also the negated offset of the
    // ramp from its middle, which the triangle computes anyway (1 - r and r - 1 round alike).
    enum class LfoLevel { any, unit, one };

    // Which shapes a run computes: all of them, or only the sine or only the saw (with its
    // negation, or one of the two alone) when nothing reads the others. Each shape is a
    // function of the phase and the level alone, so leaving some out changes nothing in
    // the others.
    enum class LfoShapeSet { all, sine, saw, sineAlone, minusSineAlone, sawAlone, minusSawAlone };

    // The shapes of the set and their negations for a run of phases, at level a; the same
    // arithmetic as one sample of renderSample, in a loop that vectorises.
    template <LfoLevel level, LfoShapeSet set>
    [[gnu::always_inline]] inline void lfoShapes (const double* __restrict phases, int count, float a, float* __restrict sine, float* __restrict saw,
                    float* __restrict square, float* __restrict triangle, float* __restrict minusSine,
                    float* __restrict minusSaw, float* __restrict minusSquare, float* __restrict minusTriangle) noexcept
    {
        using S = LfoShapeSet;
        // The sine and saw sets give both signs; the "Alone" sets give a single output.
        constexpr bool withSine = set == S::all || set == S::sine || set == S::sineAlone,
                       withMinusSine = set == S::all || set == S::sine || set == S::minusSineAlone,
                       withSaw = set == S::all || set == S::saw || set == S::sawAlone,
                       withMinusSaw = set == S::all || set == S::saw || set == S::minusSawAlone, withRest = set == S::all;
        // One iteration per phase, with no dependency between iterations, so the loop can be
        // vectorised.
        for (int j = 0; j < count; ++j)
        {
            const double p = phases[j];
            // The ramp runs 0..2 over one period, and fromMiddle runs -1..1.
            const double ramp = p * kLfoRampPerRadian;
            const float fromMiddle = (float) (ramp - 1.0);
            // The sine is computed only when a set stores it.
            float sn = withSine || withMinusSine ? a * fastSin ((float) p) : 0.0f;
            // At a level of exactly 1 the saw is 1 - ramp, the negated fromMiddle, which is
            // already computed.
            float sw = level == LfoLevel::one ? -fromMiddle : (float) ((double) a * (1.0 - ramp));
            // +a over the first half period and -a over the second.
            float sq = p > kLfoHalfPeriod ? -a : a;
            // Starts at +a where fromMiddle is -1, falls to -a at the half period, and rises
            // again.
            float tr = a * 2.0f * (std::abs (fromMiddle) - 0.5f);
            // Above unit level, or when the level is NaN, every shape is zeroed if not finite and
            // clipped to ±1, so a level of 3 gives a square of ±1.
            if constexpr (level == LfoLevel::any)
            {
                sn = std::abs (sn) >= kMinNormal && std::abs (sn) <= kMaxFinite ? sn : 0.0f;
                sw = std::abs (sw) <= kMaxFinite ? sw : 0.0f;
                tr = std::abs (tr) <= kMaxFinite ? tr : 0.0f;
                sn = std::clamp (sn, -1.0f, 1.0f);
                sw = std::clamp (sw, -1.0f, 1.0f);
                sq = std::clamp (sq, -1.0f, 1.0f);
                tr = std::clamp (tr, -1.0f, 1.0f);
            }
            else
            {
                // Within unit level, only a subnormal sine is flushed to 0.
                sn = std::abs (sn) >= kMinNormal ? sn : 0.0f;
            }
            // Only the buffers of the chosen set are written.
            if constexpr (withSine)
                sine[j] = sn;
            if constexpr (withMinusSine)
                minusSine[j] = -sn;
            if constexpr (withSaw)
                saw[j] = sw;
            if constexpr (withMinusSaw)
                minusSaw[j] = -sw;
            // The full set also writes the square, the triangle and their negations.
            if constexpr (withRest)
            {
                square[j] = sq;
                triangle[j] = tr;
                minusSquare[j] = -sq;
                minusTriangle[j] = -tr;
            }
        }
    }

    using LfoShapesFn = void (*) (const double*, int, float, float*, float*, float*, float*, float*, float*, float*, float*);

    // The shapes loop compiled for the baseline and for wider vectors (same results).
    template <LfoLevel level, LfoShapeSet set>
    void lfoShapesBaseline (const double* __restrict phases, int count, float a, float* __restrict sine, float* __restrict saw,
                            float* __restrict square, float* __restrict triangle, float* __restrict minusSine,
                            float* __restrict minusSaw, float* __restrict minusSquare, float* __restrict minusTriangle) noexcept
    {
        // lfoShapes is forced inline, so each wrapper holds its own copy of the loop.
        lfoShapes<level, set> (phases, count, a, sine, saw, square, triangle, minusSine, minusSaw, minusSquare, minusTriangle);
    }
#if SONAVOR_WIDE_VECTORS
    template <LfoLevel level, LfoShapeSet set>
    SONAVOR_WIDE void lfoShapesWide (const double* __restrict phases, int count, float a, float* __restrict sine,
                                     float* __restrict saw, float* __restrict square, float* __restrict triangle,
                                     float* __restrict minusSine, float* __restrict minusSaw, float* __restrict minusSquare,
                                     float* __restrict minusTriangle) noexcept
    {
        // The same loop, compiled under SONAVOR_WIDE.
        lfoShapes<level, set> (phases, count, a, sine, saw, square, triangle, minusSine, minusSaw, minusSquare, minusTriangle);
    }
#endif

    // Picks the compiled loop by whether wide vectors are enabled at run time and by the level
    // class.
    template <LfoShapeSet set>
    LfoShapesFn lfoShapesOf (LfoLevel level) noexcept
    {
#if SONAVOR_WIDE_VECTORS
        if (wideVectors::enabled())
            return level == LfoLevel::one    ? lfoShapesWide<LfoLevel::one, set>
                   : level == LfoLevel::unit ? lfoShapesWide<LfoLevel::unit, set>
                                             : lfoShapesWide<LfoLevel::any, set>;
#endif
        return level == LfoLevel::one    ? lfoShapesBaseline<LfoLevel::one, set>
               : level == LfoLevel::unit ? lfoShapesBaseline<LfoLevel::unit, set>
                                         : lfoShapesBaseline<LfoLevel::any, set>;
    }

    // Outputs 0 and 4 are the sine and its negation, 1 and 5 the saw and its negation.
    constexpr std::uint32_t kLfoAllShapes = 0xFF, kLfoSine = 0x01, kLfoMinusSine = 0x10, kLfoSinePair = 0x11,
                            kLfoSaw = 0x02, kLfoMinusSaw = 0x20, kLfoSawPair = 0x22;

    // The loop for level a computing at least the outputs read; leftOut receives the others.
    LfoShapesFn lfoShapesFor (float a, std::uint32_t read, std::uint32_t& leftOut) noexcept
    {
        // Exactly 1 gives one and |a| <= 1 gives unit. Anything else, NaN included (its abs fails
        // the test), gives any, which limits every shape.
        const auto level = a == 1.0f ? LfoLevel::one : std::abs (a) <= 1.0f ? LfoLevel::unit : LfoLevel::any;
        // Only the eight shape bits count.
        read &= kLfoAllShapes;
        // Tried in order, single outputs before pairs; the first set covering every bit read wins.
        const struct
        {
            std::uint32_t outputs;
            LfoShapesFn (*of) (LfoLevel) noexcept;
        } sets[] {
            { kLfoSine, lfoShapesOf<LfoShapeSet::sineAlone> },   { kLfoMinusSine, lfoShapesOf<LfoShapeSet::minusSineAlone> },
            { kLfoSaw, lfoShapesOf<LfoShapeSet::sawAlone> },     { kLfoMinusSaw, lfoShapesOf<LfoShapeSet::minusSawAlone> },
            { kLfoSinePair, lfoShapesOf<LfoShapeSet::sine> },    { kLfoSawPair, lfoShapesOf<LfoShapeSet::saw> },
        };
        // For example, reading 0x01 picks sineAlone with 0xFE left out. Reading 0x11 passes the
        // single sets and picks the sine pair, leaving out 0xEE. Reading nothing matches sineAlone
        // first.
        for (const auto& set : sets)
            if ((read & ~set.outputs) == 0)
            {
                leftOut = kLfoAllShapes & ~set.outputs;
                return set.of (level);
            }
        // Any other mix, such as the square or the sine plus the saw (0x03), computes all eight
        // and leaves nothing out.
        leftOut = 0;
        return lfoShapesOf<LfoShapeSet::all> (level);
    }
} // namespace

// Renders one sample with the full limiting of lfoShapes at an unrestricted level, then steps the
// phase.
void LowFrequencyOscillator::renderSample (Record& r, SlotIo& io, int j) noexcept
{
    auto& w = r.working;
    const double p = r.phase;
    const float a = w.level;
    const double ramp = p * kLfoRampPerRadian;  // 0..2 over one period

    float sine = a * fastSin ((float) p);
    // A subnormal or non-finite sine becomes 0.
    if (! isNormalFinite (sine))
        sine = 0.0f;
    float saw = (float) ((double) a * (1.0 - ramp));
    if (! std::isfinite (saw))
        saw = 0.0f;
    const float square = p > kLfoHalfPeriod ? -a : a;
    float triangle = a * 2.0f * (std::abs ((float) (ramp - 1.0)) - 0.5f);
    if (! std::isfinite (triangle))
        triangle = 0.0f;

    // Each shape is clipped to ±1.
    const float shapes[4] = { std::clamp (sine, -1.0f, 1.0f), std::clamp (saw, -1.0f, 1.0f),
                              std::clamp (square, -1.0f, 1.0f), std::clamp (triangle, -1.0f, 1.0f) };
    // Output k holds shape k, and output k + 4 its negation.
    for (int k = 0; k < 4; ++k)
    {
        io.outputs[k][j] = shapes[k];
        io.outputs[k + 4][j] = -shapes[k];
    }

    // Recomputed every sample, since the modulation just applied may have changed the frequency.
    const double increment = lfoIncrement (w, r.settings.baseFrequency.get(), r.sampleRateHz, r.samplePeriod);
    // The phase advance from the phase target is added to the frequency's increment.
    const double next = p + w.phaseAdvance + increment;
    // A rising sync crossing (say -0.2 then 0.0) starts the next sample at phase 0; otherwise the
    // phase wraps into [0, 2π).
    r.phase = w.previousSync < 0.0f && w.sync >= 0.0f ? 0.0 : wrapLfoPhase (next, kLfoPeriod);
    w.previousSync = w.sync;
}

// Returns false, and so sends process to the per-sample path, when a target other than pitch is
// modulated or a sync crossing is pending.
bool LowFrequencyOscillator::renderRuns (Record& r, SlotIo& io) noexcept
{
    for (int i = 0; i < io.numModulated; ++i)
        if (io.modulatedTargets[i] != kPitchTarget)
            return false;
    auto& w = r.working;
    if (w.previousSync < 0.0f && w.sync >= 0.0f)
        return false;

    // Only "LFO: Pitch" changes anything during the block, and only at its updates: the
    // phases of a run follow from one increment. They are chained exactly as one sample
    // at a time does it, then the shapes of a chunk are computed together.
    ModulationSchedule schedule (io, [] (int) { return false; });
    // Phases are chained a chunk at a time into a stack buffer of 64.
    constexpr int kChunk = 64;
    double chunkPhases[kChunk];
    // Only pitch is modulated, so the level is the same for the whole block.
    const float a = w.level;
    // Shapes nothing reads are left out; the block's phases then stay in the record, from
    // which completeOutputs computes them if something starts reading them.
    std::uint32_t leftOut = 0;
    // Shapes are left out only when blockPhases holds the whole block; otherwise all eight are
    // computed.
    const bool canLeaveOut = (int) r.blockPhases.size() >= io.numSamples;
    const auto shapes = lfoShapesFor (a, canLeaveOut ? io.readOutputs : kLfoAllShapes, leftOut);
    r.leftOut = leftOut;
    // The sample count and level are kept so completeOutputs can compute the left-out shapes
    // later.
    r.blockSamples = io.numSamples;
    r.blockLevel = a;
    const double advance = w.phaseAdvance;
    double phase = r.phase;
    double increment = lfoIncrement (w, r.settings.baseFrequency.get(), r.sampleRateHz, r.samplePeriod);
    for (int start = 0; start < io.numSamples; start += kChunk)
    {
        const int end = std::min (start + kChunk, io.numSamples);
        // When shapes are left out, the phases go to the record at this chunk's offset, for
        // completeOutputs; otherwise they stay in the stack buffer.
        double* const phases = leftOut != 0 ? r.blockPhases.data() + start : chunkPhases;
        for (int j = start; j < end;)
        {
            // Applying a pitch update changes the increment, so it is recomputed at once.
            if (schedule.next() == j)
            {
                schedule.applyAt (j, [&r] (int t, float x) { apply (r, t, false, x); });
                increment = lfoIncrement (w, r.settings.baseFrequency.get(), r.sampleRateHz, r.samplePeriod);
            }
            // A run ends at the next update or at the end of the chunk.
            const int runEnd = std::min (schedule.next(), end);
            if (advance == 0.0 && increment > 0.0)
            {
                // From a phase >= 0 a positive step stays above 0: only the top can wrap.
                for (; j < runEnd; ++j)
                {
                    phases[j - start] = phase;
                    phase += increment;
                    if (phase >= kLfoPeriod)
                        phase = wrapLfoPhase (phase, kLfoPeriod);
                }
            }
            else if (advance == 0.0)
            {
                for (; j < runEnd; ++j)
                {
                    phases[j - start] = phase;
                    phase = wrapLfoPhase (phase + increment, kLfoPeriod);
                }
            }
            else
            {
                for (; j < runEnd; ++j)
                {
                    phases[j - start] = phase;
                    phase = wrapLfoPhase (phase + advance + increment, kLfoPeriod);
                }
            }
        }
        float* const* out = io.outputs;
        // The shapes of the whole chunk are computed from its phases in a single call.
        shapes (phases, end - start, a, out[0] + start, out[1] + start, out[2] + start, out[3] + start, out[4] + start,
                out[5] + start, out[6] + start, out[7] + start);
    }
    schedule.finish();
    // The phase after the block's last sample.
    r.phase = phase;
    // Sync is not modulated on this path, so its last value simply carries over.
    w.previousSync = w.sync;
    return true;
}

namespace
{
    // The free-running phase chains of up to kLanes slots, stepped together for count
    // samples: lane l stores each phase at phases[l][j] before stepping it by increment[l],
    // exactly as renderRuns does for a positive increment and no phase advance. Unused
    // lanes step a phase of 0 by 0 into a scratch buffer.
    template <int kLanes>
    [[gnu::always_inline]] inline void stepLfoPhases (double* const* phases, double* phase, const double* increment, int count) noexcept
    {
        // Each lane's phase and increment are copied into locals. The lanes' additions are
        // independent, so interleaving them hides each addition's latency.
        double p[kLanes], d[kLanes];
        double* out[kLanes];
        for (int l = 0; l < kLanes; ++l)
        {
            p[l] = phase[l];
            d[l] = increment[l];
            out[l] = phases[l];
        }
        for (int j = 0; j < count; ++j)
#pragma GCC unroll 8
            for (int l = 0; l < kLanes; ++l)
            {
                // The phase is stored before it is stepped, so the first sample of a block uses
                // the phase carried in.
                out[l][j] = p[l];
                p[l] += d[l];
                // A positive step from a phase of at least 0 can only cross the top.
                if (p[l] >= kLfoPeriod)
                    p[l] = wrapLfoPhase (p[l], kLfoPeriod);
            }
        for (int l = 0; l < kLanes; ++l)
            phase[l] = p[l];
    }

#if SONAVOR_WIDE_VECTORS
    // stepLfoPhases for four chains in one vector: the same additions, each lane's phase
    // stored on its own, and a lane that reaches the period wrapped as there.
    SONAVOR_WIDE void stepLfoPhasesWide (double* const* phases, double* phase, const double* increment, int count) noexcept
    {
        // Four phases in one vector, with an increment for each.
        __m256d p = _mm256_loadu_pd (phase);
        const __m256d d = _mm256_loadu_pd (increment);
        const __m256d period = _mm256_set1_pd (kLfoPeriod);
        double* const out0 = phases[0];
        double* const out1 = phases[1];
        double* const out2 = phases[2];
        double* const out3 = phases[3];
        for (int j = 0; j < count; ++j)
        {
            // The lanes feed separate buffers, so each lane's phase is stored on its own.
            const __m128d low = _mm256_castpd256_pd128 (p);
            const __m128d high = _mm256_extractf128_pd (p, 1);
            _mm_storel_pd (out0 + j, low);
            _mm_storeh_pd (out1 + j, low);
            _mm_storel_pd (out2 + j, high);
            _mm_storeh_pd (out3 + j, high);
            p = _mm256_add_pd (p, d);
            // period <= p, false for a lane that is not a number, as p >= period is.
            if (_mm256_movemask_pd (_mm256_cmp_pd (period, p, _CMP_LE_OQ)) != 0) [[unlikely]]
            {
                // Rare: the vector is spilled, only the lanes at or past the period are wrapped as
                // in stepLfoPhases, and it is reloaded.
                double lanes[4];
                _mm256_storeu_pd (lanes, p);
                for (double& x : lanes)
                    if (x >= kLfoPeriod)
                        x = wrapLfoPhase (x, kLfoPeriod);
                p = _mm256_loadu_pd (lanes);
            }
        }
        _mm256_storeu_pd (phase, p);
    }
#endif
} // namespace

// Renders several LFO slots together when their phases run freely for the whole block; every other
// slot is sent to process.
void LowFrequencyOscillator::processBatch (SlotIo* const* ios, int count) noexcept
{
    // Chains are stepped in groups of four, one vector of doubles on the wide path.
    constexpr int kGroup = 4;  // chains interleaved at once: enough to hide an addition's latency
    constexpr int kChunk = 64;
    static_assert (kBatchWidth % kGroup == 0);
    Record* lanes[kBatchWidth];
    SlotIo* laneIos[kBatchWidth];
    LfoShapesFn shapes[kBatchWidth];
    double phase[kBatchWidth], increment[kBatchWidth];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& io = *ios[i];
        auto& r = records[(size_t) io.slot];
        // A pending reset is taken first, so the checks below see the reset state.
        takeReset (r);
        auto& w = r.working;
        // Anything that changes the phase's course during the block takes the slot's own path.
        if (r.settings.halted.get() != 0 || io.numModulated != 0 || (w.previousSync < 0.0f && w.sync >= 0.0f)
            || w.phaseAdvance != 0.0f)
        {
            process (io);
            continue;
        }
        const double d = lfoIncrement (w, r.settings.baseFrequency.get(), r.sampleRateHz, r.samplePeriod);
        // The negated test also catches NaN.
        if (! (d > 0.0))
        {
            process (io);
            continue;
        }
        // As renderRuns: shapes nothing reads are left out, completed from the block's phases.
        std::uint32_t leftOut = 0;
        // As in renderRuns, shapes are left out only when blockPhases holds the whole block.
        const bool canLeaveOut = (int) r.blockPhases.size() >= io.numSamples;
        shapes[n] = lfoShapesFor (w.level, canLeaveOut ? io.readOutputs : kLfoAllShapes, leftOut);
        r.leftOut = leftOut;
        r.blockSamples = io.numSamples;
        r.blockLevel = w.level;
        lanes[n] = &r;
        laneIos[n] = &io;
        phase[n] = r.phase;
        increment[n] = d;
        // n counts the slots batched so far, each in its own lane.
        ++n;
    }
    if (n == 0)
        return;

    // The whole batch runs for the first batched slot's sample count.
    const int numSamples = laneIos[0]->numSamples;
    double chunkPhases[kBatchWidth][kChunk];
    double scratch[kChunk];
    // Lanes past n start at 0 and step by 0, so a part-filled group of four never wraps them.
    for (int l = n; l < kBatchWidth; ++l)
        phase[l] = increment[l] = 0.0;
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int end = std::min (start + kChunk, numSamples);
        double* phases[kBatchWidth];
        for (int l = 0; l < kBatchWidth; ++l)
            phases[l] = l >= n ? scratch : lanes[l]->leftOut != 0 ? lanes[l]->blockPhases.data() + start : chunkPhases[l];
        for (int g = 0; g < n; g += kGroup)
        {
#if SONAVOR_WIDE_VECTORS
            static_assert (kGroup == 4, "one vector of four chains");
            if (wideVectors::enabled())
            {
                stepLfoPhasesWide (phases + g, phase + g, increment + g, end - start);
                continue;
            }
#endif
            stepLfoPhases<kGroup> (phases + g, phase + g, increment + g, end - start);
        }
        for (int l = 0; l < n; ++l)
        {
            float* const* out = laneIos[l]->outputs;
            // Each lane's shapes are computed with its own loop and its own block level.
            shapes[l] (phases[l], end - start, lanes[l]->blockLevel, out[0] + start, out[1] + start, out[2] + start,
                       out[3] + start, out[4] + start, out[5] + start, out[6] + start, out[7] + start);
        }
    }
    for (int l = 0; l < n; ++l)
    {
        // The phase after the block, and sync carried over as in renderRuns.
        lanes[l]->phase = phase[l];
        lanes[l]->working.previousSync = lanes[l]->working.sync;
    }
}

void LowFrequencyOscillator::completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept
{
    auto& r = records[(size_t) slot];
    // Does nothing unless an output asked for was left out in this block.
    if ((wanted & r.leftOut) == 0)
        return;
    std::uint32_t none = 0;
    // Computes all eight shapes from the stored phases with the same arithmetic and level class.
    // Outputs already written are overwritten with equal values.
    const auto shapes = lfoShapesFor (r.blockLevel, kLfoAllShapes, none);
    shapes (r.blockPhases.data(), r.blockSamples, r.blockLevel, outputs[0], outputs[1], outputs[2], outputs[3], outputs[4],
            outputs[5], outputs[6], outputs[7]);
    // Cleared so a second call in the same block does nothing.
    r.leftOut = 0;
}

void LowFrequencyOscillator::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    takeReset (r);
    // Clears any mask from an earlier block, so completeOutputs cannot rewrite this block's
    // outputs from old phases.
    r.leftOut = 0;
    const bool halted = r.settings.halted.get() != 0;
    // A halted slot outputs zeros; modulation is still applied below, but the phase stands still.
    if (halted)
        for (int k = 0; k < kNumOutputs; ++k)
            std::fill_n (io.outputs[k], io.numSamples, 0.0f);
    else if (renderRuns (r, io))
        return;
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&r] (int t, float x) { apply (r, t, false, x); });
        if (! halted)
            renderSample (r, io, j);
    }
}

//==============================================================================
// WTO

void WavetableOscillator::exchangePatchState (ModuleProcessor& other) noexcept
{
    // The other processor is taken to be a WavetableOscillator. Both the records and the names
    // change hands by swapping.
    auto& spare = static_cast<WavetableOscillator&> (other);
    records.swap (spare.records);
    std::swap (wavetableNames, spare.wavetableNames);
}

void WavetableOscillator::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    auto& s = r.settings;
    s.freq = 440.0f;
    s.freqFine = 0.0f;
    s.positionX = 0.0f;
    s.positionY = 0.0f;
    s.positionZ = 0.0f;
    s.spread = 1.01f;
    s.waveCount = 64;
    s.oscillatorCount = 1;
    setBaseFrequency (r);
    // Frees the table under the slot's table lock; the old buffer is destroyed on this thread.
    unloadWavetable (slot);
    wavetableNames[(size_t) slot].clear();
    r.resetRequested.raise();
}

void WavetableOscillator::setSampleRate (int slot, float sampleRateHz)
{
    // A NaN rate becomes 44100 Hz, and the rate is capped at 192000 Hz before the reciprocal is
    // taken.
    if (std::isnan (sampleRateHz))
        sampleRateHz = 44100.0f;
    sampleRateHz = std::min (sampleRateHz, 192000.0f);
    auto& r = records[(size_t) slot];
    r.samplePeriod = 1.0f / sampleRateHz;
    // The wave length and increments depend on the period, so both are flagged for renderSample.
    r.waveLengthChanged.raise();
    r.frequencyChanged.raise();
}

void WavetableOscillator::setBaseFrequency (Record& r) noexcept
{
    // The base frequency is held within 0..20000 Hz.
    r.settings.baseFrequency = std::clamp (r.settings.freq.get() + r.settings.freqFine.get(), 0.0f, 20000.0f);
    r.frequencyChanged.raise();
}

bool WavetableOscillator::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    auto& s = r.settings;
    // Maps an id to its position field, or nullptr.
    Relaxed<float>* position = id == "wavetableX" ? &s.positionX
                             : id == "wavetableY" ? &s.positionY
                             : id == "wavetableZ" ? &s.positionZ
                             : nullptr;
    const bool known = position != nullptr || id == "freq" || id == "freqFine" || id == "wavetableSpread"
                       || id == "nrWaves" || id == "wavetableNrOscs";
    if (! known)
        return false;
    // A non-finite value is accepted but not stored.
    if (! isStorable (value))
        return true;

    if (position != nullptr)
    {
        *position = std::clamp ((float) value, 0.0f, 1.0f);
    }
    else if (id == "freq" || id == "freqFine")
    {
        (id == "freq" ? s.freq : s.freqFine) = (float) value;
        setBaseFrequency (r);
    }
    else if (id == "wavetableSpread")
    {
        // Spread is held in 1..2 and changes every increment but the first.
        s.spread = std::clamp ((float) value, 1.0f, 2.0f);
        r.frequencyChanged.raise();
    }
    else if (id == "nrWaves")
    {
        // The wave count is clamped to 1..256 and truncated, so 64.9 gives 64.
        s.waveCount = (int) std::clamp (value, 1.0, 256.0);
        r.waveLengthChanged.raise();
    }
    else
    {
        // The oscillator count is rounded, with halves away from zero: 2.5 gives 3.
        s.oscillatorCount = (int) std::lround (std::clamp (value, 1.0, (double) kMaxOscillators));
    }
    return true;
}

std::optional<double> WavetableOscillator::getParameter (int slot, std::string_view id, int) const
{
    const auto& s = records[(size_t) slot].settings;
    if (id == "freq")
        return s.freq.get();
    if (id == "freqFine")
        return s.freqFine.get();
    if (id == "wavetableX")
        return s.positionX.get();
    if (id == "wavetableY")
        return s.positionY.get();
    if (id == "wavetableZ")
        return s.positionZ.get();
    if (id == "wavetableSpread")
        return s.spread.get();
    if (id == "nrWaves")
        return s.waveCount.get();
    if (id == "wavetableNrOscs")
        return s.oscillatorCount.get();
    return {};
}

bool WavetableOscillator::setTextParameter (int slot, std::string_view id, int, const std::string& value)
{
    // Only the name is stored; the table itself arrives through loadWavetable.
    if (id != "waveTable")
        return false;
    wavetableNames[(size_t) slot] = value;
    return true;
}

std::optional<std::string> WavetableOscillator::getTextParameter (int slot, std::string_view id, int) const
{
    if (id != "waveTable")
        return {};
    return wavetableNames[(size_t) slot];
}

void WavetableOscillator::loadWavetable (int slot, std::unique_ptr<juce::AudioBuffer<float>> buffer,
                                         float sampleRateHz, int lengthSamples)
{
    const float* samples = nullptr;
    int length = 0;
    // Only channel 0 is used, and the length is limited to the buffer's sample count.
    if (buffer != nullptr && buffer->getNumChannels() >= 1)
    {
        length = std::clamp (lengthSamples, 0, buffer->getNumSamples());
        samples = buffer->getReadPointer (0);
    }
    // A missing or empty buffer unloads the slot and restores the default rate.
    if (length < 1)
    {
        buffer.reset();
        samples = nullptr;
        length = 0;
        sampleRateHz = 44100.0f;
    }

    auto& r = records[(size_t) slot];
    std::unique_ptr<juce::AudioBuffer<float>> previous;
    {
        // The pointers are swapped under the slot's table lock, which process holds for a whole
        // block, so a block sees either the old table or the new one.
        const juce::SpinLock::ScopedLockType held (tableLocks[(size_t) slot]);
        previous = std::move (r.wavetable);
        r.wavetable = std::move (buffer);
        r.samples = samples;
        r.totalSamples = length;
        r.wavetableSampleRateHz = sampleRateHz;
    }
    // The wave length and increments follow the new table on the next sample.
    r.waveLengthChanged.raise();
    r.frequencyChanged.raise();
    // previous is freed here, on the caller's thread, with the lock released.
}

void WavetableOscillator::unloadWavetable (int slot) { loadWavetable (slot, nullptr, 44100.0f, 0); }

// Applies one target value to the working state. Every change that affects the increments raises
// frequencyChanged.
void WavetableOscillator::apply (Record& r, int target, bool force, float x) noexcept
{
    auto& w = r.working;
    switch (target)
    {
        case kPitchTarget:
            if (force)
            {
                w.usePitchedFrequency = false;
                r.frequencyChanged.raise();
            }
            else if (rules::pitchedFrequency (r.settings.baseFrequency.get(), x, w.pitchedFrequencyHz))
            {
                w.usePitchedFrequency = true;
                r.frequencyChanged.raise();
            }
            break;
        // Added to the stored spread when updateIncrements runs.
        case kSpreadTarget:
            w.spreadOffset = x;
            r.frequencyChanged.raise();
            break;
        // Position offsets are added to the stored positions, then clamped to 0..1, when a sample
        // is rendered.
        case kXTarget: w.xOffset = x; break;
        case kYTarget: w.yOffset = x; break;
        case kZTarget: w.zOffset = x; break;
        case kFreqTarget:
            w.frequencyOffsetHz = rules::signal (x);
            r.frequencyChanged.raise();
            break;
        case kAmpTarget:
            w.level = rules::level (force, x);
            break;
        case kSyncTarget:
            // A rising sync crossing sets the phases of the active oscillators to 0; oscillators
            // past the count keep theirs.
            if (w.previousSync < 0.0f && x >= 0.0f)
            {
                const int count = std::clamp (r.settings.oscillatorCount.get(), 1, kMaxOscillators);
                std::fill_n (r.phases.begin(), count, 0.0f);
            }
            w.previousSync = x;
            break;
        default:
            break;
    }
}

void WavetableOscillator::applyTarget (int slot, int target, bool force, float x) noexcept
{
    auto& r = records[(size_t) slot];
    takeReset (r);
    apply (r, target, force, x);
}

void WavetableOscillator::updateWaveLength (Record& r) noexcept
{
    auto& w = r.working;
    // One sample per wave at least. For example, 131072 samples with 64 waves gives waves of 2048
    // samples and a cube of 4 (4³ = 64); with no table, kDefaultWaveLength is used.
    const int waveCount = r.settings.waveCount.get();
    const int total = r.totalSamples.get();
    // A table shorter than its wave count still gets one sample per wave.
    w.waveLength = waveCount >= 1 && r.samples != nullptr ? std::max (1, total / waveCount) : kDefaultWaveLength;
    w.cubeSize = integerCubeRoot (waveCount);
}

void WavetableOscillator::updateIncrements (Record& r) noexcept
{
    auto& w = r.working;
    // The frequency is the pitched or base one, plus the offset.
    float frequencyHz = (w.usePitchedFrequency ? w.pitchedFrequencyHz : r.settings.baseFrequency.get())
                        + w.frequencyOffsetHz;
    w.currentFrequencyHz = frequencyHz;
    const float spread = std::clamp (r.settings.spread.get() + w.spreadOffset, 1.0f, 2.0f);
    // Increments are in wave samples per output sample: 440 Hz with waves of 2048 samples at 48000
    // Hz gives about 18.77.
    const float samplesPerHz = r.samplePeriod * (float) w.waveLength;
    // Every oscillator gets its increment, so raising the oscillator count later finds
    // them running at base * spread^k.
    for (auto& increment : r.increments)
    {
        increment = frequencyHz * samplesPerHz;
        frequencyHz *= spread;
    }
}

float WavetableOscillator::renderSample (Record& r) noexcept
{
    auto& w = r.working;
    // The wave length is updated first, because the increments depend on it.
    const bool lengthChanged = r.waveLengthChanged.take();
    if (lengthChanged)
        updateWaveLength (r);
    // The increments are in samples of one wave, so a new wave length needs them too.
    if (r.frequencyChanged.take() || lengthChanged)
        updateIncrements (r);

    const int count = std::clamp (r.settings.oscillatorCount.get(), 1, kMaxOscillators);
    const int length = w.waveLength;
    const int total = r.totalSamples.get();
    float sum = 0.0f;

    if (r.samples != nullptr && total >= 1)
    {
        // The eight waves around the position in the N x N x N cube and their weights.
        const int n = w.cubeSize;
        struct Axis
        {
            int lower, upper;
            float fraction;
        };
        // The position is scaled to 0..n. For n = 4, 0.6 gives 2.4 (lower 2, upper 3, fraction
        // 0.4), and 0.9 gives 3.6, whose upper index wraps to wave 0. A position of 1 gives index
        // 4, which wraps to 0 with fraction 0.
        const auto axis = [n] (float position) {
            const float scaled = position * (float) n;
            int index = (int) scaled;
            const float fraction = scaled - (float) index;
            if (index >= n)
                index -= n;
            return Axis { index, index + 1 >= n ? 0 : index + 1, fraction };
        };
        const Axis ax = axis (std::clamp (r.settings.positionX.get() + w.xOffset, 0.0f, 1.0f));
        const Axis ay = axis (std::clamp (r.settings.positionY.get() + w.yOffset, 0.0f, 1.0f));
        const Axis az = axis (std::clamp (r.settings.positionZ.get() + w.zOffset, 0.0f, 1.0f));

        int offsets[8];
        float weights[8];
        int corner = 0;
        for (int i = 0; i < 2; ++i)
            for (int jy = 0; jy < 2; ++jy)
                for (int k = 0; k < 2; ++k, ++corner)
                {
                    const int a = i == 0 ? ax.lower : ax.upper;
                    const int b = jy == 0 ? ay.lower : ay.upper;
                    const int c = k == 0 ? az.lower : az.upper;
                    // The wave index is a·n² + b·n + c, so X varies slowest and Z fastest: for n =
                    // 4, (1, 2, 3) is wave 27, starting at 27 · length.
                    offsets[corner] = length * (c + n * (b + n * a));
                    // Trilinear weights, whose eight products sum to 1.
                    weights[corner] = (i == 0 ? 1.0f - ax.fraction : ax.fraction)
                                      * (jy == 0 ? 1.0f - ay.fraction : ay.fraction)
                                      * (k == 0 ? 1.0f - az.fraction : az.fraction);
                }

        const float* table = r.samples;
        // Indices are clamped to the table, so a wave past its end reads the last sample.
        const auto at = [table, total] (int index) { return table[std::clamp (index, 0, total - 1)]; };
        for (int osc = 0; osc < count; ++osc)
        {
            const float phase = r.phases[(size_t) osc];
            const int ph = (int) phase;
            // The sample after ph, wrapping to the start of the wave.
            const int next = ph + 1 >= length ? 0 : ph + 1;
            const float fp = phase - (float) ph;
            float here = 0.0f, there = 0.0f;
            for (int c = 0; c < 8; ++c)
            {
                here += weights[c] * at (ph + offsets[c]);
                there += weights[c] * at (next + offsets[c]);
            }
            // Linear interpolation between the two blended samples by the phase's fraction.
            sum += here * (1.0f - fp) + there * fp;
        }
    }

    // Phases advance after reading, also when no table is loaded, so they stay in step.
    for (int osc = 0; osc < count; ++osc)
        r.phases[(size_t) osc] = wrapWavePhase (r.phases[(size_t) osc] + r.increments[(size_t) osc], (float) length);

    // The oscillators are averaged, scaled by the level and clipped; with no table the sum stays
    // 0.
    return std::clamp (sum / (float) count * w.level, -1.0f, 1.0f);
}

void WavetableOscillator::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    takeReset (r);
    // One slot's work under its table lock: the loader only swaps pointers under it.
    const juce::SpinLock::ScopedLockType held (tableLocks[(size_t) io.slot]);
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&r] (int t, float x) { apply (r, t, false, x); });
        // Modulation at this sample is applied before the sample is rendered.
        out[j] = renderSample (r);
    }
}

//==============================================================================
// DCG

void DcGenerator::resetSlot (int slot) { setLevel (slot, 0.5f); }

void DcGenerator::setLevel (int slot, float dcLevel) noexcept
{
    // The value is kept as given, so getParameter returns it unclamped; the output uses the
    // clamped level, so 3 is reported as 3 but sent as 1.
    records[(size_t) slot].dcLevel = dcLevel;
    records[(size_t) slot].level = std::clamp (dcLevel, -1.0f, 1.0f);
}

bool DcGenerator::setParameter (int slot, std::string_view id, int, double value)
{
    if (id != "dcLevel")
        return false;
    // Any value is passed on, with no finiteness check.
    setLevel (slot, (float) value);
    return true;
}

std::optional<double> DcGenerator::getParameter (int slot, std::string_view id, int) const
{
    if (id != "dcLevel")
        return {};
    return records[(size_t) slot].dcLevel.get();
}

void DcGenerator::process (SlotIo& io) noexcept
{
    // The level is read once per block and written to every sample.
    std::fill_n (io.outputs[0], io.numSamples, records[(size_t) io.slot].level.get());
}

//==============================================================================
// MAC

void MacroSource::process (SlotIo& io) noexcept
{
    // Each macro's level is read once per block and fills its output.
    for (int m = 0; m < kNumMacros; ++m)
        std::fill_n (io.outputs[m], io.numSamples, context.macroLevels[(size_t) m].get());
}

void registerSourceModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    // Each type gets a single processor built from the shared context, which every slot of that
    // type uses.
    set[ModuleType::NOI] = std::make_unique<NoiseGenerator> (context);
    set[ModuleType::LFO] = std::make_unique<LowFrequencyOscillator> (context);
    set[ModuleType::WTO] = std::make_unique<WavetableOscillator> (context);
    set[ModuleType::DCG] = std::make_unique<DcGenerator> (context);
    set[ModuleType::MAC] = std::make_unique<MacroSource> (context);
}
} // namespace sonavor
