// Reads a preset file of any supported format into a running engine.
#pragma once

#include "presets/PresetFileLoader.h"

#include <juce_core/juce_core.h>

#include <string>

namespace sonavor
{
class Sonavor;
}

namespace sonavor::render
{
struct PresetReadResult
{
    bool ok = false;
    std::string reason;  // why the file was refused, when ok is false
};

// Recognises a version 5, version 4 or XML (".qdp") preset by its content and reads it
// into the engine the way the preset store does: the whole file first, then, under the
// engine lock with the cycle in flight finished, the patch reset and the body read.
// Message thread.
PresetReadResult readPresetFile (Sonavor& engine, const juce::File& file, PresetFileLoader& loader);

// The same for a preset already in memory (a whole file's bytes). Message thread.
PresetReadResult readPresetImage (Sonavor& engine, const juce::MemoryBlock& image, PresetFileLoader& loader);
} // namespace sonavor::render
