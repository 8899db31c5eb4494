// Run-time choice between the baseline and the AVX2 versions of the hottest loops.
#include "engine/WideVectors.h"

#include <atomic>

namespace sonavor::wideVectors
{
namespace
{
    bool processorHasThem() noexcept
    {
#if SONAVOR_WIDE_VECTORS
        // Also false where the operating system does not save the wide registers.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }

} // namespace

bool available() noexcept
{
    static const bool has = processorHasThem();
    return has;
}

namespace
{
    std::atomic<bool>& flag() noexcept
    {
        static std::atomic<bool> on { available() };
        return on;
    }
} // namespace

bool enabled() noexcept { return flag().load (std::memory_order_relaxed); }

void setEnabled (bool on) noexcept { flag().store (on && available(), std::memory_order_relaxed); }
} // namespace sonavor::wideVectors
