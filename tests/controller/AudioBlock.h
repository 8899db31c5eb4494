// The controller's side of one audio block as the device callback runs it: encoder marks,
// the engine's block function for the selected slot, and the scope snapshot.
#pragma once

#include "controller/Corvel.h"

#include <array>
#include <thread>
#include <vector>

namespace sonavor::test
{
class AudioBlock
{
public:
    static constexpr int kBlock = 128;

    // Message thread, before the "device" starts: buffers and the engine's workers.
    explicit AudioBlock (Corvel& c) : corvel (c), in (24 * kBlock, 0.0f), out (24 * kBlock, 0.0f)
    {
        for (int ch = 0; ch < 24; ++ch)
        {
            ins[(size_t) ch] = in.data() + ch * kBlock;
            outs[(size_t) ch] = out.data() + ch * kBlock;
        }
        auto& engine = corvel.getEngine();
        engine.setBufferSize (kBlock, 48000.0);
        corvel.getScopeCapture().prepare (kBlock);
        // A worker logs (and so allocates) while it starts; blocks begin once both wait.
        while (! engine.workersReady())
            std::this_thread::yield();
    }

    // Audio thread: one block; markedParameter >= 0 is marked as an encoder would.
    void run (int markedParameter = -1, float inputLevel = 0.0f) noexcept
    {
        std::fill_n (in.data(), kBlock, inputLevel);
        corvel.processEncoders();
        if (markedParameter >= 0)
            corvel.markParameterChanged (markedParameter);
        auto& engine = corvel.getEngine();
        engine.process (corvel.getSelectedSlotForAudio(), ins.data(), 24, outs.data(), 24, kBlock);
        auto& scope = corvel.getScopeCapture();
        if (scope.beginCapture (kBlock))
        {
            auto& frame = scope.frame();
            for (int ch = 0; ch < 24; ++ch)
            {
                std::copy_n (ins[(size_t) ch], kBlock, frame.input (ch));
                std::copy_n (outs[(size_t) ch], kBlock, frame.output (ch));
            }
            scope.publish();
        }
    }

    float output (int channel, int sample = kBlock - 1) const noexcept { return outs[(size_t) channel][sample]; }

private:
    Corvel& corvel;
    std::vector<float> in, out;
    std::array<const float*, 24> ins;
    std::array<float*, 24> outs;
};
} // namespace sonavor::test
