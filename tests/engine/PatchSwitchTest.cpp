// A whole new patch taken in while blocks run: built beside the running one, swapped in
// between two blocks with no block skipped, the old patch fading out and the new one
// fading in, no allocation or release on the audio thread or the workers, and a build
// that fails leaving the running patch as it was.
#include "AllocationCounter.h"
#include "EngineHarness.h"

#include "engine/modules/DelayModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace sonavor::test
{
namespace
{
    constexpr int kDcSlot = 0, kOutSlot = 1, kDelaySlot = 5;

    // A DC level on output 1, and a stereo delay (an object the slot owns) beside it.
    void buildLevelPatch (Sonavor& engine, double level, bool withDelay)
    {
        engine.setType (kDcSlot, ModuleType::DCG);
        engine.setType (kOutSlot, ModuleType::OUT);
        engine.setParameter (kDcSlot, "dcLevel", 0, level);
        auto& patch = engine.patch();
        patch.setConnected (kDcSlot, kOutSlot, true);
        const int in1 = catalog::targetsOfType (ModuleType::OUT)[0];
        patch.setSend (kDcSlot, 0, in1, true, 1.0f);
        patch.setReceive (kOutSlot, in1, true, 1.0f);
        if (withDelay)
            engine.setType (kDelaySlot, ModuleType::DLY);
    }

    bool hasDelayObject (Sonavor& engine)
    {
        return static_cast<StereoDelayModule&> (engine.processor (ModuleType::DLY)).hasObject (kDelaySlot);
    }

    // Runs blocks on a thread of its own at about the block clock, keeping output 1 of
    // every block in storage reserved beforehand.
    class AudioThread
    {
    public:
        explicit AudioThread (EngineHarness& harness, int maxBlocks) : h (harness)
        {
            recorded.reserve ((size_t) maxBlocks * 128);
            recordedSecond.reserve ((size_t) maxBlocks * 128);
            limit = (size_t) maxBlocks * 128;
            thread = std::thread ([this] {
                id.store ((unsigned long) pthread_self());
                while (running.load())
                {
                    h.runBlock();
                    for (float s : h.output (0))
                        if (recorded.size() < limit)
                            recorded.push_back (s);
                    for (float s : h.output (1))
                        if (recordedSecond.size() < limit)
                            recordedSecond.push_back (s);
                    blocks.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
                }
            });
        }
        ~AudioThread() { stop(); }

        void stop()
        {
            running.store (false);
            if (thread.joinable())
                thread.join();
        }
        void waitBlocks (int count) const
        {
            const int target = blocks.load() + count;
            while (blocks.load() < target)
                std::this_thread::yield();
        }

        EngineHarness& h;
        std::vector<float> recorded;         // output 1
        std::vector<float> recordedSecond;   // output 2
        std::size_t limit = 0;
        std::atomic<unsigned long> id { 0 };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> running { true };
        std::thread thread;
    };
} // namespace

TEST (PatchSwitch, TakenInBetweenTwoBlocksWithoutASkipAClickOrAnAllocation)
{
    EngineHarness h (128);
    buildLevelPatch (h.engine, 0.25, true);
    h.runBlocks (4);
    h.settle();
    ASSERT_TRUE (hasDelayObject (h.engine));

    AudioThread audio (h, 4000);
    audio.waitBlocks (20);
    const auto main = (unsigned long) pthread_self();
    std::array<CountingAllocations::ThreadCounts, CountingAllocations::kMaxThreads> byThread;
    int threads = 0;
    {
        CountingAllocations counting;
        h.engine.replacePatch ([] (Sonavor& next) { buildLevelPatch (next, 0.5, false); });
        audio.waitBlocks (40);
        h.settle();
        threads = CountingAllocations::countsByThread (byThread.data());
    }
    audio.stop();

    EXPECT_EQ (h.engine.getSkippedBlocks(), 0);
    for (int i = 0; i < threads; ++i)
        if (byThread[(size_t) i].thread != main)
        {
            EXPECT_EQ (byThread[(size_t) i].counts.allocations, 0u) << "thread " << byThread[(size_t) i].thread;
            EXPECT_EQ (byThread[(size_t) i].counts.deallocations, 0u) << "thread " << byThread[(size_t) i].thread;
        }

    // The running engine holds the new patch, and the old delay is gone.
    EXPECT_EQ (h.engine.getType (kDelaySlot), kNoModule);
    EXPECT_FALSE (hasDelayObject (h.engine));
    EXPECT_EQ (h.engine.getParameter (kDcSlot, "dcLevel", 0).value_or (0.0), 0.5);

    // Output 1 goes from 0.25 to 0.5 through a fade-out and a fade-in: no step larger
    // than a fade of the louder level over one block.
    const auto& out = audio.recorded;
    ASSERT_GT (out.size(), 60u * 128u);
    EXPECT_FLOAT_EQ (out[20 * 128], 0.25f);
    EXPECT_FLOAT_EQ (out.back(), 0.5f);
    float largestStep = 0.0f;
    int silentSamples = 0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
        silentSamples += out[i] == 0.0f ? 1 : 0;
    }
    EXPECT_LE (largestStep, 0.5f / 128.0f + 1.0e-6f);
    EXPECT_GT (silentSamples, 0) << "the old patch faded out before the new one came in";
    EXPECT_LT (silentSamples, 4 * 128) << "the new patch sounds within a few blocks";
}

// Every output fades in over its own first block that sounds: a level that reaches output 2
// through one more module than output 1's (a block later) fades in as well, instead of
// stepping in at full level after output 1's fade-in.
TEST (PatchSwitch, EachOutputFadesInOverItsOwnFirstSoundingBlock)
{
    constexpr int kCrusherSlot = 2, kSecondDcSlot = 3;
    EngineHarness h (128);
    buildLevelPatch (h.engine, 0.25, false);
    h.runBlocks (4);
    h.settle();

    AudioThread audio (h, 4000);
    audio.waitBlocks (20);
    h.engine.replacePatch ([] (Sonavor& next) {
        buildLevelPatch (next, 0.5, false);
        // Output 2: a level through a bitcrusher that passes it unchanged.
        next.setType (kSecondDcSlot, ModuleType::DCG);
        next.setType (kCrusherSlot, ModuleType::BCR);
        next.setParameter (kSecondDcSlot, "dcLevel", 0, -0.5);
        next.setParameter (kCrusherSlot, "bcrRate", 0, 1.0);
        auto& patch = next.patch();
        const int crusherIn = catalog::targetsOfType (ModuleType::BCR)[0];
        const int in2 = catalog::targetsOfType (ModuleType::OUT)[1];
        patch.setConnected (kSecondDcSlot, kCrusherSlot, true);
        patch.setSend (kSecondDcSlot, 0, crusherIn, true, 1.0f);
        patch.setReceive (kCrusherSlot, crusherIn, true, 1.0f);
        patch.setConnected (kCrusherSlot, kOutSlot, true);
        patch.setSend (kCrusherSlot, 0, in2, true, 1.0f);
        patch.setReceive (kOutSlot, in2, true, 1.0f);
    });
    audio.waitBlocks (40);
    audio.stop();
    EXPECT_EQ (h.engine.getSkippedBlocks(), 0);

    for (const auto* out : { &audio.recorded, &audio.recordedSecond })
    {
        const int channel = out == &audio.recorded ? 1 : 2;
        ASSERT_GT (out->size(), 60u * 128u);
        EXPECT_FLOAT_EQ (out->back(), channel == 1 ? 0.5f : -0.5f) << "output " << channel;
        float largestStep = 0.0f;
        for (size_t i = 1; i < out->size(); ++i)
            largestStep = std::max (largestStep, std::abs ((*out)[i] - (*out)[i - 1]));
        EXPECT_LE (largestStep, 0.5f / 128.0f + 1.0e-6f) << "output " << channel;
    }
}

// Without running blocks the switch is made at once; a build that throws changes nothing
// of the running patch, and the next switch still works.
TEST (PatchSwitch, WithoutBlocksAtOnceAndAFailedBuildChangesNothing)
{
    EngineHarness h (128);
    buildLevelPatch (h.engine, 0.25, true);
    h.runBlocks (4);
    h.settle();
    const auto& patch = h.engine.patch();

    EXPECT_THROW (h.engine.replacePatch ([] (Sonavor& next) {
        buildLevelPatch (next, 0.75, false);
        next.setType (9, ModuleType::RVB);
        throw std::runtime_error ("the file went away");
    }),
                  std::runtime_error);
    EXPECT_EQ (h.engine.getParameter (kDcSlot, "dcLevel", 0).value_or (0.0), 0.25);
    EXPECT_EQ (h.engine.getType (kDelaySlot), ModuleType::DLY);
    EXPECT_EQ (h.engine.getType (9), kNoModule);
    EXPECT_TRUE (hasDelayObject (h.engine));
    h.runBlocks (2);
    EXPECT_FLOAT_EQ (h.output (0)[127], 0.25f);

    h.engine.replacePatch ([] (Sonavor& next) { buildLevelPatch (next, 0.5, false); });
    EXPECT_EQ (&patch, &h.engine.patch()) << "the engine's patch stays the same object";
    EXPECT_EQ (patch.ugType[kDelaySlot], kNoModule);
    EXPECT_EQ (patch.ugType[kDcSlot], ModuleType::DCG);
    EXPECT_TRUE (patch.isConnected (kDcSlot, kOutSlot));
    EXPECT_FALSE (hasDelayObject (h.engine));
    EXPECT_EQ (h.engine.getSkippedBlocks(), 0);
    h.runBlocks (4);
    EXPECT_FLOAT_EQ (h.output (0)[127], 0.5f);
}
} // namespace sonavor::test
