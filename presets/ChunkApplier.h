// Stores the values read from a preset into the engine's patch, with the rules each
// field follows on reading; shared by the version 5, version 4 and XML readers.
#pragma once

#include "presets/ChunkIds.h"

#include <array>
#include <string>

namespace sonavor
{
class Sonavor;
class PresetFileLoader;

// One value of a preset in version 5 terms: the chunk id, the slot (ignored by the six
// global ids), the index fields and the value (number for ints, flags and doubles; text
// for strings).
struct ChunkFields
{
    int id = 0;
    int slot = -1;
    int index1 = 0;
    int index2 = 0;
    double number = 0.0;
    double number2 = 0.0;
    std::string text;
};

// Applies chunks to a patch through the same setters that live editing uses. Values that
// name a slot outside 0..63 or an index outside its array are ignored: nothing is stored
// outside the patch. Lives for one body read; message thread, on a patch no block
// renders meanwhile (see PresetReaderInt).
class ChunkApplier
{
public:
    // inToggleCounts: the reader's sixteen per-load counters of "inToggle__" entries.
    ChunkApplier (Sonavor& engine, PresetFileLoader& loader, std::array<int, 16>& inToggleCounts) noexcept;
    // Brings the derived activation flags up to date with the connections read.
    ~ChunkApplier();
    ChunkApplier (const ChunkApplier&) = delete;
    ChunkApplier& operator= (const ChunkApplier&) = delete;

    void apply (const ChunkFields& chunk);

    // Frees what the slot's module owns, returns every type's record of the slot to its
    // defaults and stores the type (0..27; other values are ignored). The slot's patch
    // fields (connections, grid place, legacy flags) stay as they are.
    void assignType (int slot, int type);

private:
    void applyGlobal (const ChunkFields& chunk);
    void applySlotField (const ChunkFields& chunk);
    void applyModuleParameter (const ChunkFields& chunk);
    void propagateToClockSynced (int slot, const char* parameter, double value);

    Sonavor& engine;
    PresetFileLoader& loader;
    std::array<int, 16>& inToggleCounts;
    bool connectionsChanged = false;
};

// A double narrowed to the 32-bit float the patch holds: values beyond the float range
// become infinities, as the conversion does in hardware, without undefined behaviour.
// Any thread.
float narrowToFloat (double value) noexcept;
} // namespace sonavor
