// Import of the XML presets of the older desktop program (".qdp").
#pragma once

#include "presets/PresetFileLoader.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace sonavor
{
class Sonavor;

// Reads the "Corvel" element found anywhere in the file into the patch: module slots
// that have an element are set from its attributes (a missing attribute takes its
// default), slots without one keep their state. A missing file, a file without the
// element or one that does not parse changes nothing. Message thread.
void readXmlPreset (Sonavor& engine, const juce::File& file, PresetFileLoader& loader = pathRecordingLoader());

// The same for a file's bytes already in memory (UTF-8; bytes outside well-formed
// sequences, zero bytes included, are read as '?'). True when a "Corvel" document was found and read.
bool readXmlPresetText (Sonavor& engine, std::string_view text, PresetFileLoader& loader = pathRecordingLoader());
} // namespace sonavor
