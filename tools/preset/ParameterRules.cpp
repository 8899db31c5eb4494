// The clamped parameters, read from the types' descriptions.
#include "tools/preset/ParameterRules.h"

#include "engine/Catalog.h"

namespace sonavor::presettool
{
std::optional<ValueRange> clampRange (int type, std::string_view id) noexcept
{
    for (const auto& p : catalog::storedParameters (type))
        if (id == p.id && p.limits.held)
            return ValueRange { p.limits.min, p.limits.max };
    return std::nullopt;
}
} // namespace sonavor::presettool
