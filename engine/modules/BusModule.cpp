// BUS parameters: the numbers of the shared buses a BUS module writes and reads.
#include "engine/modules/BusModule.h"

#include "engine/modules/ModuleRegistry.h"

#include <algorithm>
#include <cmath>

namespace sonavor
{
// Both numbers go back to bus 0, which the parameters show as 1.
void BusModule::resetSlot (int slot)
{
    records[(size_t) slot].dest = 0;
    records[(size_t) slot].src = 0;
}

bool BusModule::setParameter (int slot, std::string_view id, int, double value)
{
    // Any other id returns false, so the caller can tell the parameter is not this module's.
    if (id != "buDest" && id != "buSrc")
        return false;
    // NaN is taken as 1, which ends up as bus 0.
    if (std::isnan (value))
        value = 1.0;
    // The stored value is clamped to 1..kNumBuses, then truncated and lowered by one: 2.9 becomes
    // 2 and then bus 1.
    const int bus = (int) std::clamp (value, 1.0, (double) kNumBuses) - 1;
    (id == "buDest" ? records[(size_t) slot].dest : records[(size_t) slot].src) = bus;
    return true;
}

std::optional<double> BusModule::getParameter (int slot, std::string_view id, int) const
{
    // The held number is raised by one, back to the stored 1-based form.
    if (id == "buDest")
        return destinationBus (slot) + 1.0;
    if (id == "buSrc")
        return sourceBus (slot) + 1.0;
    return {};
}

void registerBusModule (ModuleProcessorSet& set, const ModuleContext& context)
{
    set[ModuleType::BUS] = std::make_unique<BusModule> (context);
}
} // namespace sonavor
