// Reads a patch written as JSON into a running engine, for the renderer.
#pragma once

#include "tools/render/PresetFileReader.h"

#include <string>
#include <vector>

namespace sonavor::render
{
// A preset read's result, with what a JSON patch says about itself.
struct JsonReadResult : PresetReadResult
{
    juce::String name, description;
    std::vector<std::string> warnings; // values the engine clamps, parts that cannot be heard
};

// True for a file named *.json, or whose first non-blank byte is '{'. Message thread.
bool isJsonPatchFile (const juce::File& file);

// Compiles the patch into a version 5 preset in memory first, so a refused patch never
// touches the running one; then reads those bytes as readPresetFile does (under the engine
// lock with the cycle in flight finished, media paths handed to the loader). The engine
// ends up exactly as from the preset `from-json` writes. Only regular files of at most
// 16 MiB are read. Message thread.
JsonReadResult readJsonPatchFile (Sonavor& engine, const juce::File& file, PresetFileLoader& loader);
} // namespace sonavor::render
