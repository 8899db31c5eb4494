// The 64-bit state of one key group, updated from the key events read on the controller's tick.
#pragma once

#include "panel/EncoderButtonDataZuna.h"
#include "panel/PanelLayout.h"

#include <cstdint>

namespace sonavor
{
/** The old mask (state the key handlers last saw), the new mask and whether it changed since.
    Message thread only. */
class KeyMask
{
public:
    explicit KeyMask (KeyGroup group) noexcept : group (group) {}

    /** Applies one record read this tick: a press sets the key's bit in the new mask, a
        release clears it, and either marks the mask changed; auto-repeat and nothing-read
        are ignored. A code that is not a key of this group changes no bit but still marks
        the mask changed. */
    void apply (const KeyEvent& event) noexcept;

    bool hasChanged() const noexcept { return changed; }
    std::uint64_t getOldMask() const noexcept { return oldMask; }
    std::uint64_t getNewMask() const noexcept { return newMask; }

    /** After the handlers ran: the new mask becomes the old one and the change is cleared. */
    void commit() noexcept;

    /** Old and new mask become mask, with no change pending (a board whose keys read as
        set bits while released starts with every bit set). */
    void reset (std::uint64_t mask) noexcept
    {
        oldMask = newMask = mask;
        changed = false;
    }

private:
    KeyGroup group;
    std::uint64_t oldMask = 0, newMask = 0;
    bool changed = false;
};
} // namespace sonavor
