// The per-slot MIDI voices: written by the MIDI input thread, latched by the audio thread once per block.
#pragma once

#include "engine/PatchModel.h"
#include "engine/Relaxed.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sonavor
{
// One slot's voice. Every field is a whole-word atomic: the MIDI input thread writes,
// the audio thread reads, and neither ever waits for the other.
struct MidiVoiceState
{
    enum Event : int { clock = 0, start, stop, cont, numEvents };
    static constexpr int kNumChannels = 16;
    static constexpr int kNumControllers = 128;

    Relaxed<float> gate { 0.0f };         // 0 = free, 1 = holding a note
    Relaxed<int> note { -1 };             // -1 when free
    Relaxed<int> noteChannel { -1 };      // 0..15, -1 when free
    Relaxed<float> noteValue { -1.0f };   // the last note taken, kept after its release; -1 before any
    Relaxed<float> velocityOn { 0.0f };   // 0..1
    Relaxed<float> velocityOff { 0.0f };  // 0..1
    Relaxed<float> bend { 0.0f };         // -1..1
    Relaxed<float> pressure { 0.0f };     // 0..1
    std::array<Relaxed<float>, kNumControllers> controllers {};  // 0..1
    std::array<Relaxed<std::uint8_t>, kNumChannels> channelEnabled {};  // mmCH
    std::array<std::atomic<std::uint8_t>, numEvents> events {};

    // Back to a free voice with no controllers and no pending events; the channel flags stay.
    void clear() noexcept;

    void raise (Event e) noexcept { events[(size_t) e].store (1, std::memory_order_relaxed); }
    // Consumes a pending event: true once per raise, however many raises came in between.
    bool take (Event e) noexcept { return events[(size_t) e].exchange (0, std::memory_order_relaxed) != 0; }
};

// The voices of all 64 slots and the routing of incoming messages to them. The MIDI
// modules (type 13) enabled for a message's channel form a pool of monophonic voices,
// assigned in slot order.
class MidiVoicePool
{
public:
    explicit MidiVoicePool (const PatchModel& patchToRead) noexcept : patch (patchToRead) {}

    // One complete MIDI message (status byte first, no running status). Channel messages
    // go to the voices by their channel, clock, start, continue and stop raise their event
    // in every slot; system-exclusive and other messages are ignored. A note-on of velocity
    // 0 is a note-off. MIDI input thread; never blocks or allocates.
    void handleMessage (const std::uint8_t* data, int numBytes) noexcept;

    MidiVoiceState& voice (int slot) noexcept { return voices[(size_t) slot]; }
    const MidiVoiceState& voice (int slot) const noexcept { return voices[(size_t) slot]; }
    // The slot that took the last note-on, -1 when no voice was free. Any thread.
    int lastAssignedVoice() const noexcept { return lastAssigned.get(); }

private:
    bool accepts (int slot, int channel) const noexcept;
    int voiceHolding (int channel, int note) const noexcept;
    int freeVoice (int channel) const noexcept;
    int voiceForChannelMessage (int channel) const noexcept;

    void noteOn (int channel, int note, int velocity) noexcept;
    void noteOff (int channel, int note, int velocity) noexcept;
    void polyPressure (int channel, int note, int value) noexcept;
    void channelMessage (int status, int channel, const std::uint8_t* data, int numBytes) noexcept;
    void raiseEverywhere (MidiVoiceState::Event e) noexcept;

    const PatchModel& patch;
    std::array<MidiVoiceState, kNumSlots> voices;
    Relaxed<int> lastAssigned { -1 };
};
} // namespace sonavor
