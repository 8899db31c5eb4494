// A JSON patch compiled into the bytes of a version 5 preset, the one form every tool plays.
#pragma once

#include "engine/Sonavor.h"
#include "tools/preset/PresetJson.h"

#include <juce_core/juce_core.h>

namespace sonavor::presettool
{
struct CompiledPatch
{
    JsonPatch patch;            // name, description, purpose and the reading's warnings
    juce::MemoryBlock preset;   // header and body as `from-json` writes them
};

// Reads the JSON text into a fresh engine built with the factory (media paths recorded,
// nothing loaded; a factory with the plug-in module keeps a VST slot's plug-in reference)
// and writes that engine as a version 5 preset. Whatever plays a JSON patch plays these bytes,
// so the sound never depends on the order of the keys in the file: an engine built by
// setting parameters one after another may keep working values that depend on that order
// (the step sequencer's gate length follows its duration only at the next timing change).
// Throws JsonPatchError, or PresetException when the preset cannot be written. Message thread.
CompiledPatch compileJsonPatch (const juce::String& jsonText, Sonavor::ProcessorFactory factory = createModuleProcessors);
} // namespace sonavor::presettool
