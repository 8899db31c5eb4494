// The two ways the audio thread hands results to the tick, with both sides running at once
// (meant for the ThreadSanitizer build as much as for the default one).
#include "engine/Handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace sonavor
{
// A published word is taken whole and never older than one taken before, and the last
// one published is always taken in the end.
TEST (Handover, TheTickTakesTheLatestWordWholeAndNeverGoesBack)
{
    Handover<std::uint64_t> handover;
    constexpr std::uint64_t kWords = 200000;
    std::atomic<bool> finished { false };
    std::thread audio ([&] {
        for (std::uint64_t n = 1; n <= kWords; ++n)
            handover.publish (n << 32 | n);
        finished = true;
    });
    std::uint64_t last = 0;
    int takes = 0;
    const auto take = [&] {
        if (const auto word = handover.take())
        {
            ++takes;
            EXPECT_EQ (*word >> 32, *word & 0xffffffffu) << "torn word";
            EXPECT_GE (*word & 0xffffffffu, last);
            last = *word & 0xffffffffu;
        }
    };
    while (! finished)
        take();
    audio.join();
    take();
    EXPECT_EQ (last, kWords);
    EXPECT_GT (takes, 0);
    EXPECT_FALSE (handover.take()) << "taken once";
}

// Every event arrives once and in order, or is counted as dropped when the queue is full.
TEST (HandoverQueue, EventsArriveInOrderOrAreCountedAsDropped)
{
    HandoverQueue<int, 64> queue;
    constexpr int kEvents = 100000;
    std::thread audio ([&] {
        for (int n = 0; n < kEvents; ++n)
            queue.push (n);
    });
    std::vector<int> received;
    const auto drain = [&] { queue.drain ([&] (int n) { received.push_back (n); }); };
    while ((int) received.size() + queue.getDropped() < kEvents)
        drain();
    audio.join();
    drain();

    EXPECT_EQ ((int) received.size() + queue.getDropped(), kEvents);
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT (received[i - 1], received[i]);

    // A full queue keeps the oldest events and drops the new ones.
    HandoverQueue<int, 4> small;
    for (int n = 0; n < 6; ++n)
        small.push (n);
    std::vector<int> kept;
    small.drain ([&] (int n) { kept.push_back (n); });
    EXPECT_EQ (kept, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (small.getDropped(), 3);
}
} // namespace sonavor
