// Module family: envelopes, levels and the device connections (OUT, INP, ENV, EFL, SWI, VCA).
#include "engine/modules/LevelModules.h"

#include "engine/TargetRules.h"
#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
int OutputModule::channelOfTarget (int target) noexcept
{
    // "OUT: In1" is 37, "In2".."In8" are 52..58, "In9".."In24" are 161..176.
    if (target == 37)
        return 0;
    if (target >= 52 && target <= 58)
        return target - 51;
    if (target >= 161 && target <= 176)
        return target - 153;
    return -1;
}

void OutputModule::resetSlot (int slot)
{
    auto& r = records[(size_t) slot];
    r.inputs.fill (0.0f);
    for (auto& f : r.outCh8)
        f = 0;
}

void OutputModule::applyTarget (int slot, int target, bool, float x) noexcept
{
    const int channel = channelOfTarget (target);
    if (channel >= 0)
        records[(size_t) slot].inputs[(size_t) channel] = rules::signal (x);
}

void OutputModule::process (SlotIo& io) noexcept
{
    auto& inputs = records[(size_t) io.slot].inputs;
    for (int j = 0; j < io.numSamples; ++j)
    {
        applyModulation (io, j, [&] (int t, float x) {
            const int channel = channelOfTarget (t);
            if (channel >= 0)
                inputs[(size_t) channel] = x;
        });
        for (int c = 0; c < kNumIoChannels; ++c)
            io.outputs[c][j] = inputs[(size_t) c];
    }
}

bool OutputModule::setParameter (int slot, std::string_view id, int index, double value)
{
    if (id != "outCh8" || index < 0 || index >= kNumIoChannels * kNumIoChannels)
        return false;
    records[(size_t) slot].outCh8[(size_t) index] = value != 0.0 ? 1 : 0;
    return true;
}

std::optional<double> OutputModule::getParameter (int slot, std::string_view id, int index) const
{
    if (id != "outCh8" || index < 0 || index >= kNumIoChannels * kNumIoChannels)
        return {};
    return (double) records[(size_t) slot].outCh8[(size_t) index].get();
}

void registerLevelModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    set[ModuleType::OUT] = std::make_unique<OutputModule> (context);
}
} // namespace sonavor
