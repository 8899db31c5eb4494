// The render loop's block step: the engine's block function and the output peaks.
#include "tools/render/BlockRenderer.h"

#include "engine/Sonavor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sonavor::render
{
namespace
{
    constexpr int kNoSelectedSlot = kNumSlots;
}

BlockRenderer::BlockRenderer (Sonavor& engine, int blockSize, int numChannels)
    : engine (engine), blockSize (blockSize), numChannels (numChannels)
{
    for (size_t c = 0; c < outputStorage.size(); ++c)
    {
        outputStorage[c].assign ((size_t) blockSize, 0.0f);
        outputPointers[c] = outputStorage[c].data();
    }
}

void BlockRenderer::renderBlock (const float* const* inputs)
{
    engine.process (kNoSelectedSlot, inputs, kNumIoChannels, outputPointers.data(), kNumIoChannels, blockSize);
}

void BlockRenderer::measure (int numSamples) noexcept
{
    // Four samples a step: the largest magnitude in each lane, and a count of samples not
    // below full scale (a float WAV keeps values beyond it, but a player or a converter to
    // integers clips them; NaN counts too, and never becomes the peak).
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = std::int32_t __attribute__ ((vector_size (16)));
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = outputPointers[(size_t) c];
        Floats lanePeaks {};
        Ints laneClipped {};
        int j = 0;
        for (; j + 4 <= numSamples; j += 4)
        {
            Floats x;
            std::memcpy (&x, samples + j, sizeof (x));
            const Floats magnitude = (Floats) ((Ints) x & 0x7FFFFFFF);
            lanePeaks = magnitude > lanePeaks ? magnitude : lanePeaks;
            laneClipped += (magnitude < 1.0f) + 1;  // a comparison gives -1 where true
        }
        float& channelPeak = peaks[(size_t) c];
        for (int lane = 0; lane < 4; ++lane)
        {
            channelPeak = std::max (channelPeak, lanePeaks[lane]);
            clipped += laneClipped[lane];
        }
        for (; j < numSamples; ++j)
        {
            const float magnitude = std::abs (samples[j]);
            channelPeak = std::max (channelPeak, magnitude);
            if (! (magnitude < 1.0f))
                ++clipped;
        }
    }
}
} // namespace sonavor::render
