// No allocation or release on the audio thread or the workers once the engine is
// started: a patch of every module type, with routes appearing and disappearing.
#include "AllocationCounter.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
namespace
{
    // Slots 0..26 hold one module of every type; slots 30..32 are sources that modulate
    // every target of every module; every module's outputs feed an OUT in slot 40.
    void buildEveryTypePatch (EngineHarness& h)
    {
        h.addModule (30, ModuleType::DCG);
        h.engine.setParameter (30, "dcLevel", 0, 0.3);
        h.addModule (31, ModuleType::DCG);
        h.engine.setParameter (31, "dcLevel", 0, -0.7);
        h.addModule (32, ModuleType::LFO);
        h.addModule (40, ModuleType::OUT);
        for (int type = 0; type < kNumModuleTypes; ++type)
        {
            if (type == ModuleType::OUT)
                continue;
            h.addModule (type, type);
            for (int t : catalog::targetsOfType (type))
            {
                h.route (30, 0, type, t);
                h.route (31, 0, type, t);
                h.route (32, 0, type, t);
            }
            for (int m = 0; m < std::min (catalog::outputCount (type), 24); ++m)
                h.route (type, m, 40, catalog::targetsOfType (ModuleType::OUT)[(size_t) m]);
        }
        for (int b = 0; b < 24; ++b)
            h.route (30, 0, 9, catalog::targetsOfType (ModuleType::OUT)[(size_t) b]);
        h.engine.setParameter (ModuleType::BUS, "buDest", 0, 3.0);
        h.engine.setParameter (ModuleType::BUS, "buSrc", 0, 3.0);
    }
} // namespace

TEST (RealtimeSafety, EngineBlocksNeverAllocate)
{
    EngineHarness h (128);
    buildEveryTypePatch (h);
    for (int c = 0; c < kNumIoChannels; ++c)
        h.setInput (c, 0.1f * (float) (c % 5));
    h.runBlocks (8);
    h.settle();

    std::size_t allocations = 0, releases = 0;
    {
        CountingAllocations counting;
        for (int block = 0; block < 400; ++block)
        {
            // Routes come and go: connections toggle, sends switch, a slot's scope moves.
            if (block % 7 == 0)
                h.engine.patch().toggleConnection (30, block % 27);
            if (block % 11 == 0)
                h.engine.patch().setSend (31, 0, 37, (block / 11) % 2 == 0, 1.0f);
            if (block % 50 == 0)
                h.engine.requestRoutesReset();
            h.runBlock (block % 64);
        }
        h.settle();
        allocations = counting.counts().allocations;
        releases = counting.counts().deallocations;
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (releases, 0u);
    for (int c = 0; c < kNumIoChannels; ++c)
        for (float s : h.output (c))
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f);
}
} // namespace sonavor::test
