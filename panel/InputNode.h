// One evdev input node, read without blocking, one whole input event at a time.
#pragma once

#include <juce_core/juce_core.h>
#include <linux/input.h>

#include <cstddef>

namespace sonavor
{
/** A node opened read-only and non-blocking. On the board it is a kernel evdev device, on a
    desk or in tests a FIFO or a file into which native input_event records are written.

    A read may hand back part of a record when a writer has not written the rest yet; those
    bytes are kept and completed by later reads, so a record split across writes is never
    mistaken for events. When every writer has gone (end of file) a kept fragment can no
    longer be completed and is dropped. */
class InputNode
{
public:
    InputNode() = default;
    ~InputNode();

    InputNode (const InputNode&) = delete;
    InputNode& operator= (const InputNode&) = delete;

    /** Opens the node; returns false and leaves the node closed when it cannot be opened,
        with the reason in errorText. Never blocks, even on a FIFO without a writer.
        Message thread, before any read. */
    bool open (const juce::File& node, juce::String& errorText);

    /** Closes the node. Message thread, after the last read. */
    void close() noexcept;

    bool isOpen() const noexcept { return fd >= 0; }

    /** Makes at most one read system call and returns true when it completes a record,
        which is then copied to event. False when nothing is pending, the read failed, only
        part of a record has arrived so far, or the node is closed (no system call then).
        Never blocks or allocates. Called by the one thread that owns this node. */
    bool readEvent (input_event& event) noexcept;

private:
    int fd = -1;
    alignas (input_event) unsigned char pending[sizeof (input_event)] {};
    std::size_t pendingBytes = 0;
};
} // namespace sonavor
