// The module page's buttons: the per-type toggles, the step sequencer's tap tempo, reset,
// restart, pattern copy and paste, gate buttons and the step editor's pattern.
#include "controller/Corvel.h"
#include "controller/ModuleMediaPage.h"

#include "engine/modules/SamplerModules.h"
#include "engine/modules/StepSequencer.h"

#include <cmath>

namespace sonavor
{
namespace
{
    constexpr int kSteps = StepSequencer::kSteps;
    constexpr int kMaxTaps = 16;

    StepSequencer& sequencerOf (Sonavor& engine)
    {
        return static_cast<StepSequencer&> (engine.processor (ModuleType::STE));
    }

    int activePattern (Sonavor& engine, int slot)
    {
        return (int) engine.getParameter (slot, "velPatt", 0).value_or (0.0);
    }
} // namespace

bool Corvel::currentIsStepSequencer()
{
    return isSlot (currentSlot) && engine.getType (currentSlot) == ModuleType::STE;
}

void Corvel::modulePageAction (int action)
{
    if (! isSlot (currentSlot) || engine.getType (currentSlot) == kNoModule)
    {
        gui.showMessage ("No module selected", kMessageMs);
        return;
    }
    if (currentIsStepSequencer())
        stepSequencerAction (action);
    else
        mediaPage->action (action);
}

void Corvel::modulePageToggle (int action, bool state)
{
    setModified (true);
    if (! isSlot (currentSlot) || engine.getType (currentSlot) == kNoModule)
        return;
    const int slot = currentSlot;
    const double on = state ? 1.0 : 0.0;
    auto isOn = [&] (const char* id, int index) { return engine.getParameter (slot, id, index).value_or (0.0) != 0.0; };
    // Buttons of a radio group show whether the group value is theirs.
    auto setGroup = [&] (const char* id, int firstButton, int member) {
        engine.setParameter (slot, id, 0, state ? member + 1 : 0);
        for (int k = 0; k < 4; ++k)
            gui.showToggle (firstButton + k, state && k == member);
    };

    switch (engine.getType (slot))
    {
        case ModuleType::LFO:
            if (action < 4)
                setGroup ("loGroup", 0, action);
            break;
        case ModuleType::SAM:
        {
            auto& sampler = static_cast<Sampler&> (engine.processor (ModuleType::SAM));
            const int layer = action / 8;
            if (layer >= Sampler::kNumLayers)
                return;
            switch (action % 8)
            {
                case 0: engine.setParameter (slot, "msampAuto", layer, on); break;
                case 1:
                    if (isOn ("msampLoop", layer) != state)
                        sampler.toggleLoop (slot, layer);   // switching on restarts the layer
                    break;
                case 3: engine.setParameter (slot, "samplerMultiChMode", 0, on); break;
                default: return;
            }
            break;
        }
        case ModuleType::GRA:
        {
            auto& granular = static_cast<Granular&> (engine.processor (ModuleType::GRA));
            if (action == 2 && granular.isLive (slot) != state)
                granular.toggleLive (slot);   // off also stops recording
            else if (action == 3 && granular.isRecording (slot) != state)
                granular.toggleRecord (slot);
            else if (action != 2 && action != 3)
                return;
            gui.showToggle (2, granular.isLive (slot));
            gui.showToggle (3, granular.isRecording (slot));
            patchEdited();
            return;
        }
        case ModuleType::ENV:
        {
            constexpr const char* flags[] = { "loop", "invert", "sustainHold" };
            if (action < 3)
                engine.setParameter (slot, flags[action], 0, on);
            else if (action >= 4 && action < 8)
                setGroup ("envGroup", 4, action - 4);
            else
                return;
            break;
        }
        case ModuleType::STE:
            if (action == 0)
                engine.setParameter (slot, "run", 0, on);
            else if (action == 1)
                engine.setParameter (slot, "clockSync", 0, on);
            else
                return;
            break;
        case ModuleType::MIDI:
            if (action >= 16)
                return;
            engine.setParameter (slot, "mmCH", action, on);
            break;
        case ModuleType::ARP:
            if (action != 0)
                return;
            engine.setParameter (slot, "arpRandom", 0, on);
            break;
        default: return;
    }
    gui.showToggle (action, state);
    patchEdited();
}

void Corvel::stepSequencerAction (int action)
{
    const int page = action / 8;
    if (page >= 1 && page <= 16)
    {
        const int step = (page - 1) * 4 + action % 4;
        const char* gate = action % 8 < 4 ? "stepSeqGate1" : "stepSeqGate2";
        const int index = activePattern (engine, currentSlot) * kSteps + step;
        const double on = engine.getParameter (currentSlot, gate, index).value_or (0.0);
        engine.setParameter (currentSlot, gate, index, on != 0.0 ? 0.0 : 1.0);
        gui.refreshStep (step);
        patchEdited();
        return;
    }
    auto& sequencer = sequencerOf (engine);
    switch (action)
    {
        case 3: tapTempo(); break;
        case 4:
            clearTapSeries();
            setCurrentTempo (120.0f);
            break;
        case 5:
            for (int slot = 0; slot < kNumSlots; ++slot)
                if (engine.getType (slot) == ModuleType::STE)
                    sequencer.returnToFirstStep (slot);
            break;
        case 6:
        {
            const int base = activePattern (engine, currentSlot) * kSteps;
            for (int k = 0; k < kSteps; ++k)
            {
                copiedSteps[(size_t) k] = (float) engine.getParameter (currentSlot, "vel", base + k).value_or (0.0);
                copiedGates1[(size_t) k] = engine.getParameter (currentSlot, "stepSeqGate1", base + k).value_or (0.0) != 0.0;
                copiedGates2[(size_t) k] = engine.getParameter (currentSlot, "stepSeqGate2", base + k).value_or (0.0) != 0.0;
            }
            patternCopySource = currentSlot;
            break;
        }
        case 7:
        {
            if (patternCopySource < 0)
            {
                gui.showMessage ("Nothing to paste: copy a pattern first", kMessageMs);
                return;
            }
            const int base = activePattern (engine, currentSlot) * kSteps;
            for (int k = 0; k < kSteps; ++k)
            {
                engine.setParameter (currentSlot, "vel", base + k, std::trunc (copiedSteps[(size_t) k]));
                engine.setParameter (currentSlot, "stepSeqGate1", base + k, copiedGates1[(size_t) k]);
                engine.setParameter (currentSlot, "stepSeqGate2", base + k, copiedGates2[(size_t) k]);
            }
            sequencer.refreshStep (currentSlot);
            gui.refreshPattern();
            patchEdited();
            break;
        }
        default: break;   // 0 and 1 are toggles, 2 has no action
    }
}

void Corvel::stepPatternEdited (std::span<const float> values)
{
    if (! currentIsStepSequencer())
        return;
    const int base = activePattern (engine, currentSlot) * kSteps;
    for (int k = 0; k < kSteps && k < (int) values.size(); ++k)
        engine.setParameter (currentSlot, "vel", base + k, std::trunc (values[(size_t) k]));
    sequencerOf (engine).refreshStep (currentSlot);
    gui.refreshPattern();
    patchEdited();
}

void Corvel::clearTapSeries() noexcept
{
    firstTapMs = -1;
    tapCount = sumI = sumI2 = sumX = sumIX = 0;
}

void Corvel::tapTempo()
{
    if (tapCount >= kMaxTaps)
        clearTapSeries();
    const std::int64_t now = millisecondClock();
    std::int64_t x = 0;
    if (firstTapMs < 0)
        firstTapMs = now;
    else
        x = now - firstTapMs;
    const std::int64_t i = tapCount;
    sumI += i;
    sumI2 += i * i;
    sumX += x;
    sumIX += i * x;
    ++tapCount;

    if (tapCount >= 2)
    {
        // 60000 over the slope of a least-squares line through (i, x): beats per minute.
        const auto covariance = (float) (tapCount * sumIX - sumI * sumX);
        const auto spread = (float) (tapCount * sumI2 - sumI * sumI);
        float tempo = 60000.0f / covariance * spread;
        if (! (tempo < 240.0f))
            tempo = 240.0f;
        lastTapTempo = std::max (tempo, 1.0f);
    }
    setCurrentTempo (lastTapTempo);
}

void Corvel::setCurrentTempo (float bpm)
{
    sequencerOf (engine).setTempo (currentSlot, bpm);
    tempo = bpm;
    patchEdited();
}
} // namespace sonavor
