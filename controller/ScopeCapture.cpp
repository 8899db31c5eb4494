// The scope snapshot's buffers and its audio-side request check.
#include "controller/ScopeCapture.h"

#include <algorithm>

namespace sonavor
{
void ScopeCapture::prepare (int blockSize)
{
    // A block size of at least 1 keeps the buffers non-empty; resetting to idle drops any earlier
    // request, so one is asked again.
    blockSize = std::max (blockSize, 1);
    state.store (idle);
    snapshot.blockSize = blockSize;
    snapshot.numSamples = 0;
    const auto n = (size_t) blockSize;
    snapshot.modulationA.assign (n, 0.0f);
    snapshot.modulationB.assign (n, 0.0f);
    snapshot.slotOutputs.assign (n * ScopeFrame::kChannels, 0.0f);
    snapshot.inputs.assign (n * ScopeFrame::kChannels, 0.0f);
    snapshot.outputs.assign (n * ScopeFrame::kChannels, 0.0f);
}

bool ScopeCapture::beginCapture (int numSamples) noexcept
{
    // Empty blocks and blocks longer than the prepared buffers are never captured.
    if (numSamples > snapshot.blockSize || numSamples <= 0)
        return false;
    int expected = requested;
    // Only a pending request turns into filling; idle, filling or ready refuses the block.
    if (! state.compare_exchange_strong (expected, filling, std::memory_order_acq_rel))
        return false;
    snapshot.numSamples = numSamples;
    return true;
}
} // namespace sonavor
