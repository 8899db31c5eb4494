// The patch a user edits and a preset stores: slot types, grid places, connections,
// send and receive flags with their scalings, and the per-slot legacy fields.
#pragma once

#include "engine/EngineConstants.h"
#include "engine/Relaxed.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sonavor
{
// Counts the writes to the fields that decide which routes exist (types, activity,
// connections, receive and send flags) and what they carry (the scalings) of every patch.
// A writer stores the field first and then counts it (release); a reader that takes the
// count (acquire) before reading the fields therefore sees every write counted so far, and
// a count that has not moved means the routes it derived are still the patch's. Any thread.
class RoutingRevision
{
public:
    static std::uint64_t current() noexcept { return count().load (std::memory_order_acquire); }
    static void advance() noexcept { count().fetch_add (1, std::memory_order_release); }

private:
    static std::atomic<std::uint64_t>& count() noexcept
    {
        static std::atomic<std::uint64_t> revision { 0 };
        return revision;
    }
};

// A patch field that the route rebuild reads: every write advances the routing revision.
template <typename T>
class RoutingField : public Relaxed<T>
{
public:
    using Relaxed<T>::Relaxed;
    RoutingField (const RoutingField& other) noexcept : Relaxed<T> (other.get()) {}
    RoutingField& operator= (const RoutingField& other) noexcept
    {
        set (other.get());
        return *this;
    }
    RoutingField& operator= (T x) noexcept
    {
        set (x);
        return *this;
    }
    void set (T x) noexcept
    {
        Relaxed<T>::set (x);
        RoutingRevision::advance();
    }
    // For a writer of many fields that counts them once, when it has written them all.
    void setUncounted (T x) noexcept { Relaxed<T>::set (x); }
};

// Fixed-size arrays allocated once with the engine and never resized. Written by the
// message thread (editing, preset loading), read by the audio thread and the workers
// without a lock: every field is a relaxed whole word.
class PatchModel
{
public:
    using Flag = Relaxed<std::uint8_t>;
    using RouteFlag = RoutingField<std::uint8_t>;

    static constexpr int kDefaultScopeSelectionA = 196;
    static constexpr int kDefaultScopeSelectionB = 4704;

    PatchModel() noexcept;

    // Per-slot fields --------------------------------------------------------------
    std::array<RoutingField<int>, kNumSlots> ugType;
    std::array<RouteFlag, kNumSlots> active;        // derived from ovrr, never written directly
    std::array<Flag, kNumSlots> secondActive;       // legacy cube mode only; processed when either is set
    std::array<std::array<RouteFlag, kNumSlots>, kNumSlots> ovrr;
    std::array<std::array<RouteFlag, kNumTargets>, kNumSlots> modParam;
    std::array<std::array<RoutingField<float>, kNumTargets>, kNumSlots> scalingModParam;
    std::array<std::array<std::array<RouteFlag, kNumTargets>, kMaxOutputs>, kNumSlots> modTarget;
    std::array<std::array<std::array<RoutingField<float>, kNumTargets>, kMaxOutputs>, kNumSlots> scalingModTarget;
    std::array<std::array<Relaxed<float>, kNumSlots>, kNumSlots> depth;   // shown, never applied
    std::array<std::array<Flag, kNumSlots>, kNumSlots> follow;            // legacy, stored only
    std::array<Flag, kNumSlots> isLeader;                                 // legacy, stored only
    std::array<Flag, kNumSlots> modBrightness;                            // legacy, stored only
    std::array<Flag, kNumSlots> soloMode;
    std::array<Flag, kNumSlots> wantMidiNote;
    std::array<std::array<Relaxed<int>, 2>, kNumSlots> scopeSelection;
    std::array<Relaxed<int>, kNumSlots> flashCounter;

    // Global fields ----------------------------------------------------------------
    Flag flashEn { 1 };
    Flag globalDelayEn { 0 }, globalReverbEn { 0 };
    Flag rotMinMax { 0 }, loadEn { 0 }, rateEn { 0 };

    // Operations (message thread) -------------------------------------------------
    // Restores the per-slot fields to their defaults and takes the slot off the grid.
    // Type, routing flags and scalings are not touched here (the engine's slot reset
    // sets the type; the editing commands decide about the routing).
    void resetSlotFields (int slot) noexcept;

    // Toggles the connection of two different slots; recomputes active for every slot.
    void toggleConnection (int a, int b) noexcept;
    void setConnected (int a, int b, bool connected) noexcept;
    bool isConnected (int a, int b) const noexcept;

    void setReceive (int slot, int target, bool enable, float scaling) noexcept;
    void setSend (int slot, int output, int target, bool enable, float scaling) noexcept;

    // Either activation flag set: the slot takes part in processing.
    bool isProcessed (int slot) const noexcept { return active[slot] != 0 || secondActive[slot] != 0; }

    // The network grid, 128 x 128 cells of slot numbers or -1.
    int cell (int column, int row) const noexcept;
    // Puts the slot into the cell; the slot leaves its previous cell and a slot that
    // held the cell loses its place. Out-of-range arguments are ignored.
    void place (int slot, int column, int row) noexcept;
    void clearCell (int column, int row) noexcept;
    int gridColumn (int slot) const noexcept { return slotColumn[slot]; }  // -1 when not placed
    int gridRow (int slot) const noexcept { return slotRow[slot]; }

    void recomputeActive() noexcept;

    // Makes every field of this patch, the grid included, equal to other's (message
    // thread). The routing revision advances once at the end rather than per field, so a
    // whole patch is copied in about a millisecond.
    void copyFrom (const PatchModel& other) noexcept;

private:
    std::array<Relaxed<int>, kGridColumns * kGridRows> grid;
    std::array<Relaxed<int>, kNumSlots> slotColumn, slotRow;
};
} // namespace sonavor
