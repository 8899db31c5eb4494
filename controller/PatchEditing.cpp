// Grid edits on the patch model.
#include "controller/PatchEditing.h"

#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "presets/ChunkLayout.h"
#include "presets/PresetFileLoader.h"

namespace sonavor
{
namespace
{
    constexpr int kOutIn1 = 37;   // "OUT: In1"

    // Calls fn (format, index) for every stored parameter of the type, in the order a
    // preset writes them.
    template <typename Fn>
    void forEachStoredParameter (int type, Fn&& fn)
    {
        // Only chunks that are module parameters reach fn. The index flattens the two counters
        // with the format's own count2: with count2 = 4, i1 = 2 and i2 = 1 give index 9.
        auto visit = [&] (int id, int i1, int i2) {
            const auto& format = chunkFormat (id);
            if (format.isModuleParameter())
                fn (format, i1 * format.count2 + i2);
        };
        // Visits group by group. Within a group, i1 is the outer loop, then i2, then every id of
        // the group, so all ids for one (i1, i2) pair come before the next pair. A preset writes
        // in this order, so callers can rely on it.
        for (const auto& group : moduleChunkGroups (type))
            for (int i1 = 0; i1 < group.count1; ++i1)
                for (int i2 = 0; i2 < group.count2; ++i2)
                    for (const int id : group.ids)
                        visit (id, i1, i2);
        // The frequency pair and GRA's length and start come after every group, each at index 0.
        if (storesFrequency (type))
        {
            visit (ChunkId::freq, 0, 0);
            visit (ChunkId::freqFine, 0, 0);
        }
        if (type == ModuleType::GRA)
        {
            visit (ChunkId::length, 0, 0);
            visit (ChunkId::start, 0, 0);
        }
    }
} // namespace

namespace PatchEditing
{
    int lowestFreeSlot (const Sonavor& engine) noexcept
    {
        // A linear scan from slot 0, so the first empty slot found is the lowest.
        for (int slot = 0; slot < kNumSlots; ++slot)
            if (engine.getType (slot) == kNoModule)
                return slot;
        return -1;
    }

    void clearRouting (PatchModel& patch, int slot) noexcept
    {
        // An invalid slot is ignored rather than indexing out of range.
        if (! isSlot (slot))
            return;
        for (int t = 0; t < kNumTargets; ++t)
            patch.modParam[slot][t] = 0;
        // Every output's send flags to every target are zeroed. Nothing else in the patch is
        // touched.
        for (int m = 0; m < kMaxOutputs; ++m)
            for (int t = 0; t < kNumTargets; ++t)
                patch.modTarget[slot][m][t] = 0;
    }

    void applyDefaultRouting (Sonavor& engine, int slot) noexcept
    {
        if (! isSlot (slot))
            return;
        auto& patch = engine.patch();
        clearRouting (patch, slot);
        const int type = engine.getType (slot);
        if (! isModuleType (type))
            return;
        // Clearing first leaves the type's own targets as the only receive flags set.
        for (const int t : catalog::targetsOfType (type))
            patch.modParam[slot][t] = 1;
        // Only types numbered at or below WTO that have at least one output get output 0 sent to
        // kOutIn1.
        if (type <= ModuleType::WTO && catalog::outputCount (type) > 0)
            patch.modTarget[slot][0][kOutIn1] = 1;
    }

    void createModule (Sonavor& engine, int slot, int type)
    {
        if (! isSlot (slot) || ! isModuleType (type))
            return;
        auto& patch = engine.patch();
        // The cell is read before resetSlot, because a reset takes the slot off the grid. A
        // negative column means the slot had no cell, so nothing is placed.
        const int column = patch.gridColumn (slot), row = patch.gridRow (slot);
        engine.resetSlot (slot);
        engine.setType (slot, type);
        // A retyped module keeps its cell.
        if (column >= 0)
            patch.place (slot, column, row);
    }

    void deleteModule (Sonavor& engine, int slot)
    {
        if (! isSlot (slot))
            return;
        auto& patch = engine.patch();
        engine.resetSlot (slot);   // also takes it off the grid
        for (int other = 0; other < kNumSlots; ++other)
        {
            // Connections are cleared in both directions, this slot's row and its column.
            // recomputeActive then runs over the cleared matrix.
            patch.ovrr[slot][other] = 0;
            patch.ovrr[other][slot] = 0;
        }
        patch.recomputeActive();
        clearRouting (patch, slot);
    }

    ModuleState copyModuleState (Sonavor& engine, int slot)
    {
        ModuleState state;
        if (! isSlot (slot))
            return state;
        state.type = engine.getType (slot);
        if (! isModuleType (state.type))
            return state;
        auto& processor = engine.processor (state.type);
        // Text parameters go to texts and numeric ones to values. Each is kept only when the
        // getter returns something, so absent parameters are skipped, not stored as zero.
        forEachStoredParameter (state.type, [&] (const ChunkFormat& format, int index) {
            if (format.value == ChunkValue::text)
            {
                if (auto text = processor.getTextParameter (slot, format.parameter, index))
                    state.texts.push_back ({ format.parameter, index, *text });
            }
            else if (auto value = engine.getParameter (slot, format.parameter, index))
            {
                state.values.push_back ({ format.parameter, index, *value });
            }
        });
        const auto& patch = engine.patch();
        state.isLeader = patch.isLeader[slot];
        state.modBrightness = patch.modBrightness[slot];
        state.soloMode = patch.soloMode[slot];
        state.wantMidiNote = patch.wantMidiNote[slot];
        for (int other = 0; other < kNumSlots; ++other)
        {
            // depth and follow each get one entry per slot (kNumSlots), indexed by the other slot.
            state.depth.push_back (patch.depth[slot][other]);
            state.follow.push_back (patch.follow[slot][other]);
        }
        state.scopeSelection[0] = patch.scopeSelection[slot][0];
        state.scopeSelection[1] = patch.scopeSelection[slot][1];
        return state;
    }

    void pasteModuleState (Sonavor& engine, int slot, const ModuleState& state)
    {
        if (! isSlot (slot) || ! isModuleType (state.type))
            return;
        // createModule resets the slot and sets the type's defaults. The stored values then
        // overwrite those defaults, while text parameters are left to loadModuleMedia.
        createModule (engine, slot, state.type);
        for (const auto& v : state.values)
            engine.setParameter (slot, v.parameter, v.index, v.value);
        auto& patch = engine.patch();
        patch.isLeader[slot] = state.isLeader;
        patch.modBrightness[slot] = state.modBrightness;
        patch.soloMode[slot] = state.soloMode;
        patch.wantMidiNote[slot] = state.wantMidiNote;
        // The loop stops at kNumSlots or at depth's size, whichever is smaller. follow is read
        // with the same bound.
        for (int other = 0; other < kNumSlots && other < (int) state.depth.size(); ++other)
        {
            patch.depth[slot][other] = state.depth[(size_t) other];
            patch.follow[slot][other] = state.follow[(size_t) other];
        }
        patch.scopeSelection[slot][0] = state.scopeSelection[0];
        patch.scopeSelection[slot][1] = state.scopeSelection[1];
    }

    void loadModuleMedia (Sonavor& engine, int slot, const ModuleState& state, PresetFileLoader& loader)
    {
        // Nothing loads if the slot's type no longer matches the state, for example after another
        // edit between paste and load. Empty paths are skipped.
        if (engine.getType (slot) != state.type)
            return;
        for (const auto& t : state.texts)
            if (! t.value.empty())
                loader.loadFile (engine, slot, t.parameter, t.index, t.value);
    }

    void eraseAll (Sonavor& engine)
    {
        auto& patch = engine.patch();
        for (int slot = 0; slot < kNumSlots; ++slot)
        {
            // Each slot is reset with its routing and outgoing connections cleared. Incoming
            // connections are covered because every slot's row is zeroed. The cells are then
            // cleared separately and the active flags recomputed once at the end.
            engine.resetSlot (slot);
            clearRouting (patch, slot);
            for (int other = 0; other < kNumSlots; ++other)
                patch.ovrr[slot][other] = 0;
        }
        for (int row = 0; row < kGridRows; ++row)
            for (int column = 0; column < kGridColumns; ++column)
                patch.clearCell (column, row);
        patch.recomputeActive();
    }
} // namespace PatchEditing
} // namespace sonavor
