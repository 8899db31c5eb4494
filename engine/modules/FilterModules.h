// Module family: modules that process an audio input (COM, WS, SVF, BCR).
#pragma once

#include "engine/ModuleProcessor.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace sonavor
{
//==============================================================================
// A short delay line for the comb filter: a fractional read with first-order all-pass
// interpolation and a damped (one-pole low-pass) feedback path.
class CombLine
{
public:
    // Builds the line for a sample rate (Hz) and a longest delay (ms): length is the
    // smallest prime >= the integer part of maxDelayMs * 0.001 * rate, 0 staying 0.
    // Allocates: message thread or device start, never the audio thread.
    CombLine (float sampleRateHz, float maxDelayMs, float lineGain);

    // One sample (audio thread). input: the signal written into the line; damping 0..1:
    // the feedback low-pass pole; feedback -1..1: the gain of the fed-back signal;
    // delay 0..1: from 1 sample to length - 1 samples. Returns the delayed signal.
    // Needs a length of at least 2 (see isUsable).
    float step (float input, float damping, float feedback, float delay) noexcept
    {
        return step (tapFor (damping, delay), input, feedback);
    }

    // What step derives from the damping and the delay, for runs of samples in which
    // both stand still.
    struct Tap
    {
        int whole;       // whole samples of the delay
        float fraction;  // and its fraction
        float pole;      // the feedback low-pass pole
    };
    Tap tapFor (float damping, float delay) const noexcept
    {
        // Keeps both read indices inside the line whatever the delay (a value that is not a
        // number reads as 0).
        delay = delay > 0.0f ? std::min (delay, 1.0f) : 0.0f;
        const float t = (float) (lengthSamples - 2) * delay + 1.0f;
        const int whole = (int) std::floor (t);
        return { whole, t - (float) whole, dampingScale * lineGain * damping };
    }
    float step (const Tap& tap, float input, float feedback) noexcept
    {
        float y;
        run (tap, feedback, 1.0f, &y, 0, 1, [input] (int) { return input; });
        return y;
    }
    // Samples start..end - 1 of a run with one tap and feedback: out[j] receives the
    // delayed signal times gain, and input (j) is written into the line. The line's state
    // is kept in locals, in registers, through the run.
    template <typename Input>
    void run (const Tap& tap, float feedback, float gain, float* out, int start, int end, Input&& input) noexcept
    {
        float* const samples = buffer.data();
        const int length = lengthSamples;
        int w = writeIndex;
        float interpolated = interpolatorState, lowPassed = lowPassState;
        for (int j = start; j < end; ++j)
        {
            int readIndex = w - tap.whole;
            if (readIndex < 0)
                readIndex += length;
            int secondReadIndex = readIndex - 1;
            if (secondReadIndex < 0)
                secondReadIndex += length;

            const float y = (tap.fraction - 1.0f) * interpolated + samples[(size_t) readIndex] * (1.0f - tap.fraction)
                            + samples[(size_t) secondReadIndex];
            lowPassed = tap.pole * lowPassed + y * (1.0f - tap.pole);
            interpolated = y;

            samples[(size_t) w] = input (j) + lowPassed * feedback;
            if (++w == length)
                w = 0;
            out[j] = y * gain;
        }
        writeIndex = w;
        interpolatorState = interpolated;
        lowPassState = lowPassed;
    }

    int length() const noexcept { return lengthSamples; }
    // A line shorter than 2 samples (rates below 1 kHz) cannot delay and is not run.
    bool isUsable() const noexcept { return lengthSamples >= 2; }

    // The smallest prime >= n; 0 for n <= 0 (any thread).
    static int smallestPrimeAtLeast (int n) noexcept;

private:
    float dampingScale;  // 44100 / rate, at most 1: the same damping sounds alike at any rate
    float lineGain;
    std::vector<float> buffer;
    int writeIndex = 0;
    float interpolatorState = 0.0f;
    int lengthSamples;
    float lowPassState = 0.0f;
};

//==============================================================================
// COM: the input through a comb line; "Out" is the delayed signal only.
class CombFilter final : public ModuleProcessor
{
public:
    static constexpr float kMaxDelayMs = 1.0f;
    static constexpr float kLineGain = 1.0f;
    static constexpr float kInitialSampleRate = 44100.0f;

    // Builds the comb lines of all slots for 44100 Hz (message thread).
    explicit CombFilter (const ModuleContext& contextToUse);

    int type() const noexcept override { return ModuleType::COM; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<CombFilter&> (other).records);
    }
    OutputFootprint outputFootprint() const noexcept override { return { 1, 1 }; }
    // Restores damp 0.5, feedback 0, delay 0.5 and the working values; the comb line
    // and what it holds are kept.
    void resetSlot (int slot) override;
    // Device start, workers stopped: the slot's comb line is built anew (empty) for the rate.
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // damp 0..1, feedback -1..1, delay 0..1; the working values follow, clamped.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Length of the slot's comb line in samples (message thread; for views and tests).
    int lineLength (int slot) const noexcept;

private:
    struct alignas (64) Record
    {
        Relaxed<float> damp { 0.5f };  // stored parameters
        Relaxed<float> feedback { 0.0f };
        Relaxed<float> delay { 0.5f };
        Relaxed<float> workingDamping { 0.5f };   // "COM: Damp", 0..1
        Relaxed<float> workingFeedback { 0.0f };  // "COM: Feedback", -1..1
        Relaxed<float> workingDelay { 0.5f };     // "COM: Delay", 0..1
        Relaxed<float> input { 0.0f };            // "COM: Input"
        float sampleRate = kInitialSampleRate;
        float outputGain = 1.0f;
        std::unique_ptr<CombLine> line;  // swapped under the slot's lineLock
    };

    static void apply (Record& r, int target, float x) noexcept;
    // Sample by sample, for a slot whose input is not updated at every sample.
    static void processPerSample (SlotIo& io, Record& r, CombLine* line) noexcept;

    SlotRecords<Record> records;
    std::array<juce::SpinLock, kNumSlots> lineLocks;
};

//==============================================================================
// WS: a cubic soft-clipping shaper with a dry/wet mix.
class Waveshaper final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::WS; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<Waveshaper&> (other).records);
    }
    // Restores drive 0.5, wet 0.5 (dry 0.5), wsMode 0 and unity level.
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // drive (editor 0..5), wet (0..1; the dry level becomes 1 - wet), wsMode (kept only).
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // d - 0.15 d^2 - 0.15 d^3, evaluated in double precision.
    static float shape (float driven) noexcept;

private:
    struct alignas (64) Record
    {
        Relaxed<float> wsMode { 0.0f };  // stored parameters
        Relaxed<float> drive { 0.5f };
        Relaxed<float> wet { 0.5f };
        Relaxed<float> workingDrive { 0.5f };  // "WS: Drive", not clamped
        Relaxed<float> wetLevel { 0.5f };
        Relaxed<float> dryLevel { 0.5f };
        Relaxed<float> input { 0.0f };         // "WS: Input"
        Relaxed<float> outputLevel { 1.0f };   // "WS: Amp"
        float sampleRate = 44100.0f;
        float drivenInput = 0.0f;  // the last sample's input * drive and its shaped value
        float shapedValue = 0.0f;
    };

    static void apply (Record& r, int target, bool force, float x) noexcept;

    SlotRecords<Record> records;
};

//==============================================================================
// SVF: a two-pole state-variable filter giving high, band, low, peak and notch at once.
class StateVariableFilter final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    enum Output { high = 0, band, low, peak, notch, numOutputs };

    int type() const noexcept override { return ModuleType::SVF; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<StateVariableFilter&> (other).records);
    }
    OutputFootprint outputFootprint() const noexcept override { return { numOutputs, numOutputs }; }
    // Restores freq 440, freqFine 0, reso 0.5 and the working values; the filter
    // memories are kept.
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void prepare (int slot, int blockSize) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    // When nothing reads an output other than "Low" (and the block takes runs), only the
    // low-pass response is computed; completeOutputs runs the block again for the others.
    void process (SlotIo& io) noexcept override;
    void completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept override;
    // Four slots side by side, eight with the wider vectors.
    int batchWidth() const noexcept override;
    void processBatch (SlotIo* const* ios, int count) noexcept override;

    // freq and freqFine (Hz; the base cutoff is their sum), reso (0..0.99 on the editor,
    // the working resonance is limited to 0..1), svfMode (kept only).
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

private:
    struct Coefficients
    {
        float k = 0.5f;      // damping, 1 - resonance
        float g = 0.0f;      // sin (w)
        float sin2w = 0.0f;  // sin (2w)
        float norm = 0.0f;   // 1 / (2 + k sin (2w))
        float w = 0.0f;      // pi * cutoff / rate
        float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;
    };

    struct alignas (64) Record
    {
        Relaxed<float> freq { 440.0f };  // stored parameters
        Relaxed<float> freqFine { 0.0f };
        Relaxed<float> reso { 0.5f };
        Relaxed<float> svfMode { 0.0f };
        Relaxed<float> baseCutoffHz { 440.0f };    // freq + freqFine
        Relaxed<float> resonance { 0.5f };         // "SVF: Reso", 0..1
        Relaxed<float> outputLevel { 1.0f };       // "SVF: Amp", -1..1
        Relaxed<float> cutoffOffsetHz { 0.0f };    // "SVF: Cutoff"
        Relaxed<float> pitchedCutoffHz { 440.0f }; // "SVF: Pitch" applied to the base cutoff
        Relaxed<bool> usePitchedCutoff { false };
        Relaxed<bool> coefficientsChanged { true };
        Relaxed<float> input { 0.0f };             // "SVF: Input"
        float sampleRate = 44100.0f;
        Coefficients coefficients;
        float state1 = 0.0f;  // filter memories: kept across slot resets
        float state2 = 0.0f;
        // The outputs the last block left out (bit c: output c) and what completes them:
        // the block's input, its memories at the start and its runs, with which the
        // recursion runs again.
        std::uint32_t leftOut = 0;
        const float* blockInput = nullptr;  // the input stream of the block, or none: the held input
        float blockInputScale = 0.0f, blockHeldInput = 0.0f;
        float blockState1 = 0.0f, blockState2 = 0.0f;
        // The block's runs, a field an array: run i covers [from[i], to[i]) at level[i]
        // with the coefficient set set[i]; the sets, each window's after the last one's.
        // prepare makes room for a run per sample of a block and twice as many sets.
        struct BlockRuns
        {
            int numRuns = 0, numSets = 0;
            std::vector<int> from, to, set;
            std::vector<float> level, k, c0, c1, c2;
        } blockRuns;
    };

    static void apply (Record& r, int target, bool force, float x) noexcept;
    static void updateCoefficients (Record& r) noexcept;
    // Sample by sample, for a slot whose input is not updated at every sample.
    static void processPerSample (SlotIo& io, Record& r) noexcept;

    // The block path: runs between modulation updates, for one slot or four side by side.
    struct Lane;
    static bool takesRuns (const SlotIo& io) noexcept;
    void beginLane (Lane& lane, SlotIo& io) noexcept;
    static void planWindow (Lane& lane, int from, int to) noexcept;
    static void finishWindow (Lane& lane) noexcept;
    static void endLane (Lane& lane) noexcept;
    template <int kLanes>
    void processLanes (SlotIo* const* ios, int count) noexcept;
    template <int kLanes>
    void processBatchBody (SlotIo* const* ios, int count) noexcept;
    void processBatchBaseline (SlotIo* const* ios, int count) noexcept;
    void processBatchWide (SlotIo* const* ios, int count) noexcept;

    SlotRecords<Record> records;
};

//==============================================================================
// BCR: reduces the input to a number of bits, re-sampled at a fraction of the rate.
class Bitcrusher final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::BCR; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<Bitcrusher&> (other).records);
    }
    // Restores bcrBits 8 and bcrRate 0.5; the held value and the rate accumulator are kept.
    void resetSlot (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // bcrBits (its integer part is stored as given, the working bits are limited to
    // 1..32), bcrRate (working rate limited to 0..1).
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // The input on a grid of 2^(bits - 1) steps per unit, truncated toward zero; a product
    // beyond the 32-bit integer range saturates.
    static float quantize (float input, int bits) noexcept;

private:
    struct alignas (64) Record
    {
        Relaxed<int> bcrBits { 8 };  // stored parameters
        Relaxed<float> bcrRate { 0.5f };
        Relaxed<int> bits { 8 };        // "BCR: Bits", 1..32
        Relaxed<float> rate { 0.5f };   // "BCR: Rate", 0..1
        Relaxed<float> input { 0.0f };  // "BCR: Input"
        float outputLevel = 1.0f;
        float heldValue = 0.0f;  // kept across slot resets, as is the accumulator
        float accumulator = 0.0f;
    };

    static void apply (Record& r, int target, float x) noexcept;

    SlotRecords<Record> records;
};
} // namespace sonavor
