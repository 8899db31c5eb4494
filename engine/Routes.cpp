// The fixed-capacity fade-state map.
#include "engine/Routes.h"

#include <algorithm>

namespace sonavor
{
// A power-of-two capacity lets & (kCapacity - 1) wrap probe positions. Having at least four times
// kMaxRoutes keeps the table at most a quarter full when every route has a fade.
static_assert ((RouteFadeMap::kCapacity & (RouteFadeMap::kCapacity - 1)) == 0);
static_assert (RouteFadeMap::kCapacity >= 4 * kMaxRoutes);

RouteFadeMap::RouteFadeMap()
{
    keys.assign (kCapacity, kEmpty);
    fades.resize (kCapacity);
}

// Linear probing: an empty slot ends the probe run, since an inserted key never lies beyond one.
int RouteFadeMap::find (std::uint32_t key) const noexcept
{
    for (std::uint32_t i = home (key), probes = 0; probes < (std::uint32_t) kCapacity; i = (i + 1) & (kCapacity - 1), ++probes)
    {
        if (keys[i] == key)
            return (int) i;
        if (keys[i] == kEmpty)
            return -1;
    }
    return -1;
}

int RouteFadeMap::findOrInsert (std::uint32_t key) noexcept
{
    for (std::uint32_t i = home (key), probes = 0; probes < (std::uint32_t) kCapacity; i = (i + 1) & (kCapacity - 1), ++probes)
    {
        if (keys[i] == key)
            return (int) i;
        if (keys[i] == kEmpty)
        {
            // One slot always stays empty, so every probe run ends at an empty key.
            if (count >= kCapacity - 1)
                return -1;
            keys[i] = key;
            // A reused position gets a fresh default fade, because clear and erase leave the old
            // fade values behind.
            fades[i] = RouteFade {};
            ++count;
            return (int) i;
        }
    }
    return -1;
}

void RouteFadeMap::erase (std::uint32_t key) noexcept
{
    int found = find (key);
    if (found < 0)
        return;
    auto hole = (std::uint32_t) found;
    keys[hole] = kEmpty;
    --count;
    // Backward-shift: move later members of the probe run into the hole when their
    // home position lies cyclically at or before it.
    for (std::uint32_t i = (hole + 1) & (kCapacity - 1); keys[i] != kEmpty; i = (i + 1) & (kCapacity - 1))
    {
        const std::uint32_t h = home (keys[i]);
        // An entry moves only if its home is not cyclically after the hole. Example, capacity 8,
        // hole 2: an entry at 3 with home 1 gives 2 >= 1 and moves; an entry at 4 with home 3
        // gives 1 >= 2 and stays.
        const bool movable = ((i - h) & (kCapacity - 1)) >= ((i - hole) & (kCapacity - 1));
        if (movable)
        {
            keys[hole] = keys[i];
            fades[hole] = fades[i];
            keys[i] = kEmpty;
            hole = i;
        }
    }
}

void RouteFadeMap::clear() noexcept
{
    // Only the keys are emptied; findOrInsert resets a fade when its key is inserted.
    std::fill (keys.begin(), keys.end(), kEmpty);
    count = 0;
}
} // namespace sonavor
