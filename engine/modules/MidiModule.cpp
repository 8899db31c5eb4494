// MIDI: one monophonic voice of the MIDI input as control signals, and a frequency meter on its input.
#include "engine/modules/MidiModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    // A fresh module listens on every channel and reads controllers 1..8 on CC-A..CC-H.
    constexpr int kDefaultFirstController = 1;

    constexpr float kSemitone = 0.015718333f;
    constexpr float kUnityPitch = 0.02325f;  // leaves a pitch target at its base frequency
} // namespace

void MidiModule::resetSlot (int slot)
{
    // Restores every latched value and the meter to a fresh module's, so nothing from the slot's
    // previous use reaches the outputs.
    auto& r = records[(size_t) slot];
    r.noteValue = -1.0f;
    r.velocityOn = r.gate = r.velocityOff = r.pressure = r.bend = 0.0f;
    r.controllers.fill (0.0f);
    r.events.fill (0.0f);
    r.cachedNote = -1.0f;
    r.pitch = 0.0f;
    r.current = r.previous = 0.0f;
    r.measuredHz = 0.0f;
    r.sampleCounter = 0;
    r.crossings = 0;
    // Output k reads controller k + 1: CC-A reads controller 1 and CC-C (k = 2) reads controller
    // 3.
    for (int k = 0; k < kNumControllerOutputs; ++k)
        r.controllerNumbers[(size_t) k] = kDefaultFirstController + k;
    r.modFactor = 0.0f;

    // clear() keeps the channel flags, so the loop below turns all 16 channels back on.
    auto& v = voicePool.voice (slot);
    v.clear();
    for (auto& enabled : v.channelEnabled)
        enabled = 1;
}

void MidiModule::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    r.sampleRate = sampleRateHz;
    // At 48000 Hz the window is 12000 samples. A rate below 4 Hz gives 0, and measure() then never
    // closes a window, so measuredHz keeps its last value. The counters restart so that no window
    // mixes the old rate with the new length.
    r.windowLength = (int) (0.25f * sampleRateHz);
    r.sampleCounter = 0;
    r.crossings = 0;
}

void MidiModule::handleIncomingMidi (const juce::MidiMessage& message) noexcept
{
    voicePool.handleMessage (message.getRawData(), message.getRawDataSize());
}

void MidiModule::exchangePatchState (ModuleProcessor& other) noexcept
{
    auto& spare = static_cast<MidiModule&> (other);
    // The records move wholesale, including the mmCC numbers and midiModFactor, while the voice
    // pool stays with this module.
    records.swap (spare.records);
    // The voices stay with the MIDI input; a new patch starts them released, on the
    // channels it enables.
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        auto& voice = voicePool.voice (slot);
        voice.clear();
        const auto& enabled = spare.voicePool.voice (slot).channelEnabled;
        for (int c = 0; c < MidiVoiceState::kNumChannels; ++c)
        {
            const auto mine = voice.channelEnabled[(size_t) c].get();
            // Only the mmCH flags are patch settings, so they are swapped one by one. The notes
            // and controllers the input collected stay put, released by the clear() above.
            voice.channelEnabled[(size_t) c] = enabled[(size_t) c].get();
            spare.voicePool.voice (slot).channelEnabled[(size_t) c] = mine;
        }
    }
}

//==============================================================================
// Audio thread

void MidiModule::beginCycle (int slot) noexcept
{
    auto& r = records[(size_t) slot];
    auto& v = voicePool.voice (slot);
    for (int e = 0; e < MidiVoiceState::numEvents; ++e)
        r.events[(size_t) e] = v.take ((MidiVoiceState::Event) e) ? 1.0f : 0.0f;
    r.noteValue = v.noteValue.get();
    r.velocityOn = v.velocityOn.get();
    r.velocityOff = v.velocityOff.get();
    r.gate = v.gate.get();
    r.pressure = v.pressure.get();
    r.bend = v.bend.get();
    for (int k = 0; k < kNumControllerOutputs; ++k)
    {
        const int number = r.controllerNumbers[(size_t) k].get();
        // setParameter keeps each number within 0..127, inside the voice's 128 controllers.
        r.controllers[(size_t) k] = v.controllers[(size_t) number].get();
    }
}

// Counts strict sign changes; at the end of each window, crossings / 2 per window length
// is the frequency (an odd count is rounded down to whole periods).
void MidiModule::measure (Record& r, float x) noexcept
{
    ++r.sampleCounter;
    // A zero length means no window ever closes.
    if (r.sampleCounter >= r.windowLength && r.windowLength != 0)
    {
        if (r.crossings % 2 != 0)
            --r.crossings;
        // At 44100 Hz the window is 11025 samples. A 440 Hz sine makes 220 crossings in it, giving
        // 44100 / 11025 * 0.5 * 220 = 440 Hz. A count of 221 is first cut to 220.
        r.measuredHz = r.crossings == 0 ? 0.0f : r.sampleRate / (float) r.windowLength * 0.5f * (float) r.crossings;
        r.sampleCounter = 0;
        r.crossings = 0;
    }
    r.previous = r.current;
    r.current = x;
    // The test runs after the window check, so a crossing on the closing sample counts toward the
    // next window. A sample of exactly 0 breaks the pair, so -1, 0, 1 counts no crossing.
    if ((r.previous < 0.0f && 0.0f < x) || (x < 0.0f && 0.0f < r.previous))
        ++r.crossings;
}

void MidiModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    // The force flag is not used, and any other target is ignored.
    if (target == kInputTarget && isSlot (slot))
        measure (records[(size_t) slot], x);
}

void MidiModule::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    float* const* outs = io.outputs;
    for (int j = 0; j < io.numSamples; ++j)
    {
        // Modulation is applied sample by sample, so the meter sees every input sample of the
        // block.
        applyModulation (io, j, [&] (int t, float x) {
            if (t == kInputTarget)
                measure (r, x);
        });

        // The pitch is recomputed only when the latched note changes. Note 69 gives exactly
        // kUnityPitch, and note 81 gives 12 * kSemitone above it.
        if (r.noteValue != r.cachedNote)
        {
            r.cachedNote = r.noteValue;
            r.pitch = (r.noteValue - 69.0f) * kSemitone + kUnityPitch;
        }

        outs[pitchOut][j] = r.pitch;
        outs[velocityOnOut][j] = r.velocityOn;
        outs[gateOut][j] = r.gate;
        outs[velocityOffOut][j] = r.velocityOff;
        outs[pressureOut][j] = r.pressure;
        for (int k = 0; k < kNumControllerOutputs; ++k)
            outs[firstControllerOut + k][j] = r.controllers[(size_t) k];
        outs[bendOut][j] = r.bend;
        outs[clockOut][j] = r.events[MidiVoiceState::clock];
        outs[startOut][j] = r.events[MidiVoiceState::start];
        outs[stopOut][j] = r.events[MidiVoiceState::stop];
        outs[contOut][j] = r.events[MidiVoiceState::cont];
        // After the first sample every event output reads 0, which makes each latched event a
        // one-sample pulse.
        r.events.fill (0.0f);
    }
}

//==============================================================================
// Parameters (message thread)

bool MidiModule::setParameter (int slot, std::string_view id, int index, double value)
{
    auto& r = records[(size_t) slot];
    if (id == "mmCH" && index >= 0 && index < MidiVoiceState::kNumChannels)
    {
        // Any nonzero value enables the channel.
        voicePool.voice (slot).channelEnabled[(size_t) index] = value != 0.0 ? 1 : 0;
        return true;
    }
    if (id == "mmCC" && index >= 0 && index < kNumControllerOutputs)
    {
        // The number indexes the voice's 128 controller values: kept within 0..127.
        const double number = std::isnan (value) ? 0.0 : std::clamp (value, 0.0, 127.0);
        r.controllerNumbers[(size_t) index] = (int) number;
        return true;
    }
    if (id == "midiModFactor")
    {
        r.modFactor = (float) value;
        return true;
    }
    // An unknown id or an out-of-range index returns false.
    return false;
}

std::optional<double> MidiModule::getParameter (int slot, std::string_view id, int index) const
{
    const auto& r = records[(size_t) slot];
    if (id == "mmCH" && index >= 0 && index < MidiVoiceState::kNumChannels)
        return voicePool.voice (slot).channelEnabled[(size_t) index].get();
    if (id == "mmCC" && index >= 0 && index < kNumControllerOutputs)
        return r.controllerNumbers[(size_t) index].get();
    if (id == "midiModFactor")
        return r.modFactor.get();
    // Other ids and out-of-range indices give an empty optional.
    return {};
}
} // namespace sonavor
