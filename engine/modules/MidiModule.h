// MIDI: one monophonic voice of the MIDI input as control signals, and a frequency meter on its input.
#pragma once

#include "engine/ModuleProcessor.h"
#include "engine/modules/MidiVoiceState.h"

namespace juce
{
class MidiMessage;
}

namespace sonavor
{
class MidiModule final : public ModuleProcessor
{
public:
    static constexpr int kInputTarget = 43;  // "MIDI: In"
    static constexpr int kNumControllerOutputs = 8;

    // Outputs, in catalog order.
    enum Output : int
    {
        pitchOut = 0, velocityOnOut, gateOut, velocityOffOut, pressureOut,
        firstControllerOut,  // "CC-A" .. "CC-H"
        bendOut = firstControllerOut + kNumControllerOutputs,
        clockOut, startOut, stopOut, contOut
    };

    explicit MidiModule (const ModuleContext& c) noexcept : ModuleProcessor (c), voicePool (c.patch()) {}

    int type() const noexcept override { return ModuleType::MIDI; }
    void exchangePatchState (ModuleProcessor& other) noexcept override;
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    // The latch: what the MIDI input collected since the last block becomes this cycle's
    // values, and the pending events become one-sample pulses. Audio thread, between cycles.
    void beginCycle (int slot) noexcept override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // mmCH (index 0..15: channel 1..16 enabled), mmCC (index 0..7: controller number 0..127
    // of output CC-A..CC-H), midiModFactor (stored only). Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Entry points of the MIDI input: one complete message. MIDI input thread; never blocks
    // or allocates, and may run while blocks are being rendered.
    void handleIncomingMidi (const juce::MidiMessage& message) noexcept;
    void handleIncomingMidi (const std::uint8_t* data, int numBytes) noexcept { voicePool.handleMessage (data, numBytes); }

    // The voices as the MIDI input left them, for the controller's views. Any thread.
    const MidiVoicePool& voices() const noexcept { return voicePool; }
    // The frequency measured on "MIDI: In", Hz, for the MIDI page. Any thread.
    float measuredFrequency (int slot) const noexcept { return records[(size_t) slot].measuredHz.get(); }

private:
    struct alignas (64) Record
    {
        // Latched once per block.
        float noteValue = -1.0f;
        float velocityOn = 0.0f, gate = 0.0f, velocityOff = 0.0f, pressure = 0.0f, bend = 0.0f;
        std::array<float, kNumControllerOutputs> controllers {};
        std::array<float, MidiVoiceState::numEvents> events {};  // one-sample pulses

        float cachedNote = -1.0f;
        float pitch = 0.0f;  // "Pitch"

        // "MIDI: In" frequency meter over windows of a quarter second.
        float current = 0.0f, previous = 0.0f;
        Relaxed<float> measuredHz { 0.0f };
        float sampleRate = 44100.0f;
        int sampleCounter = 0;
        int crossings = 0;
        int windowLength = 11025;

        std::array<Relaxed<int>, kNumControllerOutputs> controllerNumbers {};  // mmCC
        Relaxed<float> modFactor { 0.0f };                                     // midiModFactor
    };

    void measure (Record& r, float x) noexcept;

    MidiVoicePool voicePool;
    SlotRecords<Record> records;
};
} // namespace sonavor
