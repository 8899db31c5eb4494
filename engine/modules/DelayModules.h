// Module family: simple delay, stereo delay, reverb and membrane (SDL, DLY, RVB, PMM).
#pragma once

#include "engine/ModuleProcessor.h"
#include "engine/modules/FadingDelayLine.h"
#include "engine/modules/Membrane.h"
#include "engine/modules/Reverb.h"
#include "engine/modules/SlewLimiter.h"
#include "engine/modules/SlotObject.h"
#include "engine/modules/StereoDelay.h"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace sonavor
{
// One stored setting of a stereo effect: its identifier, its field in the slot's record
// and the change bit that makes the processing hand it to the object.
template <typename Record>
struct StoredSetting
{
    std::string_view id;
    Relaxed<float> Record::*base;
    std::uint32_t changeBit;
};

// SDL: one mono fading delay line of four seconds; its delay is a fraction 0..1 of that.
// Every change of the delay fades the line out over a quarter second, clears it and only
// then uses the new delay.
class SimpleDelayModule final : public ModuleProcessor
{
public:
    static constexpr int kInputTarget = 84;   // "SDL: In"
    static constexpr int kDelayTarget = 85;   // "SDL: Dly"

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::SDL; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<SimpleDelayModule&> (other).records);
    }
    // Frees the line; target 0.5, direct flag set (message thread).
    void resetSlot (int slot) override;
    // Builds a line of floor(4 * rate) entries with a quarter-second fade (message thread).
    void typeAssigned (int slot) override;
    void releaseResources (int slot) override;
    // Rebuilds an existing line for a new rate (workers stopped).
    void setSampleRate (int slot, float sampleRateHz) override;

    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // sdDelay: 0..0.99 on the editor; written under the slot's lock, a new value starts a fade.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // For views and tests: whether the slot has a line, and its delay target.
    bool hasLine (int slot) { return records[(std::size_t) slot].line.exists(); }

private:
    struct alignas (64) Record
    {
        SlotObject<FadingDelayLine> line;
        // Under the line's lock:
        SlewLimiter slew;
        float target = 0.5f;
        bool direct = true;
        // Shared words:
        Relaxed<float> input { 0.0f };        // "SDL: In" working value
        Relaxed<float> delayOffset { 0.0f };  // the latest "SDL: Dly" value
        Relaxed<float> sdDelay { 0.5f };      // stored parameter
        Relaxed<float> sampleRate { 44100.0f };
        Relaxed<float> lineRate { 0.0f };     // the rate the line was built for
    };

    void setDelayTarget (Record& r, float newTarget) noexcept;  // caller holds the lock
    void buildLine (Record& r);

    SlotRecords<Record> records;
};

// DLY: the stereo delay. Settings (stored parameter plus the latest modulation offset)
// are applied at the next sample after they change.
class StereoDelayModule final : public ModuleProcessor
{
public:
    static constexpr int kLeftTarget = 127, kRightTarget = 128, kLengthTarget = 129;
    static constexpr int kMixTarget = 149, kDriveTarget = 150, kFeedbackTarget = 151;

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::DLY; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<StereoDelayModule&> (other).records);
    }
    void resetSlot (int slot) override;                        // message thread
    void typeAssigned (int slot) override;                     // builds the StereoDelay, message thread
    void releaseResources (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override; // rebuilds an existing object

    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // dyDelayMix, dyDelayDrv, dyDelayFb 0..1; dyDelayLen 0..3.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    bool hasObject (int slot) { return records[(std::size_t) slot].delay.exists(); }

private:
    enum Setting : std::uint32_t { mix = 1, length = 2, drive = 4, feedback = 8, tone = 16, leak = 32, allSettings = 63 };

    struct alignas (64) Record
    {
        SlotObject<StereoDelay> delay;
        Relaxed<float> sampleRate { 44100.0f };
        Relaxed<float> builtRate { 0.0f };
        Relaxed<float> left { 0.0f }, right { 0.0f };
        Relaxed<float> mixBase { 0.5f }, lengthBase { 0.25f }, driveBase { 0.41f }, feedbackBase { 0.15f };
        Relaxed<float> mixOffset { 0.0f }, lengthOffset { 0.0f }, driveOffset { 0.0f }, feedbackOffset { 0.0f };
        std::atomic<std::uint32_t> changed { 0 };
    };

    void applyChangedSettings (Record& r, StereoDelay& d) noexcept;  // caller holds the lock
    static const std::array<StoredSetting<Record>, 4> storedSettings;

    SlotRecords<Record> records;
};

// RVB: the reverb. Settings as for DLY; the tank is never cleared by a setting change.
class ReverbModule final : public ModuleProcessor
{
public:
    static constexpr int kLeftTarget = 130, kRightTarget = 131;
    static constexpr int kMixTarget = 145, kAmbienceTarget = 146, kSpeedTarget = 147, kImageTarget = 148;

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::RVB; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<ReverbModule&> (other).records);
    }
    OutputFootprint outputFootprint() const noexcept override { return { 2, 2 }; }
    void resetSlot (int slot) override;
    void typeAssigned (int slot) override;
    void releaseResources (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;

    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // rvReverbMix, rvReverbDecay, rvReverbPre, rvReverbWidth, each 0..1.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    bool hasObject (int slot) { return records[(std::size_t) slot].reverb.exists(); }

private:
    enum Setting : std::uint32_t { mix = 1, ambience = 2, speed = 4, image = 8, inputMode = 16, allSettings = 31 };

    struct alignas (64) Record
    {
        SlotObject<ReverbUnit> reverb;
        Relaxed<float> sampleRate { 44100.0f };
        Relaxed<float> builtRate { 0.0f };
        Relaxed<float> left { 0.0f }, right { 0.0f };
        Relaxed<float> mixBase { 0.5f }, ambienceBase { 0.5f }, speedBase { 0.5f }, imageBase { 0.5f };
        Relaxed<float> mixOffset { 0.0f }, ambienceOffset { 0.0f }, speedOffset { 0.0f }, imageOffset { 0.0f };
        std::atomic<std::uint32_t> changed { 0 };
    };

    void applyChangedSettings (Record& r, ReverbUnit& u) noexcept;  // caller holds the lock
    static const std::array<StoredSetting<Record>, 4> storedSettings;

    SlotRecords<Record> records;
};

// PMM: the struck membrane. A rising gate through 0.25 strikes it with the working power.
class MembraneModule final : public ModuleProcessor
{
public:
    static constexpr int kGateTarget = 124, kPowerTarget = 125, kTensionTarget = 126;
    static constexpr float kStrikeThreshold = 0.25f;

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::PMM; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<MembraneModule&> (other).records);
    }
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;

    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // pmmPower 0..10, pmmTension 0.01..0.4 (clamped when set).
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

private:
    struct alignas (64) Record
    {
        MembraneMesh mesh;                      // audio side only
        Relaxed<bool> clearRequested { false }; // set by a reset, honoured by the audio side
        Relaxed<float> pmmPower { 1.0f }, pmmTension { 0.01f };
        Relaxed<float> powerOffset { 0.0f }, tensionOffset { 0.0f };
        Relaxed<float> gate { 0.0f }, previousGate { 0.0f };
        Relaxed<float> sampleRate { 44100.0f };
    };

    static float workingPower (const Record& r) noexcept;
    static float workingTension (const Record& r) noexcept;
    void applyGate (Record& r, float x) noexcept;

    SlotRecords<Record> records;
};
} // namespace sonavor
