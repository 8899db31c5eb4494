// Routes derived from the patch every block, and the fade states that carry over
// between blocks.
#pragma once

#include "engine/EngineConstants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavor
{
struct Route
{
    int target;
    int destination;
    int source;
    int sourceOutput;
    float depth;

    // The four coordinates packed into one word: 6 + 8 + 6 + 5 bits.
    std::uint32_t key() const noexcept
    {
        return (std::uint32_t) destination | ((std::uint32_t) target << 6) | ((std::uint32_t) source << 14)
               | ((std::uint32_t) sourceOutput << 20);
    }
};

// A table of at most kMaxRoutes routes, allocated once.
class RouteTable
{
public:
    RouteTable() { routes.resize (kMaxRoutes); }

    int size() const noexcept { return count; }
    bool full() const noexcept { return count >= kMaxRoutes; }
    void clear() noexcept { count = 0; }
    bool add (const Route& r) noexcept
    {
        if (full())
            return false;
        routes[(size_t) count++] = r;
        return true;
    }
    const Route& operator[] (int i) const noexcept { return routes[(size_t) i]; }

private:
    std::vector<Route> routes;
    int count = 0;
};

enum class FadeState : std::uint8_t
{
    idle = 0,
    fadingIn = 1,
    fadingOut = 2
};

struct RouteFade
{
    FadeState state = FadeState::idle;
    float level = 0.0f;
    float rise = 1.0f;   // per sample: a new route is at full level on its first sample
    float fall = 1.0f;   // per sample: a removed route is silent on the first sample of its fade-out
    std::uint32_t lastRebuild = 0;  // the rebuild that last put the route into a table
};

// Fade states of the routes that exist, keyed by route. The full space of 64 x 196 x 64
// x 24 routes is far too large to hold densely, while at most two tables of routes are
// alive at once; so this is an open-addressing map of fixed capacity, allocated once,
// with linear probing and backward-shift deletion (no tombstones to accumulate).
class RouteFadeMap
{
public:
    static constexpr int kCapacity = 4096;  // power of two, over twice the live routes

    RouteFadeMap();

    // The slot index of the key's record, or -1.
    int find (std::uint32_t key) const noexcept;
    // The slot index of the key's record, inserted idle when absent; -1 only if full.
    int findOrInsert (std::uint32_t key) noexcept;
    void erase (std::uint32_t key) noexcept;
    void clear() noexcept;
    int size() const noexcept { return count; }

    RouteFade& at (int index) noexcept { return fades[(size_t) index]; }
    const RouteFade& at (int index) const noexcept { return fades[(size_t) index]; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static std::uint32_t home (std::uint32_t key) noexcept { return (key * 2654435761u) >> 20 & (kCapacity - 1); }

    std::vector<std::uint32_t> keys;
    std::vector<RouteFade> fades;
    int count = 0;
};
} // namespace sonavor
