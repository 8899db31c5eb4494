// The grid edits on the patch model: create, delete, copy, paste and erase modules, and
// clear or default a slot's modulation routing.
#pragma once

#include "engine/EngineConstants.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavor
{
class Sonavor;
class PatchModel;
class PresetFileLoader;

// Everything a preset stores about one module except its routing, connections and grid
// place: its type, its stored parameters and its per-slot settings.
struct ModuleState
{
    struct Value
    {
        std::string_view parameter;
        int index;
        double value;
    };
    struct Text
    {
        std::string_view parameter;
        int index;
        std::string value;
    };

    int type = kNoModule;
    std::vector<Value> values;
    std::vector<Text> texts;     // file paths; reloaded through the media loader
    std::uint8_t isLeader = 0, modBrightness = 0, soloMode = 0, wantMidiNote = 0;
    std::vector<float> depth;    // 64 per-pair values
    std::vector<std::uint8_t> follow;
    int scopeSelection[2] {};
};

// The functions below run on the message thread. Those that reset or retype a slot must
// be called inside Sonavor::editPatch (engine held, no cycle in flight),
// because they rewrite module records the workers read.
namespace PatchEditing
{
    // The lowest slot holding no module; -1 when all 64 are used.
    int lowestFreeSlot (const Sonavor& engine) noexcept;

    // The slot's receive flags and every send flag of its 24 outputs cleared (scalings stay).
    void clearRouting (PatchModel& patch, int slot) noexcept;
    // clearRouting, then the type's default receive flags (every target the type owns) and,
    // for the source types COM, WS, SVF, NOI, LFO, SAM, GRA and WTO, output 0 sent to "OUT: In1".
    void applyDefaultRouting (Sonavor& engine, int slot) noexcept;

    // Resets the slot and gives it the type with its defaults; what the old type owned
    // (delay lines, reverb, samples) is freed here, under the slot's lock.
    void createModule (Sonavor& engine, int slot, int type);
    // Empties the slot: module freed, off the grid, its connections and routing cleared.
    void deleteModule (Sonavor& engine, int slot);

    ModuleState copyModuleState (Sonavor& engine, int slot);
    // Creates the module of the state's type in the slot and writes every stored value;
    // file-backed media is not loaded here (see loadModuleMedia).
    void pasteModuleState (Sonavor& engine, int slot, const ModuleState& state);
    // Loads the files the state names into the slot (no engine lock: file I/O).
    void loadModuleMedia (Sonavor& engine, int slot, const ModuleState& state, PresetFileLoader& loader);

    // Empties every slot and grid cell and clears all routing and connections.
    void eraseAll (Sonavor& engine);
} // namespace PatchEditing
} // namespace sonavor
