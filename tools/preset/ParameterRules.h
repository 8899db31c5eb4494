// What the engine does with a stored value: the range it holds the value to.
#pragma once

#include <optional>
#include <string_view>

namespace sonavor::presettool
{
struct ValueRange
{
    double min;
    double max;
};

// The range the engine clamps a stored value of the type's parameter to, on load or
// where it uses the value; nullopt for a parameter it takes as given. Any thread.
std::optional<ValueRange> clampRange (int type, std::string_view id) noexcept;
} // namespace sonavor::presettool
