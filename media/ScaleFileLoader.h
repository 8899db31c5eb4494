// Loads a Scala scale file into a quantizer slot.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
class MicrotonalQuantizer;

// Scale files above this size are refused unread; real ones hold a few kilobytes.
inline constexpr juce::int64 kMaxScaleFileBytes = 1 << 20;

// Reads and parses the file on the calling thread, then hands the ratios and the file's
// full path to the quantizer, which builds the frequency table and swaps it in under the
// slot's lock. A missing, oversized or malformed file clears the slot's scale (no path, an
// empty table) and logs one line naming the slot, the file and the reason. True when a
// scale was loaded. Message or loader thread, never the audio thread.
bool loadScale (MicrotonalQuantizer& quantizer, int slot, const juce::File& file);
} // namespace sonavor
