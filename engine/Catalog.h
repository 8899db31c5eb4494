// The constant module catalog: module types, their outputs, the 196 modulation targets
// and the parameters each type stores in a patch, read from the types' descriptions.
// Every lookup is a constant-time table read.
#pragma once

#include "engine/ModuleDescription.h"

#include <span>

namespace sonavor
{
namespace catalog
{
    // The description of a type 0..27 (27, the empty slot, describes nothing); the empty
    // slot's for anything else. Any thread.
    const ModuleDescription& moduleDescription (int type) noexcept;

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
