// Module family: envelopes, levels and the device connections (OUT, INP, ENV, EFL, SWI, VCA).
#include "engine/modules/LevelModules.h"

#include "engine/TargetRules.h"
#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
namespace
{
    // "OUT: In1" is 37, "In2".."In8" are 52..58, "In9".."In24" are 161..176.
    constexpr std::array<std::int8_t, kNumTargets> outputChannelOfTarget = [] {
        std::array<std::int8_t, kNumTargets> table {};
        for (auto& c : table)
            c = -1;
        table[37] = 0;
        for (int t = 52; t <= 58; ++t)
            table[(size_t) t] = (std::int8_t) (t - 51);
        for (int t = 161; t <= 176; ++t)
            table[(size_t) t] = (std::int8_t) (t - 153);
        return table;
    }();
} // namespace

int OutputModule::channelOfTarget (int target) noexcept
{
    return isTarget (target) ? outputChannelOfTarget[(size_t) target] : -1;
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
