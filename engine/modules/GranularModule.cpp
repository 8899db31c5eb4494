// GRA: live recording, grain scheduling, windowed grain voices and their stereo mix.
#include "engine/modules/SamplerModules.h"

#include "engine/TargetRules.h"
#include "engine/modules/GrainWindows.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sonavor
{
namespace
{
    // These are the target ids this module answers to. Any other id falls to the default case of
    // applyToRecord and is ignored.
    enum GranularTarget : int
    {
        pitchTarget = 24, startTarget = 25, lengthTarget = 26, freqTarget = 27, ampTarget = 28,
        in1Target = 132, recordGateTarget = 133, grainRateTarget = 134, grainDurationTarget = 135,
        grainCountTarget = 136, randomTarget = 137, dubTarget = 138, blendTarget = 139, panTarget = 140,
        in2Target = 141, panRandomTarget = 142, textureTarget = 159, triggerTarget = 160
    };

    // This rate is reported for a slot with no source. It is also the fallback engine rate when a
    // live buffer is sized before a sample rate is known.
    constexpr float kEmptySourceRateHz = 44100.0f;
    // Two things share this value: the trigger fires on an upward crossing of it, and the record
    // gate opens at or above it.
    constexpr float kTriggerThreshold = 0.25f;
    // This sets the length of a live recording buffer; at 48000 Hz it holds 480000 stereo frames.
    constexpr float kLiveSeconds = 10.0f;
    // Countdowns stay far inside int even for grain rates near zero.
    constexpr float kLongestPeriodSamples = 1.0e9f;

    float baseFrequency (const auto& s) noexcept
    {
        return std::clamp (s.frequencyHz.get() + s.frequencyFineHz.get(), 0.0f, 20000.0f);
    }
    // Each helper adds a modulation offset to the stored value and clamps the sum. Here the grain
    // count never falls below one voice.
    float grainCount (const auto& s, const auto& o) noexcept
    {
        return std::clamp (s.grainCount.get() + o.grainCount, 1.0f, 1000.0f);
    }
    float randomness (const auto& s, const auto& o) noexcept
    {
        return std::clamp (s.randomness.get() + o.randomness, 0.0f, 1.0f);
    }
    float grainRateHz (const auto& s, const auto& o) noexcept
    {
        // The stored rate and its fine part are clamped before the offset is added. So a stored
        // 25000 Hz with an offset of -10000 gives 10000 Hz, not 15000.
        const float storedRateHz = std::clamp (s.grainRateHz.get() + s.grainRateFineHz.get(), 0.0f, 20000.0f);
        return std::clamp (storedRateHz + o.grainRateHz, 0.0f, 20000.0f);
    }
    float grainDurationMs (const auto& s, const auto& o) noexcept
    {
        return std::clamp (s.grainDurationMs.get() + o.grainDurationMs, 1.0f, 200.0f);
    }
    float startOf (const auto& s, const auto& o) noexcept { return std::clamp (s.start.get() + o.start, -1.0f, 1.0f); }
    float spanOf (const auto& s, const auto& o) noexcept { return std::clamp (s.span.get() + o.span, -1.0f, 1.0f); }
    float panOf (const auto& s, const auto& o) noexcept { return std::clamp (s.pan.get() + o.pan, -1.0f, 1.0f); }
    float panRandomness (const auto& s, const auto& o) noexcept
    {
        return std::clamp (s.panRandomness.get() + o.panRandomness, 0.0f, 1.0f);
    }
    float dubOf (const auto& s, const auto& o) noexcept { return std::clamp (s.dub.get() + o.dub, 0.0f, 1.0f); }
    float blendOf (const auto& s, const auto& o) noexcept { return std::clamp (s.blend.get() + o.blend, 0.0f, 1.0f); }
    // The cap keeps texture * 7 in renderGrains below 7. The top value, 0.999, gives shape 6
    // blended 0.993 toward shape 7, so no read asks for a ninth shape.
    float textureOf (const auto& s, const auto& o) noexcept { return std::clamp (s.texture.get() + o.texture, 0.0f, 0.999f); }
} // namespace

//==============================================================================
// Targets

void Granular::applyToRecord (Record& r, int target, bool force, float x) noexcept
{
    auto& run = r.run;
    auto& o = run.offsets;
    switch (target)
    {
        // When not forced, the pitch target makes later grains use run.pitchedHz instead of the
        // base frequency. A forced update returns grains to the stored frequency.
        case pitchTarget:
            if (force)
                run.usePitched = false;
            else
            {
                rules::pitchedFrequency (baseFrequency (r.settings), x, run.pitchedHz);
                run.usePitched = true;
            }
            break;
        // These are modulation offsets. The helpers above add each one to its stored setting and
        // clamp the sum whenever a grain is started or rendered.
        case startTarget:         o.start = x; break;
        case lengthTarget:        o.span = x; break;
        case freqTarget:          run.frequencyOffsetHz = rules::signal (x); break;
        case ampTarget:           run.level = rules::level (force, x); break;
        // The updated flags record that this input arrived during the current sample.
        // recordLiveInput reads them and then clears them.
        case in1Target:           run.inputL = x; run.inputLUpdated = ! force; break;
        case in2Target:           run.inputR = x; run.inputRUpdated = ! force; break;
        // An unrouted record gate stops recording, as before it was first routed.
        case recordGateTarget:    run.recordGate = force ? 0.0f : std::clamp (x, -1.0f, 1.0f); break;
        case grainRateTarget:     o.grainRateHz = x; break;
        case grainDurationTarget: o.grainDurationMs = x; break;
        case grainCountTarget:    o.grainCount = x; break;
        case randomTarget:        o.randomness = x; break;
        case dubTarget:           o.dub = x; break;
        case blendTarget:         o.blend = x; break;
        case panTarget:           o.pan = x; break;
        case panRandomTarget:     o.panRandomness = x; break;
        case textureTarget:       o.texture = x; break;
        // A rising crossing of 0.25 (e.g. 0.1 then 0.3) zeroes the countdown, so process starts a
        // grain on this sample; holding at 0.3 fires nothing more. While unforced, triggerMode
        // stops process from counting down, so grains follow only the trigger.
        case triggerTarget:
            if (! force && x >= kTriggerThreshold && run.previousTrigger < kTriggerThreshold)
                run.countdown = 0;
            run.previousTrigger = x;
            run.triggerMode = ! force;
            break;
        default: break;
    }
}

void Granular::applyTarget (int slot, int target, bool force, float x) noexcept
{
    if (! isSlot (slot))
        return;
    auto& r = records[(size_t) slot];
    // The same per-record spin lock is held by process, the loaders and sourceSample, so a target
    // change never lands in the middle of a processed block.
    const juce::SpinLock::ScopedLockType hold (r.lock);
    applyToRecord (r, target, force, x);
}

//==============================================================================
// Processing

double Granular::nextRandom (Runtime& run) noexcept
{
    // The function returns the fractional part of the state squared and keeps 19 plus that
    // fraction as the next state. For example, state 19.5 squares to 380.25, returns 0.25 and
    // leaves 19.25. Results lie in [0, 1), and the sequence depends only on the starting state.
    const double square = run.randomState * run.randomState;
    const double x = square - std::floor (square);
    run.randomState = x + 19.0;
    return x;
}

float Granular::WindowView::read (int shape, float phase) const noexcept
{
    // This interpolates linearly between frame i and the next frame, which wraps to frame 0 of the
    // same shape. Phase 10.25 gives 0.75 * frame 10 + 0.25 * frame 11. Any index outside the table
    // reads as 0, so an empty view (totalFrames 0) yields silence.
    const int i = (int) phase;
    const float w = phase - (float) i;
    const int next = i + 1 >= shapeFrames ? 0 : i + 1;
    const int base = shape * shapeFrames;
    const auto at = [this] (int k) { return k >= 0 && k < totalFrames ? data[k] : 0.0f; };
    return (1.0f - w) * at (base + i) + w * at (base + next);
}

float Granular::WindowView::readBlend (int shape, float blend, float phase) const noexcept
{
    const int i = (int) phase;
    const int next = i + 1 >= shapeFrames ? 0 : i + 1;
    const int base = shape * shapeFrames;
    // Inside the table (the usual case) both shapes are read without a check per frame.
    if (i >= 0 && base >= 0 && base + shapeFrames + std::max (i, next) < totalFrames)
    {
        const float w = phase - (float) i;
        const float* lower = data + base;
        const float* upper = lower + shapeFrames;
        // This crossfades the two shapes: blend 0 gives only the lower shape, blend 1 only the
        // upper one, and 0.25 weights them 3:1.
        return (1.0f - blend) * ((1.0f - w) * lower[i] + w * lower[next])
               + blend * ((1.0f - w) * upper[i] + w * upper[next]);
    }
    return (1.0f - blend) * read (shape, phase) + blend * read (shape + 1, phase);
}

void Granular::WindowView::prefetch (int shape, float phase) const noexcept
{
    // The negated test also rejects NaN. __builtin_prefetch only hints to the cache and changes no
    // result.
    if (! (phase >= 0.0f && phase < (float) shapeFrames))
        return;
    const int k = shape * shapeFrames + (int) phase;
    if (k >= 0 && k + shapeFrames < totalFrames)
    {
        __builtin_prefetch (data + k);
        __builtin_prefetch (data + k + shapeFrames);
    }
}

Granular::WindowView Granular::windowOf (const Record& r) const noexcept
{
    // A loaded window holds eight shapes of windowLength frames each, laid out one after another
    // like the built-in table.
    if (r.window != nullptr)
        return { r.window->getReadPointer (0), r.windowLength.get(), 8 * r.windowLength.get() };
    // Until prepareType has cached the built-in pointer it is null, and totalFrames 0 then makes
    // every read return 0.
    const float* builtIn = builtInWindow.get();
    return { builtIn, GrainWindows::kShapeFrames,
             builtIn != nullptr ? GrainWindows::kNumShapes * GrainWindows::kShapeFrames : 0 };
}

void Granular::recordLiveInput (Record& r) noexcept
{
    auto& run = r.run;
    const int length = r.sourceLength.get();
    // Either the record gate target or the stored record flag opens recording on its own.
    const bool gateOpen = run.recordGate >= kTriggerThreshold || r.settings.record.get();
    if (r.settings.live.get() && r.source != nullptr && length > 0 && gateOpen)
    {
        // One routed input records on both channels.
        if (run.inputLUpdated && ! run.inputRUpdated)
            run.inputR = run.inputL;
        else if (run.inputRUpdated && ! run.inputLUpdated)
            run.inputL = run.inputR;

        // dub weighs what is already recorded against the input. Dub 0 overwrites and dub 1 keeps
        // the old sample; dub 0.25 turns old 0.8 and input 0.4 into 0.2 + 0.3 = 0.5.
        const float dub = dubOf (r.settings, run.offsets);
        // The source can be replaced by a shorter one while writeIndex keeps its value. An
        // out-of-range index then skips the write and is wrapped below.
        if (run.writeIndex >= 0 && run.writeIndex < length)
        {
            float* left = r.source->getWritePointer (0);
            left[run.writeIndex] = left[run.writeIndex] * dub + (1.0f - dub) * run.inputL;
            // A mono source records only the left input.
            if (r.source->getNumChannels() >= 2)
            {
                float* right = r.source->getWritePointer (1);
                right[run.writeIndex] = right[run.writeIndex] * dub + (1.0f - dub) * run.inputR;
            }
        }
        // Writing wraps to frame 0, so the buffer always holds the most recent length frames.
        if (++run.writeIndex >= length)
            run.writeIndex = 0;
    }
    // The flags tell what arrived during this sample only.
    run.inputLUpdated = run.inputRUpdated = false;
}

void Granular::startGrain (Record& r, int windowFrames) noexcept
{
    auto& s = r.settings;
    auto& run = r.run;
    auto& o = run.offsets;
    const int length = r.sourceLength.get();
    // Three random values are drawn for every grain in a fixed order, so the sequence stays the
    // same whether or not randomness is zero.
    const auto r1 = (float) nextRandom (run), r2 = (float) nextRandom (run), r3 = (float) nextRandom (run);

    const float durationMs = grainDurationMs (s, o);
    // Randomness spreads the duration by up to a quarter either way. For example, 100 ms with
    // randomness 1 and r1 = 0.9 gives 100 + 0.4 * 100 * 0.5 = 120 ms, which is 5760 samples at
    // 48000 Hz.
    const float grainMs = std::clamp (durationMs + (r1 - 0.5f) * durationMs * randomness (s, o) * 0.5f, 1.0f, 200.0f);
    const int durationSamples = (int) (r.engineRateHz.get() * 0.001f * grainMs);

    const float start = startOf (s, o);
    const float span = spanOf (s, o);
    // The grain starts between a quarter and three quarters of span past start. Start 0.2, span
    // 0.4 and r2 = 0.5 give 0.4, which is frame 399 of a 1000-frame source. A negative position
    // starts at frame 0.
    const float position = std::min (start + (r2 + 0.5f) * span * 0.5f, 1.0f);
    const int startFrame = position < 0.0f ? 0 : std::clamp ((int) ((float) (length - 1) * position), 0, length - 1);

    const float pan = panOf (s, o);
    const float panSpread = panRandomness (s, o);

    const float tuneCents = std::clamp (s.tuneCents.get(), -1200.0f, 1200.0f);
    // The clamped tuning is written back to the stored setting.
    s.tuneCents = tuneCents;
    // Tune sets the frequency at which a grain plays one source frame per sample. With tune 0 that
    // is 440 Hz, so a grain at 880 Hz advances two frames per sample and one at 220 Hz half a
    // frame.
    const float tuneHz = 440.0f * std::exp2 (tuneCents / 1200.0f);
    const float frequencyHz = (run.usePitched ? run.pitchedHz : baseFrequency (s)) + run.frequencyOffsetHz;

    auto& v = run.voices;
    const auto i = (size_t) run.nextVoice;
    v.position[i] = (float) startFrame;
    v.positionIncrement[i] = frequencyHz / tuneHz;
    v.age[i] = 0.0f;
    v.duration[i] = (float) durationSamples;
    v.windowPhase[i] = 0.0f;
    // This is the whole number of window frames per grain sample, from integer division: 307200 /
    // 5760 = 53. A zero-length grain gets increment 0 and has its sounding bit cleared.
    v.windowIncrement[i] = (float) (durationSamples > 0 ? windowFrames / durationSamples : 0);
    // Pan maps -1..1 to 0..1, where 0 is fully left in renderGrains. Pan 0 with spread 1 and r3 =
    // 0.9 gives 0.4 inside the clamp, and so 0.7.
    v.pan[i] = 0.5f + 0.5f * std::clamp (pan + panSpread * (r3 - 0.5f), -1.0f, 1.0f);
    // Voice i's sounding flag is bit i % 64 of word i / 64.
    const std::uint64_t bit = std::uint64_t { 1 } << (i % 64);
    if (durationSamples > 0)
        v.sounding[i / 64] |= bit;
    else
        v.sounding[i / 64] &= ~bit;
    // Voices are reused in turn below the grain count. Count 3 cycles through 0, 1, 2; count 2.5
    // also reaches voice 2, since 3 is the first index not below it.
    run.nextVoice = (float) (run.nextVoice + 1) >= grainCount (s, o) ? 0 : run.nextVoice + 1;
}

int Granular::nextCountdown (Record& r) noexcept
{
    auto& s = r.settings;
    auto& run = r.run;
    const float rateHz = grainRateHz (s, run.offsets);
    const float engineRateHz = r.engineRateHz.get();
    // The period is the engine rate divided by the grain rate, in samples. A rate of 0 gives one
    // grain per second of engine time, and clamping to 1e9 keeps the int conversion in range.
    const float period = rateHz == 0.0f ? engineRateHz : engineRateHz / rateHz;
    const float wholePeriod = std::trunc (std::clamp (period, -kLongestPeriodSamples, kLongestPeriodSamples));
    const auto r4 = (float) nextRandom (run);
    // Jitter is up to an eighth of the period either way, scaled by 1 - randomness. At 48000 Hz
    // and 100 grains/s the period is 480 samples; with randomness 0 and r4 = 0.9 it becomes 480 +
    // 480 * 0.4 * 0.25 = 528.
    return (int) (wholePeriod + wholePeriod * (r4 - 0.5f) * (1.0f - randomness (s, run.offsets)) * 0.25f);
}

void Granular::renderGrains (Record& r, const WindowView& window, float& left, float& right) noexcept
{
    const int length = r.sourceLength.get();
    // Without a source, left and right stay as they came in.
    if (r.source == nullptr || length < 1)
        return;
    auto& s = r.settings;
    auto& run = r.run;
    auto& v = run.voices;
    const auto sourceLength = (float) length;
    // channelA feeds the left sum and channelB the right. A mono source reads channel 0 for both.
    const float* a = r.source->getReadPointer (r.channelA);
    const float* b = r.source->getReadPointer (r.channelB);

    // Texture picks a pair of adjacent shapes and the crossfade between them. For example, 0.5
    // becomes 3.5, halfway from shape 3 to shape 4.
    const float texture = textureOf (s, run.offsets) * 7.0f;
    const int shape = (int) texture;
    const float blend = texture - (float) shape;
    const auto windowFrames = (float) window.shapeFrames;
    const float count = grainCount (s, run.offsets);

    // Voices 0 .. count - 1 that sound, in index order; the others keep their state.
    // Summed locally (the outputs might alias the voice arrays) and added once.
    float sumLeft = left, sumRight = right;
    // Only voices below the grain count are rendered, capped at kMaxVoices.
    const int limit = count > 0.0f ? std::min (kMaxVoices, (int) std::ceil (count)) : 0;   // i < count for i < limit
    for (int word = 0; word * 64 < limit; ++word)
    {
        std::uint64_t bits = v.sounding[(size_t) word];
        // The last, partial word is masked to the voices below limit. With limit 70, word 1 keeps
        // bits 0 to 5, which are voices 64 to 69.
        if (limit - word * 64 < 64)
            bits &= (std::uint64_t { 1 } << (limit - word * 64)) - 1;
        // Clearing the lowest set bit on each pass, with countr_zero finding it, visits the
        // sounding voices from the lowest index up.
        for (; bits != 0; bits &= bits - 1)
        {
            const int i = word * 64 + std::countr_zero (bits);
            const auto k = (size_t) i;

            // The source may have changed length since the grain started.
            float position = v.position[k];
            // A position outside the source, NaN included, is wrapped. In a 1000-frame source
            // 1003.5 becomes 3.5 and -2 becomes 998; anything still out of range restarts at 0.
            if (! (position >= 0.0f && position < sourceLength))
            {
                position = std::fmod (position, sourceLength);
                if (position < 0.0f)
                    position += sourceLength;
                if (! (position >= 0.0f && position < sourceLength))
                    position = 0.0f;
                v.position[k] = position;
            }
            const int p0 = (int) position;
            // The frame after the last one is frame 0, so interpolation wraps around the source.
            const int p1 = p0 + 1 >= length ? p0 + 1 - length : p0 + 1;
            const float w = position - (float) p0;

            float phase = v.windowPhase[k];
            // A phase at or past the window's end, e.g. after a shorter loaded window replaces a
            // longer one, is wrapped back into it.
            if (! (phase < windowFrames))
            {
                phase = std::fmod (phase, windowFrames);
                v.windowPhase[k] = phase;
            }
            const float windowValue = window.readBlend (shape, blend, phase);

            // The window frames this voice reads next sample are far apart in a large
            // table; ask for them now so they are cached by the time the voice comes round.
            window.prefetch (shape, phase + v.windowIncrement[k]);

            const float pan = v.pan[k];
            // The pan is linear: the left channel gets 1 - pan and the right gets pan, each
            // applied to the value interpolated between p0 and p1.
            sumLeft += (1.0f - pan) * windowValue * ((1.0f - w) * a[p0] + w * a[p1]);
            sumRight += pan * windowValue * ((1.0f - w) * b[p0] + w * b[p1]);

            v.position[k] = position + v.positionIncrement[k];
            v.windowPhase[k] += v.windowIncrement[k];
            v.age[k] += 1.0f;
            // The voice stops sounding once its age reaches its duration in samples. The negated
            // test also ends a grain whose duration is NaN.
            if (! (v.age[k] < v.duration[k]))
                v.sounding[(size_t) word] &= ~(std::uint64_t { 1 } << (i % 64));
        }
    }
    left = sumLeft;
    right = sumRight;
}

void Granular::process (SlotIo& io) noexcept
{
    auto& r = records[(size_t) io.slot];
    // The lock is held for the whole block, so loads and target changes that take it wait until
    // the block ends.
    const juce::SpinLock::ScopedLockType hold (r.lock);
    const WindowView window = windowOf (r);
    auto& s = r.settings;
    auto& run = r.run;

    for (int j = 0; j < io.numSamples; ++j)
    {
        // Routed modulation is applied on each sample before recording and scheduling, so a
        // trigger or gate change takes effect on that same sample.
        applyModulation (io, j, [&r] (int t, float x) { applyToRecord (r, t, false, x); });

        recordLiveInput (r);

        // In trigger mode the countdown reaches 0 only through the trigger target; otherwise it
        // drops by one each sample.
        if (run.countdown > 0)
        {
            if (! run.triggerMode)
                --run.countdown;
        }
        else
        {
            if (r.source != nullptr && r.sourceLength.get() > 0)
                startGrain (r, window.shapeFrames);
            // A new countdown is drawn even without a source, so the grain timing keeps running
            // while the slot is empty.
            run.countdown = nextCountdown (r);
        }

        float left = 0.0f, right = 0.0f;
        renderGrains (r, window, left, right);

        // run.level comes from the amp target, and outputLevel is the stored grLevel value.
        const float gain = run.level * s.outputLevel.get();
        left *= gain;
        right *= gain;
        if (s.live.get())
        {
            // In live mode, blend mixes the grains with the incoming input: blend 1 gives only
            // grains and 0 only the input.
            const float blend = blendOf (s, run.offsets);
            left = left * blend + (1.0f - blend) * run.inputL;
            right = right * blend + (1.0f - blend) * run.inputR;
        }
        io.outputs[0][j] = std::clamp (left, -1.0f, 1.0f);
        io.outputs[1][j] = std::clamp (right, -1.0f, 1.0f);
    }
}

Granular::WorkingValues Granular::workingValues (int slot) const noexcept
{
    if (! isSlot (slot))
        return {};
    const auto& s = records[(size_t) slot].settings;
    const auto& o = records[(size_t) slot].run.offsets;
    // These are the same clamped sums that processing uses, so they show effective values. They
    // are read without taking the record lock.
    return { grainRateHz (s, o), grainDurationMs (s, o), grainCount (s, o), randomness (s, o), dubOf (s, o),
             blendOf (s, o), panOf (s, o), panRandomness (s, o), textureOf (s, o), startOf (s, o), spanOf (s, o) };
}

//==============================================================================
// Lifecycle and loading

void Granular::exchangePatchState (ModuleProcessor& other) noexcept
{
    // other must be a Granular. The whole records array and both path lists change places with it.
    auto& spare = static_cast<Granular&> (other);
    records.swap (spare.records);
    std::swap (sourcePaths, spare.sourcePaths);
    std::swap (windowPaths, spare.windowPaths);
}

void Granular::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    // The buffers are moved out under the lock and freed when these locals leave scope, after the
    // lock has been released.
    SampleBufferPtr droppedSource, droppedWindow;
    {
        const juce::SpinLock::ScopedLockType hold (r.lock);
        droppedSource = std::move (r.source);
        droppedWindow = std::move (r.window);
        r.settings = Settings {};
        r.sourceRateHz = kEmptySourceRateHz;
        r.sourceChannels = 0;
        r.sourceLength = 0;
        r.channelA = r.channelB = 0;
        r.windowLength = 0;
        // Resetting Runtime also resets the voices, offsets, countdown and random state.
        r.run = Runtime {};
    }
    sourcePaths[(size_t) slot].clear();
    windowPaths[(size_t) slot].clear();
}

// The built-in windows take about 10 MB and a few tens of ms to compute: built once, the
// first time a slot becomes granular.
void Granular::prepareType()
{
    // The pointer is cached once per module, and GrainWindows::builtIn builds the table at most
    // once for the whole program.
    if (builtInWindow.get() == nullptr)
        builtInWindow = GrainWindows::builtIn().data();
}

void Granular::typeAssigned (int) { prepareType(); }

void Granular::setSampleRate (int slot, float sampleRateHz)
{
    // engineRateHz sets grain lengths in samples, grain spacing and the size of any new live
    // buffer. The slot is not checked here.
    records[(size_t) slot].engineRateHz = sampleRateHz;
}

SampleBufferPtr Granular::exchangeSource (int slot, SampleData data, bool* accepted)
{
    // accepted is set before anything changes; it is false for a bad slot or unplayable data.
    const bool playable = isSlot (slot) && data.isPlayable();
    if (accepted != nullptr)
        *accepted = playable;
    // With a bad slot, the data's buffer goes straight back to the caller.
    if (! isSlot (slot))
        return std::move (data.audio);
    // Unplayable data is replaced by an empty SampleData, so the slot ends up with zero length and
    // with that empty value's buffer.
    if (! playable)
        data = SampleData {};

    auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    std::swap (r.source, data.audio);
    const int channels = playable ? r.source->getNumChannels() : 0;
    r.sourceChannels = channels;
    r.sourceLength = playable ? data.lengthFrames : 0;
    r.sourceRateHz = playable ? (float) data.sampleRateHz : kEmptySourceRateHz;
    r.channelA = 0;
    r.channelB = channels >= 2 ? 1 : 0;
    // The previous buffer is returned so the caller can free it outside the lock.
    return std::move (data.audio);
}

bool Granular::loadSource (int slot, SampleData data)
{
    bool accepted = false;
    // The returned old buffer is discarded here, after exchangeSource has released the lock.
    exchangeSource (slot, std::move (data), &accepted);
    return accepted;
}

void Granular::clearSource (int slot)
{
    if (! isSlot (slot))
        return;
    exchangeSource (slot, SampleData {});
    // The stored path is cleared along with the audio.
    sourcePaths[(size_t) slot].clear();
}

SampleBufferPtr Granular::exchangeWindow (int slot, SampleData data, bool* accepted)
{
    // A window is accepted if it has at least one channel and at least eight frames that fit
    // inside the buffer.
    const bool usable = isSlot (slot) && data.audio != nullptr && data.audio->getNumChannels() >= 1
                        && data.lengthFrames >= GrainWindows::kNumShapes
                        && data.lengthFrames <= data.audio->getNumSamples();
    if (accepted != nullptr)
        *accepted = usable;
    if (! isSlot (slot))
        return std::move (data.audio);
    if (! usable)
        data = SampleData {};

    auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    std::swap (r.window, data.audio);
    // The frames are split evenly among the eight shapes, and any remainder is never read: 8003
    // frames give 1000 per shape.
    r.windowLength = usable ? data.lengthFrames / GrainWindows::kNumShapes : 0;
    return std::move (data.audio);
}

bool Granular::loadWindow (int slot, SampleData data)
{
    bool accepted = false;
    exchangeWindow (slot, std::move (data), &accepted);
    return accepted;
}

void Granular::clearWindow (int slot)
{
    if (! isSlot (slot))
        return;
    exchangeWindow (slot, SampleData {});
    windowPaths[(size_t) slot].clear();
}

//==============================================================================
// Page keys

void Granular::installLiveBuffer (int slot, bool live)
{
    auto& r = records[(size_t) slot];
    float rateHz = r.engineRateHz.get();
    if (! (rateHz > 0.0f))
        rateHz = kEmptySourceRateHz;
    // At 48000 Hz this gives 480000 frames per channel; before any engine rate is set, 44100 Hz
    // gives 441000.
    const int frames = (int) (rateHz * kLiveSeconds);

    SampleBufferPtr fresh;
    if (live)
    {
        // The buffer is allocated and cleared before the lock is taken, so the lock is held only
        // for the swap.
        fresh = std::make_unique<SampleBuffer> (2, frames);
        fresh->clear();
    }
    SampleBufferPtr dropped;
    {
        const juce::SpinLock::ScopedLockType hold (r.lock);
        // Whatever source was there, a loaded sample or an earlier live buffer, is dropped and
        // freed after the lock.
        dropped = std::move (r.source);
        r.source = std::move (fresh);
        r.sourceChannels = live ? 2 : 0;
        r.sourceLength = live ? frames : 0;
        r.sourceRateHz = live ? rateHz : kEmptySourceRateHz;
        r.channelA = 0;
        r.channelB = live ? 1 : 0;
        // Recording restarts from frame 0 of the new buffer.
        r.run.writeIndex = 0;
        r.settings.live = live;
        // Leaving live mode also stops recording.
        if (! live)
            r.settings.record = false;
    }
    // A live buffer has no file behind it, so the stored sample path is cleared.
    sourcePaths[(size_t) slot].clear();
}

bool Granular::toggleLive (int slot)
{
    if (! isSlot (slot))
        return false;
    const bool live = ! records[(size_t) slot].settings.live.get();
    installLiveBuffer (slot, live);
    return live;
}

bool Granular::toggleRecord (int slot)
{
    if (! isSlot (slot))
        return false;
    auto& record = records[(size_t) slot].settings.record;
    record = ! record.get();
    return record.get();
}

//==============================================================================
// Stored parameters

Relaxed<float> Granular::Settings::*Granular::floatField (std::string_view id) noexcept
{
    static constexpr struct
    {
        std::string_view id;
        Relaxed<float> Settings::*field;
    } fields[] = {
        { "freq", &Settings::frequencyHz },         { "freqFine", &Settings::frequencyFineHz },
        { "tune", &Settings::tuneCents },           { "start", &Settings::start },
        { "length", &Settings::span },              { "grfreq", &Settings::grainRateHz },
        { "grfreqFine", &Settings::grainRateFineHz }, { "grLevel", &Settings::outputLevel },
        { "grGrainDur", &Settings::grainDurationMs }, { "grNrGrains", &Settings::grainCount },
        { "grSpread", &Settings::spread },          { "grSpeed", &Settings::speed },
        { "grRandom", &Settings::randomness },      { "grDub", &Settings::dub },
        { "grBlend", &Settings::blend },            { "grPan", &Settings::pan },
        { "grPanRand", &Settings::panRandomness },  { "grText", &Settings::texture },
    };
    // The table is searched linearly. An unknown id gives nullptr, which setParameter and
    // getParameter treat as not handled.
    for (const auto& f : fields)
        if (f.id == id)
            return f.field;
    return nullptr;
}

bool Granular::setParameter (int slot, std::string_view id, int index, double value)
{
    if (! isSlot (slot))
        return false;
    auto& s = records[(size_t) slot].settings;
    if (id == "grLive")
    {
        // Any non-zero value installs a fresh, cleared live buffer, even when the slot is already
        // live. Zero only clears the flag and leaves the buffer and the record flag as they are.
        if (value != 0.0)
            installLiveBuffer (slot, true);
        else
            s.live = false;
        return true;
    }
    if (const auto field = floatField (id))
    {
        s.*field = (float) value;
        return true;
    }
    return false;
}

std::optional<double> Granular::getParameter (int slot, std::string_view id, int index) const
{
    if (! isSlot (slot))
        return {};
    const auto& s = records[(size_t) slot].settings;
    if (id == "grLive")
        return s.live.get() ? 1.0 : 0.0;
    if (const auto field = floatField (id))
        return (s.*field).get();
    return {};
}

bool Granular::setTextParameter (int slot, std::string_view id, int index, const std::string& value)
{
    if (! isSlot (slot))
        return false;
    // Only the path is stored here; the audio is loaded through loadSource or loadWindow.
    if (id == "grSample")
        sourcePaths[(size_t) slot] = value;
    else if (id == "grWin")
        windowPaths[(size_t) slot] = value;
    else
        return false;
    return true;
}

std::optional<std::string> Granular::getTextParameter (int slot, std::string_view id, int index) const
{
    if (! isSlot (slot))
        return {};
    if (id == "grSample")
        return sourcePaths[(size_t) slot];
    if (id == "grWin")
        return windowPaths[(size_t) slot];
    return {};
}

//==============================================================================
// For the screens

bool Granular::isLive (int slot) const noexcept { return isSlot (slot) && records[(size_t) slot].settings.live.get(); }

bool Granular::isRecording (int slot) const noexcept
{
    return isSlot (slot) && records[(size_t) slot].settings.record.get();
}

float Granular::sourceRate (int slot) const noexcept
{
    return isSlot (slot) ? records[(size_t) slot].sourceRateHz.get() : kEmptySourceRateHz;
}

int Granular::sourceLength (int slot) const noexcept { return isSlot (slot) ? records[(size_t) slot].sourceLength.get() : 0; }

int Granular::sourceChannels (int slot) const noexcept
{
    return isSlot (slot) ? records[(size_t) slot].sourceChannels.get() : 0;
}

int Granular::windowLength (int slot) const noexcept
{
    if (! isSlot (slot))
        return 0;
    const int loaded = records[(size_t) slot].windowLength.get();
    // With no window loaded, the built-in shape length is reported; loadedWindowLength reports 0
    // in that case.
    return loaded > 0 ? loaded : GrainWindows::kShapeFrames;
}

int Granular::loadedWindowLength (int slot) const noexcept
{
    return isSlot (slot) ? records[(size_t) slot].windowLength.get() : 0;
}

float Granular::sourceSample (int slot, int channel, int frame) const noexcept
{
    if (! isSlot (slot))
        return 0.0f;
    const auto& r = records[(size_t) slot];
    const juce::SpinLock::ScopedLockType hold (r.lock);
    // Channel and frame are checked against the current buffer under the lock, so a frame past
    // sourceLength reads as 0.
    if (r.source == nullptr || channel < 0 || channel >= r.source->getNumChannels() || frame < 0
        || frame >= r.sourceLength.get())
        return 0.0f;
    return r.source->getSample (channel, frame);
}
} // namespace sonavor
