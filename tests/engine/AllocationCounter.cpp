// Replacement global allocator that counts calls while a CountingAllocations scope is open.
#include "AllocationCounter.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
// Set by the CountingAllocations constructor and cleared by its destructor; every allocation and
// release reads it first.
std::atomic<bool> counting { false };
std::atomic<std::size_t> allocationCount { 0 };
std::atomic<std::size_t> deallocationCount { 0 };

// Per-thread counts: a thread claims an entry by its id the first time it is counted.
struct ThreadEntry
{
    std::atomic<unsigned long> thread { 0 };
    std::atomic<std::size_t> allocations { 0 }, deallocations { 0 };
};
// A fixed table, so looking up a thread's entry never allocates from inside operator new.
ThreadEntry threadEntries[sonavor::test::CountingAllocations::kMaxThreads];

// Scans the table for this thread's id; a free entry (id 0) is claimed by compare-exchange, so two
// threads racing for one entry end up with different ones, the loser moving on. A full table gives
// nullptr, and that thread is then counted only in the totals.
ThreadEntry* entryOfThisThread() noexcept
{
    const auto self = (unsigned long) ::pthread_self();
    for (auto& e : threadEntries)
    {
        auto id = e.thread.load (std::memory_order_acquire);
        if (id == self)
            return &e;
        if (id == 0 && e.thread.compare_exchange_strong (id, self, std::memory_order_acq_rel))
            return &e;
    }
    return nullptr;
}

void countAllocation() noexcept
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (auto* e = entryOfThisThread())
        e->allocations.fetch_add (1, std::memory_order_relaxed);
}

void countRelease() noexcept
{
    deallocationCount.fetch_add (1, std::memory_order_relaxed);
    if (auto* e = entryOfThisThread())
        e->deallocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        countAllocation();
    // malloc (0) may return null, so at least one byte is asked for; a zero-size new then still
    // gets a pointer instead of bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting.load (std::memory_order_relaxed))
        countAllocation();
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is not counted; free accepts null and does nothing.
    if (p != nullptr && counting.load (std::memory_order_relaxed))
        countRelease();
    std::free (p);
}
} // namespace

// Every global form of new and delete goes through the three helpers above, so no form escapes the
// count.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// The nothrow forms turn bad_alloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace sonavor::test
{
// Resets the totals and every thread entry before switching counting on, so only allocations
// inside this scope are counted.
CountingAllocations::CountingAllocations() noexcept
{
    allocationCount = 0;
    deallocationCount = 0;
    for (auto& e : threadEntries)
    {
        e.thread = 0;
        e.allocations = 0;
        e.deallocations = 0;
    }
    counting = true;
}

// Copies every claimed entry into the caller's array, which must hold kMaxThreads entries, and
// returns how many were filled.
int CountingAllocations::countsByThread (ThreadCounts* entries) noexcept
{
    int n = 0;
    for (auto& e : threadEntries)
        if (const auto id = e.thread.load(); id != 0)
            entries[n++] = { id, { e.allocations.load(), e.deallocations.load() } };
    return n;
}

// Only stops counting; the counts stay as they were.
CountingAllocations::~CountingAllocations() { counting = false; }

AllocationCounts CountingAllocations::counts() const noexcept
{
    return { allocationCount.load(), deallocationCount.load() };
}
} // namespace sonavor::test
