// The dense 64-slot reference patch the engine benchmarks render: every slot filled,
// the route table at its 1000-route limit.
#pragma once

#include "engine/Catalog.h"
#include "engine/Sonavor.h"

namespace sonavor::bench
{
inline void connectAndRoute (Sonavor& engine, int source, int output, int destination, int target)
{
    auto& patch = engine.patch();
    if (! patch.isConnected (source, destination))
        patch.toggleConnection (source, destination);
    patch.setSend (source, output, target, true, 1.0f);
    patch.setReceive (destination, target, true, 1.0f);
}

// 64 slots on a 2 x 32 grid: DCGs in 0..47, OUTs in 48..55, BUSes in 56..63. Every
// slot is connected to 8 others; each DCG sends to 12 OUT inputs and 8 bus inputs,
// which the table's 1000-route limit cuts at 1000 routes.
inline void buildDensePatch (Sonavor& engine)
{
    for (int s = 0; s < kNumSlots; ++s)
    {
        engine.resetSlot (s);
        engine.setType (s, s < 48 ? ModuleType::DCG : s < 56 ? ModuleType::OUT : ModuleType::BUS);
        engine.patch().place (s, s / 2, s % 2);
        if (s < 48)
            engine.setParameter (s, "dcLevel", 0, 0.01 * (s % 10));
        else if (s >= 56)
        {
            engine.setParameter (s, "buDest", 0, s - 55);
            engine.setParameter (s, "buSrc", 0, s - 55);
        }
    }
    const auto outTargets = catalog::targetsOfType (ModuleType::OUT);
    const auto busTargets = catalog::targetsOfType (ModuleType::BUS);
    for (int s = 0; s < 48; ++s)
    {
        for (int i = 0; i < 12; ++i)
            connectAndRoute (engine, s, 0, 48 + s % 8, outTargets[(size_t) i]);
        for (int t : busTargets)
            connectAndRoute (engine, s, 0, 56 + s % 8, t);
    }
    for (int b = 56; b < 64; ++b)   // bus outputs back into the OUTs
        for (int m = 0; m < kBusChannels; ++m)
            connectAndRoute (engine, b, m, 48 + (b - 56), outTargets[(size_t) (12 + m)]);
    // Fill every slot up to 8 connections with ring neighbours.
    auto& patch = engine.patch();
    for (int s = 0; s < kNumSlots; ++s)
        for (int d = 1; d < kNumSlots; ++d)
        {
            int count = 0;
            for (int o = 0; o < kNumSlots; ++o)
                count += patch.isConnected (s, o) ? 1 : 0;
            if (count >= 8)
                break;
            const int other = (s + d) % kNumSlots;
            int otherCount = 0;
            for (int o = 0; o < kNumSlots; ++o)
                otherCount += patch.isConnected (other, o) ? 1 : 0;
            if (! patch.isConnected (s, other) && otherCount < 8)
                patch.toggleConnection (s, other);
        }
}

} // namespace sonavor::bench
