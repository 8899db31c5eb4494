// One scope snapshot of a block: the selected slot's outputs and two modulation inputs,
// the 24 internal inputs and the 24 internal outputs, as the oscilloscope screen reads it.
#pragma once

#include "engine/EngineConstants.h"
#include "engine/Handover.h"

#include <array>
#include <atomic>
#include <vector>

namespace sonavor
{
struct ScopeData
{
    static constexpr int kProbeTarget = 43;   // modulation input also shown beside the chosen target

    // Sizes every buffer for blocks of blockSize samples. Device start, before the
    // callback runs; never while a snapshot is being taken.
    void prepare (int blockSize)
    {
        allocatedSamples = blockSize;
        for (auto* set : { &slotOutputs, &inputs, &outputs })
            for (auto& c : *set)
                c.assign ((size_t) blockSize, 0.0f);
        targetModulation.assign ((size_t) blockSize, 0.0f);
        probeModulation.assign ((size_t) blockSize, 0.0f);
    }

    // The target of the selected slot whose modulation input the scope shows; set by the
    // screen (message thread), kTargetNone for none.
    std::atomic<int> scopeTarget { kTargetNone };

    // Raised by the audio thread when a snapshot is complete: the buffers are the screen's
    // until it lowers the flag, and only then asks for the next one, so the two never
    // overlap.
    HandoverFlag complete;

    int numInputs = kNumIoChannels;
    int numOutputs = kNumIoChannels;
    int numSamples = 0;
    int allocatedSamples = 0;
    bool hasTargetModulation = false;
    bool hasProbeModulation = false;
    std::vector<float> targetModulation, probeModulation;
    std::array<std::vector<float>, kNumIoChannels> slotOutputs, inputs, outputs;
};
} // namespace sonavor
