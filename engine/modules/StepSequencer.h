// STE: the step sequencer with its internal clock, external clock inputs and tempo following.
#pragma once

#include "engine/ModuleProcessor.h"
#include "engine/modules/StepSequencerView.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace sonavor
{
class Sonavor;

// The element of `step` in the current pattern (`velPatt`) of a slot: the index of the
// pattern-wide parameters `vel`, `stepSeqGate1` and `stepSeqGate2`. Any thread.
int currentPatternElement (const Sonavor& engine, int slot, int step);

class StepSequencer final : public ModuleProcessor
{
public:
    static constexpr int kPatterns = 64;
    static constexpr int kSteps = 64;
    static constexpr int kPulsesPerBeat = 16;

    // Outputs, in catalog order.
    enum Output : int { stepOut = 0, gate1Out, gate2Out, latched1Out, latched2Out, clockOut };

    // Targets.
    enum Target : int
    {
        stepLengthTarget = 40, tempoTarget = 41, clockTarget = 42,
        beginTarget = 185, endTarget, positionTarget, patternTarget, patternLengthTarget,
        divisionTarget, fromTarget, directionTarget, startTarget, stopTarget, dividedClockTarget
    };

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::STE; }
    void exchangePatchState (ModuleProcessor& other) noexcept override;
    void resetSlot (int slot) override;
    void setSampleRate (int slot, float sampleRateHz) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // Stored parameters. vel, stepSeqGate1 and stepSeqGate2 take index = pattern * 64 + step.
    // Setting tempo, stepSeqDivFactor, velPatt, seqLen, stepSeqFrom or duration also sets
    // the working value (taking effect at the next step); stepLvls rescales every step value.
    // Message or loader thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // The tempo edit (beats per minute): when the slot's midiSync flag is set, every step
    // sequencer with midiSync set takes the tempo, otherwise only this one. Message thread.
    void setTempo (int slot, float bpm);
    // Moves to the first step and recomputes the outputs from it (the "Begin" action).
    void returnToFirstStep (int slot) noexcept;
    // Recomputes the outputs from the current step after the pattern was edited.
    void refreshStep (int slot) noexcept;

    // The step editor showing this slot, or nullptr. attachView and detachView wait for a
    // display update in progress to finish, so a detached view is never called again.
    // Message thread.
    void attachView (int slot, StepSequencerView* view) noexcept;
    void detachView (int slot) noexcept { attachView (slot, nullptr); }
    void setEditorCursor (int slot, int step, int pattern) noexcept;

    // The current position and timing, as the view shows them. Any thread.
    StepSequencerDisplay display (int slot) const noexcept;
    float periodSamples (int slot) const noexcept { return records[(size_t) slot].period.get(); }
    bool isRunning (int slot) const noexcept { return records[(size_t) slot].running.get() != 0; }

private:
    template <typename T>
    using Grid = std::array<std::array<Relaxed<T>, kSteps>, kPatterns>;

    struct alignas (64) Record
    {
        // Stored parameters (written by editing and preset loading).
        Relaxed<float> storedTempo { 120.0f };
        Relaxed<float> storedDivision { 1.0f };
        Relaxed<float> storedDuration { 0.5f };
        Relaxed<int> storedPattern { 0 };
        Relaxed<int> storedLength { 4 };
        Relaxed<int> storedFirstStep { 0 };
        Relaxed<int> stepLevels { 1024 };
        Relaxed<std::uint8_t> midiSync { 0 }, clockSync { 0 };
        Grid<float> values;                 // vel
        Grid<std::uint8_t> gates1, gates2;  // stepSeqGate1, stepSeqGate2

        // Working values: the stored ones as modulated, and the current step's outputs.
        Relaxed<float> stepValue { 0.0f };
        Relaxed<float> latched1 { 0.0f }, latched2 { 0.0f };
        Relaxed<std::uint8_t> gate1 { 0 }, gate2 { 0 };
        Relaxed<int> pattern { 0 };
        Relaxed<int> length { 4 };
        Relaxed<int> firstStep { 0 };
        Relaxed<int> currentStep { 0 };
        Relaxed<float> duration { 0.5f };   // fraction of a step during which the gates are open
        Relaxed<float> tempo { 120.0f };
        Relaxed<float> division { 1.0f };
        Relaxed<float> effectiveTempo { 120.0f };
        Relaxed<float> direction { 0.0f };  // >= 0 forward
        Relaxed<std::uint8_t> running { 0 }; // stored as run
        Relaxed<float> sampleRate { 44100.0f };
        Relaxed<float> period { 1378.125f };     // samples per internal clock pulse
        Relaxed<float> gateLength { 689.0625f }; // samples: duration * period

        // Audio-thread state. The counters are 64-bit so that hours of a slow or silent
        // clock cannot overflow them.
        float previousClock = 0.0f;  // shared by the internal clock and "STE: Clock"
        float previousDividedClock = 0.0f;
        float previousBegin = 0.0f, previousEnd = 0.0f, previousStart = 0.0f, previousStop = 0.0f;
        std::int64_t samplesSinceStep = 0;
        std::int64_t dividedClockCounter = 0;
        std::int64_t pulseCounter = 0;

        Relaxed<int> cursorStep { 0 }, cursorPattern { 0 };
        juce::SpinLock viewLock;             // held while the view is called or exchanged
        StepSequencerView* view = nullptr;   // guarded by viewLock
    };

    void applyTo (Record& r, int slot, int target, float x) noexcept;
    void setStep (Record& r, int slot, float requested) noexcept;
    void stepOnce (Record& r, int slot) noexcept;
    void followDividedClock (Record& r, int slot, float x) noexcept;
    static void recomputeTiming (Record& r) noexcept;
    void showInView (Record& r, int slot) noexcept;
    static StepSequencerDisplay displayOf (const Record& r) noexcept;
    void setStepLevels (Record& r, int levels) noexcept;

    SlotRecords<Record> records;
};
} // namespace sonavor
