// Replacement global allocator that counts calls while a CountingAllocations scope is open.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<std::size_t> allocationCount { 0 };
std::atomic<std::size_t> deallocationCount { 0 };

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr && counting.load (std::memory_order_relaxed))
        deallocationCount.fetch_add (1, std::memory_order_relaxed);
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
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
CountingAllocations::CountingAllocations() noexcept
{
    allocationCount = 0;
    deallocationCount = 0;
    counting = true;
}

CountingAllocations::~CountingAllocations() { counting = false; }

AllocationCounts CountingAllocations::counts() const noexcept
{
    return { allocationCount.load(), deallocationCount.load() };
}
} // namespace sonavor::test
