// The FIFOs that stand in for the panel's evdev nodes, and the records written into them.
#pragma once

#include "devices/SystemRoot.h"
#include "panel/PanelLayout.h"

#include <linux/input.h>

#include <array>

namespace sonavor::virtualpanel
{
/** Creates the six device nodes as FIFOs below a system root and writes native input_event
    records into them, each report (the events and their closing synchronisation) in one
    write so that a reader never sees half of it.

    Like the kernel, the panel never waits for its reader: when a FIFO is full the report is
    dropped and the next one is preceded by an overrun notice (SYN_DROPPED). The FIFOs are
    opened for reading and writing, so creating them needs no reader and reports written
    before the program starts wait for it in the FIFO. One thread at a time. */
class VirtualPanelNodes
{
public:
    VirtualPanelNodes() = default;
    ~VirtualPanelNodes();

    VirtualPanelNodes (const VirtualPanelNodes&) = delete;
    VirtualPanelNodes& operator= (const VirtualPanelNodes&) = delete;

    /** Creates the folders and FIFOs that are missing (existing FIFOs are reused) and opens
        them. Returns false with the reason when a node cannot be made or opened, or when a
        path holds something other than a FIFO, which is left untouched. */
    bool create (const sonavor::SystemRoot& root, juce::String& error);

    /** Encoder 0-3 (as numbered on the panel) moves one detent in direction +1 or -1. */
    bool writeDetent (int encoder, int direction, const timeval& stamp);

    /** A key event: value 1 pressed, 0 released, 2 auto-repeat. The key matrix reports the
        scan code before the key, as its kernel driver does. */
    bool writeKey (KeyGroup group, int code, int value, const timeval& stamp);

    /** A kernel buffer overrun notice on device 0-5. */
    bool writeOverrun (int device, const timeval& stamp);

    /** Writes a report of up to seven records as they are, in one write, to device 0-5. */
    bool writeRecords (int device, const input_event* records, int count);

    /** Reports dropped because a FIFO was full. */
    int getDroppedReports() const noexcept { return droppedReports; }

    /** The current wall-clock time, the clock evdev stamps its events with by default. */
    static timeval now() noexcept;

private:
    std::array<int, kNumPanelDevices> fds { -1, -1, -1, -1, -1, -1 };
    std::array<bool, kNumPanelDevices> overrunPending {};
    int droppedReports = 0;
};
} // namespace sonavor::virtualpanel
