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

    // The same counts kept per thread (the first 64 threads that allocate while counting;
    // later ones only in the totals). Valid until the next scope opens, also after this
    // one closed; reading them allocates nothing.
    struct ThreadCounts
    {
        unsigned long thread = 0;   // pthread_t of the thread
        AllocationCounts counts;
    };
    static constexpr int kMaxThreads = 64;
    // Fills up to kMaxThreads entries, returns how many threads allocated.
    static int countsByThread (ThreadCounts* entries) noexcept;
};
} // namespace sonavor::test
