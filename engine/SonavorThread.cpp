// The two worker threads that share a cycle's slot processing with the audio thread.
#include "engine/ProcessExit.h"
#include "engine/Sonavor.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <sched.h>

namespace sonavor
{
Sonavor::SonavorThread::SonavorThread (int workerIndex, Sonavor* owner, int coreNumber)
    : juce::Thread (juce::String::formatted ("dsp %d", 0)), index (workerIndex), engine (owner), core (coreNumber)
{
}

Sonavor::SonavorThread::~SonavorThread() { stopThread (10); }

void Sonavor::SonavorThread::pinToCores() const
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    const std::uint64_t mask = engine != nullptr ? engine->getWorkerAffinity() : 0xE;
    for (int c = 0; c < 64; ++c)
        if ((mask >> c) & 1u)
            CPU_SET (c, &cores);
    const int result = pthread_setaffinity_np (pthread_self(), sizeof (cores), &cores);
    if (result != 0)
    {
        errno = result;
        std::perror ("pthread_setaffinity_np");
        terminateProcess (ExitStatus::cannotPinThread);
    }
}

// Priority 7 of 10 on the thread library's scale: real-time FIFO scheduling at 70 % of
// the range when the system grants it (the board's audio thread runs real-time too);
// otherwise the highest ordinary priority the worker was started with.
void Sonavor::SonavorThread::raisePriority() const
{
    const int lo = sched_get_priority_min (SCHED_FIFO);
    const int hi = sched_get_priority_max (SCHED_FIFO);
    sched_param param {};
    param.sched_priority = lo + (hi - lo) * 7 / 10;
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) != 0)
        juce::Logger::writeToLog (juce::String::formatted ("worker thread %d: no real-time priority", index));
}

void Sonavor::SonavorThread::run()
{
    juce::Thread::setCurrentThreadName (juce::String::formatted ("dsp %d", index));
    pinToCores();
    raisePriority();
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    for (;;)
    {
        if (threadShouldExit())
        {
            juce::Logger::writeToLog (juce::String::formatted ("\tWARNING: worker thread %d stopped", index));
            return;
        }
        if (engine == nullptr)
            continue;
        idle.store (1);
        wait (-1);
        wakeToggle.store (wakeToggle.load() == 0 ? 1 : 0);
        if (engine->getBufferSize() != bufferSize)
            terminateProcess (ExitStatus::workerBlockLengthMismatch);
        engine->drainPendingSlots (bufferSize);
    }
}
} // namespace sonavor
