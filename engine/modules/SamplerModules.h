// Module family: the eight-layer sampler (SAM) and the granular engine (GRA).
#pragma once

#include "engine/ModuleProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace sonavor
{
using SampleBuffer = juce::AudioBuffer<float>;
using SampleBufferPtr = std::unique_ptr<SampleBuffer>;

// Audio handed to a loader: built and filled on the caller's thread, then moved in.
struct SampleData
{
    SampleBufferPtr audio;       // every channel of the file
    double sampleRateHz = 0.0;   // rate the file was recorded at, > 0
    int lengthFrames = 0;        // frames to use, 1 .. audio->getNumSamples()

    // A buffer with at least one channel and frame, a length inside it and a positive rate.
    bool isPlayable() const noexcept;
};

//==============================================================================
// SAM: eight layers, each playing a sample from memory between a start and an end
// point, retriggered by its gate, optionally looping with a crossfade into the frames
// after the start. Normal mode sends layer n's first channel to output n; multichannel
// mode mixes every channel of every layer into the output of the same channel.
class Sampler final : public ModuleProcessor
{
public:
    static constexpr int kNumLayers = 8;

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::SAM; }
    void exchangePatchState (ModuleProcessor& other) noexcept override;
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // Per layer (index 0..7): msampStart, msampLength (-1..1), msampXfade (0..1),
    // msampFreq, msampTune (Hz, 0..20000), msampLoop, msampAuto (0 or 1); per slot
    // samplerMultiChMode. Values are clamped to those ranges. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;
    // "sample": the layer's file path (stored only; the file loader reads it).
    bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) override;
    std::optional<std::string> getTextParameter (int slot, std::string_view id, int index) const override;

    // Loading (message thread or a loading thread, never the audio thread) ------------
    // Installs the sample into the layer under the slot's lock and hands back the
    // layer's previous buffer, so that the caller frees it on its own thread. Data that
    // is not playable empties the layer and sets accepted to false. The layer keeps its
    // phase, wrapped into the new length as it plays on.
    SampleBufferPtr exchangeLayer (int slot, int layer, SampleData data, bool* accepted = nullptr);
    // exchangeLayer, then frees the previous buffer here. True when the data was playable.
    bool loadLayer (int slot, int layer, SampleData data);
    // "Clear": empties the layer and forgets its file path.
    void clearLayer (int slot, int layer);

    // Page keys (message thread) -----------------------------------------------------
    bool toggleAuto (int slot, int layer);          // "Auto"; returns the new state
    bool toggleLoop (int slot, int layer);          // "Loop"; switching on restarts the layer
    bool toggleMultiChannel (int slot);             // "MCh"
    void play (int slot, int layer);                // "Play": the layer restarts at its start

    // For the screens (any thread) ------------------------------------------------------
    int layerLength (int slot, int layer) const noexcept;     // frames, 0 when empty
    int layerChannels (int slot, int layer) const noexcept;
    float layerRate (int slot, int layer) const noexcept;     // Hz, 0 when empty
    int longestLayerLength (int slot) const noexcept;
    // Up to `points` evenly spaced frames of the layer's first two channels, for the sample
    // view; an empty buffer for an empty layer. Takes the slot's lock once, for the copy
    // only. Message thread (allocates).
    SampleBuffer layerWaveform (int slot, int layer, int points) const;
    float highestLayerRate (int slot) const noexcept;

private:
    // Stored parameters of one layer, written by the message thread.
    struct LayerSettings
    {
        Relaxed<float> start { 0.0f };       // msampStart
        Relaxed<float> span { 0.5f };        // msampLength
        Relaxed<float> crossfade { 0.0f };   // msampXfade
        Relaxed<float> frequencyHz { 440.0f };
        Relaxed<float> referenceHz { 440.0f };  // msampTune: plays at the file's own speed; 0 means 440
        Relaxed<bool> loop { false };
        Relaxed<bool> autoFrequency { false };
    };

    struct Layer
    {
        LayerSettings settings;

        // The sample, swapped under the slot's lock.
        SampleBufferPtr audio;
        Relaxed<float> fileRateHz { 0.0f };
        Relaxed<int> channels { 0 };
        Relaxed<int> length { 0 };

        // Working values of the layer's targets (audio thread).
        float startOffset = 0.0f;        // Start target, added to msampStart
        float spanOffset = 0.0f;         // Length target, added to msampLength
        float level = 1.0f;              // Amp
        float frequencyOffsetHz = 0.0f;  // Freq
        float pitchedHz = 0.0f;          // frequency x pitch factor while Pitch is modulated
        bool usePitched = false;
        float gate = 0.0f, previousGate = 0.0f;

        double phase = 0.0;              // frames from the start index
        double phaseIncrement = 0.0;     // frames per output sample
    };

    struct alignas (64) Record
    {
        juce::SpinLock lock;             // every buffer swap and the slot's processing
        std::array<Layer, kNumLayers> layers;
        float engineRateHz = 48000.0f;
        Relaxed<bool> multiChannel { false };
        Relaxed<int> longestLength { 0 };
        Relaxed<float> highestRateHz { 0.0f };
    };

    // What one layer needs for a block: its settings read once, its sample's pointers,
    // and the range and rate last derived from them, rebuilt only when a target moves them.
    struct LayerBlock
    {
        const float* const* channelData = nullptr;   // none: the layer is silent this block
        int length = 0, outputChannels = 0;
        float start = 0.0f, span = 0.0f, crossfade = 0.0f;
        float referenceHz = 440.0f, frequencyHz = 440.0f;
        bool loop = false, autoFrequency = false;
        double rateScale = 0.0;                        // file rate, as a double

        // Range, valid for rangeStartOffset / rangeSpanOffset.
        bool rangeValid = false;
        float rangeStartOffset = 0.0f, rangeSpanOffset = 0.0f;
        int startIndex = 0, endIndex = 0, segment = 0, crossfadeLength = 0, crossfadeStart = 0;
        float crossfadeReciprocal = 0.0f;

        // Phase increment, valid for incrementHz.
        bool incrementValid = false;
        float incrementHz = 0.0f;
    };

    enum class LayerTarget { pitch, start, gate, length, frequency, amp };
    // The layer (0..7) and role of a SAM target; false for any other target.
    static bool decodeTarget (int target, int& layer, LayerTarget& role) noexcept;

    static void applyToLayer (Layer& layer, LayerTarget role, bool force, float x) noexcept;
    static void beginLayerBlock (Layer& layer, LayerBlock& block, bool multiChannel) noexcept;
    static void prefetchBlock (const Layer& layer, LayerBlock& block, int numSamples) noexcept;
    static void updateRange (const Layer& layer, LayerBlock& block) noexcept;
    static void renderLayer (Layer& layer, LayerBlock& block, int layerIndex, float engineRateHz, bool multiChannel,
                             SlotIo& io, int j) noexcept;
    static void updateSlotSummary (Record& r) noexcept;
    static bool isLayer (int slot, int layer) noexcept { return isSlot (slot) && layer >= 0 && layer < kNumLayers; }

    SlotRecords<Record> records;
    std::array<std::array<std::string, kNumLayers>, kNumSlots> samplePaths;  // message thread only
};

//==============================================================================
// GRA: up to 1000 windowed grains read from one sample (or a live recording of its two
// inputs), started by a randomised countdown or by trigger edges, panned into a pair.
class Granular final : public ModuleProcessor
{
public:
    static constexpr int kMaxVoices = 1000;

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::GRA; }
    void exchangePatchState (ModuleProcessor& other) noexcept override;
    void resetSlot (int slot) override;
    // Builds the shared built-in windows the first time any slot becomes granular.
    void prepareType() override;
    void typeAssigned (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // freq, freqFine, grfreq, grfreqFine (Hz), tune (cents), start, length, grLevel,
    // grGrainDur (ms), grNrGrains, grSpread, grSpeed, grRandom, grDub, grBlend, grPan,
    // grPanRand, grText; grLive (non-zero installs a fresh live buffer). Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;
    // grSample, grWin: file paths (stored only; the file loader reads them).
    bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) override;
    std::optional<std::string> getTextParameter (int slot, std::string_view id, int index) const override;

    // Loading (message thread or a loading thread, never the audio thread) ------------
    // Installs the grain source under the slot's lock and hands back the previous one
    // for the caller to free. Data that is not playable empties the source.
    SampleBufferPtr exchangeSource (int slot, SampleData data, bool* accepted = nullptr);
    bool loadSource (int slot, SampleData data);
    // "Clear": empties the source (rate back to 44100) and forgets its file path.
    void clearSource (int slot);
    // A window file: channel 0 holds eight shapes of frames / 8 each; fewer than eight
    // frames are refused and leave the built-in window in use. The rate is not used.
    SampleBufferPtr exchangeWindow (int slot, SampleData data, bool* accepted = nullptr);
    bool loadWindow (int slot, SampleData data);
    // "ClrW": back to the built-in window.
    void clearWindow (int slot);

    // Page keys (message thread) -----------------------------------------------------
    // "Live": on installs an empty two-channel buffer of ten seconds at the engine rate;
    // off frees the source and also switches recording off. Returns the new state.
    bool toggleLive (int slot);
    bool toggleRecord (int slot);   // "Rec"

    // For the screens (any thread) ------------------------------------------------------
    bool isLive (int slot) const noexcept;
    bool isRecording (int slot) const noexcept;
    float sourceRate (int slot) const noexcept;     // Hz; 44100 while empty
    int sourceLength (int slot) const noexcept;     // frames
    int sourceChannels (int slot) const noexcept;
    int windowLength (int slot) const noexcept;     // frames of one window shape
    int loadedWindowLength (int slot) const noexcept;  // the same of a loaded window; 0 with the built-in one
    // One frame of the source for the waveform view; 0 outside it. Takes the slot's lock
    // (message thread).
    float sourceSample (int slot, int channel, int frame) const noexcept;

    // The values the grains are made with: each stored setting plus its target's
    // modulation, clamped to the setting's range. The offsets belong to the slot's thread:
    // read them between cycles (views, tests).
    struct WorkingValues
    {
        float grainRateHz = 0.0f, grainDurationMs = 0.0f, grainCount = 0.0f, randomness = 0.0f, dub = 0.0f,
              blend = 0.0f, pan = 0.0f, panRandomness = 0.0f, texture = 0.0f, start = 0.0f, span = 0.0f;
    };
    WorkingValues workingValues (int slot) const noexcept;

private:
    struct Settings
    {
        Relaxed<float> frequencyHz { 440.0f }, frequencyFineHz { 0.0f };
        Relaxed<float> tuneCents { 0.0f };
        Relaxed<float> start { 0.0f }, span { 1.0f };
        Relaxed<float> grainRateHz { 440.0f }, grainRateFineHz { 0.0f };
        Relaxed<float> outputLevel { 1.0f };
        Relaxed<float> grainDurationMs { 10.0f };
        Relaxed<float> grainCount { 200.0f };
        Relaxed<float> spread { 0.1f }, speed { 0.0f };   // stored only
        Relaxed<float> randomness { 0.0f }, dub { 0.0f }, blend { 1.0f };
        Relaxed<float> pan { 0.0f }, panRandomness { 0.25f };
        Relaxed<float> texture { 0.125f };
        Relaxed<bool> live { false };
        Relaxed<bool> record { false };
    };

    // Offsets added to the stored values by the modulation targets (audio thread).
    struct Offsets
    {
        float start = 0.0f, span = 0.0f, grainRateHz = 0.0f, grainDurationMs = 0.0f, grainCount = 0.0f;
        float randomness = 0.0f, dub = 0.0f, blend = 0.0f, pan = 0.0f, panRandomness = 0.0f, texture = 0.0f;
    };

    struct Voices
    {
        std::array<float, kMaxVoices> position {}, positionIncrement {}, age {}, duration {};
        std::array<float, kMaxVoices> windowPhase {}, windowIncrement {}, pan {};
        // Bit i set while voice i sounds (age < duration), so a block visits sounding voices only.
        std::array<std::uint64_t, (kMaxVoices + 63) / 64> sounding {};
    };

    // Everything the processing changes, restored as a whole by a slot reset.
    struct Runtime
    {
        Offsets offsets;
        float level = 1.0f;              // Amp
        float frequencyOffsetHz = 0.0f;  // Freq
        float pitchedHz = 0.0f;          // base frequency x pitch factor while Pitch is modulated
        bool usePitched = false;
        bool triggerMode = false;        // set while Trig is modulated: grains start on its edges only
        float previousTrigger = 0.0f;
        float recordGate = 0.0f;
        float inputL = 0.0f, inputR = 0.0f;
        bool inputLUpdated = false, inputRUpdated = false;
        int writeIndex = 0;              // live recording position in the source
        int countdown = 1;               // samples until the next grain
        double randomState = 19.19191919191919;
        int nextVoice = 0;
        Voices voices;
    };

    struct alignas (64) Record
    {
        mutable juce::SpinLock lock;     // every buffer swap and the slot's processing
        Settings settings;

        SampleBufferPtr source;          // also the live recording
        Relaxed<float> sourceRateHz { 44100.0f };
        Relaxed<int> sourceChannels { 0 }, sourceLength { 0 };
        int channelA = 0, channelB = 0;  // source channels read for left and right
        SampleBufferPtr window;          // a loaded window; none: the built-in one
        Relaxed<int> windowLength { 0 }; // frames of one shape of the loaded window
        Relaxed<float> engineRateHz { 44100.0f };

        Runtime run;
    };

    // The window shapes in use by a slot for one block.
    struct WindowView
    {
        const float* data = nullptr;     // eight shapes of shapeFrames each; none reads 0
        int shapeFrames = 1;
        int totalFrames = 0;

        // Shape 0..7 at a phase of 0 .. shapeFrames, linearly interpolated, wrapping inside the shape.
        float read (int shape, float phase) const noexcept;
        // (1 - blend) x shape + blend x (shape + 1), both read at that phase.
        float readBlend (int shape, float blend, float phase) const noexcept;
        // A cache hint for the frames read (shape and shape + 1) at that phase; reads nothing.
        void prefetch (int shape, float phase) const noexcept;
    };

    // The stored float parameter of that identifier, or nullptr.
    static Relaxed<float> Settings::*floatField (std::string_view id) noexcept;
    static void applyToRecord (Record& r, int target, bool force, float x) noexcept;
    static double nextRandom (Runtime& run) noexcept;
    static void recordLiveInput (Record& r) noexcept;
    static void startGrain (Record& r, int windowFrames) noexcept;
    static int nextCountdown (Record& r) noexcept;
    static void renderGrains (Record& r, const WindowView& window, float& left, float& right) noexcept;
    WindowView windowOf (const Record& r) const noexcept;
    void installLiveBuffer (int slot, bool live);

    SlotRecords<Record> records;
    std::array<std::string, kNumSlots> sourcePaths, windowPaths;   // message thread only
    Relaxed<const float*> builtInWindow { nullptr };               // set once the shared table exists
};
} // namespace sonavor
