// Module family: signal sources that generate rather than process (NOI, LFO, WTO, DCG, MAC).
#include "engine/modules/SourceModules.h"

#include "engine/modules/ModuleRegistry.h"

#include <algorithm>

namespace sonavor
{
void DcGenerator::resetSlot (int slot) { setLevel (slot, 0.5f); }

void DcGenerator::setLevel (int slot, float dcLevel) noexcept
{
    records[(size_t) slot].dcLevel = dcLevel;
    records[(size_t) slot].level = std::clamp (dcLevel, -1.0f, 1.0f);
}

bool DcGenerator::setParameter (int slot, std::string_view id, int, double value)
{
    if (id != "dcLevel")
        return false;
    setLevel (slot, (float) value);
    return true;
}

std::optional<double> DcGenerator::getParameter (int slot, std::string_view id, int) const
{
    if (id != "dcLevel")
        return {};
    return records[(size_t) slot].dcLevel.get();
}

void DcGenerator::process (SlotIo& io) noexcept
{
    std::fill_n (io.outputs[0], io.numSamples, records[(size_t) io.slot].level.get());
}

void registerSourceModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    set[ModuleType::DCG] = std::make_unique<DcGenerator> (context);
}
} // namespace sonavor
