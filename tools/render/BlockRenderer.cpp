// The render loop's block step: the engine's block function and the output peaks.
#include "tools/render/BlockRenderer.h"

#include "engine/Sonavor.h"

#include <algorithm>
#include <cmath>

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
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = outputPointers[(size_t) c];
        float& channelPeak = peaks[(size_t) c];
        for (int j = 0; j < numSamples; ++j)
        {
            const float magnitude = std::abs (samples[j]);
            channelPeak = std::max (channelPeak, magnitude);
            // A float WAV keeps values beyond full scale, but a player or a converter to
            // integers clips them; NaN counts too.
            if (! (magnitude < 1.0f))
                ++clipped;
        }
    }
}
} // namespace sonavor::render
