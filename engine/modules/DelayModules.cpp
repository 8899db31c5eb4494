// Module family: simple delay, stereo delay, reverb and membrane (SDL, DLY, RVB, PMM).
#include "engine/modules/DelayModules.h"

#include "engine/modules/ModuleRegistry.h"
#include "engine/modules/SafeClamp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace sonavor
{
namespace
{
    // The rate a line of the fall-back 16400 entries (four seconds) implies.
    constexpr float kSimpleDelayFallbackRateHz = 4100.0f;
    // Sent only when the tone bit is set, and only allSettings carries that bit, so the object
    // gets this value each time it is built and never at other times.
    constexpr float kToneSetting = 0.55f;   // the stereo delay's fixed tone
    constexpr float kLeakSetting = 0.01f;

    // The release ordering makes the field writes done before this call visible to the audio side
    // once its acquiring exchange sees the bit.
    void markChanged (std::atomic<std::uint32_t>& changed, std::uint32_t bits) noexcept
    {
        changed.fetch_or (bits, std::memory_order_release);
    }

    // The settings changed since the last call; a plain load first keeps the common case
    // (nothing changed) free of a read-modify-write.
    std::uint32_t takeChanged (std::atomic<std::uint32_t>& changed) noexcept
    {
        if (changed.load (std::memory_order_relaxed) == 0)
            return 0;
        // The exchange takes every pending bit and clears them in one step; a bit set just
        // afterwards stays pending for the next call.
        return changed.exchange (0, std::memory_order_acquire);
    }

    // Stored values arrive as doubles; NaN is kept out of the working values.
    float storedValue (double value, float fallback) noexcept
    {
        return std::isnan (value) ? fallback : (float) value;
    }

    template <typename Record, std::size_t N>
    bool storeSetting (const std::array<StoredSetting<Record>, N>& table, Record& r, std::string_view id,
                       double value) noexcept
    {
        // This is a linear search where the first matching id wins; an unknown id returns false so
        // the caller can try other parameters.
        for (const auto& s : table)
            if (s.id == id)
            {
                // NaN becomes 0 here and nothing is clamped; the clamp is applied later to base
                // plus offset when the setting reaches the object.
                r.*s.base = storedValue (value, 0.0f);
                // The bit is set after the field is written, so the audio side never takes the bit
                // before the new value is there.
                markChanged (r.changed, s.changeBit);
                return true;
            }
        return false;
    }

    template <typename Record, std::size_t N>
    std::optional<double> readSetting (const std::array<StoredSetting<Record>, N>& table, const Record& r,
                                       std::string_view id) noexcept
    {
        // This returns the stored base alone, without the current modulation offset.
        for (const auto& s : table)
            if (s.id == id)
                return (r.*s.base).get();
        return {};
    }

    // The stereo objects' lifecycle, the same for DLY and RVB: built for the slot's rate
    // when the type is assigned, rebuilt when the rate changes while one exists, dropped on
    // release. A new object takes every setting (allSettings) at its first sample.
    template <typename Object, typename Record>
    void buildStereoObject (Record& r, SlotObject<Object> Record::*object, std::uint32_t allSettings)
    {
        // The object is built for the recorded rate; the callback marks every setting changed, so
        // the new object receives all of them at its first processed sample.
        auto fresh = std::make_unique<Object> (r.sampleRate.get());
        (r.*object).replace (std::move (fresh), [&r, allSettings] { markChanged (r.changed, allSettings); });
        r.builtRate = r.sampleRate.get();
    }

    template <typename Object, typename Record>
    void releaseStereoObject (Record& r, SlotObject<Object> Record::*object)
    {
        (r.*object).replace (nullptr);
        // A builtRate of 0 means no object exists.
        r.builtRate = 0.0f;
    }

    template <typename Object, typename Record>
    void setStereoObjectRate (Record& r, SlotObject<Object> Record::*object, std::uint32_t allSettings, float sampleRateHz)
    {
        // The rate is always recorded so a later build uses it, but a rebuild happens only when an
        // object exists and was built for another rate: built at 44100 and now 48000 means a
        // rebuild, while no object means just the store.
        r.sampleRate = sampleRateHz;
        if ((r.*object).exists() && r.builtRate.get() != sampleRateHz)
            buildStereoObject (r, object, allSettings);
    }

    // Per sample: the modulation, then, under the slot's lock, the changed settings and one
    // stereo frame of the object; a slot without its object stays silent.
    template <typename Object, typename Record, typename ApplyTarget, typename ApplySettings>
    void processStereoObject (SlotIo& io, SlotObject<Object>& object, Record& r, ApplyTarget&& applyTarget,
                              ApplySettings&& applySettings) noexcept
    {
        for (int j = 0; j < io.numSamples; ++j)
        {
            // Modulation is applied before the lock is taken; applyTarget only writes shared words
            // and change bits.
            applyModulation (io, j, applyTarget);
            const typename SlotObject<Object>::ScopedLock held (object.lock());
            auto* o = object.get();
            if (o == nullptr)
            {
                // With no object both channels are silent for this frame.
                io.outputs[0][j] = io.outputs[1][j] = 0.0f;
                continue;
            }
            // Changed settings reach the object before the frame is processed, so a change made at
            // this sample already counts for it.
            applySettings (r, *o);
            o->process (r.left, r.right, io.outputs[0][j], io.outputs[1][j]);
        }
    }
} // namespace

//==============================================================================
// SDL

void SimpleDelayModule::resetSlot (int slot)
{
    // Dropping the line also puts the lock-guarded fields back: target 0.5, direct on, and the
    // slew's current value at 0.
    auto& r = records[(std::size_t) slot];
    r.line.replace (nullptr, [&r] {
        r.target = 0.5f;
        r.direct = true;
        r.slew.current = 0.0f;
    });
    r.input = 0.0f;
    // The shared words go back to their defaults, and a lineRate of 0 marks that no line was
    // built.
    r.delayOffset = 0.0f;
    r.sdDelay = 0.5f;
    r.lineRate = 0.0f;
}

void SimpleDelayModule::buildLine (Record& r)
{
    // A rate of 0 or less falls back to 4100 Hz. The line holds floor(4 * rate) entries, which is
    // 176400 at 44100 Hz. A fade step of 4 / rate per sample empties it in rate / 4 samples, which
    // is a quarter second.
    const float rate = r.sampleRate > 0.0f ? r.sampleRate.get() : kSimpleDelayFallbackRateHz;
    auto line = std::make_unique<FadingDelayLine> ((int) std::floor (4.0 * (double) rate), 4.0f / rate);
    r.line.replace (std::move (line));
    // The recorded rate is the slot's own, even when the fallback sized the line, so setSampleRate
    // compares against what it was given.
    r.lineRate = r.sampleRate.get();
}

void SimpleDelayModule::typeAssigned (int slot) { buildLine (records[(std::size_t) slot]); }

void SimpleDelayModule::releaseResources (int slot)
{
    records[(std::size_t) slot].line.replace (nullptr);
    // A lineRate of 0 marks the slot as holding no line.
    records[(std::size_t) slot].lineRate = 0.0f;
}

void SimpleDelayModule::setSampleRate (int slot, float sampleRateHz)
{
    auto& r = records[(std::size_t) slot];
    r.sampleRate = sampleRateHz;
    {
        const SlotObject<FadingDelayLine>::ScopedLock held (r.line.lock());
        // The step is per sample and is written under the lock because the slew is lock-guarded:
        // at 44100 Hz it is about 6.8e-6, so a glide covers 0.3 of the delay range each second.
        r.slew.step = sampleRateHz > 0.0f ? 0.3f / sampleRateHz : 0.3f / kSimpleDelayFallbackRateHz;
    }
    // A rebuild happens only when a line exists and was built for a different rate; otherwise the
    // new rate waits for typeAssigned.
    if (r.line.exists() && r.lineRate.get() != sampleRateHz)
        buildLine (r);
}

void SimpleDelayModule::setDelayTarget (Record& r, float newTarget) noexcept
{
    // A new delay never glides: it fades the line out, and the line takes it once cleared.
    if (newTarget != r.target)
        if (auto* line = r.line.get())
            line->startFade();
    // The target is kept even without a line, so a line built later starts at it.
    r.target = newTarget;
    r.direct = true;
}

void SimpleDelayModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    if (! isSlot (slot))
        return;
    auto& r = records[(std::size_t) slot];
    if (target == kInputTarget)
    {
        // This is the working input, read by process for the next sample.
        r.input = x;
    }
    else if (target == kDelayTarget)
    {
        // The latest offset is kept so a later sdDelay change adds to it: a stored 0.5 and an
        // offset of 0.2 give a target of 0.7.
        r.delayOffset = x;
        const SlotObject<FadingDelayLine>::ScopedLock held (r.line.lock());
        setDelayTarget (r, x + r.sdDelay.get());
    }
}

void SimpleDelayModule::process (SlotIo& io) noexcept
{
    auto& r = records[(std::size_t) io.slot];
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        // Modulation is applied before this loop takes the lock, because applyTarget's delay
        // branch takes the same lock itself.
        applyModulation (io, j, [&] (int t, float x) { applyTarget (io.slot, t, false, x); });
        const SlotObject<FadingDelayLine>::ScopedLock held (r.line.lock());
        auto* line = r.line.get();
        if (line == nullptr)
            continue;
        // While direct is set the target is used as is; otherwise the slew moves one step toward
        // it.
        const float delay = r.direct ? r.target : r.slew.moveToward (r.target);
        // The delay is a fraction of the four-second line: 0.7 gives 2.8 s, and 1.3 is held at 1.
        line->setDelay (clampOrLow (delay, 0.0f, 1.0f));
        out[j] = line->process (r.input.get());
    }
}

bool SimpleDelayModule::setParameter (int slot, std::string_view id, int, double value)
{
    if (id != "sdDelay" || ! isSlot (slot))
        return false;
    auto& r = records[(std::size_t) slot];
    const SlotObject<FadingDelayLine>::ScopedLock held (r.line.lock());
    // NaN becomes 0 here and is not clamped; process clamps the sum of stored value and offset.
    r.sdDelay = storedValue (value, 0.0f);
    // The target combines the new stored value with the last "SDL: Dly" offset, and a different
    // target starts a fade.
    setDelayTarget (r, r.sdDelay.get() + r.delayOffset.get());
    return true;
}

std::optional<double> SimpleDelayModule::getParameter (int slot, std::string_view id, int) const
{
    if (id != "sdDelay" || ! isSlot (slot))
        return {};
    // This returns the stored value alone, without the offset.
    return records[(std::size_t) slot].sdDelay.get();
}

//==============================================================================
// DLY

void StereoDelayModule::resetSlot (int slot)
{
    auto& r = records[(std::size_t) slot];
    // The object is dropped and every base and offset goes back to the header's defaults. The
    // change bits are cleared because the next build marks all of them anyway.
    r.delay.replace (nullptr);
    r.builtRate = 0.0f;
    r.left = 0.0f;
    r.right = 0.0f;
    r.mixBase = 0.5f;
    r.lengthBase = 0.25f;
    r.driveBase = 0.41f;
    r.feedbackBase = 0.15f;
    r.mixOffset = 0.0f;
    r.lengthOffset = 0.0f;
    r.driveOffset = 0.0f;
    r.feedbackOffset = 0.0f;
    r.changed.store (0);
}

void StereoDelayModule::typeAssigned (int slot)
{
    // The build marks all six settings changed, including tone and leak, which nothing else sends.
    buildStereoObject (records[(std::size_t) slot], &Record::delay, allSettings);
}

void StereoDelayModule::releaseResources (int slot) { releaseStereoObject (records[(std::size_t) slot], &Record::delay); }

void StereoDelayModule::setSampleRate (int slot, float sampleRateHz)
{
    setStereoObjectRate (records[(std::size_t) slot], &Record::delay, allSettings, sampleRateHz);
}

void StereoDelayModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    if (! isSlot (slot))
        return;
    auto& r = records[(std::size_t) slot];
    switch (target)
    {
        // Left and right are the working input samples that process hands to the object on each
        // frame.
        case kLeftTarget: r.left = x; break;
        case kRightTarget: r.right = x; break;
        // Each setting target stores only its offset and flags its bit; the object gets the new
        // value at the next processed sample.
        case kLengthTarget: r.lengthOffset = x; markChanged (r.changed, length); break;
        case kMixTarget: r.mixOffset = x; markChanged (r.changed, mix); break;
        case kDriveTarget: r.driveOffset = x; markChanged (r.changed, drive); break;
        case kFeedbackTarget: r.feedbackOffset = x; markChanged (r.changed, feedback); break;
        default: break;
    }
}

void StereoDelayModule::applyChangedSettings (Record& r, StereoDelay& d) noexcept
{
    // The pending bits are taken once and only the flagged settings are recomputed.
    const auto bits = takeChanged (r.changed);
    if (bits == 0)
        return;
    if (bits & mix)
        d.setMix (clampOrLow (r.mixBase + r.mixOffset, 0.0f, 1.0f));
    if (bits & length)
        d.setLength (clampOrLow (r.lengthBase + r.lengthOffset, 0.0f, 3.0f));
    if (bits & drive)
        d.setDrive (clampOrLow (r.driveBase + r.driveOffset, 0.0f, 1.0f));
    if (bits & feedback)
        d.setFeedback (clampOrLow (r.feedbackBase + r.feedbackOffset, 0.0f, 1.0f));
    if (bits & tone)
        d.setTone (kToneSetting);
    if (bits & leak)
        d.setLeak (kLeakSetting);
}

void StereoDelayModule::process (SlotIo& io) noexcept
{
    auto& r = records[(std::size_t) io.slot];
    // The shared per-sample loop applies modulation, takes the lock, applies changed settings and
    // processes one frame.
    processStereoObject (
        io, r.delay, r, [&] (int t, float x) { applyTarget (io.slot, t, false, x); },
        [this] (Record& rec, StereoDelay& d) { applyChangedSettings (rec, d); });
}

// Tone and leak have no entry here, so they cannot be stored and keep their fixed values.
const std::array<StoredSetting<StereoDelayModule::Record>, 4> StereoDelayModule::storedSettings { {
    { "dyDelayMix", &Record::mixBase, mix },
    { "dyDelayLen", &Record::lengthBase, length },
    { "dyDelayDrv", &Record::driveBase, drive },
    { "dyDelayFb", &Record::feedbackBase, feedback },
} };

bool StereoDelayModule::setParameter (int slot, std::string_view id, int, double value)
{
    // An invalid slot returns false before the table is searched.
    return isSlot (slot) && storeSetting (storedSettings, records[(std::size_t) slot], id, value);
}

std::optional<double> StereoDelayModule::getParameter (int slot, std::string_view id, int) const
{
    if (! isSlot (slot))
        return {};
    return readSetting (storedSettings, records[(std::size_t) slot], id);
}

//==============================================================================
// RVB

void ReverbModule::resetSlot (int slot)
{
    auto& r = records[(std::size_t) slot];
    // The reset matches DLY's: object dropped, bases and offsets at their defaults, bits cleared.
    r.reverb.replace (nullptr);
    r.builtRate = 0.0f;
    r.left = 0.0f;
    r.right = 0.0f;
    r.mixBase = 0.5f;
    r.ambienceBase = 0.5f;
    r.speedBase = 0.5f;
    r.imageBase = 0.5f;
    r.mixOffset = 0.0f;
    r.ambienceOffset = 0.0f;
    r.speedOffset = 0.0f;
    r.imageOffset = 0.0f;
    r.changed.store (0);
}

void ReverbModule::typeAssigned (int slot)
{
    buildStereoObject (records[(std::size_t) slot], &Record::reverb, allSettings);
}

void ReverbModule::releaseResources (int slot) { releaseStereoObject (records[(std::size_t) slot], &Record::reverb); }

void ReverbModule::setSampleRate (int slot, float sampleRateHz)
{
    setStereoObjectRate (records[(std::size_t) slot], &Record::reverb, allSettings, sampleRateHz);
}

void ReverbModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    if (! isSlot (slot))
        return;
    auto& r = records[(std::size_t) slot];
    switch (target)
    {
        case kLeftTarget: r.left = x; break;
        case kRightTarget: r.right = x; break;
        // Each setting target stores its offset and flags its bit; left and right are working
        // input samples.
        case kMixTarget: r.mixOffset = x; markChanged (r.changed, mix); break;
        case kAmbienceTarget: r.ambienceOffset = x; markChanged (r.changed, ambience); break;
        case kSpeedTarget: r.speedOffset = x; markChanged (r.changed, speed); break;
        case kImageTarget: r.imageOffset = x; markChanged (r.changed, image); break;
        default: break;
    }
}

void ReverbModule::applyChangedSettings (Record& r, ReverbUnit& u) noexcept
{
    const auto bits = takeChanged (r.changed);
    if (bits == 0)
        return;
    if (bits & mix)
        u.setMix (clampOrLow (r.mixBase + r.mixOffset, 0.0f, 1.0f));
    if (bits & ambience)
        u.core().setSize (reverbLaws::sizeForAmbience (clampOrLow (r.ambienceBase + r.ambienceOffset, 0.0f, 1.0f)));
    if (bits & speed)
        u.core().setPreDelayFraction (reverbLaws::preDelayForSpeed (clampOrLow (r.speedBase + r.speedOffset, 0.0f, 1.0f)));
    if (bits & image)
        u.setWidth (clampOrLow (r.imageBase + r.imageOffset, 0.0f, 1.0f));
    // The inputMode bit arrives only with allSettings, that is, after each build.
    if (bits & inputMode)
        u.core().setStereoInput (true);   // the module always feeds both sides
}

void ReverbModule::process (SlotIo& io) noexcept
{
    auto& r = records[(std::size_t) io.slot];
    auto applyOne = [&] (int t, float x) { applyTarget (io.slot, t, false, x); };

    // "RVB: L" and "RVB: R" take a value at every sample: the reverb reads them as streams.
    // The settings change only at their updates (and by the editor, between two samples).
    struct Stream
    {
        const float* samples = nullptr;
        float scale = 0.0f;
    };
    Stream left, right;
    // Only "RVB: L" and "RVB: R" are scanned here; each one that is modulated is checked before
    // the run path is chosen.
    for (int i = 0; i < io.numModulated; ++i)
    {
        const int t = io.modulatedTargets[i];
        if (t != kLeftTarget && t != kRightTarget)
            continue;
        // If either side is not updated at every sample, or its update is not due now, the whole
        // block goes through the per-sample path instead.
        if (io.updateIntervals[t] != 1.0f || io.countdowns[t] > 1.0f)
        {
            processStereoObject (io, r.reverb, r, applyOne, [this] (Record& rec, ReverbUnit& u) { applyChangedSettings (rec, u); });
            return;
        }
        (t == kLeftTarget ? left : right) = { io.modulation[t], io.halfRanges[t] };
    }

    // Between two updates the settings cannot change but by the editor, so the lock is
    // taken and the changed settings applied once per run, and the run is one loop in the
    // unit (an editor's change lands at the next run, at most a block later).
    float* outLeft = io.outputs[0];
    float* outRight = io.outputs[1];
    // The schedule covers every modulated target except L and R, which are read as streams.
    ModulationSchedule schedule (io, [] (int t) { return t == kLeftTarget || t == kRightTarget; });
    for (int j = 0; j < io.numSamples;)
    {
        // Updates due at j are applied first, and the run then extends to the next scheduled
        // update, covering samples j to end - 1.
        if (schedule.next() == j)
            schedule.applyAt (j, applyOne);
        const int end = schedule.next();  // above j after applyAt
        {
            // The lock is held for the whole run rather than once per sample.
            const SlotObject<ReverbUnit>::ScopedLock held (r.reverb.lock());
            if (auto* unit = r.reverb.get())
            {
                applyChangedSettings (r, *unit);
                // Each side gets its stream and scale, or none, together with its latest working
                // value.
                unit->processRun ({ left.samples, left.scale, r.left }, { right.samples, right.scale, r.right }, outLeft,
                                  outRight, j, end);
            }
            else
            {
                // With no unit the run is silent.
                std::fill (outLeft + j, outLeft + end, 0.0f);
                std::fill (outRight + j, outRight + end, 0.0f);
            }
        }
        // The last streamed sample, scaled, becomes the working value: with a scale of 1 and a
        // last sample of 0.3, r.left becomes 0.3.
        if (left.samples != nullptr)
            r.left = left.scale * left.samples[end - 1];
        if (right.samples != nullptr)
            r.right = right.scale * right.samples[end - 1];
        // The next run starts where this one ended.
        j = end;
    }
    schedule.finish();
}

// These are the identifiers of the four stored reverb settings, each bound to its base field and
// its change bit.
const std::array<StoredSetting<ReverbModule::Record>, 4> ReverbModule::storedSettings { {
    { "rvReverbMix", &Record::mixBase, mix },
    { "rvReverbDecay", &Record::ambienceBase, ambience },
    { "rvReverbPre", &Record::speedBase, speed },
    { "rvReverbWidth", &Record::imageBase, image },
} };

bool ReverbModule::setParameter (int slot, std::string_view id, int, double value)
{
    return isSlot (slot) && storeSetting (storedSettings, records[(std::size_t) slot], id, value);
}

std::optional<double> ReverbModule::getParameter (int slot, std::string_view id, int) const
{
    if (! isSlot (slot))
        return {};
    return readSetting (storedSettings, records[(std::size_t) slot], id);
}

//==============================================================================
// PMM

void MembraneModule::resetSlot (int slot)
{
    auto& r = records[(std::size_t) slot];
    // The mesh belongs to the audio side, so the reset only asks for a clear; process carries it
    // out at its next block.
    r.clearRequested = true;
    r.pmmPower = 1.0f;
    r.pmmTension = 0.01f;
    r.powerOffset = 0.0f;
    r.tensionOffset = 0.0f;
    r.gate = 0.0f;
    r.previousGate = 0.0f;
}

void MembraneModule::setSampleRate (int slot, float sampleRateHz) { records[(std::size_t) slot].sampleRate = sampleRateHz; }

float MembraneModule::workingPower (const Record& r) noexcept
{
    // The working power is stored plus offset, clamped: 1 plus 12 gives 10.
    return clampOrLow (r.pmmPower + r.powerOffset, 0.0f, 10.0f);
}

float MembraneModule::workingTension (const Record& r) noexcept
{
    // The tension is held at 0.01..0.4, the same range setParameter enforces.
    return clampOrLow (r.pmmTension + r.tensionOffset, 0.01f, 0.4f);
}

void MembraneModule::applyGate (Record& r, float x) noexcept
{
    r.gate = x;
    // A strike happens only on an upward crossing: 0.1 then 0.3 strikes, 0.3 then 0.5 does not,
    // and a gate held high strikes once.
    if (x >= kStrikeThreshold && r.previousGate < kStrikeThreshold)
    {
        // The strike cancels a pending clear, so a strike right after a reset is not erased by the
        // next block.
        r.clearRequested = false;
        r.mesh.strike (workingPower (r), workingTension (r));
    }
    r.previousGate = x;
}

void MembraneModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    if (! isSlot (slot))
        return;
    auto& r = records[(std::size_t) slot];
    switch (target)
    {
        case kGateTarget: applyGate (r, x); break;
        case kPowerTarget: r.powerOffset = x; break;
        case kTensionTarget: r.tensionOffset = x; break;
        default: break;
    }
}

void MembraneModule::process (SlotIo& io) noexcept
{
    auto& r = records[(std::size_t) io.slot];
    // A requested clear runs once, at the start of the block.
    if (r.clearRequested.get())
    {
        r.clearRequested = false;
        r.mesh.clear();
    }
    float* out = io.outputs[0];
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&] (int t, float x) { applyTarget (io.slot, t, false, x); });
        // The tension is read at each sample, so its modulation changes the ringing as it plays.
        out[j] = r.mesh.process (workingTension (r));
    }
}

bool MembraneModule::setParameter (int slot, std::string_view id, int, double value)
{
    if (! isSlot (slot))
        return false;
    auto& r = records[(std::size_t) slot];
    if (id == "pmmPower")
        r.pmmPower = clampOrLow (storedValue (value, 0.0f), 0.0f, 10.0f);
    else if (id == "pmmTension")
        r.pmmTension = clampOrLow (storedValue (value, 0.01f), 0.01f, 0.4f);
    else
        return false;
    return true;
}

std::optional<double> MembraneModule::getParameter (int slot, std::string_view id, int) const
{
    if (! isSlot (slot))
        return {};
    if (id == "pmmPower")
        return records[(std::size_t) slot].pmmPower.get();
    if (id == "pmmTension")
        return records[(std::size_t) slot].pmmTension.get();
    return {};
}

//==============================================================================
void registerDelayModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    // One processor per type is created, indexed by its type number.
    set[ModuleType::SDL] = std::make_unique<SimpleDelayModule> (context);
    set[ModuleType::DLY] = std::make_unique<StereoDelayModule> (context);
    set[ModuleType::RVB] = std::make_unique<ReverbModule> (context);
    set[ModuleType::PMM] = std::make_unique<MembraneModule> (context);
}
} // namespace sonavor
