// A temporary system root with the panel's nodes as FIFOs, and records written into them.
#pragma once

#include "panel/FrontPanel.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace sonavor::test
{
struct PanelRoot
{
    juce::File folder = juce::File::createTempFile ("panel-root");
    sonavor::SystemRoot root { folder };
    virtualpanel::VirtualPanelNodes nodes;

    explicit PanelRoot (bool withNodes = true)
    {
        folder.createDirectory();
        juce::String error;
        if (withNodes)
            EXPECT_TRUE (nodes.create (root, error)) << error;
    }
    ~PanelRoot() { folder.deleteRecursively(); }

    juce::File node (int device) const { return root.map (kPanelDeviceNodes[(std::size_t) device]); }
};

inline input_event makeRecord (std::int64_t sec, std::int64_t usec, int type, int code, int value)
{
    input_event event {};
    event.input_event_sec = sec;
    event.input_event_usec = usec;
    event.type = (__u16) type;
    event.code = (__u16) code;
    event.value = value;
    return event;
}

/** A detent of encoder 0-3 stamped at time ms (after an arbitrary epoch, as the kernel's
    wall clock would be), with its synchronisation report. */
inline void writeDetentAt (virtualpanel::VirtualPanelNodes& nodes, int encoder, int direction, std::int64_t timeUs)
{
    const timeval stamp { (time_t) (1700000000 + timeUs / 1000000), (suseconds_t) (timeUs % 1000000) };
    ASSERT_TRUE (nodes.writeDetent (encoder, direction, stamp));
}

/** Records what the encoder processing hands on. */
struct RecordingListener final : EncoderListener
{
    struct Step
    {
        int encoder;
        float increment;
        bool isFinal;
    };
    std::vector<Step> steps;

    RecordingListener() { steps.reserve (4096); }
    void encoderMoved (int encoder, float increment, bool isFinal) override { steps.push_back ({ encoder, increment, isFinal }); }
};
} // namespace sonavor::test
