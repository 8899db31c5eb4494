// One audio block as the codec delivers it: the controller's own master callback, with the
// controller as its host (encoder processing, the engine for the selected slot, the scope
// snapshot), started on a stand-in for the 16-in/8-out codec at 48000 / 128.
#pragma once

#include "controller/Corvel.h"
#include "devices/DeviceTestSupport.h"

namespace sonavor::test
{
class AudioBlock
{
public:
    static constexpr int kBlock = 128;
    static constexpr int kDeviceInputs = 16, kDeviceOutputs = 8;

    // Message thread, before the first block: the callback's start sizes its buffers and
    // the scope data and starts the engine's workers.
    explicit AudioBlock (Corvel& c) : corvel (c), device (48000.0, kBlock, kDeviceInputs, kDeviceOutputs),
                                      buffers (kDeviceInputs, kDeviceOutputs, kBlock)
    {
        corvel.getAudioMaster().audioDeviceAboutToStart (&device);
        // A worker logs (and so allocates) while it starts; blocks begin once both wait.
        waitForWorkers (corvel.getEngine());
    }

    // Audio thread: one block with every device input at inputLevel; markedParameter >= 0
    // is marked first, as an encoder turn would.
    void run (int markedParameter = -1, float inputLevel = 0.0f) noexcept
    {
        for (int c = 0; c < kDeviceInputs; ++c)
            juce::FloatVectorOperations::fill (buffers.in.getWritePointer (c), inputLevel, kBlock);
        if (markedParameter >= 0)
            corvel.markParameterChanged (markedParameter);
        buffers.run (corvel.getAudioMaster(), kBlock);
    }

    // Internal output `channel` (0..7) as the codec received it.
    float output (int channel, int sample = kBlock - 1) const noexcept
    {
        return buffers.out.getSample (AudioMaster::outMapVariant1[(size_t) channel], sample);
    }

private:
    Corvel& corvel;
    StubDevice device;
    DeviceBuffers buffers;
};
} // namespace sonavor::test
