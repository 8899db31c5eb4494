// The two self-tests of the preset format, run at start-up when the command line asks.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
class PresetStore;

// Writes one random double to test.lcp in the preset directory and reads it back; true
// when it comes back bit for bit. Logs its progress. Message thread (file I/O).
bool doDoubleReadBackTest (const juce::File& presetDirectory);

// Randomises the three global switches "flashEn__", "globalDelayEn__" and
// "globalReverbEn__", saves the running patch to test.lcp under the blank name, loads it
// back and compares name and switches. The reloaded patch stays running. Logs its
// progress. Message thread.
bool doPresetUnitTest (PresetStore& store);
} // namespace sonavor
