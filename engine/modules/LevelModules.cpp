// Module family: envelopes, levels and the device connections (OUT, INP, ENV, EFL, SWI, VCA).
#include "engine/modules/LevelModules.h"

#include "engine/SampleVector.h"
#include "engine/TargetRules.h"
#include "engine/modules/ModuleRegistry.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace sonavor
{
namespace
{
    // "OUT: In1" is 37, "In2".."In8" are 52..58, "In9".."In24" are 161..176.
    constexpr std::array<std::int8_t, kNumTargets> outputChannelOfTarget = [] {
        // Every entry starts at -1, so any target that is not an "OUT: In" input maps to no
        // channel; the loops then give, for example, target 52 channel 1, 58 channel 7, 161
        // channel 8 and 176 channel 23.
        std::array<std::int8_t, kNumTargets> table {};
        for (auto& c : table)
            c = -1;
        table[37] = 0;
        for (int t = 52; t <= 58; ++t)
            table[(size_t) t] = (std::int8_t) (t - 51);
        for (int t = 161; t <= 176; ++t)
            table[(size_t) t] = (std::int8_t) (t - 153);
        return table;
    }();
} // namespace

// The isTarget check guards the table index, so out-of-range target numbers give -1 like any
// target that is not an OUT input.
int OutputModule::channelOfTarget (int target) noexcept
{
    return isTarget (target) ? outputChannelOfTarget[(size_t) target] : -1;
}

// Clears the held input values and every routing flag in outCh8, so a reused slot starts silent
// and unrouted.
void OutputModule::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.inputs.fill (0.0f);
    for (auto& f : r.outCh8)
        f = 0;
}

// The force flag is ignored; targets that are not OUT inputs are dropped, and the value is stored
// through rules::signal as the channel's held value.
void OutputModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    const int channel = channelOfTarget (target);
    if (channel >= 0)
        records[(size_t) slot].inputs[(size_t) channel] = rules::signal (x);
}

// There are two paths. If every modulated OUT input updates at every sample, each channel is
// written as a whole block. Otherwise the held values are updated sample by sample and copied out.
// The sounding, leftOut and blockSamples fields tell completeOutputs what was left unwritten.
void OutputModule::process (SlotIo& io) noexcept
{
    auto& inputs = records[(size_t) io.slot].inputs;
    // Each "OUT: In" target takes a value at every sample, so a modulated channel is its
    // modulation stream for the whole block and any other channel its held value.
    std::array<int, kNumIoChannels> streams;
    streams.fill (-1);
    bool everySample = true;
    for (int i = 0; i < io.numModulated; ++i)
    {
        const int t = io.modulatedTargets[i];
        const int channel = channelOfTarget (t);
        if (channel < 0)
            continue;
        streams[(size_t) channel] = t;
        // A single OUT target with an update interval other than 1, or a countdown above 1, sends
        // the whole block to the per-sample path; modulated targets of other modules are skipped
        // and never affect this choice.
        everySample = everySample && io.updateIntervals[t] == 1.0f && io.countdowns[t] <= 1.0f;
    }
    auto& sounding = records[(size_t) io.slot].sounding;
    auto& leftOut = records[(size_t) io.slot].leftOut;
    // Stored so that completeOutputs, called later with only the slot, zeroes the same number of
    // samples this block had.
    records[(size_t) io.slot].blockSamples = io.numSamples;
    leftOut = 0;
    if (! everySample)
    {
        // On the per-sample path every bit is set, so every channel counts as sounding, and every
        // channel is written, so leftOut stays 0.
        sounding = ~std::uint32_t { 0 };
        for (int j = 0; j < io.numSamples; ++j)
        {
            // Updates due at sample j change the held inputs first, so the copy below already sees
            // that sample's new values.
            applyModulation (io, j, [&] (int t, float x) {
                const int channel = channelOfTarget (t);
                if (channel >= 0)
                    inputs[(size_t) channel] = x;
            });
            for (int c = 0; c < kNumIoChannels; ++c)
                io.outputs[c][j] = inputs[(size_t) c];
        }
        return;
    }
    sounding = 0;
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        float* __restrict out = io.outputs[c];
        const int t = streams[(size_t) c];
        if (t < 0)
        {
            // The bit test counts only +0.0 as silent: -0.0 has its sign bit set, so it is filled
            // and marked sounding like any other value.
            const bool silent = std::bit_cast<std::uint32_t> (inputs[(size_t) c]) == 0;
            // A silent channel is not mixed; unless something reads it, it is not written.
            if (silent && ((io.readOutputs >> c) & 1u) == 0)
            {
                leftOut |= std::uint32_t { 1 } << c;
                continue;
            }
            // An unmodulated channel carries its held value unchanged across the whole block.
            std::fill_n (out, io.numSamples, inputs[(size_t) c]);
            if (! silent)
                sounding |= std::uint32_t { 1 } << c;
            continue;
        }
        // A modulated channel counts as sounding even when its stream happens to be all zeros.
        sounding |= std::uint32_t { 1 } << c;
        const float* __restrict m = io.modulation[t];
        const float halfRange = io.halfRanges[t];
        // The modulation is scaled by the target's half range: with half range 0.5 a modulation
        // sample of 0.8 gives 0.4.
        for (int j = 0; j < io.numSamples; ++j)
            out[j] = halfRange * m[j];
        // The last streamed sample becomes the held value, so a following block without modulation
        // continues from where this one ended.
        if (io.numSamples > 0)
            inputs[(size_t) c] = out[io.numSamples - 1];
    }
}

// Zeroes the channels that are both wanted and left unwritten. For example, wanted 0b101 and
// leftOut 0b110 give missing 0b100: only channel 2 is filled, and leftOut becomes 0b010, so a
// second call does not fill it again.
void OutputModule::completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept
{
    auto& r = records[(size_t) slot];
    const std::uint32_t missing = wanted & r.leftOut;
    for (int c = 0; c < kNumIoChannels; ++c)
        if (((missing >> c) & 1u) != 0)
            std::fill_n (outputs[c], r.blockSamples, 0.0f);
    r.leftOut &= ~missing;
}

// outCh8 is a flat matrix addressed by one index below the square of the channel count; any
// nonzero value is stored as 1.
bool OutputModule::setParameter (int slot, std::string_view id, int index, double value)
{
    if (id != "outCh8" || index < 0 || index >= kNumIoChannels * kNumIoChannels)
        return false;
    records[(size_t) slot].outCh8[(size_t) index] = value != 0.0 ? 1 : 0;
    return true;
}

std::optional<double> OutputModule::getParameter (int slot, std::string_view id, int index) const
{
    if (id != "outCh8" || index < 0 || index >= kNumIoChannels * kNumIoChannels)
        return {};
    return (double) records[(size_t) slot].outCh8[(size_t) index].get();
}

//==============================================================================
namespace
{
    // A stored integer or index given as a double: rounded, 0 when not finite or beyond int.
    int toIntOrZero (double value) noexcept
    {
        // Written as a negated comparison so that NaN, which fails every comparison, also returns
        // 0; for example, 3e9 gives 0 and 2.6 gives 3.
        if (! (std::abs (value) < (double) INT_MAX))
            return 0;
        // lround rounds halves away from zero, so -2.5 becomes -3.
        return (int) std::lround (value);
    }

    // A half-open range check: the count itself is out of range, and so is any negative index.
    bool isIndex (int index, int count) noexcept { return index >= 0 && index < count; }
} // namespace

//==============================================================================
// INP

int InputModule::outputOfRoute (float route) noexcept
{
    // int (route + 0.5) names output 1..24; written so that NaN and huge values fail too.
    const float rounded = route + 0.5f;
    // For example, route 1.0 gives 1.5 and output 0; route 24.4 gives 24.9 and output 23; route
    // 0.4 gives 0.9 and no output, which is how the default routeB of 0 stays unrouted.
    if (! (rounded >= 1.0f && rounded < (float) kMaxOutputs + 1.0f))
        return -1;
    return (int) rounded - 1;
}

void InputModule::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        r.gain[(size_t) c] = 1.0f;
        r.bias[(size_t) c] = 0.0f;
        // By default input c feeds output c through routeA, and routeB is off.
        r.routeA[(size_t) c] = (float) (c + 1);
        r.routeB[(size_t) c] = 0.0f;
    }
}

// The new buffer is allocated before the lock is taken, so the lock is held only for the swap. A
// negative block size gives capacity 0, and the old storage, left in fresh, is freed after the
// lock is released.
void InputModule::prepare (int slot, int blockSize)
{
    auto& r = records[(size_t) slot];
    const int capacity = std::max (blockSize, 0);
    std::vector<float> fresh ((size_t) kNumIoChannels * (size_t) capacity, 0.0f);
    {
        const juce::SpinLock::ScopedLockType hold (r.lock);
        r.buffer.swap (fresh);
        r.capacity = capacity;
        r.length = 0;
        r.readPosition = 0;
    }
}

// Stores at most one block of input for the next process call, one channel after another in a flat
// buffer, and rewinds the read position so process starts again at sample 0.
void InputModule::feedInputs (int slot, const float* const* inputs, int numInputs, int numSamples) noexcept
{
    auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    // Samples beyond the capacity set by prepare are dropped: with capacity 512 and 600 samples
    // fed, only 512 are kept.
    const int n = std::clamp (numSamples, 0, r.capacity);
    // A null input array counts as no inputs; channels beyond the number fed, or with null
    // pointers, are filled with zeros rather than left stale.
    const int fed = inputs == nullptr ? 0 : std::clamp (numInputs, 0, kNumIoChannels);
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        float* dest = r.buffer.data() + (size_t) c * (size_t) r.capacity;
        if (c < fed && inputs[c] != nullptr)
            std::copy_n (inputs[c], n, dest);
        else
            std::fill_n (dest, n, 0.0f);
    }
    r.length = n;
    r.readPosition = 0;
}

// The lock is taken per sample, so feedInputs can replace the buffer between two samples of a
// block. Once the read position passes the fed length, the remaining samples add nothing and their
// outputs are not clamped here.
void InputModule::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    for (int j = 0; j < io.numSamples; ++j)
    {
        const juce::SpinLock::ScopedLockType hold (r.lock);
        const int position = r.readPosition;
        // An empty or exhausted buffer leaves the output sample as it was and does not advance the
        // read position.
        if (r.length <= 0 || position < 0 || position >= r.length)
            continue;

        for (int c = 0; c < kNumIoChannels; ++c)
        {
            // Each input is scaled by its gain and then offset: gain 2 and bias 0.1 turn 0.3 into
            // 0.7.
            const float value = r.bias[(size_t) c] + r.buffer[(size_t) c * (size_t) r.capacity + (size_t) position] * r.gain[(size_t) c];
            // Each route adds the bias again: two routes to one output add it twice.
            for (const float route : { r.routeA[(size_t) c].get(), r.routeB[(size_t) c].get() })
                if (const int o = outputOfRoute (route); o >= 0)
                    io.outputs[o][j] += value;
        }
        // All outputs are clamped at this sample, including ones no route reached, because routed
        // values are added onto what the output buffers already hold.
        for (int o = 0; o < kMaxOutputs; ++o)
            io.outputs[o][j] = std::clamp (io.outputs[o][j], -1.0f, 1.0f);
        // The read position advances only after a sample has been consumed, so it never passes the
        // fed length.
        r.readPosition = position + 1;
    }
}

// For inRouteTo, even indices set routeA and odd ones routeB of channel index / 2: index 5 sets
// routeB of channel 2.
bool InputModule::setParameter (int slot, std::string_view id, int index, double value)
{
    auto& r = records[(size_t) slot];
    if (id == "inGain" && isIndex (index, kNumIoChannels))
        r.gain[(size_t) index] = (float) value;
    else if (id == "inBias" && isIndex (index, kNumIoChannels))
        r.bias[(size_t) index] = (float) value;
    else if (id == "inRouteTo" && isIndex (index, kNumIoChannels * 2))
        (index % 2 == 0 ? r.routeA : r.routeB)[(size_t) (index / 2)] = (float) value;
    else
        return false;
    return true;
}

// Mirrors setParameter and returns the stored values, not any value modulated during processing.
std::optional<double> InputModule::getParameter (int slot, std::string_view id, int index) const
{
    const auto& r = records[(size_t) slot];
    if (id == "inGain" && isIndex (index, kNumIoChannels))
        return r.gain[(size_t) index].get();
    if (id == "inBias" && isIndex (index, kNumIoChannels))
        return r.bias[(size_t) index].get();
    if (id == "inRouteTo" && isIndex (index, kNumIoChannels * 2))
        return (index % 2 == 0 ? r.routeA : r.routeB)[(size_t) (index / 2)].get();
    return {};
}

//==============================================================================
// ENV

namespace envelope
{
    // Gives the stage length in samples. A zero, negative, NaN or infinite result, or one outside
    // the normal range, becomes 1 sample; for example, 1 s plus 0 at 48000 Hz gives 48000.
    float stageRate (float timeSec, float x, float sampleRateHz) noexcept
    {
        const float rate = (timeSec + x) * sampleRateHz;
        return rate > 0.0f && isNormalFinite (rate) ? rate : 1.0f;
    }

    // The ratio never drops below 1e-9: a value of 0 gives exp(0) - 1 = 0, which is replaced,
    // while 10 gives about 0.000822.
    float targetRatio (float value) noexcept
    {
        const double ratio = (std::exp ((double) value * 0.06) - 1.0) * 0.001;
        return std::isnormal (ratio) && ratio >= 1e-9 ? (float) ratio : 1e-9f;
    }

    // The per-sample factor by which the distance to a segment's aim shrinks; after rateSamples
    // steps it has fallen to ratio / (1 + ratio) of its start, so ratio 1 over 1 sample gives 0.5.
    // An invalid ratio takes a fixed factor instead.
    double coefficient (float ratio, float rateSamples) noexcept
    {
        const double rate = rateSamples;
        if (! (ratio > 0.0f && isNormalFinite (ratio)))
            return std::exp (-6.908755 / rate);
        return std::exp (-std::log ((1.0 + ratio) / (double) ratio) / rate);
    }

    // The sustain length is at least 1 sample, and NaN also gives 1, because the negated
    // comparison fails for it.
    int sustainLength (float timeSec, float x, float sampleRateHz) noexcept
    {
        const float length = (timeSec + x) * sampleRateHz;
        if (! (length >= 1.0f))
            return 1;
        // The largest float below 2^31, so the conversion stays within int.
        return length < 2147483520.0f ? (int) length : 2147483520;
    }

    // A zero, negative or invalid sustain level becomes 0.001, so the decay always has a positive
    // level to stop at.
    float sustainLevel (float sustainLvl, float x) noexcept
    {
        const float level = sustainLvl + x;
        return level > 0.0f && isNormalFinite (level) ? level : 0.001f;
    }
} // namespace envelope

namespace
{
    // Target numbers the envelope reacts to; applyToRecord ignores every other target.
    enum EnvelopeTarget : int
    {
        envGate = 38, envAmp = 39, envAttack = 152, envDecay = 153, envSustain = 154, envRelease = 155,
        envSustainLvl = 156, envTargetA = 157, envTargetDR = 158
    };
    // Groups 1 to 4 link envelopes in setParameter; any other group value, including the reset
    // value 0, links nothing.
    constexpr int kNumEnvelopeGroups = 4;
} // namespace

// The attack step is level * coefficient + base, which aims at 1 + ratio. For example, with ratio
// 0.5 and coefficient 0.5 the base is 0.75: from 0 it gives 0.75 and then 1.125, which advance
// cuts to 1.
void EnvelopeModule::recomputeAttack (Record& r) noexcept
{
    const float rate = envelope::stageRate (r.attackSec, r.attackX, r.sampleRate);
    const float ratio = envelope::targetRatio (r.targetA + r.targetAX);
    const double coefficient = envelope::coefficient (ratio, rate);
    r.attackRate = rate;
    r.attackRatio = ratio;
    r.attackCoefficient = coefficient;
    r.attackBase = (1.0 + ratio) * (1.0 - coefficient);
}

// The decay aims at ratio below the sustain level and is cut off where it reaches that level.
void EnvelopeModule::recomputeDecay (Record& r) noexcept
{
    const float rate = envelope::stageRate (r.decaySec, r.decayX, r.sampleRate);
    const float ratio = envelope::targetRatio (r.targetDR + r.targetDRX);
    const double coefficient = envelope::coefficient (ratio, rate);
    r.decayRate = rate;
    r.decayReleaseRatio = ratio;
    r.decayCoefficient = coefficient;
    // Uses the current sustain level, so that level must be up to date before this runs.
    r.decayBase = ((double) r.sustainLevel - ratio) * (1.0 - coefficient);
}

void EnvelopeModule::recomputeRelease (Record& r) noexcept
{
    const float rate = envelope::stageRate (r.releaseSec, r.releaseX, r.sampleRate);
    const float ratio = envelope::targetRatio (r.targetDR + r.targetDRX);
    const double coefficient = envelope::coefficient (ratio, rate);
    r.releaseRate = rate;
    // Decay and release share decayReleaseRatio, since both come from targetDR; this writes the
    // same value that recomputeDecay writes.
    r.decayReleaseRatio = ratio;
    r.releaseCoefficient = coefficient;
    // The release aims at -ratio and is cut off at 0.
    r.releaseBase = -(double) ratio * (1.0 - coefficient);
}

void EnvelopeModule::recomputeSustainLength (Record& r) noexcept
{
    const int length = envelope::sustainLength (r.sustainSec, r.sustainX, r.sampleRate);
    r.sustainLength = length;
    // A shortened sustain pulls the counter back to the new length, so the next sustain sample
    // (counter + 1 >= length) moves to release.
    if (r.sustainCounter >= length)
        r.sustainCounter = length;
}

void EnvelopeModule::recomputeSustainLevel (Record& r) noexcept
{
    r.sustainLevel = envelope::sustainLevel (r.sustainLvl, r.sustainLvlX);
    // Only decayBase depends on the sustain level; it reuses the decay's current coefficient and
    // ratio.
    r.decayBase = ((double) r.sustainLevel - r.decayReleaseRatio) * (1.0 - r.decayCoefficient);
}

// The sustain level comes first because recomputeDecay reads it. The decayBase written with the
// older coefficient is then replaced by recomputeDecay.
void EnvelopeModule::recomputeAll (Record& r) noexcept
{
    recomputeSustainLevel (r);
    recomputeSustainLength (r);
    recomputeAttack (r);
    recomputeDecay (r);
    recomputeRelease (r);
}

// Resets the set values and all modulation offsets to defaults, returns the output to level 0 at
// full amplitude, and recomputes every segment.
void EnvelopeModule::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.attackSec = 1.0f;
    r.decaySec = 2.0f;
    r.sustainSec = 3.0f;
    r.releaseSec = 4.0f;
    r.sustainLvl = 0.5f;
    r.targetA = 10.0f;
    r.targetDR = 10.0f;
    r.invert = 0;
    r.sustainHold = 0;
    r.envGroup = 0;
    for (auto* x : { &r.attackX, &r.decayX, &r.sustainX, &r.releaseX, &r.sustainLvlX, &r.targetAX, &r.targetDRX })
        *x = 0.0f;
    r.sustainCounter = 0;
    r.level = 0.0;
    r.outputLevel = 1.0f;
    r.previousGate = 0.0f;
    // Only an envelope that was not looping is restarted; a looping one keeps its stage.
    if (r.loop == 0)
        r.stage = envelope::attack;
    r.loop = 1;
    recomputeAll (r);
}

// Rates and lengths are counted in samples, so every segment is recomputed for the new rate.
void EnvelopeModule::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    r.sampleRate = sampleRateHz;
    recomputeAll (r);
}

void EnvelopeModule::applyTarget (int slot, int target, bool force, float x) noexcept
{
    applyToRecord (records[(size_t) slot], target, force, x);
}

namespace
{
    // The stage after a gate value: a rising edge through 0.5 attacks (from the current
    // level), a falling one releases a running envelope. Updates previousGate.
    // A gate value as the stage machine reads it: anything not finite and normal is 0.
    inline float gateValue (float x) noexcept { return isNormalFinite (x) ? x : 0.0f; }

    // For example, previous 0.2 and x 0.7 start an attack from any stage, including idle; previous
    // 0.8 and NaN read as 0 and release a running envelope.
    inline int stageAfterGate (int stage, float& previousGate, float x) noexcept
    {
        const float gate = gateValue (x);
        const float previous = previousGate;
        if (previous < 0.5f && gate >= 0.5f)
            stage = envelope::attack;
        else if (previous >= 0.5f && gate < 0.5f && stage != envelope::idle)
            stage = envelope::release;
        previousGate = gate;
        return stage;
    }
} // namespace

void EnvelopeModule::applyToRecord (Record& r, int target, bool force, float x) noexcept
{
    switch (target)
    {
        case envGate:
        {
            // The gate is passed through a local float because stageAfterGate updates the previous
            // gate through a float reference.
            float previous = r.previousGate;
            r.stage = stageAfterGate (r.stage, previous, x);
            r.previousGate = previous;
            break;
        }
        case envAmp:
            // Force sets full amplitude; an invalid amplitude value silences the output instead of
            // passing through.
            r.outputLevel = force ? 1.0f : (isNormalFinite (x) ? x : 0.0f);
            break;
        case envAttack:
            r.attackX = x;
            recomputeAttack (r);
            break;
        case envDecay:
            r.decayX = x;
            recomputeDecay (r);
            break;
        case envSustain:
            r.sustainX = x;
            recomputeSustainLength (r);
            break;
        case envRelease:
            r.releaseX = x;
            recomputeRelease (r);
            break;
        case envSustainLvl:
            r.sustainLvlX = x;
            recomputeSustainLevel (r);
            break;
        case envTargetA:
            r.targetAX = x;
            recomputeAttack (r);
            break;
        // targetDR shapes both decay and release, so both are recomputed.
        case envTargetDR:
            r.targetDRX = x;
            recomputeDecay (r);
            recomputeRelease (r);
            break;
        default:
            break;
    }
}

namespace
{
    // The envelope's running state and the segment figures it advances by, taken from the
    // record for a run of samples in which no target or parameter changes them.
    struct EnvelopeRun
    {
        double level;
        int stage;
        int sustainCounter;
        double attackBase, attackCoefficient, decayBase, decayCoefficient, releaseBase, releaseCoefficient;
        double sustainLevel;
        int sustainLength;
        // With sustainHold set, sustain ends only through the gate, never by its counter.
        bool sustainHold, loop;

        // One sample of the stage machine.
        void advance() noexcept
        {
            // Works on a copy, so the level is checked for validity once, after whichever stage
            // ran.
            double next = level;
            switch (stage)
            {
                case envelope::attack:
                {
                    // The segment aims above 1 and is cut off where it crosses 1.
                    const double v = attackBase + next * attackCoefficient;
                    // With the example figures above (base 0.75, coefficient 0.5), a level of 0.75
                    // gives 1.125, so the level becomes exactly 1 and decay starts on the next
                    // sample.
                    if (v < 1.0)
                        next = v;
                    else
                    {
                        next = 1.0;
                        stage = envelope::decay;
                    }
                    break;
                }
                case envelope::decay:
                    next = decayBase + next * decayCoefficient;
                    if (next <= sustainLevel)
                    {
                        next = sustainLevel;
                        stage = envelope::sustain;
                    }
                    break;
                case envelope::sustain:
                    if (! sustainHold)
                    {
                        // Entering sustain with the counter at 0 and a length of L, the L-th
                        // sustain sample moves to release; the counter is reset so the next
                        // sustain starts from 0.
                        const int counter = sustainCounter + 1;
                        if (counter >= sustainLength)
                        {
                            sustainCounter = 0;
                            stage = envelope::release;
                        }
                        else
                            sustainCounter = counter;
                    }
                    break;
                case envelope::release:
                    next = releaseBase + next * releaseCoefficient;
                    if (next <= 0.0)
                    {
                        next = 0.0;
                        // When looping, the envelope starts its attack again from level 0;
                        // otherwise it rests at 0 in idle.
                        stage = loop ? envelope::attack : envelope::idle;
                    }
                    break;
                default:
                    break;
            }
            // Denormal, infinite and NaN levels (magnitudes outside the normal float range) become 0.
            level = isNormalFinite ((float) next) ? next : 0.0;
        }
    };
} // namespace

// Runs the stage machine sample by sample on a local EnvelopeRun, applying modulation updates
// where the schedule places them. The record is written back at updates that change segment
// figures, and at the end of the block.
void EnvelopeModule::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    float* out = io.outputs[0];
    // Takes a fresh snapshot of state and segment figures; it is called again after any non-gate
    // update, because those updates recompute the figures in the record.
    auto load = [&r] {
        return EnvelopeRun { r.level, r.stage, r.sustainCounter, r.attackBase, r.attackCoefficient, r.decayBase,
                             r.decayCoefficient, r.releaseBase, r.releaseCoefficient, (double) r.sustainLevel.get(),
                             r.sustainLength, r.sustainHold != 0, r.loop != 0 };
    };
    // Every target of the envelope takes a value at its updates only: the stage machine runs
    // on local copies and the segments are taken anew only when a target other than the
    // gate (which moves the stage alone) has changed them.
    auto run = load();
    const bool invert = r.invert != 0;
    float outputLevel = r.outputLevel;
    ModulationSchedule schedule (io, [] (int) { return false; });
    // The gate alone modulated (the usual case): it moves the run's stage only, so the
    // record is not touched until the end of the block.
    const bool gateAlone = io.numModulated == 1 && schedule.takesOnly (envGate);
    float previousGate = r.previousGate;
    // Samples j..end - 1 of the stage machine; held sustain and idle change nothing until
    // the next update that can move the stage.
    auto advanceTo = [&] (int j, int end) {
        while (j < end)
        {
            run.advance();
            const auto level = (float) run.level;
            const float value = (invert ? 1.0f - level : level) * outputLevel;
            out[j++] = value;
            // Idle and held sustain do not change the level, so the rest of the range is filled
            // with the last value.
            if (run.stage == envelope::idle || (run.stage == envelope::sustain && run.sustainHold))
            {
                std::fill (out + j, out + end, value);
                j = end;
            }
        }
    };
    if (gateAlone)
    {
        // A gate value that stays on the same side of 0.5 as the previous one only becomes
        // the previous one: the stage machine runs on to the next update that crosses. The
        // scan tells the sides from the values as they come (gateValue (x) < 0.5 exactly when
        // x is not a finite number of at least 0.5) and makes the last one the previous gate.
        for (int j = 0; j < io.numSamples;)
        {
            const bool wasLow = previousGate < 0.5f;
            float lastValue = 0.0f, crossingGate = 0.0f;
            bool anyPassed = false;
            // The return value is the sample of the first update that crosses 0.5, or numSamples
            // if none does; the updates before it only carry their last value into previousGate.
            const int crossing = schedule.takeUntilSideChanges (envGate, wasLow, crossingGate, lastValue, anyPassed);
            if (anyPassed)
                previousGate = gateValue (lastValue);
            advanceTo (j, crossing);
            // The stage machine has already run up to, but not including, the crossing sample; the
            // new stage, and the crossing gate as previous gate, take effect from that sample.
            if (crossing < io.numSamples)
                run.stage = stageAfterGate (run.stage, previousGate, crossingGate);
            j = crossing;
        }
    }
    else
    {
        for (int j = 0; j < io.numSamples;)
        {
            // The running state is written back first, so that the gate edge and the recomputes in
            // applyToRecord work from the current stage and level.
            if (schedule.next() == j)
            {
                r.level = run.level;
                r.stage = run.stage;
                r.sustainCounter = run.sustainCounter;
                bool gateOnly = true;
                schedule.applyAt (j, [&] (int t, float x) {
                    gateOnly = gateOnly && t == envGate;
                    applyToRecord (r, t, false, x);
                });
                // A gate-only update changes just the stage, so the run's segment figures are
                // still valid; otherwise everything is reloaded, including the level and stage
                // that were just written.
                if (gateOnly)
                    run.stage = r.stage;
                else
                    run = load();
                // An amplitude update takes effect from this sample on.
                outputLevel = r.outputLevel;
            }
            const int end = schedule.next();
            advanceTo (j, end);
            j = end;
        }
    }
    r.level = run.level;
    r.stage = run.stage;
    r.sustainCounter = run.sustainCounter;
    // On the other path, applyToRecord has already written r.previousGate at each gate update, so
    // the local copy is only written back on the gate-alone path.
    if (gateAlone)
        r.previousGate = previousGate;
    schedule.finish();
}

// Flags store 1 for any nonzero value, and envGroup is rounded, so 2.6 selects group 3; each
// change recomputes only the segments it affects.
bool EnvelopeModule::setOnRecord (Record& r, std::string_view id, double value) noexcept
{
    const auto f = (float) value;
    const std::uint8_t flag = value != 0.0 ? 1 : 0;
    if (id == "attack")           { r.attackSec = f; recomputeAttack (r); }
    else if (id == "decay")       { r.decaySec = f; recomputeDecay (r); }
    else if (id == "sustain")     { r.sustainSec = f; recomputeSustainLength (r); }
    else if (id == "release")     { r.releaseSec = f; recomputeRelease (r); }
    else if (id == "sustainLvl")  { r.sustainLvl = f; recomputeSustainLevel (r); }
    else if (id == "targetA")     { r.targetA = f; recomputeAttack (r); }
    else if (id == "targetDR")    { r.targetDR = f; recomputeDecay (r); recomputeRelease (r); }
    else if (id == "loop")        r.loop = flag;
    else if (id == "invert")      r.invert = flag;
    else if (id == "sustainHold") r.sustainHold = flag;
    else if (id == "envGroup")    r.envGroup = toIntOrZero (value);
    else
        return false;
    return true;
}

// A parameter set on an envelope in groups 1 to 4 is set in the same way on every other ENV slot
// of that group; the index is ignored.
bool EnvelopeModule::setParameter (int slot, std::string_view id, int, double value)
{
    auto& own = records[(size_t) slot];
    if (! setOnRecord (own, id, value))
        return false;

    // The group is the link itself: choosing a group moves only this envelope.
    const int group = own.envGroup;
    if (id == "envGroup" || group < 1 || group > kNumEnvelopeGroups)
        return true;
    // The module type is checked because records of slots that hold other modules can still carry
    // an old group number.
    for (int s = 0; s < kNumSlots; ++s)
        if (s != slot && context.patch().ugType[s] == ModuleType::ENV && records[(size_t) s].envGroup == group)
            setOnRecord (records[(size_t) s], id, value);
    return true;
}

// Returns the set values, without the offsets modulation has added.
std::optional<double> EnvelopeModule::getParameter (int slot, std::string_view id, int) const
{
    const auto& r = records[(size_t) slot];
    if (id == "attack")      return r.attackSec.get();
    if (id == "decay")       return r.decaySec.get();
    if (id == "sustain")     return r.sustainSec.get();
    if (id == "release")     return r.releaseSec.get();
    if (id == "sustainLvl")  return r.sustainLvl.get();
    if (id == "targetA")     return r.targetA.get();
    if (id == "targetDR")    return r.targetDR.get();
    if (id == "loop")        return r.loop.get();
    if (id == "invert")      return r.invert.get();
    if (id == "sustainHold") return r.sustainHold.get();
    if (id == "envGroup")    return r.envGroup.get();
    return {};
}

//==============================================================================
// EFL

namespace
{
    // Follower channel c is target 70 + c.
    constexpr int kFollowerFirstInput = 70;  // "EFL: In1"
}

// The factor c satisfies c^(timeMs * rate / 1000) = 0.01, so the gap to the input shrinks to 1 %
// over timeMs. For example, 1 ms at 48000 Hz gives 48 samples and about 0.9085. A zero, negative
// or NaN time gives 1, so the follower does not move.
double EnvelopeFollowerModule::coefficient (double timeMs, float sampleRateHz) noexcept
{
    if (! (timeMs * (double) sampleRateHz * 0.001 > 0.0))
        return 1.0;
    const double c = std::pow (0.01, 1000.0 / (timeMs * (double) sampleRateHz));
    return std::isnormal (c) ? c : 1.0;
}

// The coefficients use whatever sample rate the record holds at reset.
void EnvelopeFollowerModule::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    for (int c = 0; c < kChannels; ++c)
    {
        r.follower[(size_t) c] = 0.0;
        r.attackMs[(size_t) c] = 0.1;
        r.releaseMs[(size_t) c] = 0.1;
        r.attackCoefficient[(size_t) c] = coefficient (0.1, r.sampleRate);
        r.releaseCoefficient[(size_t) c] = coefficient (0.1, r.sampleRate);
        r.threshold[(size_t) c] = 0.5f;
    }
}

// Only the rate is stored; the coefficients keep the values from when they were last computed.
void EnvelopeFollowerModule::setSampleRate (int slot, float sampleRateHz) { records[(size_t) slot].sampleRate = sampleRateHz; }

bool EnvelopeFollowerModule::setParameter (int slot, std::string_view id, int index, double value)
{
    if (! isIndex (index, kChannels))
        return false;
    auto& r = records[(size_t) slot];
    const auto c = (size_t) index;
    if (id == "efAttack")
    {
        r.attackMs[c] = value;
        r.attackCoefficient[c] = coefficient (value, r.sampleRate);
    }
    else if (id == "efRelease")
    {
        r.releaseMs[c] = value;
        r.releaseCoefficient[c] = coefficient (value, r.sampleRate);
    }
    else if (id == "efThresh")
        r.threshold[c] = (float) value;
    else
        return false;
    return true;
}

std::optional<double> EnvelopeFollowerModule::getParameter (int slot, std::string_view id, int index) const
{
    if (! isIndex (index, kChannels))
        return {};
    const auto& r = records[(size_t) slot];
    const auto c = (size_t) index;
    if (id == "efAttack")
        return r.attackMs[c].get();
    if (id == "efRelease")
        return r.releaseMs[c].get();
    if (id == "efThresh")
        return r.threshold[c].get();
    return {};
}

// Modulated inputs are first copied into the signal outputs, which are then read and overwritten
// in place. The gate output of channel c is output c + kChannels.
void EnvelopeFollowerModule::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    const int n = io.numSamples;
    for (int i = 0; i < io.numModulated; ++i)
    {
        const int channel = io.modulatedTargets[i] - kFollowerFirstInput;
        if (isIndex (channel, kChannels))
            std::copy_n (io.modulation[io.modulatedTargets[i]], n, io.outputs[channel]);
    }

    for (int c = 0; c < kChannels; ++c)
    {
        const double attack = r.attackCoefficient[(size_t) c];
        const double release = r.releaseCoefficient[(size_t) c];
        const float threshold = r.threshold[(size_t) c];
        double follower = r.follower[(size_t) c];
        // The signal output shows the follower's value from the start of the block, held for the
        // whole block.
        const auto shown = (float) follower;
        float previous = 0.0f;  // the crossing detector starts afresh in every block
        float* signal = io.outputs[c];
        float* gate = io.outputs[c + kChannels];
        for (int j = 0; j < n; ++j)
        {
            const float x = signal[j];
            const double magnitude = std::abs ((double) x);
            const double k = magnitude > follower ? attack : release;
            // For example, with threshold 0.5, a step from 0.4 to 0.6 gives 1 and one from 0.6 to
            // 0.7 gives 0. Since previous starts at 0, a first sample at or above a positive
            // threshold also gives 1.
            gate[j] = previous < threshold && x >= threshold ? 1.0f : 0.0f;
            // A rising magnitude uses the attack factor, a falling one the release factor: from 0
            // towards 1 with 0.9085, the follower reaches 0.0915.
            follower = magnitude + k * (follower - magnitude);
            signal[j] = shown;
            previous = x;
        }
        r.follower[(size_t) c] = follower;
    }
}

//==============================================================================
// SWI

namespace
{
    enum SwitcherTarget : int { swiSel = 82, swiSig = 83 };
}

// Maps -1..1 onto outputs 0..7: x = -1 gives 0, 0 gives 4, 0.5 gives 6, and anything at or above
// 0.75 gives 7; NaN gives 0.
int SwitcherModule::selectionOf (float x) noexcept
{
    const float v = 4.0f * x + 4.0f;
    if (! (v > 0.0f))
        return 0;
    return v >= 7.0f ? 7 : (int) v;
}

void SwitcherModule::resetSlot (int slot) { records[(size_t) slot].signal = 0.0f; }

void SwitcherModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    // With force x is 0: the selection moves to "S5" and the signal to 0.
    auto& r = records[(size_t) slot];
    if (target == swiSel)
        r.selected = selectionOf (x);
    else if (target == swiSig)
        r.signal = rules::signal (x);
}

// At each sample only the selected output is written; the other outputs are left as they were for
// that sample.
void SwitcherModule::process (SlotIo& io) noexcept
{
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&] (int t, float x) { applyTarget (io.slot, t, false, x); });
        const auto& r = records[(size_t) io.slot];
        // The record is read after the updates, so a selection or signal changed at sample j
        // applies to that sample.
        io.outputs[r.selected.get()][j] = r.signal;
    }
}

//==============================================================================
// VCA

namespace
{
    // Audio inputs start at target 177 and control inputs at 181, with kChannels of each.
    constexpr int kVcaFirstAudio = 177;    // "VCA: A1"
    constexpr int kVcaFirstControl = 181;  // "VCA: C1"
}

void VcaModule::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    for (int i = 0; i < kChannels; ++i)
    {
        r.audioIn[(size_t) i] = 0.0f;
        r.controlIn[(size_t) i] = 0.0f;
        r.audioAtt[(size_t) i] = 0.5f;
        r.gain[(size_t) i] = 0.5f;
        r.controlAtt[(size_t) i] = 0.5f;
    }
}

// Targets outside both ranges are ignored, and values pass through rules::signal before being
// held.
void VcaModule::applyToRecord (Record& r, int target, float x) noexcept
{
    if (isIndex (target - kVcaFirstAudio, kChannels))
        r.audioIn[(size_t) (target - kVcaFirstAudio)] = rules::signal (x);
    else if (isIndex (target - kVcaFirstControl, kChannels))
        r.controlIn[(size_t) (target - kVcaFirstControl)] = rules::signal (x);
}

void VcaModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    applyToRecord (records[(size_t) slot], target, x);
}

namespace
{
    // One VCA channel over a block: each input a stream (scale times the modulation) or
    // its held value, in a loop that vectorises.
    template <bool audioStream, bool controlStream>
    void vcaChannel (const float* __restrict audio, float audioScale, float audioHeld, const float* __restrict control,
                     float controlScale, float controlHeld, float gain, float controlAtt, float audioAtt,
                     float* __restrict out, int numSamples) noexcept
    {
        using namespace samples;
        const Vec aScale = splat (audioScale), aHeld = splat (audioHeld), cScale = splat (controlScale),
                  cHeld = splat (controlHeld), g = splat (gain), cAtt = splat (controlAtt), aAtt = splat (audioAtt),
                  zero = splat (0.0f), one = splat (1.0f), minusOne = splat (-1.0f);
        forBlock (
            numSamples,
            [&] (int j) {
                const Vec audioIn = audioStream ? aScale * load (audio + j) : aHeld;
                const Vec controlIn = controlStream ? cScale * load (control + j) : cHeld;
                // For example, gain 0.5, control attenuation 0.5 and control 0.4 give a level of
                // 0.7; with audio attenuation 0.5 and audio 1 the output is 0.35.
                const Vec level = clamp (g + cAtt * controlIn, zero, one);
                store (out + j, clamp (level * (aAtt * audioIn), minusOne, one));
            },
            [&] (int j) {
                const float audioIn = audioStream ? audioScale * audio[j] : audioHeld;
                const float controlIn = controlStream ? controlScale * control[j] : controlHeld;
                const float level = std::clamp (gain + controlAtt * controlIn, 0.0f, 1.0f);
                out[j] = std::clamp (level * (audioAtt * audioIn), -1.0f, 1.0f);
            });
    }
} // namespace

// When every VCA input updates at every sample, each channel is computed as a whole block and then
// summed into output kChannels. Otherwise the whole block falls back to processPerSample.
void VcaModule::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    // Every input takes a value at every sample, so each is a stream for the whole block
    // (or, unmodulated, its held value) and the channels are computed one after the other.
    std::array<const float*, kChannels> audio {}, control {};
    std::array<float, kChannels> audioScale {}, controlScale {};
    for (int i = 0; i < io.numModulated; ++i)
    {
        const int t = io.modulatedTargets[i];
        const bool isAudio = isIndex (t - kVcaFirstAudio, kChannels);
        if (! isAudio && ! isIndex (t - kVcaFirstControl, kChannels))
            continue;
        // A single input that does not update at every sample sends the entire block to the
        // per-sample path.
        if (io.updateIntervals[t] != 1.0f || io.countdowns[t] > 1.0f)
        {
            processPerSample (io, r);
            return;
        }
        const auto k = (size_t) (t - (isAudio ? kVcaFirstAudio : kVcaFirstControl));
        (isAudio ? audio : control)[k] = io.modulation[t];
        (isAudio ? audioScale : controlScale)[k] = io.halfRanges[t];
    }

    const int n = io.numSamples;
    for (int i = 0; i < kChannels; ++i)
    {
        const auto k = (size_t) i;
        const float* a = audio[k];
        const float* c = control[k];
        // The template arguments are fixed per channel, so each instantiation's loop has no branch
        // on whether an input is a stream.
        const auto channel = a != nullptr ? (c != nullptr ? vcaChannel<true, true> : vcaChannel<true, false>)
                                          : (c != nullptr ? vcaChannel<false, true> : vcaChannel<false, false>);
        channel (a, audioScale[k], r.audioIn[k], c, controlScale[k], r.controlIn[k], r.gain[k], r.controlAtt[k],
                 r.audioAtt[k], io.outputs[i], n);
        // The held inputs continue from the last streamed sample, so the next block starts where
        // this one ended.
        if (n > 0 && a != nullptr)
            r.audioIn[k] = audioScale[k] * a[n - 1];
        if (n > 0 && c != nullptr)
            r.controlIn[k] = controlScale[k] * c[n - 1];
    }
    // The sum output reads the first four channel outputs, already clamped each to -1..1, and
    // clamps their total again.
    const float* __restrict y0 = io.outputs[0];
    const float* __restrict y1 = io.outputs[1];
    const float* __restrict y2 = io.outputs[2];
    const float* __restrict y3 = io.outputs[3];
    float* __restrict sum = io.outputs[kChannels];
    using namespace samples;
    forBlock (
        n,
        [&] (int j) {
            const Vec total = splat (0.0f) + load (y0 + j) + load (y1 + j) + load (y2 + j) + load (y3 + j);
            store (sum + j, clamp (total, splat (-1.0f), splat (1.0f)));
        },
        [&] (int j) {
            float total = 0.0f;
            total += y0[j];
            total += y1[j];
            total += y2[j];
            total += y3[j];
            sum[j] = std::clamp (total, -1.0f, 1.0f);
        });
}

// Applies the updates due at each sample to the held inputs, then uses the same formula as
// vcaChannel for every channel and for the clamped sum.
void VcaModule::processPerSample (SlotIo& io, Record& r) noexcept
{
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&] (int t, float x) { applyToRecord (r, t, x); });
        float sum = 0.0f;
        for (int i = 0; i < kChannels; ++i)
        {
            const auto k = (size_t) i;
            const float control = std::clamp (r.gain[k] + r.controlAtt[k] * r.controlIn[k], 0.0f, 1.0f);
            const float y = std::clamp (control * (r.audioAtt[k] * r.audioIn[k]), -1.0f, 1.0f);
            io.outputs[i][j] = y;
            sum += y;
        }
        io.outputs[kChannels][j] = std::clamp (sum, -1.0f, 1.0f);
    }
}

// All three parameters are per channel; an index outside 0..kChannels - 1 or an unknown id is
// rejected.
bool VcaModule::setParameter (int slot, std::string_view id, int index, double value)
{
    if (! isIndex (index, kChannels))
        return false;
    auto& r = records[(size_t) slot];
    if (id == "vaAudioAtt")
        r.audioAtt[(size_t) index] = (float) value;
    else if (id == "vaGain")
        r.gain[(size_t) index] = (float) value;
    else if (id == "vaControlAtt")
        r.controlAtt[(size_t) index] = (float) value;
    else
        return false;
    return true;
}

std::optional<double> VcaModule::getParameter (int slot, std::string_view id, int index) const
{
    if (! isIndex (index, kChannels))
        return {};
    const auto& r = records[(size_t) slot];
    if (id == "vaAudioAtt")
        return r.audioAtt[(size_t) index].get();
    if (id == "vaGain")
        return r.gain[(size_t) index].get();
    if (id == "vaControlAtt")
        return r.controlAtt[(size_t) index].get();
    return {};
}

//==============================================================================
void registerLevelModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    // Each module gets the shared context and is stored under its module type in the set.
    set[ModuleType::OUT] = std::make_unique<OutputModule> (context);
    set[ModuleType::INP] = std::make_unique<InputModule> (context);
    set[ModuleType::ENV] = std::make_unique<EnvelopeModule> (context);
    set[ModuleType::EFL] = std::make_unique<EnvelopeFollowerModule> (context);
    set[ModuleType::SWI] = std::make_unique<SwitcherModule> (context);
    set[ModuleType::VCA] = std::make_unique<VcaModule> (context);
}
} // namespace sonavor
