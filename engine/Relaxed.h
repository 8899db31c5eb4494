// Whole-word fields shared between the message thread and the audio threads.
#pragma once

#include <atomic>

namespace sonavor
{
// A single value written by one thread and read by others without a lock. Relaxed order:
// no ordering between different fields is relied on (the route table is rebuilt from
// scratch every block), only that every read sees a whole value.
template <typename T>
class Relaxed
{
public:
    constexpr Relaxed() noexcept : value (T {}) {}
    constexpr Relaxed (T initial) noexcept : value (initial) {}
    Relaxed (const Relaxed& other) noexcept : value (other.get()) {}
    Relaxed& operator= (const Relaxed& other) noexcept
    {
        set (other.get());
        return *this;
    }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T x) noexcept { value.store (x, std::memory_order_relaxed); }

    operator T() const noexcept { return get(); }
    Relaxed& operator= (T x) noexcept
    {
        set (x);
        return *this;
    }

private:
    std::atomic<T> value;
    static_assert (std::atomic<T>::is_always_lock_free, "shared fields must be lock-free words");
};
} // namespace sonavor
