// An audio thread for the benchmarks: calls the engine's block function on the block
// clock (128 frames at 48 kHz, 24 channels in and out) until destroyed, and publishes what
// a benchmark reads beside it: the longest call and the calls that overran the block's
// budget since the last take, the last sample of output 1 and the largest step between
// two samples of output 1.
#pragma once

#include "engine/Sonavor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace sonavor::bench
{
class BlockClock
{
public:
    static constexpr int kBlock = 128;
    static constexpr double kRate = 48000.0;
    static constexpr std::int64_t kBudgetNs = (std::int64_t) (1e9 * kBlock / kRate);

    explicit BlockClock (Sonavor& engineToRun) : engine (engineToRun)
    {
        inputs.assign (24 * kBlock, 0.0f);
        outputs.assign (24 * kBlock, 0.0f);
        for (int c = 0; c < 24; ++c)
        {
            in[(size_t) c] = inputs.data() + c * kBlock;
            out[(size_t) c] = outputs.data() + c * kBlock;
        }
        thread = std::thread ([this] { run(); });
    }
    ~BlockClock()
    {
        running.store (false);
        thread.join();
    }

    float lastSample() const noexcept { return last.load(); }
    double takeWorstMicroseconds() noexcept { return (double) worstNs.exchange (0) / 1000.0; }
    std::int64_t takeLateBlocks() noexcept { return late.exchange (0); }
    float takeLargestStep() noexcept { return largestStep.exchange (0.0f); }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            const auto t0 = std::chrono::steady_clock::now();
            engine.process (64, in.data(), 24, out.data(), 24, kBlock);
            const auto ns = (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - t0).count();
            if (ns > worstNs.load())
                worstNs.store (ns);
            if (ns > kBudgetNs)
                late.fetch_add (1);
            float step = largestStep.load();
            for (int j = 0; j < kBlock; ++j)
            {
                step = std::max (step, std::abs (out[0][j] - previous));
                previous = out[0][j];
            }
            largestStep.store (step);
            last.store (out[0][kBlock - 1]);
            next += std::chrono::nanoseconds (kBudgetNs);
            std::this_thread::sleep_until (next);
        }
    }

    Sonavor& engine;
    std::vector<float> inputs, outputs;
    std::array<const float*, 24> in {};
    std::array<float*, 24> out {};
    std::atomic<bool> running { true };
    std::atomic<float> last { 0.0f }, largestStep { 0.0f };
    std::atomic<std::int64_t> worstNs { 0 }, late { 0 };
    float previous = 0.0f;
    std::thread thread;
};
} // namespace sonavor::bench
