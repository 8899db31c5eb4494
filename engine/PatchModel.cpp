// Patch model operations: plain stores into the fixed arrays, no engine lock.
#include "engine/PatchModel.h"

namespace sonavor
{
namespace
{
    // Keeps the grid index row * kGridColumns + column inside the array: every grid access goes
    // through this check first.
    bool isCell (int column, int row) noexcept
    {
        return column >= 0 && column < kGridColumns && row >= 0 && row < kGridRows;
    }
} // namespace

// Every slot starts with no module, inactive, off the grid, with no connections or routes, and
// with every scaling at 1. Each RoutingField assignment here also advances the routing revision.
PatchModel::PatchModel() noexcept
{
    for (int s = 0; s < kNumSlots; ++s)
    {
        ugType[s] = kNoModule;
        active[s] = 0;
        slotColumn[s] = -1;
        slotRow[s] = -1;
        for (auto& f : ovrr[s])
            f = 0;
        for (int t = 0; t < kNumTargets; ++t)
        {
            modParam[s][t] = 0;
            scalingModParam[s][t] = 1.0f;
        }
        for (int m = 0; m < kMaxOutputs; ++m)
            for (int t = 0; t < kNumTargets; ++t)
            {
                modTarget[s][m][t] = 0;
                scalingModTarget[s][m][t] = 1.0f;
            }
        modBrightness[s] = 0;
        // slotColumn is already -1 at this point, so resetSlotFields clears no cell. The grid is
        // only filled with -1 after the slot loop.
        resetSlotFields (s);
    }
    for (auto& c : grid)
        c = -1;
}

// Depth and follow rows return to 1 for every other slot. Routing flags and scalings are left as
// they are.
void PatchModel::resetSlotFields (int slot) noexcept
{
    if (! isSlot (slot))
        return;
    secondActive[slot] = 0;
    for (int other = 0; other < kNumSlots; ++other)
    {
        depth[slot][other] = 1.0f;
        follow[slot][other] = 1;
    }
    isLeader[slot] = 0;
    soloMode[slot] = 0;
    wantMidiNote[slot] = 0;
    scopeSelection[slot][0] = kDefaultScopeSelectionA;
    scopeSelection[slot][1] = kDefaultScopeSelectionB;
    flashCounter[slot] = 0;
    // clearCell resets the place of whichever slot the cell holds, so the slot's column and row
    // become -1 as well.
    if (slotColumn[slot] >= 0)
        clearCell (slotColumn[slot], slotRow[slot]);
}

// Toggling a slot with itself, or an out-of-range slot, is ignored.
void PatchModel::toggleConnection (int a, int b) noexcept
{
    if (! isSlot (a) || ! isSlot (b) || a == b)
        return;
    setConnected (a, b, ! isConnected (a, b));
}

void PatchModel::setConnected (int a, int b, bool connected) noexcept
{
    if (! isSlot (a) || ! isSlot (b))
        return;
    // The connection matrix is kept symmetric, so a column of ovrr matches the row.
    ovrr[a][b] = connected ? 1 : 0;
    ovrr[b][a] = connected ? 1 : 0;
    // Every active flag is rewritten, and each write advances the routing revision.
    recomputeActive();
}

bool PatchModel::isConnected (int a, int b) const noexcept
{
    return isSlot (a) && isSlot (b) && ovrr[a][b] != 0;
}

// A slot is active when any slot is connected to it. Example: connecting 3 and 7 sets active[3]
// and active[7]. Disconnecting them clears each flag only if that slot has no other connection.
void PatchModel::recomputeActive() noexcept
{
    for (int j = 0; j < kNumSlots; ++j)
    {
        std::uint8_t any = 0;
        for (int r = 0; r < kNumSlots; ++r)
            any |= ovrr[r][j].get();
        active[j] = any != 0 ? 1 : 0;
    }
}

void PatchModel::setReceive (int slot, int target, bool enable, float scaling) noexcept
{
    if (! isSlot (slot) || ! isTarget (target))
        return;
    // The scaling is stored even when the route is disabled, so it survives a later re-enable.
    modParam[slot][target] = enable ? 1 : 0;
    scalingModParam[slot][target] = scaling;
}

void PatchModel::setSend (int slot, int output, int target, bool enable, float scaling) noexcept
{
    if (! isSlot (slot) || ! isTarget (target) || output < 0 || output >= kMaxOutputs)
        return;
    modTarget[slot][output][target] = enable ? 1 : 0;
    scalingModTarget[slot][output][target] = scaling;
}

int PatchModel::cell (int column, int row) const noexcept
{
    return isCell (column, row) ? grid[row * kGridColumns + column].get() : -1;
}

// The order matters. The slot first leaves its old cell, then any occupant of the new cell loses
// its place, and only then is the cell written. If the slot already sits in that cell, the second
// clear finds -1 and does nothing.
void PatchModel::place (int slot, int column, int row) noexcept
{
    if (! isSlot (slot) || ! isCell (column, row))
        return;
    if (slotColumn[slot] >= 0)
        clearCell (slotColumn[slot], slotRow[slot]);
    clearCell (column, row);
    grid[row * kGridColumns + column] = slot;
    slotColumn[slot] = column;
    slotRow[slot] = row;
}

void PatchModel::clearCell (int column, int row) noexcept
{
    if (! isCell (column, row))
        return;
    auto& c = grid[row * kGridColumns + column];
    const int held = c.get();
    if (isSlot (held))
    {
        slotColumn[held] = -1;
        slotRow[held] = -1;
    }
    c = -1;
}
namespace
{
    template <typename T>
    void copyField (Relaxed<T>& to, const Relaxed<T>& from) noexcept
    {
        // Calling the base set by its qualified name skips RoutingField::set. A plain Relaxed
        // field behaves the same either way.
        to.Relaxed<T>::set (from.get());  // a routing field's own set would advance the revision
    }

    // Recurses element by element, so nested arrays of fields reach the scalar overload.
    template <typename T, std::size_t N>
    void copyField (std::array<T, N>& to, const std::array<T, N>& from) noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
            copyField (to[i], from[i]);
    }
} // namespace

// Copying the grid together with slotColumn and slotRow keeps the places consistent in both
// directions.
void PatchModel::copyFrom (const PatchModel& other) noexcept
{
    copyField (ugType, other.ugType);
    copyField (active, other.active);
    copyField (secondActive, other.secondActive);
    copyField (ovrr, other.ovrr);
    copyField (modParam, other.modParam);
    copyField (scalingModParam, other.scalingModParam);
    copyField (modTarget, other.modTarget);
    copyField (scalingModTarget, other.scalingModTarget);
    copyField (depth, other.depth);
    copyField (follow, other.follow);
    copyField (isLeader, other.isLeader);
    copyField (modBrightness, other.modBrightness);
    copyField (soloMode, other.soloMode);
    copyField (wantMidiNote, other.wantMidiNote);
    copyField (scopeSelection, other.scopeSelection);
    copyField (flashCounter, other.flashCounter);
    copyField (flashEn, other.flashEn);
    copyField (globalDelayEn, other.globalDelayEn);
    copyField (globalReverbEn, other.globalReverbEn);
    copyField (rotMinMax, other.rotMinMax);
    copyField (loadEn, other.loadEn);
    copyField (rateEn, other.rateEn);
    copyField (grid, other.grid);
    copyField (slotColumn, other.slotColumn);
    copyField (slotRow, other.slotRow);
    // The single release increment comes after all the stores. A reader that acquires the new
    // count therefore sees the whole copied patch.
    RoutingRevision::advance();
}

} // namespace sonavor
