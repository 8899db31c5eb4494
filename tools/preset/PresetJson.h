// The readable JSON form of a whole patch, written from and read into an engine.
#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace sonavor
{
class Sonavor;
}

namespace sonavor::presettool
{
// A JSON document that does not describe a patch; what() is a one-line reason.
struct JsonPatchError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The patch as JSON text: name, globals, then every non-empty slot with its type, grid
// place, legacy fields, stored parameters, connections and routes. Real numbers are
// strings holding the shortest text that reads back to the same bits. Message thread.
juce::String patchToJson (Sonavor& engine, const juce::String& presetName);

// Builds the patch described by the JSON text into a fresh engine (never started) and
// returns the preset name. Reads what patchToJson writes, and the shorter form a patch is
// written in by hand: a module's type by name alone, plain JSON numbers, connections
// listed on either side, and grid, parameters, routes, scalings, legacy fields and
// globals left out where the defaults will do. Other members ("description", "purpose")
// are ignored. Throws JsonPatchError. Message thread.
juce::String patchFromJson (Sonavor& engine, const juce::String& jsonText);
} // namespace sonavor::presettool
