// Look-ups in the panel's key table.
#include "panel/PanelLayout.h"

#include <cctype>

namespace sonavor
{
std::uint64_t keyMaskBit (KeyGroup group, int code) noexcept
{
    // A code that is found only under the other group yields 0, just as an unknown code does.
    for (const auto& key : kPanelKeys)
        if (key.group == group && key.code == code)
            return std::uint64_t { 1 } << key.bit;
    return 0;
}

const PanelKey* findPanelKey (std::string_view name) noexcept
{
    for (const auto& key : kPanelKeys)
    {
        const std::string_view keyName { key.name };
        if (keyName.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper ((unsigned char) name[i]) == (unsigned char) keyName[i];
        if (same)
            return &key;
    }
    return nullptr;
}
} // namespace sonavor
