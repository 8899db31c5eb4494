// The readable JSON form of a whole patch, written from and read into an engine.
#pragma once

#include "presets/PresetFileLoader.h"

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sonavor
{
class Sonavor;
}

namespace sonavor::presettool
{
// A JSON document that does not describe a patch; what() is a one-line reason that
// starts with the JSON path of the fault ("modules[2].parmeters: unknown key ...").
struct JsonPatchError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The largest JSON patch read (a full patch with every route set takes a few MiB), and the
// deepest nesting of arrays and objects (a patch needs five levels).
inline constexpr juce::int64 kMaxJsonPatchBytes = juce::int64 { 16 } << 20;
inline constexpr int kMaxJsonNesting = 32;

// False when arrays and objects in the JSON text nest deeper than maxLevels (strings
// skipped), which the JSON parser would descend without bound, or when a number has more
// than 18 leading digits, which overflow the parser's integer. Any thread.
bool jsonNestingWithin (const juce::String& text, int maxLevels);

enum class JsonForm
{
    full,   // every stored value, reals as strings that read back bit for bit
    brief   // what a person writes: defaults left out, numbers as numbers
};

// The patch as JSON text. The full form holds name, globals, then every non-empty slot
// with its type, grid place, legacy fields, stored parameters, connections and routes;
// real numbers are strings holding the shortest text that reads back to the same bits.
// The brief form leaves out whatever equals a fresh slot's default and writes plain
// numbers. A description and purpose are written when not empty. Message thread.
juce::String patchToJson (Sonavor& engine, const juce::String& presetName, JsonForm form = JsonForm::full,
                          const juce::String& description = {}, const juce::String& purpose = {});

// What a patch says about itself besides its modules, and what its reading noticed.
struct JsonPatch
{
    juce::String name;
    juce::String description;  // empty when the patch has none
    juce::String purpose;
    // One line each, starting with a JSON path: values the engine will clamp, and parts of
    // the patch that cannot be heard.
    std::vector<std::string> warnings;
};

// Builds the patch described by the JSON text into the engine's patch, from the slots
// as they are (a fresh engine, or one reset for a load). Reads what patchToJson writes in
// either form: a module's type by name alone, plain JSON numbers, connections listed on
// either side, and grid, parameters, routes, scalings, legacy fields and globals left out
// where the defaults will do. Media paths go to the loader. Refuses unknown keys, unknown
// names and receives of targets the module does not own (unless marked "unused", as
// to-json writes those a stored file holds), text over kMaxJsonPatchBytes, nesting deeper
// than kMaxJsonNesting (before parsing) and strings longer than a preset holds. Throws
// JsonPatchError. Message thread.
JsonPatch patchFromJson (Sonavor& engine, const juce::String& jsonText,
                         PresetFileLoader& loader = pathRecordingLoader());
} // namespace sonavor::presettool
