// The per-slot MIDI voices: written by the MIDI input thread, latched by the audio thread once per block.
#include "engine/modules/MidiVoiceState.h"

namespace sonavor
{
void MidiVoiceState::clear() noexcept
{
    gate = 0.0f;
    note = -1;
    noteChannel = -1;
    noteValue = -1.0f;
    velocityOn = 0.0f;
    velocityOff = 0.0f;
    bend = 0.0f;
    pressure = 0.0f;
    for (auto& c : controllers)
        c = 0.0f;
    for (auto& e : events)
        e.store (0, std::memory_order_relaxed);
}

//==============================================================================

bool MidiVoicePool::accepts (int slot, int channel) const noexcept
{
    // A slot whose patch type is not MIDI never takes a message, whatever its channel flags say.
    return patch.ugType[slot] == ModuleType::MIDI && voices[(size_t) slot].channelEnabled[(size_t) channel].get() != 0;
}

int MidiVoicePool::voiceHolding (int channel, int note) const noexcept
{
    // The scan goes in slot order, so if the same note was struck twice on one channel, the lowest
    // slot holding it answers first.
    for (int s = 0; s < kNumSlots; ++s)
    {
        const auto& v = voices[(size_t) s];
        if (accepts (s, channel) && v.gate.get() != 0.0f && v.note.get() == note && v.noteChannel.get() == channel)
            return s;
    }
    return -1;
}

int MidiVoicePool::freeVoice (int channel) const noexcept
{
    // The lowest free slot wins, which assigns voices in slot order.
    for (int s = 0; s < kNumSlots; ++s)
        if (accepts (s, channel) && voices[(size_t) s].gate.get() == 0.0f)
            return s;
    return -1;
}

// Bend, channel pressure and controllers: the voice playing on the channel, else the first
// free one. The note channel is held 0-based like the message channel here, so a voice
// that holds a note of the channel is found.
int MidiVoicePool::voiceForChannelMessage (int channel) const noexcept
{
    for (int s = 0; s < kNumSlots; ++s)
    {
        const auto& v = voices[(size_t) s];
        if (accepts (s, channel) && v.gate.get() != 0.0f && v.noteChannel.get() == channel)
            return s;
    }
    return freeVoice (channel);
}

void MidiVoicePool::noteOn (int channel, int note, int velocity) noexcept
{
    const int s = freeVoice (channel);
    // The value is recorded even when it is -1, which is how a dropped note is reported. With no
    // free voice the note is lost; no held voice is taken over.
    lastAssigned = s;
    if (s < 0)
        return;
    auto& v = voices[(size_t) s];
    v.note = note;
    v.noteChannel = channel;
    // noteValue is not reset by noteOff, so the pitch output holds through the release.
    v.noteValue = (float) note;
    // Velocity 64 gives 64 / 127, about 0.504.
    v.velocityOn = (float) velocity / 127.0f;
    v.gate = 1.0f;
}

void MidiVoicePool::noteOff (int channel, int note, int velocity) noexcept
{
    const int s = voiceHolding (channel, note);
    // A note-off that matches no held note is ignored.
    if (s < 0)
        return;
    auto& v = voices[(size_t) s];
    v.note = -1;
    v.noteChannel = -1;
    v.velocityOff = (float) velocity / 127.0f;
    v.gate = 0.0f;
}

void MidiVoicePool::polyPressure (int channel, int note, int value) noexcept
{
    const int s = voiceHolding (channel, note);
    if (s >= 0)
        voices[(size_t) s].pressure = (float) value / 127.0f;
}

void MidiVoicePool::channelMessage (int status, int channel, const std::uint8_t* data, int numBytes) noexcept
{
    const int s = voiceForChannelMessage (channel);
    if (s < 0)
        return;
    auto& v = voices[(size_t) s];
    switch (status)
    {
        case 0xB0:
            if (numBytes >= 3)
                v.controllers[(size_t) (data[1] & 0x7F)] = (float) (data[2] & 0x7F) / 127.0f;
            break;
        case 0xD0:
            if (numBytes >= 2)
                v.pressure = (float) (data[1] & 0x7F) / 127.0f;
            break;
        case 0xE0:
            if (numBytes >= 3)
                v.bend = (float) ((data[1] & 0x7F) | ((data[2] & 0x7F) << 7)) * 0.00012207776f - 1.0f;
            break;
        default:
            break;
    }
}

void MidiVoicePool::raiseEverywhere (MidiVoiceState::Event e) noexcept
{
    // Every slot is raised regardless of its type or channel flags. A slot that is not a MIDI
    // module simply never reads its events.
    for (auto& v : voices)
        v.raise (e);
}

void MidiVoicePool::handleMessage (const std::uint8_t* data, int numBytes) noexcept
{
    // A first byte without the status bit is dropped, since running status is not followed.
    if (data == nullptr || numBytes < 1 || (data[0] & 0x80) == 0)
        return;
    const int status = data[0];
    // System messages carry no channel; only the four transport ones do anything.
    if (status >= 0xF0)
    {
        switch (status)
        {
            case 0xF8: raiseEverywhere (MidiVoiceState::clock); break;
            case 0xFA: raiseEverywhere (MidiVoiceState::start); break;
            case 0xFB: raiseEverywhere (MidiVoiceState::cont); break;
            case 0xFC: raiseEverywhere (MidiVoiceState::stop); break;
            default: break;  // system exclusive and the other system messages
        }
        return;
    }

    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    // Note, note-off and poly-pressure messages shorter than three bytes are dropped.
    const bool hasTwoDataBytes = numBytes >= 3;
    switch (kind)
    {
        case 0x90:
            if (hasTwoDataBytes)
            {
                // Velocity 0 releases the note with a release velocity of 0.
                if ((data[2] & 0x7F) == 0)
                    noteOff (channel, data[1] & 0x7F, 0);
                else
                    noteOn (channel, data[1] & 0x7F, data[2] & 0x7F);
            }
            break;
        case 0x80:
            if (hasTwoDataBytes)
                noteOff (channel, data[1] & 0x7F, data[2] & 0x7F);
            break;
        case 0xA0:
            if (hasTwoDataBytes)
                polyPressure (channel, data[1] & 0x7F, data[2] & 0x7F);
            break;
        case 0xB0:
        case 0xD0:
        case 0xE0:
            channelMessage (kind, channel, data, numBytes);
            break;
        default:
            break;  // program change
    }
}
} // namespace sonavor
