// The 64-bit state of one key group, updated from the key events read on the controller's tick.
#include "panel/KeyMask.h"

namespace sonavor
{
void KeyMask::apply (const KeyEvent& event) noexcept
{
    if (! event.read || event.value > 1 || event.value < 0)
        return;
    const auto bit = keyMaskBit (group, event.code);
    newMask = event.value == 1 ? (newMask | bit) : (newMask & ~bit);
    changed = true;
}

void KeyMask::commit() noexcept
{
    oldMask = newMask;
    changed = false;
}
} // namespace sonavor
