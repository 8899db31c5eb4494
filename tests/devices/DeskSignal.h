// Judging audio recorded from the desk's devices on a loaded machine: jackd fills the blocks
// a late device did not deliver with silence, so the signal is judged block by block.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sonavor::test
{
// Under a sanitizer the engine and the device threads run several times slower than real
// time, so most blocks miss their period: the desk tests then only ask that the audio gets
// through at all and that the clock is not exceeded.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr double kShareOnTime = 0.05;
#else
inline constexpr double kShareOnTime = 0.5;
#endif

// The share of whole 128-sample blocks (after the first `skip` samples) whose RMS lies
// within 15 % of the expected RMS.
inline double shareOfBlocksAtLevel (const std::vector<float>& samples, double expectedRms, size_t skip = 4800)
{
    int matching = 0, blocks = 0;
    for (size_t i = skip; i + 128 <= samples.size(); i += 128, ++blocks)
    {
        double sum = 0.0;
        for (size_t j = i; j < i + 128; ++j)
            sum += (double) samples[j] * samples[j];
        matching += std::abs (std::sqrt (sum / 128.0) - expectedRms) < 0.15 * expectedRms ? 1 : 0;
    }
    return blocks > 0 ? (double) matching / blocks : 0.0;
}

// The RMS of everything after the first `skip` samples.
inline double rmsAfter (const std::vector<float>& samples, size_t skip = 4800)
{
    double sum = 0.0;
    for (size_t i = skip; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return samples.size() > skip ? std::sqrt (sum / (double) (samples.size() - skip)) : 0.0;
}
// Whether a count of device blocks over a time fits a device clocked at rate / blockSize:
// never more than 10 % above (an unclocked device delivers thousands of times more), and on
// a loaded machine, where jackd's timer and the device thread run late, at least
// kShareOnTime of it.
inline ::testing::AssertionResult isClockedRate (double blocks, double seconds, double rate, int blockSize)
{
    const double nominal = seconds * rate / blockSize;
    if (blocks <= 1.1 * nominal && blocks >= kShareOnTime * nominal)
        return ::testing::AssertionSuccess() << blocks << " blocks of nominal " << nominal;
    return ::testing::AssertionFailure() << blocks << " blocks in " << seconds << " s, nominal " << nominal << " at " << rate << " Hz";
}
} // namespace sonavor::test
