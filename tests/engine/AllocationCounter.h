// Counts heap allocations and releases made by any thread while a scope is open.
#pragma once

#include <atomic>
#include <cstddef>

namespace sonavor::test
{
// The test executable replaces the global operator new and delete; while a
// CountingAllocations scope is open every call on any thread is counted.
struct AllocationCounts
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
};

class CountingAllocations
{
public:
    CountingAllocations() noexcept;
    ~CountingAllocations();
    AllocationCounts counts() const noexcept;
};
} // namespace sonavor::test
