// Module family: signal sources that generate rather than process (NOI, LFO, WTO, DCG, MAC).
#pragma once

#include "engine/ModuleProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sonavor
{
// A "recompute this" request that any thread raises and the slot's processing takes.
// Values written before raise() are visible to the thread that take()s it.
class PendingFlag
{
public:
    constexpr explicit PendingFlag (bool raised = false) noexcept : flag (raised) {}

    void raise() noexcept { flag.store (true, std::memory_order_release); }

    // True once per raise (any thread; the audio thread in practice).
    bool take() noexcept
    {
        return flag.load (std::memory_order_relaxed) && flag.exchange (false, std::memory_order_acquire);
    }

private:
    std::atomic<bool> flag;
};

// The working values of a record belong to the audio thread; a slot reset on the message
// thread raises resetRequested and the slot's next applyTarget or process restores them.
template <typename Record>
inline void takeReset (Record& r) noexcept
{
    if (r.resetRequested.take())
        r.working = {};
}

// Samples between two new NOI values in sample-and-hold mode: the integer part of
// sampleRate * 0.5 / rate. Saturates at the int limits (a rate of 0 Hz holds for
// 2147483647 samples); a quotient that is not a number gives 0 (a new value every
// sample). Any thread.
int noiseHoldLength (float sampleRateHz, float rateHz) noexcept;

//==============================================================================
// NOI: sample-and-hold ("Toggle") or white noise from a chaotic map.
class NoiseGenerator final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    static constexpr int kPitchTarget = 12;  // "NOI: Pitch"
    static constexpr int kFreqTarget = 13;   // "NOI: Freq", Hz added to the rate
    static constexpr int kAmpTarget = 14;    // "NOI: Amp"

    int type() const noexcept override { return ModuleType::NOI; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<NoiseGenerator&> (other).records);
    }
    OutputFootprint outputFootprint() const noexcept override { return { 1, 1 }; }
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // freq and freqFine (Hz) give the base rate (440 Hz when their sum is 0);
    // noiseWaveform 0..1 selects the mode (below 0.5 sample-and-hold, from 0.5 white).
    // Non-finite values are ignored. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // The base rate in Hz derived from freq + freqFine; any thread.
    float baseRate (int slot) const noexcept { return records[(size_t) slot].settings.baseRate.get(); }

private:
    struct Settings  // written by the message thread
    {
        Relaxed<float> freq { 440.0f }, freqFine { 0.0f }, noiseWaveform { 0.0f };
        Relaxed<float> baseRate { 440.0f };
        Relaxed<int> mode { 0 };  // 0 sample-and-hold, 1 white, anything else silent
    };
    struct Working  // the audio thread's working values; restored by a slot reset
    {
        float lastValue = 0.0f;  // -0.5..0.5
        int holdCounter = 0;
        int holdLength = 0;
        float level = 1.0f;
        float rateOffsetHz = 0.0f;
        float pitchedRateHz = 440.0f;
        bool usePitchedRate = false;
    };
    struct alignas (64) Record
    {
        Settings settings;
        Working working;
        double state = 19.19191919191919;  // chaotic map; set only at construction
        float sampleRateHz = 44100.0f;
        PendingFlag rateChanged { true };
        PendingFlag resetRequested;
    };

    static void apply (Record&, int target, bool force, float x) noexcept;
    void setBaseRate (Record&) noexcept;

    SlotRecords<Record> records;
};

//==============================================================================
// LFO: sine, saw, square and triangle (and their negations) from one 64-bit phase.
class LowFrequencyOscillator final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    static constexpr int kPitchTarget = 15;  // "LFO: Pitch"
    static constexpr int kFreqTarget = 16;   // "LFO: Freq", Hz added to the frequency
    static constexpr int kAmpTarget = 17;    // "LFO: Amp"
    static constexpr int kPhaseTarget = 143; // "LFO: Phase", per-sample phase advance
    static constexpr int kSyncTarget = 144;  // "LFO: Sync", phase reset on a rising edge through 0
    static constexpr int kNumGroups = 4;
    static constexpr int kNumOutputs = 8;

    int type() const noexcept override { return ModuleType::LFO; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<LowFrequencyOscillator&> (other).records);
    }
    // All eight shapes at every sample (those read, while the phase runs in one piece);
    // zeros while halted.
    OutputFootprint outputFootprint() const noexcept override { return { kNumOutputs, kNumOutputs }; }
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void prepare (int slot, int blockSize) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;
    void completeOutputs (int slot, float* const* outputs, std::uint32_t wanted) noexcept override;
    // Slots whose phase runs freely through the block (nothing modulated, no phase
    // advance) have their phase chains stepped side by side: each chain is a sequence of
    // dependent additions, so one alone waits on every addition, while several interleaved
    // keep the processor busy. Each slot's arithmetic is exactly what process does.
    int batchWidth() const noexcept override { return kBatchWidth; }
    void processBatch (SlotIo* const* ios, int count) noexcept override;

    // freq and freqFine (Hz) give the base frequency; lfoWaveform is stored only (every
    // shape is always produced); loRatio and loDetune (semitones) scale the pitched
    // frequency and, on an LFO of group 1..4, are set on every LFO slot of that group;
    // loGroup 0 is none. Non-finite values are ignored. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // The base frequency in Hz derived from freq + freqFine; any thread.
    float baseFrequency (int slot) const noexcept { return records[(size_t) slot].settings.baseFrequency.get(); }

    // While halted the slot outputs silence and its phase stands still. Message thread.
    void setHalted (int slot, bool halted) noexcept { records[(size_t) slot].settings.halted = halted ? 1 : 0; }

private:
    struct Settings  // written by the message thread
    {
        Relaxed<float> freq { 440.0f }, freqFine { 0.0f }, lfoWaveform { 0.0f };
        Relaxed<float> baseFrequency { 440.0f };
        Relaxed<float> loRatio { 1.0f }, loDetune { 0.0f };
        Relaxed<int> loGroup { 0 };
        Relaxed<std::uint8_t> halted { 0 };
    };
    struct Working  // the audio thread's working values; restored by a slot reset
    {
        float level = 1.0f;
        float previousSync = 0.0f;
        float sync = 0.0f;
        float phaseAdvance = 0.0f;   // radians per sample
        float frequencyOffsetHz = 0.0f;
        bool usePitchedFrequency = false;
        float pitchInput = 0.0f;     // last pitch modulation value
        double pitchedFrequencyHz = 0.0;
        double phaseIncrement = 0.0;
        double effectiveFrequencyHz = 0.0;
    };
    struct alignas (64) Record
    {
        Settings settings;
        Working working;
        double phase = 0.0;  // radians, 0 <= phase < period; set only at construction
        float sampleRateHz = 44100.0f;
        float samplePeriod = 1.0f / 44100.0f;
        PendingFlag resetRequested;
        // The shapes the last block left out (bit c: output c), and what completes them:
        // the block's phases and level.
        std::uint32_t leftOut = 0;
        int blockSamples = 0;
        float blockLevel = 0.0f;
        std::vector<double> blockPhases;  // prepare: one per sample of a block
    };

    static constexpr int kBatchWidth = 8;

    static void apply (Record&, int target, bool force, float x) noexcept;
    static void renderSample (Record&, SlotIo&, int j) noexcept;
    // The block in runs between the pitch input's updates, when nothing else is modulated
    // and no sync edge is due; false (nothing done) otherwise.
    static bool renderRuns (Record&, SlotIo&) noexcept;
    void setBaseFrequency (Record&) noexcept;
    // loRatio / loDetune on the slot and, when it is in a group, on the group's LFO slots.
    void setGroupValue (int slot, Relaxed<float> Settings::*field, float value) noexcept;

    SlotRecords<Record> records;
};

//==============================================================================
// WTO: up to four detuned oscillators reading a cube of single-cycle waves with
// trilinear interpolation between the waves and linear interpolation along each wave.
class WavetableOscillator final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    static constexpr int kPitchTarget = 29;   // "WTO: Pitch"
    static constexpr int kSpreadTarget = 30;  // "WTO: Spread", offset on wavetableSpread
    static constexpr int kXTarget = 31;       // "WTO: X", "Y", "Z": offsets on the positions
    static constexpr int kYTarget = 32;
    static constexpr int kZTarget = 33;
    static constexpr int kFreqTarget = 34;    // "WTO: Freq", Hz added to the frequency
    static constexpr int kAmpTarget = 35;     // "WTO: Amp"
    static constexpr int kSyncTarget = 36;    // "WTO: Sync", phase reset on a rising edge through 0
    static constexpr int kMaxOscillators = 4;
    static constexpr int kDefaultWaveLength = 4096;  // samples per wave while no table is loaded

    int type() const noexcept override { return ModuleType::WTO; }
    void exchangePatchState (ModuleProcessor& other) noexcept override;
    // Restores the defaults and frees a loaded wavetable (outside the slot's lock).
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // freq and freqFine (Hz) give the base frequency, limited to 0..20000; wavetableX/Y/Z
    // 0..1; wavetableSpread 1..2; nrWaves 1..256; wavetableNrOscs 1..4 (rounded).
    // Non-finite values are ignored. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;
    // waveTable: the path of the loaded table file, stored for presets and views; loading
    // the file is the caller's (loadWavetable). Message thread.
    bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) override;
    std::optional<std::string> getTextParameter (int slot, std::string_view id, int index) const override;

    // Installs a wavetable: channel 0 of the buffer, lengthSamples long (limited to the
    // buffer's length), recorded at sampleRateHz. Swapped in under the slot's lock; the
    // previous table is freed on the calling thread after the lock is released. A null
    // buffer, or one without a channel or a sample, leaves the slot without a table.
    // Message thread (never the audio thread: it frees memory).
    void loadWavetable (int slot, std::unique_ptr<juce::AudioBuffer<float>> buffer, float sampleRateHz,
                        int lengthSamples);
    // Drops the slot's wavetable; the oscillator outputs 0 and keeps running. Message thread.
    void unloadWavetable (int slot);

    // The base frequency in Hz derived from freq + freqFine, 0..20000; any thread.
    float baseFrequency (int slot) const noexcept { return records[(size_t) slot].settings.baseFrequency.get(); }
    // Samples in the loaded wavetable, 0 when none is loaded; any thread.
    int wavetableLength (int slot) const noexcept { return records[(size_t) slot].totalSamples.get(); }

private:
    struct Settings  // written by the message thread
    {
        Relaxed<float> freq { 440.0f }, freqFine { 0.0f };
        Relaxed<float> baseFrequency { 440.0f };                  // Hz, 0..20000
        Relaxed<float> positionX { 0.0f }, positionY { 0.0f }, positionZ { 0.0f };  // 0..1
        Relaxed<float> spread { 1.01f };                          // 1..2
        Relaxed<int> waveCount { 64 };                            // nrWaves, 1..256
        Relaxed<int> oscillatorCount { 1 };                       // wavetableNrOscs, 1..4
    };
    struct Working  // the audio thread's working values; restored by a slot reset
    {
        float xOffset = 0.0f, yOffset = 0.0f, zOffset = 0.0f;  // modulation of the positions
        float spreadOffset = 0.0f;
        float level = 1.0f;
        float previousSync = 0.0f;
        float frequencyOffsetHz = 0.0f;
        float pitchedFrequencyHz = 440.0f;
        bool usePitchedFrequency = false;
        float currentFrequencyHz = 440.0f;  // oscillator 0
        int waveLength = kDefaultWaveLength;  // L, samples per wave
        int cubeSize = 4;                     // N, waves per axis
    };
    struct alignas (64) Record
    {
        Settings settings;
        Working working;
        std::array<float, kMaxOscillators> phases {};      // samples of one wave; set only at construction
        std::array<float, kMaxOscillators> increments {};  // samples per output sample
        float samplePeriod = 1.0f / 44100.0f;
        PendingFlag waveLengthChanged { true }, frequencyChanged { true };
        PendingFlag resetRequested;

        // Guarded by the slot's table lock.
        std::unique_ptr<juce::AudioBuffer<float>> wavetable;
        const float* samples = nullptr;       // channel 0 of wavetable
        Relaxed<int> totalSamples { 0 };      // T
        float wavetableSampleRateHz = 44100.0f;
    };

    static void apply (Record&, int target, bool force, float x) noexcept;
    static float renderSample (Record&) noexcept;
    static void updateWaveLength (Record&) noexcept;
    static void updateIncrements (Record&) noexcept;
    void setBaseFrequency (Record&) noexcept;

    SlotRecords<Record> records;
    std::array<juce::SpinLock, kNumSlots> tableLocks;
    std::array<std::string, kNumSlots> wavetableNames;  // message thread only
};

//==============================================================================
// DCG: a constant level on "Out".
class DcGenerator final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::DCG; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<DcGenerator&> (other).records);
    }
    OutputFootprint outputFootprint() const noexcept override { return { 1, 1 }; }
    void resetSlot (int slot) override;
    void applyTarget (int, int, bool, float) noexcept override {}  // owns no targets
    void process (SlotIo& io) noexcept override;

    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Stores dcLevel and sets the working level to it, limited to -1..1.
    void setLevel (int slot, float dcLevel) noexcept;

private:
    struct alignas (64) Record
    {
        Relaxed<float> dcLevel { 0.5f };  // stored parameter
        Relaxed<float> level { 0.5f };    // working copy, -1..1
    };
    SlotRecords<Record> records;
};

//==============================================================================
// MAC: the eight global macro levels on "M1".."M8"; no state of its own.
class MacroSource final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::MAC; }
    OutputFootprint outputFootprint() const noexcept override { return { kNumMacros, kNumMacros }; }
    void resetSlot (int) override {}
    void applyTarget (int, int, bool, float) noexcept override {}  // owns no targets
    void process (SlotIo& io) noexcept override;
};
} // namespace sonavor
