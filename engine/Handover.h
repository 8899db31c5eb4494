// How the audio thread hands results to the message thread.
//
// The audio thread never waits and never allocates, and the message thread reads what it
// is handed at its next tick (every 10 ms), so every handover from the audio thread (the
// encoder dispatch, which runs in the callback, and the callback's own scope snapshot) to
// the controller's tick is one of two kinds:
//
// - `HandoverFlag`: "something new is there". The audio thread writes the data, then
//   raises the flag (release); the tick takes it (acquire) and reads the data. Used as
//     - a notice beside values the tick reads as they are now (the parameter columns the
//       screen redraws, the list positions, the name character);
//     - `Handover<T>`: one word published whole and taken at the tick, latest wins (a
//       module value whose setter must run on the message thread);
//     - the ownership of a buffer (the scope snapshot): the audio thread fills it only
//       while the flag is lowered, the tick reads it while raised and then lowers it, so
//       the two never touch it at once.
// - `HandoverQueue`: a queue of events, where each event counts (encoder steps for a
//   plug-in's own editor, in order; the record page's encoder steps, summed): a flag keeps
//   only the latest. A full queue drops the event and counts it.
//
// Neither side ever blocks; a tick that comes late sees the latest state, never a torn one.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>

namespace sonavor
{
class HandoverFlag
{
public:
    // Audio thread: after the data is written.
    void raise() noexcept { raised.store (true, std::memory_order_release); }

    // Tick: true once per raise (or per run of raises between two ticks); the data
    // written before the raise is visible afterwards.
    bool take() noexcept { return raised.exchange (false, std::memory_order_acquire); }

    // For a buffer handed over: whether it is the reader's now, and its release back.
    bool isRaised() const noexcept { return raised.load (std::memory_order_acquire); }
    void lower() noexcept { raised.store (false, std::memory_order_release); }

private:
    std::atomic<bool> raised { false };
};

// One lock-free word published by the audio thread and taken by the tick: the tick gets
// the latest word published since its last take, whole.
template <typename T>
class Handover
{
public:
    void publish (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        flag.raise();
    }

    std::optional<T> take() noexcept
    {
        if (! flag.take())
            return std::nullopt;
        return value.load (std::memory_order_relaxed);
    }

    // The word not yet taken, if any (the audio thread goes on from a value it published).
    std::optional<T> pending() const noexcept
    {
        if (! flag.isRaised())
            return std::nullopt;
        return value.load (std::memory_order_relaxed);
    }

private:
    std::atomic<T> value {};
    HandoverFlag flag;
    static_assert (std::atomic<T>::is_always_lock_free, "a handed-over word is lock-free");
};

// Events from the audio thread to the tick, in order; one writer, one reader.
template <typename Event, int Capacity>
class HandoverQueue
{
public:
    // Audio thread. A full queue (a tick late by many blocks) drops the event.
    void push (const Event& event) noexcept
    {
        const auto write = fifo.write (1);
        if (write.blockSize1 + write.blockSize2 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        events[(size_t) (write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2)] = event;
    }

    // Tick: every event pushed so far, oldest first.
    template <typename Fn>
    void drain (Fn&& fn)
    {
        const auto read = fifo.read (fifo.getNumReady());
        for (int i = read.startIndex1; i < read.startIndex1 + read.blockSize1; ++i)
            fn (events[(size_t) i]);
        for (int i = read.startIndex2; i < read.startIndex2 + read.blockSize2; ++i)
            fn (events[(size_t) i]);
    }

    int getDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { Capacity };
    std::array<Event, (size_t) Capacity> events {};
    std::atomic<int> dropped { 0 };
};
} // namespace sonavor
