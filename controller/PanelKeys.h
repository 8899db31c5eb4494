// The front-panel keys as the controller's tick sees them: where key events come from and
// who maps them to actions.
#pragma once

#include <cstdint>

namespace sonavor
{
// A source of key events other than the front panel (a test's). Message thread (the
// tick), non-blocking.
class PanelKeySource
{
public:
    virtual ~PanelKeySource() = default;
    // At most one pending event of the key matrix (push keys); true when one was read,
    // newMask then holds the whole new 64-bit key state.
    virtual bool readKeyMatrix (std::uint64_t& newMask) = 0;
    virtual bool readPushKeys (std::uint64_t& newMask) = 0;
};

// The key mapping of the panel: what each key does on each page. Called by the tick after
// the controller's confirmation gate has let the change through; the masks hold a set bit
// for every held key, whatever the board's key sense. Message thread.
class PanelKeyHandler
{
public:
    virtual ~PanelKeyHandler() = default;
    virtual void keyMatrixChanged (std::uint64_t oldMask, std::uint64_t newMask) = 0;
    virtual void pushKeysChanged (std::uint64_t oldMask, std::uint64_t newMask) = 0;
    // Every tick, after the key changes and before the changed values are redisplayed.
    virtual void tick() {}
    // In a tick that hands on a key change, before it: what the encoders changed since the
    // last tick reaches the screen first, so that a key acts on the row a turn before it
    // chose, also when the ticks came late.
    virtual void beforeKeys() {}
    // A pending confirmation was cancelled by another key.
    virtual void confirmationCancelled() {}
};
} // namespace sonavor
