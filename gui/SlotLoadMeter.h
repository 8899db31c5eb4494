// A slot's share of the block budget as the screen shows it: the meter along the bottom of
// its grid cell, the figure's text and the list of the heaviest slots.
#pragma once

#include "engine/EngineConstants.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace sonavor::SlotLoadMeter
{
// The figure as a musician reads it: one decimal below 10 % ("0.4%"), whole percent
// above ("42%", "130%" when the slot alone overran the budget). share: 1 = one block's
// whole budget; a value that is not finite or below 0 reads as 0.
juce::String percentText (float share);

// The share rounded to what the text shows, so that a cell is redrawn only when its
// figure changes.
float shownShare (float share);

// A black band with a red bar (share of the band's width, full at 100 % and above), a
// grey outline and the figure in white over it. Message thread (painting).
void draw (juce::Graphics& g, juce::Rectangle<int> area, float share);

// "Heaviest slots: 3 RVB 41%, 0 LFO 2.1%" for the count heaviest occupied slots with a
// figure above 0 (types: 27 = empty), heaviest first; "Heaviest slots: none measured yet"
// without any.
juce::String heaviestSlotsText (const std::array<float, kNumSlots>& shares, const std::array<int, kNumSlots>& types,
                                int count = 5);
} // namespace sonavor::SlotLoadMeter
