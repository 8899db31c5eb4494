// Module family: sampler and granular engine (SAM, GRA); the sampler and the registration.
#include "engine/modules/SamplerModules.h"

#include "engine/TargetRules.h"
#include "engine/modules/ModuleRegistry.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
namespace
{
    // i wrapped into 0..m - 1 (m >= 1). Indices from a start and span within -1..1 are
    // at most one length outside, so one step nearly always does it.
    int wrapIndex (long long i, int m) noexcept
    {
        // One add or subtract covers anything within one length outside: i = -3 with m = 100 gives
        // 97, and i = 105 gives 5.
        if (i < 0)
            i += m;
        else if (i >= m)
            i -= m;
        // This is the usual exit. The remainder below is reached only when i was more than one
        // length outside.
        if (i >= 0 && i < m)
            return (int) i;
        // The C++ remainder keeps the dividend's sign, so a negative r is shifted up. For example,
        // i = -250 and m = 100 give -150 after the first step, r = -50, and the result is 50.
        const long long r = i % m;
        return (int) (r < 0 ? r + m : r);
    }

    // getParameter reports stored booleans as the numbers 1.0 and 0.0.
    float toUnitFlag (bool b) noexcept { return b ? 1.0f : 0.0f; }

    // Targets of layers 2..8: five consecutive ids per layer from 86 (Pitch, Start,
    // Length, Freq, Amp); their gates are 44..50. Layer 1 has 18..23.
    constexpr int kLayer1Pitch = 18, kLayer1Start = 19, kLayer1Gate = 20, kLayer1Length = 21, kLayer1Freq = 22,
                  kLayer1Amp = 23;
    // 86..120 holds 35 ids, five roles for each of seven layers. 44..50 holds seven gates, one for
    // each of those layers.
    constexpr int kUpperLayersFirst = 86, kUpperLayersLast = 120, kUpperGatesFirst = 44, kUpperGatesLast = 50;
} // namespace

bool SampleData::isPlayable() const noexcept
{
    // The length must lie between 1 and the buffer's sample count, and the rate must be finite and
    // positive, because the renderer divides by rates and indexes up to the length.
    return audio != nullptr && audio->getNumChannels() >= 1 && lengthFrames >= 1
           && lengthFrames <= audio->getNumSamples() && std::isfinite (sampleRateHz) && sampleRateHz > 0.0;
}

//==============================================================================
// Targets

bool Sampler::decodeTarget (int target, int& layer, LayerTarget& role) noexcept
{
    // Layer indices are zero-based. Layer 1 of the ids is layer 0 here.
    switch (target)
    {
        case kLayer1Pitch:  layer = 0; role = LayerTarget::pitch;     return true;
        case kLayer1Start:  layer = 0; role = LayerTarget::start;     return true;
        case kLayer1Gate:   layer = 0; role = LayerTarget::gate;      return true;
        case kLayer1Length: layer = 0; role = LayerTarget::length;    return true;
        case kLayer1Freq:   layer = 0; role = LayerTarget::frequency; return true;
        case kLayer1Amp:    layer = 0; role = LayerTarget::amp;       return true;
        default: break;
    }
    if (target >= kUpperGatesFirst && target <= kUpperGatesLast)
    {
        // A gate id maps straight to a layer: 44 gives layer 1 and 50 gives layer 7.
        layer = 1 + target - kUpperGatesFirst;
        role = LayerTarget::gate;
        return true;
    }
    if (target >= kUpperLayersFirst && target <= kUpperLayersLast)
    {
        static constexpr LayerTarget order[] = { LayerTarget::pitch, LayerTarget::start, LayerTarget::length,
                                                 LayerTarget::frequency, LayerTarget::amp };
        // For example, target 93 is 7 past 86, so it gives layer 1 + 1 = 2 and role order[2],
        // which is length. Gates are absent from order because they have their own ids.
        layer = 1 + (target - kUpperLayersFirst) / 5;
        role = order[(target - kUpperLayersFirst) % 5];
        return true;
    }
    // For an unknown id, layer and role are left as they were.
    return false;
}

void Sampler::applyToLayer (Layer& layer, LayerTarget role, bool force, float x) noexcept
{
    switch (role)
    {
        case LayerTarget::pitch:
            // A forced pitch turns pitch tracking off, so renderLayer falls back to the stored
            // frequency. An unforced pitch passes the stored frequency, x and layer.pitchedHz to
            // rules::pitchedFrequency, and renderLayer then reads pitchedHz.
            if (force)
                layer.usePitched = false;
            else
            {
                rules::pitchedFrequency (layer.settings.frequencyHz.get(), x, layer.pitchedHz);
                layer.usePitched = true;
            }
            break;
        // The start and length offsets are stored raw here. updateRange adds them to the stored
        // start and span and clamps the sums.
        case LayerTarget::start:     layer.startOffset = x; break;
        case LayerTarget::length:    layer.spanOffset = x; break;
        case LayerTarget::gate:      layer.gate = x; break;
        case LayerTarget::frequency: layer.frequencyOffsetHz = rules::signal (x); break;
        // Amplitude goes through rules::level together with the force flag.
        case LayerTarget::amp:       layer.level = rules::level (force, x); break;
    }
}

void Sampler::applyTarget (int slot, int target, bool force, float x) noexcept
{
    int layer = 0;
    LayerTarget role {};
    // The slot and target are checked before the lock is taken. An unknown target costs nothing.
    if (! isSlot (slot) || ! decodeTarget (target, layer, role))
        return;
    auto& r = records[(size_t) slot];
    // process holds this same lock for a whole block, so a target set from elsewhere lands between
    // blocks.
    const juce::SpinLock::ScopedLockType hold (r.lock);
    applyToLayer (r.layers[(size_t) layer], role, force, x);
}

//==============================================================================
// Processing

void Sampler::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    // The record stays locked for the block. Loads, resets and applyTarget on this slot wait until
    // the block is done.
    const juce::SpinLock::ScopedLockType hold (r.lock);
    const bool multiChannel = r.multiChannel.get();
    // A rate that was never set, or is non-positive, becomes 48000. This keeps a zero divisor out
    // of the phase-increment formula.
    if (r.engineRateHz <= 0.0f)
        r.engineRateHz = 48000.0f;
    const float engineRateHz = r.engineRateHz;

    // Each block's settings snapshot and cached range live on the stack, one per layer.
    std::array<LayerBlock, kNumLayers> blocks;
    for (int n = 0; n < kNumLayers; ++n)
    {
        beginLayerBlock (r.layers[(size_t) n], blocks[(size_t) n], multiChannel);
        // prefetchBlock needs the fields that beginLayerBlock has just filled in.
        prefetchBlock (r.layers[(size_t) n], blocks[(size_t) n], io.numSamples);
    }

    for (int j = 0; j < io.numSamples; ++j)
    {
        // Modulation is applied per sample, unforced, before the layers render. A target changed
        // at sample j already affects sample j.
        applyModulation (io, j, [&r] (int t, float x) {
            int layer = 0;
            LayerTarget role {};
            if (decodeTarget (t, layer, role))
                applyToLayer (r.layers[(size_t) layer], role, false, x);
        });

        // A layer without audio is skipped entirely, so its phase does not advance.
        for (int n = 0; n < kNumLayers; ++n)
            if (blocks[(size_t) n].channelData != nullptr)
                renderLayer (r.layers[(size_t) n], blocks[(size_t) n], n, engineRateHz, multiChannel, io, j);
    }
}

void Sampler::beginLayerBlock (Layer& layer, LayerBlock& block, bool multiChannel) noexcept
{
    // A fresh LayerBlock drops the previous block's range and increment.
    block = LayerBlock {};
    const int m = layer.length.get();
    // With no audio or zero length, channelData stays null, and process treats the layer as
    // silent.
    if (layer.audio == nullptr || m < 1)
        return;
    auto& settings = layer.settings;
    block.channelData = layer.audio->getArrayOfReadPointers();
    block.length = m;
    // In multi-channel mode a layer writes up to kMaxOutputs of its channels. Otherwise it writes
    // only its first channel.
    block.outputChannels = multiChannel ? std::min (layer.channels.get(), kMaxOutputs) : 1;
    block.start = settings.start.get();
    block.span = settings.span.get();
    block.crossfade = settings.crossfade.get();
    block.referenceHz = settings.referenceHz.get();
    // A tune of 0 would divide by zero in the increment. It becomes 440 and is written back, so
    // getParameter then reports 440.
    if (block.referenceHz == 0.0f)
    {
        block.referenceHz = 440.0f;
        settings.referenceHz = block.referenceHz;
    }
    block.frequencyHz = settings.frequencyHz.get();
    block.loop = settings.loop.get();
    block.autoFrequency = settings.autoFrequency.get();
    // rateScale is the file's own rate. Together with referenceHz and the engine rate it gives
    // frames per output sample.
    block.rateScale = (double) layer.fileRateHz.get();
}

void Sampler::prefetchBlock (const Layer& layer, LayerBlock& block, int numSamples) noexcept
{
    // The layers' samples lie far apart, so each block restarts eight memory streams;
    // asking for the frames the block is likely to read hides most of that latency.
    if (block.channelData == nullptr || numSamples <= 0)
        return;
    // The range is computed first so that startIndex and segment are valid below.
    updateRange (layer, block);
    // reach is the number of frames the phase covers this block. An increment of 1.5 over 512
    // samples gives 768.
    const double reach = layer.phaseIncrement * (double) numSamples;
    // Prefetching is skipped when the phase lies outside the segment, or when reach is negative,
    // NaN or at least 65536. Comparisons with NaN fail, so NaN also lands here.
    if (! (layer.phase >= 0.0 && layer.phase < (double) block.segment && reach >= 0.0 && reach < 65536.0))
        return;
    const auto first = (long long) layer.phase + block.startIndex;
    // Two extra frames cover the interpolation's next frame and the rounding of reach. The last
    // frame is capped at the buffer length.
    const long long last = std::min (first + (long long) reach + 2, (long long) block.length);
    // This assumes 64-byte cache lines, so one prefetch is issued for every 16 floats.
    constexpr long long framesPerLine = 64 / (long long) sizeof (float);
    for (int c = 0; c < block.outputChannels; ++c)
        for (long long k = first; k < last; k += framesPerLine)
            __builtin_prefetch (block.channelData[c] + k);
}

void Sampler::updateRange (const Layer& layer, LayerBlock& block) noexcept
{
    // Range: the segment between the start and end indices, either order.
    const int m = block.length;
    // Example with m = 1001 (lastFrame 1000): start 0.25 and span 0.5 give startIndex 250 and
    // endIndex 500 + 250 = 750, a segment of 500.
    const float start = std::clamp (block.start + layer.startOffset, -1.0f, 1.0f);
    const float span = std::clamp (block.span + layer.spanOffset, -1.0f, 1.0f);
    const float lastFrame = (float) (m - 1);
    // A negative start wraps from the end. Start -0.25 gives -250, which wraps to 751. Span 0.5
    // then gives 1251, which wraps to 250, and the swap makes the range 250..751.
    int startIndex = wrapIndex ((long long) (start * lastFrame), m);
    int endIndex = wrapIndex ((long long) (lastFrame * span + (float) startIndex), m);
    // After the swap the segment is never negative. Playback always runs forward through the
    // segment, whatever the sign of span.
    if (endIndex < startIndex)
        std::swap (startIndex, endIndex);
    block.startIndex = startIndex;
    block.endIndex = endIndex;
    block.segment = endIndex - startIndex;
    // A crossfade of 0.1 over a 500-frame segment gives 50 frames, a crossfade start of 700 when
    // the end is 750, and a reciprocal of 0.02.
    block.crossfadeLength = (int) (block.crossfade * (float) block.segment);
    block.crossfadeStart = endIndex - block.crossfadeLength;
    block.crossfadeReciprocal = block.crossfadeLength > 0 ? 1.0f / (float) block.crossfadeLength : 0.0f;
    // The offsets are saved so that renderLayer recomputes the range only when modulation has
    // changed them.
    block.rangeStartOffset = layer.startOffset;
    block.rangeSpanOffset = layer.spanOffset;
    block.rangeValid = true;
}

// Inlined into the sample loop: it runs for eight layers every sample.
forcedinline void Sampler::renderLayer (Layer& layer, LayerBlock& block, int layerIndex, float engineRateHz,
                                        bool multiChannel, SlotIo& io, int j) noexcept
{
    const int m = block.length;
    // Start or length modulation at this sample moves the range at once. This check costs only two
    // float compares otherwise.
    if (! block.rangeValid || layer.startOffset != block.rangeStartOffset || layer.spanOffset != block.rangeSpanOffset)
        updateRange (layer, block);
    const int startIndex = block.startIndex;
    const int segment = block.segment;
    const int crossfadeLength = block.crossfadeLength;
    const int crossfadeStart = block.crossfadeStart;

    // Retrigger on a rising gate.
    if (layer.gate > 0.25f && layer.previousGate <= 0.25f)
        layer.phase = 0.0;
    // previousGate is stored every sample, so a gate held high retriggers only once.
    layer.previousGate = layer.gate;

    // Rate: the division only when the playback frequency has moved.
    const float baseHz = block.autoFrequency ? 440.0f : (layer.usePitched ? layer.pitchedHz : block.frequencyHz);
    // The frequency offset from modulation is added after the choice between auto, pitched and
    // stored frequency.
    const float playbackHz = baseHz + layer.frequencyOffsetHz;
    // The division runs only when the frequency has moved, or when the block is new.
    if (! block.incrementValid || playbackHz != block.incrementHz)
    {
        // Example: 440 Hz playback, a 44100 Hz file, a 440 Hz reference and a 48000 Hz engine give
        // 44100 / 48000 = 0.91875 frames per sample.
        layer.phaseIncrement = (double) playbackHz * block.rateScale / ((double) block.referenceHz * (double) engineRateHz);
        block.incrementHz = playbackHz;
        block.incrementValid = true;
    }

    // Loop: back into the segment, continuing after the crossfaded frames. Within one
    // segment past the end a subtraction is the exact remainder.
    if (block.loop && segment >= 1 && layer.phase >= segment)
    {
        const auto length = (double) segment;
        // With a 500-frame segment and a crossfade of 50, a phase of 501.3 wraps to 1.3 and
        // continues at 51.3. The first crossfadeLength frames are skipped because they were
        // already heard blended into the tail.
        const double wrapped = layer.phase < 2.0 * length ? layer.phase - length : std::fmod (layer.phase, length);
        layer.phase = wrapped + crossfadeLength;
    }

    // Past the segment with looping off, the layer is silent. Its phase still advances below.
    if (layer.phase < segment)
    {
        const auto whole = (long long) layer.phase;
        const long long u = whole + startIndex, v = u + 1;
        // Both interpolation frames must lie inside the buffer.
        if (u >= 0 && v < m)
        {
            const float w = (float) (layer.phase - (double) whole);
            // gain runs from 0 at crossfadeStart to 1 at endIndex, so the tail fades into the head
            // of the segment.
            const bool inCrossfade = u >= crossfadeStart && v >= crossfadeStart;
            const float gain = inCrossfade
                                   ? block.crossfadeReciprocal * (float) (layer.phase + startIndex - crossfadeStart)
                                   : 0.0f;
            // a and b are the matching frames from the segment start. With startIndex 250 and
            // crossfadeStart 700, u = 720 reads a = 270, and u = 750 reads a = 300. That is
            // exactly where a wrapped phase of 50 resumes.
            const auto a = (int) (u - crossfadeStart + startIndex), b = (int) (v - crossfadeStart + startIndex);
            const auto value = [&] (int c) {
                const float* s = block.channelData[c];
                // This is linear interpolation between frames u and v by the fractional phase w.
                const float plain = (1.0f - w) * s[u] + w * s[v];
                if (! inCrossfade)
                    return plain;
                return gain * ((1.0f - w) * s[a] + w * s[b]) + (1.0f - gain) * plain;
            };

            // Multi-channel mode sums every layer into shared outputs with +=. Mono mode gives
            // each layer its own output, indexed by layer, and assigns to it.
            if (multiChannel)
            {
                for (int c = 0; c < block.outputChannels; ++c)
                    io.outputs[c][j] += layer.level * value (c);
            }
            else
                io.outputs[layerIndex][j] = layer.level * value (0);
        }
    }

    // The phase advances even when nothing was written, so a stopped, unlooped layer keeps
    // drifting past its segment until it is retriggered.
    layer.phase += layer.phaseIncrement;
}

//==============================================================================
// Lifecycle and loading

void Sampler::exchangePatchState (ModuleProcessor& other) noexcept
{
    // The other processor is taken to be a Sampler. Whole records and sample paths are exchanged.
    auto& spare = static_cast<Sampler&> (other);
    records.swap (spare.records);
    std::swap (samplePaths, spare.samplePaths);
}

void Sampler::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    // The buffers are moved out under the lock. They are released only when dropped goes out of
    // scope, after the lock is freed.
    std::array<SampleBufferPtr, kNumLayers> dropped;
    {
        const juce::SpinLock::ScopedLockType hold (r.lock);
        for (int n = 0; n < kNumLayers; ++n)
        {
            auto& layer = r.layers[(size_t) n];
            dropped[(size_t) n] = std::move (layer.audio);
            layer = Layer {};
        }
        r.multiChannel = false;
        // With every layer emptied, the slot summary becomes 0 length and 0 Hz.
        updateSlotSummary (r);
    }
    for (auto& path : samplePaths[(size_t) slot])
        path.clear();
}

void Sampler::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    // A non-positive rate falls back to 48000, the same default that process uses.
    r.engineRateHz = sampleRateHz > 0.0f ? sampleRateHz : 48000.0f;
}

void Sampler::updateSlotSummary (Record& r) noexcept
{
    // Empty layers contribute 0, so the summary is the maximum length and rate over the loaded
    // layers.
    int longest = 0;
    float highest = 0.0f;
    for (const auto& layer : r.layers)
    {
        longest = std::max (longest, layer.length.get());
        highest = std::max (highest, layer.fileRateHz.get());
    }
    r.longestLength = longest;
    r.highestRateHz = highest;
}

SampleBufferPtr Sampler::exchangeLayer (int slot, int layer, SampleData data, bool* accepted)
{
    // A load is accepted only when the data is playable and the slot and layer exist.
    const bool playable = data.isPlayable() && isLayer (slot, layer);
    if (accepted != nullptr)
        *accepted = playable;
    // For an invalid slot or layer, the caller's buffer is handed straight back and nothing
    // changes.
    if (! isLayer (slot, layer))
        return std::move (data.audio);
    if (! playable)
        data = SampleData {};

    auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    auto& l = r.layers[(size_t) layer];
    // After the swap, data.audio holds the previous buffer. It is returned so the caller frees it
    // after the lock is released.
    std::swap (l.audio, data.audio);
    l.length = playable ? data.lengthFrames : 0;
    l.channels = playable ? l.audio->getNumChannels() : 0;
    l.fileRateHz = playable ? (float) data.sampleRateHz : 0.0f;
    updateSlotSummary (r);
    return std::move (data.audio);
}

bool Sampler::loadLayer (int slot, int layer, SampleData data)
{
    bool accepted = false;
    // The returned old buffer is released here, after exchangeLayer has given up the lock.
    exchangeLayer (slot, layer, std::move (data), &accepted);
    return accepted;
}

void Sampler::clearLayer (int slot, int layer)
{
    if (! isLayer (slot, layer))
        return;
    // Empty data is never playable, so this clears the layer and its stored path.
    exchangeLayer (slot, layer, SampleData {});
    samplePaths[(size_t) slot][(size_t) layer].clear();
}

//==============================================================================
// Page keys

bool Sampler::toggleAuto (int slot, int layer)
{
    if (! isLayer (slot, layer))
        return false;
    // The flag is flipped without the record lock.
    auto& flag = records[(size_t) slot].layers[(size_t) layer].settings.autoFrequency;
    flag = ! flag.get();
    return flag.get();
}

bool Sampler::toggleLoop (int slot, int layer)
{
    if (! isLayer (slot, layer))
        return false;
    const bool on = ! records[(size_t) slot].layers[(size_t) layer].settings.loop.get();
    // The toggle goes through setParameter so that switching the loop on also restarts the layer.
    setParameter (slot, "msampLoop", layer, on ? 1.0 : 0.0);
    return on;
}

bool Sampler::toggleMultiChannel (int slot)
{
    if (! isSlot (slot))
        return false;
    auto& flag = records[(size_t) slot].multiChannel;
    flag = ! flag.get();
    return flag.get();
}

void Sampler::play (int slot, int layer)
{
    if (! isLayer (slot, layer))
        return;
    auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    // Playback restarts at the segment start on the next sample.
    r.layers[(size_t) layer].phase = 0.0;
}

//==============================================================================
// Stored parameters

bool Sampler::setParameter (int slot, std::string_view id, int index, double value)
{
    if (! isSlot (slot))
        return false;
    auto& r = records[(size_t) slot];
    // Multi-channel mode belongs to the slot, so the index is ignored.
    if (id == "samplerMultiChMode")
    {
        r.multiChannel = value != 0.0;
        return true;
    }
    if (index < 0 || index >= kNumLayers)
        return false;

    auto& layer = r.layers[(size_t) index];
    auto& s = layer.settings;
    // Values are narrowed to float and then clamped: start and length to -1..1, crossfade to 0..1,
    // frequency and tune to 0..20000.
    const auto v = (float) value;
    if (id == "msampStart")
        s.start = std::clamp (v, -1.0f, 1.0f);
    else if (id == "msampLength")
        s.span = std::clamp (v, -1.0f, 1.0f);
    else if (id == "msampXfade")
        s.crossfade = std::clamp (v, 0.0f, 1.0f);
    else if (id == "msampFreq")
        s.frequencyHz = std::clamp (v, 0.0f, 20000.0f);
    else if (id == "msampTune")
        s.referenceHz = std::clamp (v, 0.0f, 20000.0f);
    else if (id == "msampAuto")
        s.autoFrequency = value != 0.0;
    else if (id == "msampLoop")
    {
        // Switching the loop on restarts the layer, so the loop begins at its start.
        const juce::SpinLock::ScopedLockType hold (r.lock);
        // Only this branch writes phase, which process reads under the same lock.
        const bool on = value != 0.0;
        if (on && ! s.loop.get())
            layer.phase = 0.0;
        s.loop = on;
    }
    else
        return false;
    return true;
}

std::optional<double> Sampler::getParameter (int slot, std::string_view id, int index) const
{
    if (! isSlot (slot))
        return {};
    const auto& r = records[(size_t) slot];
    if (id == "samplerMultiChMode")
        return toUnitFlag (r.multiChannel.get());
    if (index < 0 || index >= kNumLayers)
        return {};

    const auto& s = r.layers[(size_t) index].settings;
    if (id == "msampStart")  return s.start.get();
    if (id == "msampLength") return s.span.get();
    if (id == "msampXfade")  return s.crossfade.get();
    if (id == "msampFreq")   return s.frequencyHz.get();
    if (id == "msampTune")   return s.referenceHz.get();
    if (id == "msampLoop")   return toUnitFlag (s.loop.get());
    if (id == "msampAuto")   return toUnitFlag (s.autoFrequency.get());
    // Unknown ids and out-of-range layers give an empty optional.
    return {};
}

bool Sampler::setTextParameter (int slot, std::string_view id, int index, const std::string& value)
{
    if (id != "sample" || ! isLayer (slot, index))
        return false;
    // Only the path string is stored here. No audio is loaded.
    samplePaths[(size_t) slot][(size_t) index] = value;
    return true;
}

std::optional<std::string> Sampler::getTextParameter (int slot, std::string_view id, int index) const
{
    if (id != "sample" || ! isLayer (slot, index))
        return {};
    return samplePaths[(size_t) slot][(size_t) index];
}

//==============================================================================
// For the screens

int Sampler::layerLength (int slot, int layer) const noexcept
{
    return isLayer (slot, layer) ? records[(size_t) slot].layers[(size_t) layer].length.get() : 0;
}

SampleBuffer Sampler::layerWaveform (int slot, int layer, int points) const
{
    // The buffer starts with two channels and the requested points. A negative count becomes 0.
    SampleBuffer waveform (2, std::max (points, 0));
    int channels = 0, shown = 0;
    if (isLayer (slot, layer) && points > 0)
    {
        const auto& r = records[(size_t) slot];
        const juce::SpinLock::ScopedLockType hold (r.lock);
        const auto& l = r.layers[(size_t) layer];
        // The frame count is capped at the buffer's sample count so reads stay inside the buffer.
        const int frames = l.audio != nullptr ? std::min (l.length.get(), l.audio->getNumSamples()) : 0;
        channels = l.audio != nullptr ? std::min (2, l.audio->getNumChannels()) : 0;
        // Decimation: 48000 frames shown at 100 points read every 480th frame. With fewer frames
        // than points, each frame appears once.
        shown = std::min (points, frames);
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < shown; ++j)
                waveform.setSample (c, j, l.audio->getSample (c, (int) ((juce::int64) j * frames / shown)));
    }
    // The buffer is shrunk to the channels and points actually filled, keeping their content.
    waveform.setSize (channels, channels > 0 ? shown : 0, true, false, true);
    return waveform;
}

int Sampler::layerChannels (int slot, int layer) const noexcept
{
    return isLayer (slot, layer) ? records[(size_t) slot].layers[(size_t) layer].channels.get() : 0;
}

float Sampler::layerRate (int slot, int layer) const noexcept
{
    return isLayer (slot, layer) ? records[(size_t) slot].layers[(size_t) layer].fileRateHz.get() : 0.0f;
}

int Sampler::longestLayerLength (int slot) const noexcept
{
    // The summary is kept current by updateSlotSummary on every load, clear and reset.
    return isSlot (slot) ? records[(size_t) slot].longestLength.get() : 0;
}

float Sampler::highestLayerRate (int slot) const noexcept
{
    return isSlot (slot) ? records[(size_t) slot].highestRateHz.get() : 0.0f;
}

//==============================================================================
void registerSamplerModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    // Each type has one processor, which serves all of its slots.
    set[ModuleType::SAM] = std::make_unique<Sampler> (context);
    set[ModuleType::GRA] = std::make_unique<Granular> (context);
}
} // namespace sonavor
