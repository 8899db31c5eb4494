// What each module type does and what its numbers mean, written for a person building a
// patch: one record per type beside the catalog, printed by the preset tool's reference.
#pragma once

#include "engine/EngineConstants.h"

#include <span>
#include <string_view>

namespace sonavor
{
// A stored parameter: its unit (or kind of value) and what it does.
struct ParameterDoc
{
    const char* id;    // catalog identifier, e.g. "freq"
    const char* unit;  // "Hz", "s", "0..1 (fraction of the file)", ...
    const char* text;  // what it does
};

// An output: what it carries and its range.
struct OutputDoc
{
    const char* name;  // output name; '#' stands for a channel number ("Out#": Out1, Out2, ...)
    const char* meaning;
    const char* range;
};

// A target the type receives: what a route into it does.
struct TargetDoc
{
    const char* name;  // target name; '#' as for outputs ("SAM: Pitch#"), also after a space
    const char* effect;
};

// Everything a person needs to use one module type.
struct ModuleDoc
{
    const char* summary;  // one sentence: what the module does
    std::span<const ParameterDoc> parameters;
    std::span<const OutputDoc> outputs;
    std::span<const TargetDoc> targets;
    const char* example;  // one typical use, with numbers
};

namespace catalog
{
    // How every target with the pitch rule reads its value x, and what the pitch outputs
    // (MIDI Pitch, MTQ Out, ARP Out, step values used as pitch) mean.
    inline constexpr const char* kPitchRuleText =
        "the base frequency is multiplied by 2^((x - 0.02325) x 5.301665): x = 0.02325 keeps it, each 0.015718 more "
        "is a semitone up, 0.18862 an octave; so a route whose value is 0 lowers the pitch by about 1.5 semitones "
        "(x 0.918) and one of 1 raises it by about 4.7 octaves";

    // The record of a module type 0..26; an empty record for anything else. Any thread.
    const ModuleDoc& moduleDoc (int type) noexcept;

    // The entry of a type's stored parameter, output (by index) or target (by id);
    // nullptr when the record has none. Any thread.
    const ParameterDoc* parameterDoc (int type, std::string_view id) noexcept;
    const OutputDoc* outputDoc (int type, int output) noexcept;
    const TargetDoc* targetDoc (int target) noexcept;
} // namespace catalog
} // namespace sonavor
