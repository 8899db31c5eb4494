// The module page's buttons, resolved through the table of page commands: what each module
// command does (flags, radio groups, the sampler's loop, the granular live input, the step
// sequencer's tap tempo, reset, restart, pattern copy and paste and gates) and the step
// editor's pattern.
#include "controller/Corvel.h"
#include "controller/ModuleMediaPage.h"

#include "engine/modules/SamplerModules.h"
#include "engine/modules/StepSequencer.h"

#include <cmath>

namespace sonavor
{
namespace
{
    // The number of steps of a pattern; copy, paste and the step editor never touch more steps
    // than this.
    constexpr int kSteps = StepSequencer::kSteps;
    // A seventeenth tap starts a new series instead of extending the old one.
    constexpr int kMaxTaps = 16;

    // Every STE slot is served by this one processor, so its calls take the slot number.
    StepSequencer& sequencerOf (Sonavor& engine)
    {
        return static_cast<StepSequencer&> (engine.processor (ModuleType::STE));
    }
} // namespace

bool Corvel::currentIsStepSequencer()
{
    // The slot is checked first, so getType is never asked about an invalid slot.
    return isSlot (currentSlot) && engine.getType (currentSlot) == ModuleType::STE;
}

const PageCommand* Corvel::moduleCommand (int action)
{
    if (! isSlot (currentSlot))
        return nullptr;
    // The table is searched by the current slot's module type, so the same action number can mean
    // a different command for each type; no slot gives nullptr.
    return PageCommands::find (SubEditorType::Proc, action, engine.getType (currentSlot));
}

void Corvel::modulePageAction (int action)
{
    if (! isSlot (currentSlot) || engine.getType (currentSlot) == kNoModule)
    {
        gui.showMessage ("No module selected", kMessageMs);
        return;
    }
    // Toggle commands are skipped here because they arrive through modulePageToggle with their
    // state.
    if (const auto* command = moduleCommand (action); command != nullptr && ! command->toggle)
        runModuleCommand (*command, false);
}

void Corvel::modulePageToggle (int action, bool state)
{
    // Set before the lookup, so a toggle without a matching command still marks the patch
    // modified.
    setModified (true);
    if (const auto* command = moduleCommand (action); command != nullptr && command->toggle)
        runModuleCommand (*command, state);
}

// Lights each button of the type that has the same command kind and parameter: the one whose
// action equals on is shown on, the rest off; an on of -1 turns them all off.
void Corvel::showModuleLights (int type, ModuleCommand kind, const char* parameter, int on)
{
    for (const auto& command : PageCommands::all())
        if (command.moduleType == type && command.button != nullptr && command.button->command == kind
            && command.button->parameter == parameter)
            gui.showToggle (command.action, command.action == on);
}

void Corvel::runModuleCommand (const PageCommand& command, bool state)
{
    const auto& button = *command.button;
    const int slot = currentSlot;
    const int action = command.action;
    const double on = state ? 1.0 : 0.0;

    switch (button.command)
    {
        case ModuleCommand::setFlag: engine.setParameter (slot, button.parameter, button.element, on); break;
        // For example, pressing a group button with radioValue 2 stores 2 and lights only that
        // button; releasing it stores 0 and darkens the whole group.
        case ModuleCommand::setGroup:
            // Buttons of a radio group show whether the group value is theirs.
            engine.setParameter (slot, button.parameter, button.element, state ? button.radioValue : 0);
            showModuleLights (command.moduleType, ModuleCommand::setGroup, button.parameter, state ? action : -1);
            break;
        case ModuleCommand::samplerLoop:
        {
            auto& sampler = static_cast<Sampler&> (engine.processor (ModuleType::SAM));
            // toggleLoop flips the layer, so it is called only when the stored flag differs from
            // the requested state.
            const bool looping = engine.getParameter (slot, button.parameter, button.element).value_or (0.0) != 0.0;
            if (looping != state)
                sampler.toggleLoop (slot, button.element);   // switching on restarts the layer
            break;
        }
        case ModuleCommand::granularLive:
        case ModuleCommand::granularRecord:
        {
            auto& granular = static_cast<Granular&> (engine.processor (ModuleType::GRA));
            if (button.command == ModuleCommand::granularLive && granular.isLive (slot) != state)
                granular.toggleLive (slot);   // off also stops recording
            else if (button.command == ModuleCommand::granularRecord && granular.isRecording (slot) != state)
                granular.toggleRecord (slot);
            // The lights are read back from the granular state rather than from state, because
            // switching live off also changes recording.
            for (const auto& other : PageCommands::all())
                if (other.moduleType == command.moduleType && other.button != nullptr)
                {
                    if (other.button->command == ModuleCommand::granularLive)
                        gui.showToggle (other.action, granular.isLive (slot));
                    else if (other.button->command == ModuleCommand::granularRecord)
                        gui.showToggle (other.action, granular.isRecording (slot));
                }
            // Returns early, so the trailing showToggle and patchEdited are skipped; the tempo,
            // restart, pattern and gate cases return early too.
            patchEdited();
            return;
        }
        // Both tempo commands mark the edit through setCurrentTempo; restarting the sequencers
        // does not mark the patch.
        case ModuleCommand::tapTempo: tapTempo(); return;
        case ModuleCommand::resetTempo:
            clearTapSeries();
            setCurrentTempo (120.0f);
            return;
        case ModuleCommand::restartSequencers:
        {
            auto& sequencer = sequencerOf (engine);
            for (int s = 0; s < kNumSlots; ++s)
                if (engine.getType (s) == ModuleType::STE)
                    sequencer.returnToFirstStep (s);
            return;
        }
        case ModuleCommand::copyPattern: copyCurrentPattern(); return;
        case ModuleCommand::pastePattern: pasteCopiedPattern(); return;
        case ModuleCommand::stepGate1:
        case ModuleCommand::stepGate2:
        {
            // The button's element is the step number, mapped to the element of the current
            // pattern; the gate is flipped whatever state says.
            const int step = button.element;
            const char* gate = button.command == ModuleCommand::stepGate1 ? "stepSeqGate1" : "stepSeqGate2";
            const int index = currentPatternElement (engine, slot, step);
            const double was = engine.getParameter (slot, gate, index).value_or (0.0);
            engine.setParameter (slot, gate, index, was != 0.0 ? 0.0 : 1.0);
            gui.refreshStep (step);
            patchEdited();
            return;
        }
        default:
            // The file and plug-in commands: the media page loads, clears and saves.
            mediaPage->action (action);
            return;
    }
    // Reached only by the flag, radio group and sampler loop cases.
    gui.showToggle (action, state);
    patchEdited();
}

void Corvel::copyCurrentPattern()
{
    for (int k = 0; k < kSteps; ++k)
    {
        const int index = currentPatternElement (engine, currentSlot, k);
        // Missing values read as 0, so such a step copies as velocity 0 with both gates off.
        copiedSteps[(size_t) k] = (float) engine.getParameter (currentSlot, "vel", index).value_or (0.0);
        copiedGates1[(size_t) k] = engine.getParameter (currentSlot, "stepSeqGate1", index).value_or (0.0) != 0.0;
        copiedGates2[(size_t) k] = engine.getParameter (currentSlot, "stepSeqGate2", index).value_or (0.0) != 0.0;
    }
    // A negative patternCopySource marks that nothing has been copied yet.
    patternCopySource = currentSlot;
}

void Corvel::pasteCopiedPattern()
{
    if (patternCopySource < 0)
    {
        gui.showMessage ("Nothing to paste: copy a pattern first", kMessageMs);
        return;
    }
    // The paste writes into the current slot's current pattern, which may belong to another
    // sequencer than the source.
    for (int k = 0; k < kSteps; ++k)
    {
        const int index = currentPatternElement (engine, currentSlot, k);
        // Velocities are truncated, so 63.9 is stored as 63.
        engine.setParameter (currentSlot, "vel", index, std::trunc (copiedSteps[(size_t) k]));
        engine.setParameter (currentSlot, "stepSeqGate1", index, copiedGates1[(size_t) k]);
        engine.setParameter (currentSlot, "stepSeqGate2", index, copiedGates2[(size_t) k]);
    }
    sequencerOf (engine).refreshStep (currentSlot);
    gui.refreshPattern();
    patchEdited();
}

void Corvel::stepPatternEdited (std::span<const float> values)
{
    if (! currentIsStepSequencer())
        return;
    // At most kSteps values are written; a shorter span leaves the later steps unchanged.
    for (int k = 0; k < kSteps && k < (int) values.size(); ++k)
        engine.setParameter (currentSlot, "vel", currentPatternElement (engine, currentSlot, k), std::trunc (values[(size_t) k]));
    sequencerOf (engine).refreshStep (currentSlot);
    gui.refreshPattern();
    patchEdited();
}

void Corvel::clearTapSeries() noexcept
{
    // A negative firstTapMs marks a series with no taps yet.
    firstTapMs = -1;
    tapCount = sumI = sumI2 = sumX = sumIX = 0;
}

void Corvel::tapTempo()
{
    // A full series is dropped before this tap, so this tap becomes the first of a new series.
    if (tapCount >= kMaxTaps)
        clearTapSeries();
    const std::int64_t now = millisecondClock();
    std::int64_t x = 0;
    if (firstTapMs < 0)
        firstTapMs = now;
    else
        x = now - firstTapMs;
    // Tap i is paired with x, its time in milliseconds since the first tap of the series.
    const std::int64_t i = tapCount;
    sumI += i;
    sumI2 += i * i;
    sumX += x;
    sumIX += i * x;
    ++tapCount;

    // Example: taps at 0, 500 and 1000 ms give sums 3, 5, 1500 and 2500, a covariance of 3000 and
    // a spread of 6, so the tempo is 60000 / 3000 * 6 = 120.
    if (tapCount >= 2)
    {
        // 60000 over the slope of a least-squares line through (i, x): beats per minute.
        const auto covariance = (float) (tapCount * sumIX - sumI * sumX);
        const auto spread = (float) (tapCount * sumI2 - sumI * sumI);
        float tempo = 60000.0f / covariance * spread;
        // The negated test also maps infinity or NaN to 240, as happens when two taps fall in the
        // same millisecond and the covariance is 0; the floor below is 1 bpm.
        if (! (tempo < 240.0f))
            tempo = 240.0f;
        lastTapTempo = std::max (tempo, 1.0f);
    }
    // With fewer than two taps the previous tap tempo is reapplied.
    setCurrentTempo (lastTapTempo);
}

void Corvel::setCurrentTempo (float bpm)
{
    // The tempo is set only for the current slot's sequencer, and the same value is kept in tempo.
    sequencerOf (engine).setTempo (currentSlot, bpm);
    tempo = bpm;
    patchEdited();
}
} // namespace sonavor
