// Module family: envelopes, levels and the device connections (OUT, INP, ENV, EFL, SWI, VCA).
#pragma once

#include "engine/ModuleProcessor.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sonavor
{
// OUT: the 24 "OUT: In" targets, passed to output channels 1..24 that the block function
// sums into the device outputs. The stored outCh8 matrix is kept for presets only.
class OutputModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::OUT; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<OutputModule&> (other).records);
    }
    // Every channel at every sample: its input's value (a silent channel nothing reads is
    // left out, and completed with +0 when something starts reading it).
    OutputFootprint outputFootprint() const noexcept override { return { kNumIoChannels, kNumIoChannels }; }
    void resetSlot (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;
    void completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept override;

    // outCh8: index = input row * 24 + device channel.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Output channel 0..23 fed by an "OUT: In" target, or -1 for any other target.
    static int channelOfTarget (int target) noexcept;

    // Bit c set: channel c of the slot's buffer of the last process may hold something
    // other than +0 (the thread that collects the outputs after that cycle).
    std::uint32_t soundingChannels (int slot) const noexcept { return records[(size_t) slot].sounding; }

private:
    struct alignas (64) Record
    {
        std::array<float, kNumIoChannels> inputs {};  // working values of "OUT: In1".."In24"
        std::array<Relaxed<std::uint8_t>, kNumIoChannels * kNumIoChannels> outCh8 {};
        std::uint32_t sounding = ~std::uint32_t { 0 };
        // The channels the last block left out (all +0 when written) and its length.
        std::uint32_t leftOut = 0;
        int blockSamples = 0;
    };
    SlotRecords<Record> records;
};

//==============================================================================
// INP: the device inputs of the current block, each channel scaled, offset and sent to
// up to two of the 24 outputs. The block function feeds the input buffer once per block.
class InputModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::INP; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<InputModule&> (other).records);
    }
    void resetSlot (int slot) override;
    // Allocates the 24-channel input buffer for blockSize samples (workers stopped).
    void prepare (int slot, int blockSize) override;
    // Copies the device inputs of this block into the buffer and rewinds the read
    // position (audio thread, under the slot's lock). Channels beyond numInputs read 0.
    void feedInputs (int slot, const float* const* inputs, int numInputs, int numSamples) noexcept override;
    void applyTarget (int, int, bool, float) noexcept override {}  // owns no targets
    void process (SlotIo& io) noexcept override;

    // inGain (0..3), inBias (-1..1): index = input channel 0..23. inRouteTo: index =
    // input channel * 2 + entry (0 route A, 1 route B); output number 1..24, 0 for none.
    // Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Output channel 0..23 named by a route value (output number 1..24, rounded), or -1
    // for none and for values outside 1..24.
    static int outputOfRoute (float route) noexcept;

private:
    struct alignas (64) Record
    {
        juce::SpinLock lock;  // guards the buffer, its length and the read position
        std::array<Relaxed<float>, kNumIoChannels> gain, bias, routeA, routeB;
        std::vector<float> buffer;  // kNumIoChannels channels of capacity samples
        int capacity = 0;
        int length = 0;             // samples fed this block
        int readPosition = 0;
    };
    SlotRecords<Record> records;
};

//==============================================================================
// The envelope's stage arithmetic: rates, target ratios and the one-pole coefficients.
// Every function is pure; invalid inputs fall back to the values named beside them.
namespace envelope
{
    enum Stage : int { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    // Stage length in samples, (timeSec + x) * sampleRateHz; 1 when not a positive normal float.
    float stageRate (float timeSec, float x, float sampleRateHz) noexcept;
    // Target ratio (exp (value * 0.06) - 1) * 0.001 in double precision, at least 1e-9
    // (1e-9 when not normal). 10 gives 0.0008221188, 150 about 8.1.
    float targetRatio (float value) noexcept;
    // Per-sample multiplier exp (-ln ((1 + ratio) / ratio) / rate); for a ratio that is not a
    // positive normal float, exp (-6.908755 / rate). Double precision, like the stages that use it.
    double coefficient (float ratio, float rateSamples) noexcept;
    // Samples in the sustain stage, int ((timeSec + x) * sampleRateHz), at least 1.
    int sustainLength (float timeSec, float x, float sampleRateHz) noexcept;
    // Working sustain level sustainLvl + x; 0.001 when not a positive normal float.
    float sustainLevel (float sustainLvl, float x) noexcept;
} // namespace envelope

// ENV: an attack-decay-sustain-release envelope of exponential segments, restarted by a
// rising gate and free-running while loop is set. Envelopes of one group (1..4) share
// every parameter edit.
class EnvelopeModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::ENV; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<EnvelopeModule&> (other).records);
    }
    OutputFootprint outputFootprint() const noexcept override { return { 1, 1 }; }
    // Stored parameters to their defaults (1, 2, 3, 4 s, level 0.5, targets 10, loop on).
    // A slot whose loop was off starts in the attack stage, so a new envelope runs by itself.
    void resetSlot (int slot) override;
    // Keeps the rate (Hz) and recomputes the stage rates and coefficients from it.
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // attack, decay, sustain, release (s), sustainLvl (0.001..1), targetA, targetDR
    // (10..150), loop, invert, sustainHold (0/1), envGroup (0 none, 1..4). On an envelope
    // of group 1..4 every setting but envGroup itself reaches every ENV slot of that group.
    // Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

private:
    struct alignas (64) Record
    {
        Relaxed<float> sampleRate { 44100.0f };  // Hz, set at device start

        // Stored parameters.
        Relaxed<float> attackSec { 1.0f }, decaySec { 2.0f }, sustainSec { 3.0f }, releaseSec { 4.0f };
        Relaxed<float> sustainLvl { 0.5f }, targetA { 10.0f }, targetDR { 10.0f };
        Relaxed<std::uint8_t> loop { 0 }, invert { 0 }, sustainHold { 0 };  // loop 0 until the first reset
        Relaxed<int> envGroup { 0 };

        // Modulation values of the offset targets, 0 while unmodulated.
        Relaxed<float> attackX, decayX, sustainX, releaseX, sustainLvlX, targetAX, targetDRX;

        // Derived fields.
        Relaxed<int> sustainLength { 1 };
        Relaxed<float> attackRate { 1.0f }, decayRate { 1.0f }, releaseRate { 1.0f };  // samples
        Relaxed<float> sustainLevel { 0.5f };
        Relaxed<float> attackRatio, decayReleaseRatio;
        // The segments run in double precision: in single precision a long stage's step near
        // its end falls below the resolution of the level, which then stalls short of 1 or
        // of the sustain level (a 5 s attack at 48 kHz never ends).
        Relaxed<double> attackCoefficient, decayCoefficient, releaseCoefficient;
        Relaxed<double> attackBase, decayBase, releaseBase;

        // Running state.
        Relaxed<int> sustainCounter { 0 };
        Relaxed<int> stage { envelope::idle };
        Relaxed<double> level { 0.0 };  // 0..1
        Relaxed<float> outputLevel { 1.0f };  // working value of "ENV: Amp"
        Relaxed<float> previousGate { 0.0f };
    };

    void applyToRecord (Record&, int target, bool force, float x) noexcept;
    bool setOnRecord (Record&, std::string_view id, double value) noexcept;

    static void recomputeAttack (Record&) noexcept;
    static void recomputeDecay (Record&) noexcept;
    static void recomputeRelease (Record&) noexcept;
    static void recomputeSustainLength (Record&) noexcept;
    static void recomputeSustainLevel (Record&) noexcept;
    static void recomputeAll (Record&) noexcept;

    SlotRecords<Record> records;
};

//==============================================================================
// EFL: four envelope followers with gate outputs. Per block it copies its four inputs
// through, follows their magnitudes per sample in double precision and pulses "G" on each
// upward crossing of the threshold; "E" shows the follower as it stood at the block start.
class EnvelopeFollowerModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    static constexpr int kChannels = 4;

    int type() const noexcept override { return ModuleType::EFL; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<EnvelopeFollowerModule&> (other).records);
    }
    void resetSlot (int slot) override;
    // Keeps the rate (Hz) for the next coefficient computation; the coefficients in force
    // are not recomputed.
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int, int, bool, float) noexcept override {}  // direct targets, read in process
    void process (SlotIo& io) noexcept override;

    // efAttack, efRelease (ms, 0.5..500 in the editor), efThresh (-1..1): index = channel
    // 0..3. Setting a time recomputes its coefficient at the kept rate. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // 0.01^(1000 / (timeMs * sampleRateHz)), so the follower covers 99 % of a step in
    // timeMs; 1.0 (hold) when the time or rate is not positive or the result not normal.
    static double coefficient (double timeMs, float sampleRateHz) noexcept;

private:
    struct alignas (64) Record
    {
        std::array<Relaxed<double>, kChannels> follower, attackMs, releaseMs, attackCoefficient, releaseCoefficient;
        std::array<Relaxed<float>, kChannels> threshold;
        Relaxed<float> sampleRate { 44100.0f };
    };
    SlotRecords<Record> records;
};

//==============================================================================
// SWI: sends "SWI: Sig" to one of its eight outputs, chosen by "SWI: Sel".
class SwitcherModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    static constexpr int kOutputs = 8;

    int type() const noexcept override { return ModuleType::SWI; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<SwitcherModule&> (other).records);
    }
    // Clears the signal; the selection persists (it starts at "S1" when the engine is built).
    void resetSlot (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // Output 0..7 chosen by a "SWI: Sel" value x: int (clamp (4x + 4, 0, 7)); NaN picks 0.
    static int selectionOf (float x) noexcept;

private:
    struct alignas (64) Record
    {
        Relaxed<int> selected { 0 };
        Relaxed<float> signal { 0.0f };
    };
    SlotRecords<Record> records;
};

//==============================================================================
// VCA: four voltage-controlled amplifiers and their clamped sum.
class VcaModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    static constexpr int kChannels = 4;

    int type() const noexcept override { return ModuleType::VCA; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<VcaModule&> (other).records);
    }
    // The four channels and their sum.
    OutputFootprint outputFootprint() const noexcept override { return { kChannels + 1, kChannels + 1 }; }
    void resetSlot (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // vaAudioAtt, vaGain, vaControlAtt (0..1): index = channel 0..3. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

private:
    struct alignas (64) Record
    {
        std::array<Relaxed<float>, kChannels> audioIn, controlIn;  // working values of "VCA: A1..A4", "C1..C4"
        std::array<Relaxed<float>, kChannels> audioAtt, gain, controlAtt;
    };
    void applyToRecord (Record&, int target, float x) noexcept;
    // Sample by sample, for a slot whose inputs are not updated at every sample.
    void processPerSample (SlotIo& io, Record& r) noexcept;
    SlotRecords<Record> records;
};
} // namespace sonavor
