// Module family: comb, waveshaper, state-variable filter and bitcrusher (COM, WS, SVF, BCR).
#include "engine/modules/FilterModules.h"

#include "engine/SampleVector.h"
#include "engine/TargetRules.h"
#include "engine/WideVectors.h"
#include "engine/modules/FastSine.h"
#include "engine/modules/ModuleRegistry.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <type_traits>
#include <cmath>
#include <utility>

namespace sonavor
{
namespace
{
    // The targets of this family, by catalog id.
    enum Target : int
    {
        comDamp = 0, comDelay, comFeedback, comInput,
        wsDrive, wsAmp, wsInput,
        svfPitch, svfCutoff, svfReso, svfAmp, svfInput,
        bcrInput = 67, bcrBits, bcrRate
    };

    // A stored value as a float. Not-a-number counts as 0: it would otherwise become a
    // comb read index or settle in a filter memory that no slot reset clears.
    float storedFloat (double value) noexcept
    {
        if (std::isnan (value))
            return 0.0f;
        return (float) std::clamp (value, (double) -kMaxFinite, (double) kMaxFinite);
    }
} // namespace

//==============================================================================
// CombLine

CombLine::CombLine (float sampleRateHz, float maxDelayMs, float gain)
    : dampingScale (std::min (44100.0f / sampleRateHz, 1.0f)), lineGain (gain)
{
    // In double precision so that whole-millisecond rates (48 samples at 48 kHz) are not
    // rounded down a sample.
    const double samples = (double) maxDelayMs * 0.001 * (double) sampleRateHz;
    const int wholeSamples = samples >= 1.0 ? (int) std::min (samples, 1.0e7) : 0;
    lengthSamples = smallestPrimeAtLeast (wholeSamples);
    buffer.assign ((size_t) lengthSamples, 0.0f);
}

int CombLine::smallestPrimeAtLeast (int n) noexcept
{
    if (n <= 0)
        return 0;
    if (n <= 2)
        return 2;
    for (int candidate = n;; ++candidate)
    {
        bool prime = candidate % 2 != 0;
        for (int divisor = 3; prime && divisor <= candidate / divisor; divisor += 2)
            prime = candidate % divisor != 0;
        if (prime)
            return candidate;
    }
}

//==============================================================================
// COM

CombFilter::CombFilter (const ModuleContext& contextToUse) : ModuleProcessor (contextToUse)
{
    for (auto& r : records)
        r.line = std::make_unique<CombLine> (kInitialSampleRate, kMaxDelayMs, kLineGain);
}

void CombFilter::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.damp = 0.5f;
    r.feedback = 0.0f;
    r.delay = 0.5f;
    r.workingDamping = 0.5f;
    r.workingFeedback = 0.0f;
    r.workingDelay = 0.5f;
    r.input = 0.0f;
    r.outputGain = 1.0f;
}

void CombFilter::setSampleRate (int slot, float sampleRateHz)
{
    auto fresh = std::make_unique<CombLine> (sampleRateHz, kMaxDelayMs, kLineGain);
    auto& r = records[(size_t) slot];
    {
        const juce::SpinLock::ScopedLockType held (lineLocks[(size_t) slot]);
        std::swap (r.line, fresh);
        r.sampleRate = sampleRateHz;
    }
    // The old line is freed here, outside the lock.
}

int CombFilter::lineLength (int slot) const noexcept
{
    const juce::SpinLock::ScopedLockType held (lineLocks[(size_t) slot]);
    const auto& line = records[(size_t) slot].line;
    return line != nullptr ? line->length() : 0;
}

void CombFilter::apply (Record& r, int target, float x) noexcept
{
    switch (target)
    {
        case comDamp:     r.workingDamping = rules::offset (r.damp, x, 0.0f, 1.0f); break;
        case comDelay:    r.workingDelay = rules::offset (r.delay, x, 0.0f, 1.0f); break;
        case comFeedback: r.workingFeedback = rules::offset (r.feedback, x, -1.0f, 1.0f); break;
        case comInput:    r.input = rules::signal (x); break;
        default:          break;
    }
}

void CombFilter::applyTarget (int slot, int target, bool, float x) noexcept
{
    apply (records[(size_t) slot], target, x);
}

void CombFilter::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    // The line is being rebuilt only by a sample-rate change; the module then stays silent.
    const juce::SpinLock::ScopedTryLockType held (lineLocks[(size_t) io.slot]);
    CombLine* line = held.isLocked() && r.line != nullptr && r.line->isUsable() ? r.line.get() : nullptr;
    float* out = io.outputs[0];

    // "COM: Input" takes a value at every sample: the line reads it as a stream. Damping,
    // delay and feedback change only at their updates, so the samples between two of them
    // share one tap of the line.
    const float* input = nullptr;
    float inputScale = 0.0f;
    for (int i = 0; i < io.numModulated; ++i)
        if (io.modulatedTargets[i] == comInput)
        {
            if (io.updateIntervals[comInput] != 1.0f || io.countdowns[comInput] > 1.0f)
            {
                processPerSample (io, r, line);
                return;
            }
            input = io.modulation[comInput];
            inputScale = io.halfRanges[comInput];
        }

    ModulationSchedule schedule (io, [] (int t) { return t == comInput; });
    for (int j = 0; j < io.numSamples;)
    {
        if (schedule.next() == j)
            schedule.applyAt (j, [&r] (int t, float x) { apply (r, t, x); });
        const int end = schedule.next();
        if (line == nullptr)
        {
            std::fill (out + j, out + end, 0.0f);
            j = end;
            continue;
        }
        const auto tap = line->tapFor (r.workingDamping, r.workingDelay);
        const float feedback = r.workingFeedback;
        const float gain = r.outputGain;
        if (input != nullptr)
            line->run (tap, feedback, gain, out, j, end, [input, inputScale] (int i) { return inputScale * input[i]; });
        else
            line->run (tap, feedback, gain, out, j, end, [x = r.input] (int) { return x; });
        j = end;
    }
    if (input != nullptr && io.numSamples > 0)
        r.input = inputScale * input[io.numSamples - 1];
    schedule.finish();
}

void CombFilter::processPerSample (SlotIo& io, Record& r, CombLine* line) noexcept
{
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&r] (int t, float x) { apply (r, t, x); });
        out[j] = line != nullptr ? line->step (r.input, r.workingDamping, r.workingFeedback, r.workingDelay) * r.outputGain
                                 : 0.0f;
    }
}

bool CombFilter::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    const float v = storedFloat (value);
    if (id == "damp")
    {
        r.damp = v;
        r.workingDamping = std::clamp (v, 0.0f, 1.0f);
    }
    else if (id == "feedback")
    {
        r.feedback = v;
        r.workingFeedback = std::clamp (v, -1.0f, 1.0f);
    }
    else if (id == "delay")
    {
        r.delay = v;
        r.workingDelay = std::clamp (v, 0.0f, 1.0f);
    }
    else
    {
        return false;
    }
    return true;
}

std::optional<double> CombFilter::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "damp")
        return r.damp.get();
    if (id == "feedback")
        return r.feedback.get();
    if (id == "delay")
        return r.delay.get();
    return {};
}

//==============================================================================
// WS

float Waveshaper::shape (float driven) noexcept
{
    const double d = driven;
    const double minusSquare = -(d * d);
    return (float) (d + minusSquare * 0.15 + minusSquare * (d * 0.15));
}

void Waveshaper::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.wsMode = 0.0f;
    r.drive = 0.5f;
    r.wet = 0.5f;
    r.workingDrive = 0.5f;
    r.wetLevel = 0.5f;
    r.dryLevel = 0.5f;
    r.input = 0.0f;
    r.outputLevel = 1.0f;
}

void Waveshaper::setSampleRate (int slot, float sampleRateHz) { records[(size_t) slot].sampleRate = sampleRateHz; }

void Waveshaper::apply (Record& r, int target, bool force, float x) noexcept
{
    switch (target)
    {
        case wsDrive: r.workingDrive = r.drive + x; break;
        case wsAmp:   r.outputLevel = rules::level (force, x); break;
        case wsInput: r.input = rules::signal (x); break;
        default:      break;
    }
}

void Waveshaper::applyTarget (int slot, int target, bool force, float x) noexcept
{
    apply (records[(size_t) slot], target, force, x);
}

void Waveshaper::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&r] (int t, float x) { apply (r, t, false, x); });
        const float input = r.input;
        r.drivenInput = input * r.workingDrive;
        r.shapedValue = shape (r.drivenInput);
        out[j] = (input * r.dryLevel + r.shapedValue * r.wetLevel) * r.outputLevel;
    }
}

bool Waveshaper::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    const float v = storedFloat (value);
    if (id == "drive")
    {
        r.drive = v;
        r.workingDrive = v;
    }
    else if (id == "wet")
    {
        r.wet = v;
        r.wetLevel = v;
        r.dryLevel = 1.0f - v;
    }
    else if (id == "wsMode")
    {
        r.wsMode = v;
    }
    else
    {
        return false;
    }
    return true;
}

std::optional<double> Waveshaper::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "drive")
        return r.drive.get();
    if (id == "wet")
        return r.wet.get();
    if (id == "wsMode")
        return r.wsMode.get();
    return {};
}

//==============================================================================
// SVF

void StateVariableFilter::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.freq = 440.0f;
    r.freqFine = 0.0f;
    r.reso = 0.5f;
    r.svfMode = 0.0f;
    r.baseCutoffHz = 440.0f;
    r.resonance = 0.5f;
    r.outputLevel = 1.0f;
    r.cutoffOffsetHz = 0.0f;
    r.pitchedCutoffHz = 440.0f;
    r.usePitchedCutoff = false;
    r.input = 0.0f;
    r.coefficientsChanged = true;
}

void StateVariableFilter::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    r.sampleRate = sampleRateHz;
    r.coefficientsChanged = true;
}

void StateVariableFilter::prepare (int slot, int blockSize)
{
    auto& r = records[(size_t) slot];
    auto& b = r.blockRuns;
    const auto runs = (size_t) blockSize;
    const auto sets = 2 * runs;  // a window holds a run at least, so a set more each is at most one per run
    for (auto* v : { &b.from, &b.to, &b.set })
        v->assign (runs, 0);
    b.level.assign (runs, 0.0f);
    for (auto* v : { &b.k, &b.c0, &b.c1, &b.c2 })
        v->assign (sets, 0.0f);
    b.numRuns = b.numSets = 0;
    r.leftOut = 0;
}

void StateVariableFilter::apply (Record& r, int target, bool force, float x) noexcept
{
    switch (target)
    {
        case svfPitch:
            if (force)
            {
                r.usePitchedCutoff = false;
            }
            else if (float hz = 0.0f; rules::pitchedFrequency (r.baseCutoffHz, x, hz))
            {
                r.pitchedCutoffHz = hz;
                r.usePitchedCutoff = true;
            }
            r.coefficientsChanged = true;
            break;
        case svfCutoff:
            r.cutoffOffsetHz = rules::signal (x);
            r.coefficientsChanged = true;
            break;
        case svfReso:
            r.resonance = rules::offset (r.reso, x, 0.0f, 1.0f);
            r.coefficientsChanged = true;
            break;
        case svfAmp:   r.outputLevel = rules::levelClamped (force, x); break;
        case svfInput: r.input = rules::signal (x); break;
        default:       break;
    }
}

void StateVariableFilter::applyTarget (int slot, int target, bool force, float x) noexcept
{
    apply (records[(size_t) slot], target, force, x);
}

namespace
{
    // The working cutoff from a base and an offset: their sum's magnitude, limited to
    // 1 Hz .. the Nyquist frequency.
    inline float limitedCutoff (float baseHz, float offsetHz, float nyquistHz) noexcept
    {
        float cutoffHz = std::fabs (baseHz + offsetHz);
        if (! (cutoffHz >= 1.0f))  // also catches a cutoff that is not a number
            cutoffHz = 1.0f;
        if (cutoffHz >= nyquistHz)
            cutoffHz = nyquistHz;
        return cutoffHz;
    }
} // namespace

void StateVariableFilter::updateCoefficients (Record& r) noexcept
{
    const float cutoffHz = limitedCutoff (r.usePitchedCutoff ? r.pitchedCutoffHz : r.baseCutoffHz, r.cutoffOffsetHz,
                                          r.sampleRate * 0.5f);

    auto& c = r.coefficients;
    c.k = 1.0f - r.resonance;
    c.w = (float) ((double) cutoffHz * 3.14159265359 / (double) r.sampleRate);
    c.g = fastSin (c.w);
    c.sin2w = fastSin (2.0f * c.w);
    c.norm = 1.0f / (2.0f + c.k * c.sin2w);
    const float twoGSquared = 2.0f * c.g * c.g;
    c.c0 = c.sin2w * c.norm;
    c.c1 = (-twoGSquared - c.k * c.sin2w) * c.norm;
    c.c2 = twoGSquared * c.norm;
}

namespace
{
    // One sample of the state-variable filter: the responses high, band, low, peak and
    // notch at the output level. The memories are updated as s + 2d: a float sum of two
    // floats is what rounding their exact sum in double precision and then to single
    // gives (double carries more than twice the bits), so no detour through double is
    // needed for the same result.
    template <typename Coefficients>
    inline void svfSample (const Coefficients& c, float level, float u, float& s1, float& s2, float* const* out, int j) noexcept
    {
        const float e = u - s2;
        const float d1 = c.c1 * s1 + c.c0 * e;
        const float d2 = c.c0 * s1 + c.c2 * e;
        const float bandValue = s1 + d1;
        const float lowValue = s2 + d2;
        s1 = s1 + 2.0f * d1;
        s2 = s2 + 2.0f * d2;
        const float highValue = u - c.k * bandValue - lowValue;
        out[0][j] = std::clamp (highValue * level, -1.0f, 1.0f);
        out[1][j] = std::clamp (bandValue * level, -1.0f, 1.0f);
        out[2][j] = std::clamp (lowValue * level, -1.0f, 1.0f);
        out[3][j] = std::clamp ((highValue - lowValue) * level, -1.0f, 1.0f);
        out[4][j] = std::clamp ((u - c.k * bandValue) * level, -1.0f, 1.0f);
    }

    // The recursive part of svfSample for a run of samples: band, low and k * band of
    // each sample go to the band, low and notch channels for svfResponses to finish.
    template <bool stream, typename Coefficients>
    inline void svfCore (const Coefficients& c, const float* input, float inputScale, float heldInput, float& s1, float& s2,
                         float* __restrict band, float* __restrict low, float* __restrict kBand, int from, int to) noexcept
    {
        for (int j = from; j < to; ++j)
        {
            const float u = stream ? inputScale * input[j] : heldInput;
            const float e = u - s2;
            const float d1 = c.c1 * s1 + c.c0 * e;
            const float d2 = c.c0 * s1 + c.c2 * e;
            band[j] = s1 + d1;
            low[j] = s2 + d2;
            kBand[j] = c.k * band[j];
            s1 = s1 + 2.0f * d1;
            s2 = s2 + 2.0f * d2;
        }
    }

    // The five responses at the output level from what svfCore left, in a loop that
    // vectorises. The low-pass values are read from rawLow, which is low or high.
    template <bool stream>
    void svfResponses (const float* __restrict input, float inputScale, float heldInput, float level, float* high,
                       float* __restrict band, float* low, const float* rawLow, float* __restrict peak,
                       float* __restrict notch, int from, int to) noexcept
    {
        using namespace samples;
        const Vec scale = splat (inputScale), held = splat (heldInput), gain = splat (level), lo = splat (-1.0f), hi = splat (1.0f);
        forBlock (
            to - from,
            [&] (int i) {
                const int j = from + i;
                const Vec u = stream ? scale * load (input + j) : held;
                const Vec b = load (band + j), l = load (rawLow + j), uMinusKBand = u - load (notch + j);
                const Vec h = uMinusKBand - l;
                store (high + j, clamp (h * gain, lo, hi));
                store (band + j, clamp (b * gain, lo, hi));
                store (low + j, clamp (l * gain, lo, hi));
                store (peak + j, clamp ((h - l) * gain, lo, hi));
                store (notch + j, clamp (uMinusKBand * gain, lo, hi));
            },
            [&] (int i) {
                const int j = from + i;
                const float u = stream ? inputScale * input[j] : heldInput;
                const float b = band[j], l = rawLow[j], uMinusKBand = u - notch[j];
                const float h = uMinusKBand - l;
                high[j] = std::clamp (h * level, -1.0f, 1.0f);
                band[j] = std::clamp (b * level, -1.0f, 1.0f);
                low[j] = std::clamp (l * level, -1.0f, 1.0f);
                peak[j] = std::clamp ((h - l) * level, -1.0f, 1.0f);
                notch[j] = std::clamp (uMinusKBand * level, -1.0f, 1.0f);
            });
    }

    // The low-pass response alone at the output level, in place, when nothing reads the others.
    inline void svfLowResponse (float level, float* __restrict low, int from, int to) noexcept
    {
        using namespace samples;
        const Vec gain = splat (level), lo = splat (-1.0f), hi = splat (1.0f);
        forBlock (
            to - from, [&] (int i) { store (low + from + i, clamp (load (low + from + i) * gain, lo, hi)); },
            [&] (int i) { low[from + i] = std::clamp (low[from + i] * level, -1.0f, 1.0f); });
    }
} // namespace

// One slot's block in progress: its input, memories and schedule, and the runs of the
// current window with the coefficient sets they use (set 0: those in force at the start).
struct StateVariableFilter::Lane
{
    static constexpr int kWindow = 64;

    SlotIo* io = nullptr;
    Record* r = nullptr;
    const float* input = nullptr;  // the "SVF: Input" stream, or none: the held input
    float inputScale = 0.0f, heldInput = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    bool lowOnly = false;  // only "Low" is read: the other outputs are left out
    bool oneLevel = false; // the window's runs share one output level
    std::optional<ModulationSchedule> schedule;
    // The window's runs, a field an array: run i covers [runStart[i], runEnd[i]) with the
    // coefficient set runSet[i] at the output level runLevel[i]. Written a field at a time,
    // the common case's loop stores whole vectors.
    int numRuns = 0, numSets = 0;
    std::array<int, kWindow> runStart, runEnd, runSet;
    std::array<float, kWindow> runLevel;

    void addRun (int start, int end, int set, float level) noexcept
    {
        const auto i = (size_t) numRuns++;
        runStart[i] = start;
        runEnd[i] = end;
        runSet[i] = set;
        runLevel[i] = level;
    }
    std::array<float, kWindow + 1> cutoffHz, k, c0, c1, c2, w, g, sin2w, norm;
};

// The slot takes the block path unless its input is modulated and not updated at every sample.
bool StateVariableFilter::takesRuns (const SlotIo& io) noexcept
{
    for (int i = 0; i < io.numModulated; ++i)
        if (io.modulatedTargets[i] == svfInput)
            return io.updateIntervals[svfInput] == 1.0f && io.countdowns[svfInput] <= 1.0f;
    return true;
}

void StateVariableFilter::beginLane (Lane& lane, SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    lane.io = &io;
    lane.r = &r;
    lane.input = nullptr;
    for (int i = 0; i < io.numModulated; ++i)
        if (io.modulatedTargets[i] == svfInput)
        {
            lane.input = io.modulation[svfInput];
            lane.inputScale = io.halfRanges[svfInput];
        }
    lane.heldInput = r.input;
    lane.s1 = r.state1;
    lane.s2 = r.state2;
    lane.schedule.emplace (io, [] (int t) { return t == svfInput; });

    constexpr std::uint32_t all = (1u << numOutputs) - 1u, lowBit = 1u << low;
    lane.lowOnly = (io.readOutputs & all & ~lowBit) == 0 && (int) r.blockRuns.from.size() >= io.numSamples;
    r.leftOut = lane.lowOnly ? all & ~lowBit : 0;
    r.blockRuns.numRuns = r.blockRuns.numSets = 0;
    r.blockInput = lane.input;
    r.blockInputScale = lane.inputScale;
    r.blockHeldInput = lane.heldInput;
    r.blockState1 = lane.s1;
    r.blockState2 = lane.s2;
}

// The updates of the window [from, to) applied in order, its runs between them, and the
// coefficient sets they call for, computed together in a loop that vectorises.
void StateVariableFilter::planWindow (Lane& lane, int from, int to) noexcept
{
    auto& r = *lane.r;
    auto& schedule = *lane.schedule;
    lane.k[0] = r.coefficients.k;
    lane.c0[0] = r.coefficients.c0;
    lane.c1[0] = r.coefficients.c1;
    lane.c2[0] = r.coefficients.c2;
    int numSets = 1;
    lane.numRuns = 0;
    lane.oneLevel = false;

    // The common case, the cutoff alone modulated: its updates are taken together, and
    // the runs and sets follow from them as the update-by-update loop below makes them.
    std::array<int, Lane::kWindow + 1> at;  // and the window's end after the last
    std::array<float, Lane::kWindow> offsets;
    const int numUpdates = r.coefficientsChanged ? -1 : schedule.takeEach (svfCutoff, to, at.data(), offsets.data());
    if (numUpdates >= 0)
    {
        const float baseHz = r.usePitchedCutoff ? r.pitchedCutoffHz : r.baseCutoffHz;
        const float k = 1.0f - r.resonance;
        const float level = r.outputLevel;
        const float nyquistHz = r.sampleRate * 0.5f;
        at[(size_t) numUpdates] = to;
        if (numUpdates == 0 || at[0] > from)
            lane.addRun (from, at[0], 0, level);
        const int first = lane.numRuns;
        for (int i = 0; i < numUpdates; ++i)
        {
            const auto n = (size_t) (first + i);
            lane.cutoffHz[(size_t) i + 1] = limitedCutoff (baseHz, offsets[(size_t) i], nyquistHz);
            lane.k[(size_t) i + 1] = k;
            lane.runStart[n] = at[(size_t) i];
            lane.runEnd[n] = at[(size_t) i + 1];
            lane.runSet[n] = i + 1;
            lane.runLevel[n] = level;
        }
        lane.numRuns += numUpdates;
        if (numUpdates > 0)
            r.cutoffOffsetHz = offsets[(size_t) numUpdates - 1];
        numSets = numUpdates + 1;
        lane.oneLevel = true;
    }
    else
    {
        for (int j = from; j < to;)
        {
            if (schedule.next() == j)
                schedule.applyAt (j, [&r] (int t, float x) { apply (r, t, false, x); });
            if (r.coefficientsChanged)
            {
                r.coefficientsChanged = false;
                lane.cutoffHz[(size_t) numSets] = limitedCutoff (r.usePitchedCutoff ? r.pitchedCutoffHz : r.baseCutoffHz,
                                                                 r.cutoffOffsetHz, r.sampleRate * 0.5f);
                lane.k[(size_t) numSets] = 1.0f - r.resonance;
                ++numSets;
            }
            const int end = std::min (schedule.next(), to);
            lane.addRun (j, end, numSets - 1, r.outputLevel);
            j = end;
        }
    }

    const double rate = r.sampleRate;
    for (int i = 1; i < numSets; ++i)
    {
        const auto n = (size_t) i;
        lane.w[n] = (float) ((double) lane.cutoffHz[n] * 3.14159265359 / rate);
        lane.g[n] = fastSin (lane.w[n]);
        lane.sin2w[n] = fastSin (2.0f * lane.w[n]);
        lane.norm[n] = 1.0f / (2.0f + lane.k[n] * lane.sin2w[n]);
        const float twoGSquared = 2.0f * lane.g[n] * lane.g[n];
        lane.c0[n] = lane.sin2w[n] * lane.norm[n];
        lane.c1[n] = (-twoGSquared - lane.k[n] * lane.sin2w[n]) * lane.norm[n];
        lane.c2[n] = twoGSquared * lane.norm[n];
    }
    lane.numSets = numSets;
    if (numSets > 1)
    {
        const auto last = (size_t) numSets - 1;
        r.coefficients = { lane.k[last], lane.g[last], lane.sin2w[last], lane.norm[last], lane.w[last],
                           lane.c0[last], lane.c1[last], lane.c2[last] };
    }
}

// The five responses of the window's runs, runs at the same level in one pass.
void StateVariableFilter::finishWindow (Lane& lane) noexcept
{
    float* const* out = lane.io->outputs;
    if (lane.lowOnly)
    {
        auto& r = *lane.r;
        auto& b = r.blockRuns;
        const auto sets = (size_t) b.numSets, runs = (size_t) b.numRuns;
        std::copy_n (lane.k.begin(), lane.numSets, b.k.begin() + (std::ptrdiff_t) sets);
        std::copy_n (lane.c0.begin(), lane.numSets, b.c0.begin() + (std::ptrdiff_t) sets);
        std::copy_n (lane.c1.begin(), lane.numSets, b.c1.begin() + (std::ptrdiff_t) sets);
        std::copy_n (lane.c2.begin(), lane.numSets, b.c2.begin() + (std::ptrdiff_t) sets);
        for (int i = 0; i < lane.numRuns; ++i)
        {
            const auto n = runs + (size_t) i;
            b.from[n] = lane.runStart[(size_t) i];
            b.to[n] = lane.runEnd[(size_t) i];
            b.level[n] = lane.runLevel[(size_t) i];
            b.set[n] = (int) sets + lane.runSet[(size_t) i];
        }
        b.numRuns += lane.numRuns;
        b.numSets += lane.numSets;
    }
    for (int i = 0; i < lane.numRuns;)
    {
        const float level = lane.runLevel[(size_t) i];
        const int from = lane.runStart[(size_t) i];
        int to = lane.runEnd[(size_t) i];
        if (lane.oneLevel)
        {
            to = lane.runEnd[(size_t) lane.numRuns - 1];
            i = lane.numRuns;
        }
        else
        {
            for (++i; i < lane.numRuns && lane.runLevel[(size_t) i] == level
                      && std::signbit (lane.runLevel[(size_t) i]) == std::signbit (level);
                 ++i)
                to = lane.runEnd[(size_t) i];
        }
        if (lane.lowOnly)
            svfLowResponse (level, out[low], from, to);
        else if (lane.input != nullptr)
            svfResponses<true> (lane.input, lane.inputScale, lane.heldInput, level, out[high], out[band], out[low],
                                out[low], out[peak], out[notch], from, to);
        else
            svfResponses<false> (lane.input, lane.inputScale, lane.heldInput, level, out[high], out[band], out[low],
                                 out[low], out[peak], out[notch], from, to);
    }
}

void StateVariableFilter::completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept
{
    auto& r = records[(size_t) slot];
    if ((wanted & r.leftOut) == 0)
        return;
    // The recursion again from the block's start, its runs with their coefficients (the
    // low-pass values in "High", as "Low" already holds the response), then the responses.
    const auto& b = r.blockRuns;
    float s1 = r.blockState1, s2 = r.blockState2;
    for (size_t i = 0; i < (size_t) b.numRuns; ++i)
    {
        const auto set = (size_t) b.set[i];
        const Coefficients c { b.k[set], 0.0f, 0.0f, 0.0f, 0.0f, b.c0[set], b.c1[set], b.c2[set] };
        if (r.blockInput != nullptr)
            svfCore<true> (c, r.blockInput, r.blockInputScale, r.blockHeldInput, s1, s2, outputs[band], outputs[high],
                           outputs[notch], b.from[i], b.to[i]);
        else
            svfCore<false> (c, r.blockInput, r.blockInputScale, r.blockHeldInput, s1, s2, outputs[band], outputs[high],
                            outputs[notch], b.from[i], b.to[i]);
    }
    for (size_t i = 0; i < (size_t) b.numRuns; ++i)
    {
        if (r.blockInput != nullptr)
            svfResponses<true> (r.blockInput, r.blockInputScale, r.blockHeldInput, b.level[i], outputs[high], outputs[band],
                                outputs[low], outputs[high], outputs[peak], outputs[notch], b.from[i], b.to[i]);
        else
            svfResponses<false> (r.blockInput, r.blockInputScale, r.blockHeldInput, b.level[i], outputs[high], outputs[band],
                                 outputs[low], outputs[high], outputs[peak], outputs[notch], b.from[i], b.to[i]);
    }
    r.leftOut = 0;
}

void StateVariableFilter::endLane (Lane& lane) noexcept
{
    auto& io = *lane.io;
    if (lane.input != nullptr && io.numSamples > 0)
        lane.r->input = lane.inputScale * lane.input[io.numSamples - 1];
    lane.r->state1 = lane.s1;
    lane.r->state2 = lane.s2;
    lane.schedule->finish();
}

void StateVariableFilter::process (SlotIo& io) noexcept
{
    // "SVF: Input" takes a value at every sample: the filter reads it as a stream. Cutoff,
    // resonance and level change only at their updates, so the samples between two of
    // them share one set of coefficients.
    if (! takesRuns (io))
    {
        processPerSample (io, records[(size_t) io.slot]);
        return;
    }
    Lane lane;
    beginLane (lane, io);
    float* const* out = io.outputs;
    for (int from = 0; from < io.numSamples; from += Lane::kWindow)
    {
        planWindow (lane, from, std::min (from + Lane::kWindow, io.numSamples));
        for (int i = 0; i < lane.numRuns; ++i)
        {
            const auto set = (size_t) lane.runSet[(size_t) i];
            const int start = lane.runStart[(size_t) i], end = lane.runEnd[(size_t) i];
            const Coefficients c { lane.k[set], 0.0f, 0.0f, 0.0f, 0.0f, lane.c0[set], lane.c1[set], lane.c2[set] };
            if (lane.input != nullptr)
                svfCore<true> (c, lane.input, lane.inputScale, lane.heldInput, lane.s1, lane.s2, out[band], out[low],
                               out[notch], start, end);
            else
                svfCore<false> (c, lane.input, lane.inputScale, lane.heldInput, lane.s1, lane.s2, out[band], out[low],
                                out[notch], start, end);
        }
        finishWindow (lane);
    }
    endLane (lane);
}

void StateVariableFilter::processBatch (SlotIo* const* ios, int count) noexcept
{
#if SONAVOR_WIDE_VECTORS
    if (wideVectors::enabled())
    {
        processBatchWide (ios, count);
        return;
    }
#endif
    processBatchBaseline (ios, count);
}

int StateVariableFilter::batchWidth() const noexcept { return wideVectors::enabled() ? 8 : 4; }

// The batch compiled for the baseline and for wider vectors (same results), each with the
// lanes' windows, recursions and responses inlined; the wider one runs eight lanes.
[[gnu::flatten]] void StateVariableFilter::processBatchBaseline (SlotIo* const* ios, int count) noexcept
{
    processBatchBody<4> (ios, count);
}

#if SONAVOR_WIDE_VECTORS
SONAVOR_WIDE [[gnu::flatten]] void StateVariableFilter::processBatchWide (SlotIo* const* ios, int count) noexcept
{
    processBatchBody<8> (ios, count);
}
#endif

namespace
{
    // A square of kLanes vectors turned around: lane l of out[k] is lane k of in[l].
    template <int kLanes>
    [[gnu::always_inline]] inline void transposeSquare (const typename LaneFloats<kLanes>::Type* r,
                                                        typename LaneFloats<kLanes>::Type* columns) noexcept
    {
        using V = typename LaneFloats<kLanes>::Type;
        if constexpr (kLanes == 4)
        {
            const V a = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5), b = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
            const V c = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5), d = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
            columns[0] = __builtin_shufflevector (a, c, 0, 1, 4, 5);
            columns[1] = __builtin_shufflevector (a, c, 2, 3, 6, 7);
            columns[2] = __builtin_shufflevector (b, d, 0, 1, 4, 5);
            columns[3] = __builtin_shufflevector (b, d, 2, 3, 6, 7);
        }
        else
        {
            V a[8], b[8];
            for (int k = 0; k < 8; k += 2)
            {
                a[k] = __builtin_shufflevector (r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                a[k + 1] = __builtin_shufflevector (r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
            }
            for (int k = 0; k < 8; k += 4)
                for (int h = 0; h < 2; ++h)
                {
                    b[k + 2 * h] = __builtin_shufflevector (a[k + h], a[k + 2 + h], 0, 1, 8, 9, 4, 5, 12, 13);
                    b[k + 2 * h + 1] = __builtin_shufflevector (a[k + h], a[k + 2 + h], 2, 3, 10, 11, 6, 7, 14, 15);
                }
            for (int k = 0; k < 4; ++k)
            {
                columns[k] = __builtin_shufflevector (b[k], b[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
                columns[k + 4] = __builtin_shufflevector (b[k], b[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
            }
        }
    }

    // The values of lanes 0..count - 1 of rows[0..n - 1] (a row a sample, a lane a slot)
    // to out[lane][from + i]: a square of samples at a time turned around in registers,
    // so that each lane's samples go out as whole vectors; the rest one by one.
    template <int kLanes>
    [[gnu::always_inline]] inline void storeLanes (const typename LaneFloats<kLanes>::Type* rows, float* const* out, int count,
                                                   int from, int n) noexcept
    {
        using V = typename LaneFloats<kLanes>::Type;
        int i = 0;
        for (; i + kLanes <= n; i += kLanes)
        {
            V columns[kLanes];
            transposeSquare<kLanes> (rows + i, columns);
            for (int l = 0; l < count; ++l)
                std::memcpy (out[l] + from + i, &columns[l], sizeof (V));
        }
        for (; i < n; ++i)
            for (int l = 0; l < count; ++l)
                out[l][from + i] = rows[i][l];
    }
} // namespace

template <int kLanes>
inline void StateVariableFilter::processBatchBody (SlotIo* const* ios, int count) noexcept
{
    // The recursion of one filter waits on its own previous sample; several slots run
    // theirs side by side in the lanes of a vector, each lane the arithmetic of svfCore.
    for (int i = 0; i < count;)
    {
        std::array<SlotIo*, kLanes> taken {};
        int numTaken = 0;
        for (; i < count && numTaken < kLanes; ++i)
        {
            if (takesRuns (*ios[i]))
                taken[(size_t) numTaken++] = ios[i];
            else
                process (*ios[i]);
        }
        if (numTaken == 1)
            process (*taken[0]);
        else if (numTaken > 1)
            processLanes<kLanes> (taken.data(), numTaken);
    }
}

template <int kLanes>
inline void StateVariableFilter::processLanes (SlotIo* const* ios, int count) noexcept
{
    using Floats = typename LaneFloats<kLanes>::Type;
    std::array<Lane, kLanes> lanes;
    for (int l = 0; l < count; ++l)
        beginLane (lanes[(size_t) l], *ios[l]);
    const int numSamples = ios[0]->numSamples;

    Floats s1 {}, s2 {}, k {}, c0 {}, c1 {}, c2 {};
    std::array<float*, kLanes> lowOut {}, bandOut {}, kBandOut {};
    bool allLowOnly = true;
    for (int l = 0; l < count; ++l)
    {
        const auto& lane = lanes[(size_t) l];
        s1[l] = lane.s1;
        s2[l] = lane.s2;
        lowOut[(size_t) l] = lane.io->outputs[low];
        bandOut[(size_t) l] = lane.io->outputs[band];
        kBandOut[(size_t) l] = lane.io->outputs[notch];
        allLowOnly = allLowOnly && lane.lowOnly;
    }
    // Each lane's input for a window, interleaved for the vector loop; the lanes no slot
    // takes stay at 0.
    std::array<Floats, Lane::kWindow> inputs;
    for (auto& input : inputs)
        input = Floats {};
    // The recursion's values of a window, a vector a sample, stored to the lanes after it.
    std::array<Floats, Lane::kWindow> lows, bands, kBands;
    for (int from = 0; from < numSamples; from += Lane::kWindow)
    {
        const int to = std::min (from + Lane::kWindow, numSamples);
        std::array<int, kLanes> run {};
        for (int l = 0; l < count; ++l)
        {
            auto& lane = lanes[(size_t) l];
            planWindow (lane, from, to);
            for (int j = from; j < to; ++j)
                inputs[(size_t) (j - from)][l] = lane.input != nullptr ? lane.inputScale * lane.input[j] : lane.heldInput;
            const auto set = (size_t) lane.runSet[0];
            k[l] = lane.k[set];
            c0[l] = lane.c0[set];
            c1[l] = lane.c1[set];
            c2[l] = lane.c2[set];
        }

        for (int j = from; j < to;)
        {
            // Up to the next sample at which some lane starts a run with other coefficients.
            int end = to;
            for (int l = 0; l < count; ++l)
                end = std::min (end, lanes[(size_t) l].runEnd[(size_t) run[(size_t) l]]);
            // The same recursion twice: keeping only the low-pass values when every lane
            // is read for them alone, else keeping all three (a low-only lane ignores two).
            auto recursion = [&] (auto lowOnly) {
                for (; j < end; ++j)
                {
                    const auto i = (size_t) (j - from);
                    const Floats u = inputs[i];
                    const Floats e = u - s2;
                    const Floats d1 = c1 * s1 + c0 * e;
                    const Floats d2 = c0 * s1 + c2 * e;
                    const Floats bandValue = s1 + d1;
                    const Floats lowValue = s2 + d2;
                    s1 = s1 + 2.0f * d1;
                    s2 = s2 + 2.0f * d2;
                    lows[i] = lowValue;
                    if constexpr (! decltype (lowOnly)::value)
                    {
                        bands[i] = bandValue;
                        kBands[i] = k * bandValue;
                    }
                }
            };
            if (allLowOnly)
                recursion (std::true_type {});
            else
                recursion (std::false_type {});
            for (int l = 0; l < count; ++l)
            {
                auto& lane = lanes[(size_t) l];
                auto& index = run[(size_t) l];
                if (j < to && lane.runEnd[(size_t) index] == j)
                {
                    const auto set = (size_t) lane.runSet[(size_t) ++index];
                    k[l] = lane.k[set];
                    c0[l] = lane.c0[set];
                    c1[l] = lane.c1[set];
                    c2[l] = lane.c2[set];
                }
            }
        }
        storeLanes<kLanes> (lows.data(), lowOut.data(), count, from, to - from);
        if (! allLowOnly)
        {
            storeLanes<kLanes> (bands.data(), bandOut.data(), count, from, to - from);
            storeLanes<kLanes> (kBands.data(), kBandOut.data(), count, from, to - from);
        }
        for (int l = 0; l < count; ++l)
            finishWindow (lanes[(size_t) l]);
    }
    for (int l = 0; l < count; ++l)
    {
        auto& lane = lanes[(size_t) l];
        lane.s1 = s1[l];
        lane.s2 = s2[l];
        endLane (lane);
    }
}

void StateVariableFilter::processPerSample (SlotIo& io, Record& r) noexcept
{
    r.leftOut = 0;
    float s1 = r.state1;
    float s2 = r.state2;
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&r] (int t, float x) { apply (r, t, false, x); });
        if (r.coefficientsChanged)
        {
            r.coefficientsChanged = false;
            updateCoefficients (r);
        }
        svfSample (r.coefficients, r.outputLevel, r.input, s1, s2, io.outputs, j);
    }
    r.state1 = s1;
    r.state2 = s2;
}

bool StateVariableFilter::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    const float v = storedFloat (value);
    if (id == "freq" || id == "freqFine")
    {
        (id == "freq" ? r.freq : r.freqFine) = v;
        r.baseCutoffHz = r.freq + r.freqFine;
    }
    else if (id == "reso")
    {
        r.reso = v;
        r.resonance = std::clamp (v, 0.0f, 1.0f);
    }
    else if (id == "svfMode")
    {
        r.svfMode = v;
        return true;
    }
    else
    {
        return false;
    }
    r.coefficientsChanged = true;
    return true;
}

std::optional<double> StateVariableFilter::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "freq")
        return r.freq.get();
    if (id == "freqFine")
        return r.freqFine.get();
    if (id == "reso")
        return r.reso.get();
    if (id == "svfMode")
        return r.svfMode.get();
    return {};
}

//==============================================================================
// BCR

float Bitcrusher::quantize (float input, int bits) noexcept
{
    const float steps = std::ldexp (1.0f, bits - 1);
    const float scaled = steps * input;
    int whole = 0;
    if (scaled >= 2147483648.0f)
        whole = INT_MAX;
    else if (scaled < -2147483648.0f)
        whole = INT_MIN;
    else if (! std::isnan (scaled))
        whole = (int) scaled;
    return (float) whole / steps;
}

void Bitcrusher::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.bcrBits = 8;
    r.bcrRate = 0.5f;
    r.bits = 8;
    r.rate = 0.5f;
    r.input = 0.0f;
    r.outputLevel = 1.0f;
}

void Bitcrusher::apply (Record& r, int target, float x) noexcept
{
    switch (target)
    {
        case bcrInput: r.input = rules::signal (x); break;
        // The integer part of the sum, limited; clamping first gives the same result
        // and keeps the conversion in range.
        case bcrBits:  r.bits = (int) std::clamp ((float) r.bcrBits + x, 1.0f, 32.0f); break;
        case bcrRate:  r.rate = rules::offset (r.bcrRate, x, 0.0f, 1.0f); break;
        default:       break;
    }
}

void Bitcrusher::applyTarget (int slot, int target, bool, float x) noexcept
{
    apply (records[(size_t) slot], target, x);
}

void Bitcrusher::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&r] (int t, float x) { apply (r, t, x); });
        r.accumulator += r.rate;
        if (r.accumulator >= 1.0f)
        {
            r.accumulator -= 1.0f;
            r.heldValue = quantize (r.input, r.bits);
        }
        out[j] = r.heldValue * r.outputLevel;
    }
}

bool Bitcrusher::setParameter (int slot, std::string_view id, int, double value)
{
    auto& r = records[(size_t) slot];
    if (id == "bcrBits")
    {
        // The integer part is kept as given (a save writes it back); the working bit
        // depth is limited to 1..32.
        const double whole = std::isnan (value) ? 1.0 : std::trunc (std::clamp (value, (double) INT_MIN, (double) INT_MAX));
        r.bcrBits = (int) whole;
        r.bits = (int) std::clamp (whole, 1.0, 32.0);
    }
    else if (id == "bcrRate")
    {
        const float rate = storedFloat (value);
        r.bcrRate = rate;
        r.rate = std::clamp (rate, 0.0f, 1.0f);
    }
    else
    {
        return false;
    }
    return true;
}

std::optional<double> Bitcrusher::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "bcrBits")
        return (double) r.bcrBits.get();
    if (id == "bcrRate")
        return r.bcrRate.get();
    return {};
}

//==============================================================================
void registerFilterModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    set[ModuleType::COM] = std::make_unique<CombFilter> (context);
    set[ModuleType::WS] = std::make_unique<Waveshaper> (context);
    set[ModuleType::SVF] = std::make_unique<StateVariableFilter> (context);
    set[ModuleType::BCR] = std::make_unique<Bitcrusher> (context);
}
} // namespace sonavor
