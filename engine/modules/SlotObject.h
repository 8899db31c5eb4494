// A processing object owned by one slot, replaced and freed under that slot's lock.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

namespace sonavor
{
// The audio side holds the lock while it uses the object for one sample (the reverb: one
// run of samples between two modulation updates, at most a block); the message
// thread holds it only to swap the pointer. Objects are built before the swap and the
// old one is destroyed after it, both on the caller's thread, so the audio thread never
// allocates or frees and never waits for longer than a pointer swap.
template <typename Object>
class SlotObject
{
public:
    using Lock = juce::SpinLock;
    using ScopedLock = juce::SpinLock::ScopedLockType;

    Lock& lock() noexcept { return mutex; }

    // The object, or nullptr; only while holding lock().
    Object* get() const noexcept { return object.get(); }

    // Whether an object is in place; takes the lock (message thread).
    bool exists()
    {
        const ScopedLock held (mutex);
        return object != nullptr;
    }

    // Puts the object in place (nullptr frees the slot's object) and runs whileLocked()
    // under the same lock hold. The previous object is destroyed on the caller's thread
    // after the lock is released. Message thread, or setSampleRate with workers stopped.
    template <typename Fn>
    void replace (std::unique_ptr<Object> next, Fn&& whileLocked)
    {
        {
            const ScopedLock held (mutex);
            std::swap (object, next);
            whileLocked();
        }
        next.reset();
    }

    void replace (std::unique_ptr<Object> next)
    {
        replace (std::move (next), [] {});
    }

private:
    Lock mutex;
    std::unique_ptr<Object> object;
};
} // namespace sonavor
