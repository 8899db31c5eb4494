// Real-time scheduling for the device callback threads, which the framework starts at
// ordinary priority.
#pragma once

#include <pthread.h>
#include <sched.h>

namespace sonavor
{
// Puts the calling thread on FIFO scheduling at priority tenths/10 of the range, when the
// system grants it; false otherwise (the thread keeps its priority). Any thread; one system
// call, no allocation, so the audio thread may call it from its first callback.
inline bool raiseCurrentThreadToRealtime (int tenths) noexcept
{
    const int lo = sched_get_priority_min (SCHED_FIFO);
    const int hi = sched_get_priority_max (SCHED_FIFO);
    sched_param param {};
    param.sched_priority = lo + (hi - lo) * tenths / 10;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

// Device callbacks run above the engine's workers (7/10): the workers wait for the block
// the callback hands them.
inline constexpr int kDeviceThreadPriority = 8;
} // namespace sonavor
