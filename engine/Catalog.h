// The constant module catalog: module types, their outputs, the 196 modulation targets
// and the parameters each type stores in a patch. Every lookup is a constant-time table read.
#pragma once

#include "engine/EngineConstants.h"

#include <cstdint>
#include <span>

namespace sonavor
{
// How the summed modulation of a target becomes the module's working value.
enum class TargetRule : std::uint8_t
{
    signal,        // working value = x; 0 when the last route goes
    level,         // working value = x; 1.0 when the last route goes
    levelClamped,  // as level, clamped to -1..1
    offset,        // stored parameter + x, clamped; the stored parameter when the last route goes
    pitch,         // exponential pitch offset on the base frequency
    event,         // interpreted by the module itself (gates, clocks, selections)
    direct         // no working value; the module reads the clamped modulation buffer
};

struct TargetInfo
{
    const char* name;      // "COM: Damp"
    int owner;             // owning module type
    float max;             // range, max first as stored
    float min;
    float scale;           // multiplies every contribution routed to the target
    TargetRule rule;
    int updateInterval;    // samples between applied values (1, 4 or 10)
};

struct Rgb
{
    std::uint8_t r, g, b;
};

enum class ValueKind : std::uint8_t
{
    floatValue,   // 32-bit float
    doubleValue,  // 64-bit float
    intValue,     // 32-bit int
    flag,         // byte, 0 or 1
    text          // file name or identifier
};

// A parameter a module type stores in a patch. count1 and count2 give the extra indices
// (per layer, per channel, per pattern and step); 1 when the parameter is per slot.
struct StoredParameter
{
    const char* id;           // preset identifier, e.g. "msampStart"
    ValueKind kind;
    int count1;
    int count2;
    const char* editorLabel;  // label of the editor control, nullptr when it has none
    float editorMin;
    float editorMax;
};

namespace catalog
{
    // Module types, indexed by type id 0..27 (27 is NO).
    const char* moduleShortName (int type) noexcept;
    const char* moduleLongName (int type) noexcept;   // INP answers its short name
    const char* pickerColumn (int type) noexcept;     // "" for NO
    Rgb moduleColour (int type) noexcept;

    // The module-type picker: 8 columns of at most 5 types, kNoModule in empty cells.
    inline constexpr int kPickerColumns = 8;
    inline constexpr int kPickerRows = 5;
    const char* pickerColumnTitle (int column) noexcept;
    int pickerType (int column, int row) noexcept;

    int outputCount (int type) noexcept;                 // 0 for OUT and NO
    const char* outputName (int type, int output) noexcept;  // nullptr past the end

    const TargetInfo& target (int target) noexcept;      // 0..195
    const char* targetName (int target) noexcept;        // 0..196 ("None" at 196)
    int targetOwner (int target) noexcept;
    float targetScale (int target) noexcept;
    TargetRule targetRule (int target) noexcept;
    int targetUpdateInterval (int target) noexcept;

    // x = (max - min) * 0.5 * m for a clamped modulation sum m.
    float modulationValue (int target, float m) noexcept;
    float targetHalfRange (int target) noexcept;         // (max - min) * 0.5

    // Targets owned by a type, in increasing id order; empty for DCG, INP, MAC and NO.
    std::span<const int> targetsOfType (int type) noexcept;

    // The parameters a type stores in a patch, in the order of the catalog table.
    std::span<const StoredParameter> storedParameters (int type) noexcept;
} // namespace catalog
} // namespace sonavor
