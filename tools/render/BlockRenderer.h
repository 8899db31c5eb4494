// Runs the engine's block function block after block and collects its outputs.
#pragma once

#include "engine/EngineConstants.h"

#include <array>
#include <cstddef>
#include <vector>

namespace sonavor
{
class Sonavor;
}

namespace sonavor::render
{
// Drives a started engine as the audio callback would: 24 inputs, 24 outputs, one call
// of the block function per block, no selected slot. The engine waits for the previous
// cycle's slots at the start of every block, so the outputs do not depend on how the
// workers were scheduled. Keeps the peak of each of the first numChannels outputs.
// Message thread (the renderer's own thread stands in for the audio thread).
class BlockRenderer
{
public:
    BlockRenderer (Sonavor& engine, int blockSize, int numChannels);

    // Runs one block with the given 24 input channels.
    void renderBlock (const float* const* inputs);

    // The outputs of the last block, 24 channels of blockSize samples.
    const float* const* outputs() const noexcept { return outputPointers.data(); }
    // Folds the first numSamples of the last block into the peaks (the last block of a
    // render may be written only in part).
    void measure (int numSamples) noexcept;
    // Largest absolute sample written so far on an output channel (0..1).
    float peak (int channel) const noexcept { return peaks[(std::size_t) channel]; }
    // Samples measured so far, over all measured channels, that reached full scale (|x| >= 1).
    long long clippedSamples() const noexcept { return clipped; }

private:
    Sonavor& engine;
    int blockSize;
    int numChannels;
    std::array<std::vector<float>, kNumIoChannels> outputStorage;
    std::array<float*, kNumIoChannels> outputPointers {};
    std::array<float, kNumIoChannels> peaks {};
    long long clipped = 0;
};
} // namespace sonavor::render
