// Modules may leave out the outputs nothing reads. Whatever starts reading one (a route
// added to the patch, the screen selecting the slot) must find it as if every output had
// been computed all along: a render with every output computed and one that leaves out
// what nobody reads give the same bits, through edits of the routes and the selection.
#include "EngineHarness.h"

#include "bench/ReferencePatches.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace sonavor::test
{
namespace
{
    constexpr int kOutIn1 = 37, kOutIn2 = 52, kOutIn3 = 53;
    constexpr int kLfoTriangle = 3, kSvfHigh = 0, kSvfBand = 1, kSvfNotch = 4;

    // The voices patch: LFO saws (read as "-Sw") into SVFs (read as "Low") swept by LFO
    // sines, ENVs, VCAs into one OUT in slot 60; slot 63 is free.
    struct Render
    {
        std::vector<std::uint32_t> device, scope;
    };

    Render render (bool everyOutput, const std::map<int, std::function<void (EngineHarness&)>>& edits,
                   const std::map<int, int>& selections, int numBlocks)
    {
        EngineHarness h (128);
        h.engine.setComputeAllOutputs (everyOutput);
        bench::buildVoices (h.engine);
        Render result;
        int selected = 64;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (const auto edit = edits.find (block); edit != edits.end())
            {
                h.settle();
                edit->second (h);
            }
            if (const auto selection = selections.find (block); selection != selections.end())
                selected = selection->second;
            h.runBlock (selected);
            for (int c = 0; c < 2; ++c)
                for (const float x : h.output (c))
                    result.device.push_back (std::bit_cast<std::uint32_t> (x));
            for (int c = 0; c < 8; ++c)
                for (int j = 0; j < h.blockSize; ++j)
                    result.scope.push_back (std::bit_cast<std::uint32_t> (h.engine.scopeChannel (c)[j]));
        }
        return result;
    }

    void expectSameBits (const std::vector<std::uint32_t>& pruned, const std::vector<std::uint32_t>& every, int samplesPerBlock)
    {
        ASSERT_EQ (pruned.size(), every.size());
        for (size_t i = 0; i < pruned.size(); ++i)
            ASSERT_EQ (pruned[i], every[i]) << "block " << i / (size_t) samplesPerBlock << ", value " << i % (size_t) samplesPerBlock;
    }
} // namespace

TEST (ReadOutputs, OutputsThatStartBeingReadAreAsIfAlwaysComputed)
{
    // Routes that start reading outputs nobody read: an LFO's triangle, an SVF's band,
    // high and notch; one goes and comes back; a slot that no route reads at all joins.
    // The OUT's third channel sounds for a while and falls silent before the screen shows it.
    const std::map<int, std::function<void (EngineHarness&)>> edits {
        { 3, [] (EngineHarness& h) { h.route (1, 0, 60, kOutIn3, 0.5f); } },
        { 8, [] (EngineHarness& h) { h.unroute (1, 0, 60, kOutIn3); } },
        { 6, [] (EngineHarness& h) { h.route (0, kLfoTriangle, 60, kOutIn1, 0.3f); } },
        { 11, [] (EngineHarness& h) { h.route (2, kSvfBand, 60, kOutIn2, 0.5f); } },
        { 12, [] (EngineHarness& h) {
             h.route (6, kSvfHigh, 60, kOutIn1, 0.25f);
             h.route (6, kSvfNotch, 60, kOutIn2, -0.25f);
         } },
        { 30, [] (EngineHarness& h) { h.unroute (0, kLfoTriangle, 60, kOutIn1); } },
        { 50, [] (EngineHarness& h) { h.route (0, kLfoTriangle, 60, kOutIn1, 0.3f); } },
        { 55, [] (EngineHarness& h) {
             h.addModule (63, ModuleType::LFO);
             h.engine.setParameter (63, "freq", 0, 333.0);
         } },
        { 58, [] (EngineHarness& h) { h.route (63, kLfoTriangle, 60, kOutIn2, 0.2f); } },
    };
    // The screen shows an SVF, an LFO read as a sine, one read as a saw, the OUT, the new
    // LFO, none.
    const std::map<int, int> selections { { 20, 10 }, { 24, 9 }, { 27, 4 }, { 33, 64 }, { 40, 14 }, { 41, 13 },
                                          { 44, 60 }, { 46, 64 }, { 56, 63 }, { 57, 64 } };

    const auto pruned = render (false, edits, selections, 70);
    const auto every = render (true, edits, selections, 70);
    {
        SCOPED_TRACE ("device outputs");
        expectSameBits (pruned.device, every.device, 2 * 128);
    }
    {
        SCOPED_TRACE ("scope");
        expectSameBits (pruned.scope, every.scope, 8 * 128);
    }
}
} // namespace sonavor::test
