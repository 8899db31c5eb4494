// Replaces a whole directory by a copy of another without a moment where neither exists.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
// Copies source (files and sub-directories) into a fresh hidden sibling of target, then
// swaps it into target's place and removes the old contents. True when target now holds
// exactly the copy; on false (source missing, copy or swap failed) target is as it was
// and the reason is logged. A missing target is created. Message thread (file I/O).
bool replaceDirectoryWithCopy (const juce::File& target, const juce::File& source);
} // namespace sonavor
