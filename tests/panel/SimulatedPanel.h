// A person at the panel on a simulated clock: key and encoder records written into the
// virtual panel's FIFOs, stamped with simulated time, while the clock runs the audio blocks
// (every 128 samples at 48 kHz) and the controller's 30 ms ticks in their real order.
#pragma once

#include "tools/virtual-panel/PanelScript.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace sonavor::test
{
class SimulatedPanel
{
public:
    static constexpr std::int64_t kBlockUs = 2667;   // 128 samples at 48 kHz (2666.7 us)
    static constexpr std::int64_t kTickUs = 30000;

    // block: one audio block as the callback runs it; tick: the controller's timer callback.
    SimulatedPanel (virtualpanel::VirtualPanelNodes& panelNodes, std::function<void()> audioBlock, std::function<void()> controllerTick)
        : nodes (panelNodes), block (std::move (audioBlock)), tick (std::move (controllerTick))
    {
    }

    // Runs the clock: every block and tick that falls into the time, in order.
    void advance (std::int64_t ms)
    {
        const auto end = nowUs + ms * 1000;
        while (true)
        {
            const auto next = std::min (nextBlockUs, nextTickUs);
            if (next > end)
                break;
            nowUs = next;
            if (next == nextBlockUs)
            {
                block();
                nextBlockUs += kBlockUs;
            }
            else
            {
                tick();
                nextTickUs += kTickUs;
            }
        }
        nowUs = end;
    }

    // Keys by their script names ("F13", "KEY_1"). value 1 pressed, 0 released.
    void key (const char* name, int value)
    {
        const auto* k = findPanelKey (name);
        ASSERT_NE (k, nullptr) << name;
        ASSERT_TRUE (nodes.writeKey (k->group, k->code, value, stamp()));
    }
    void press (const char* name) { key (name, 1); advance (100); }
    void release (const char* name) { key (name, 0); advance (100); }
    // Pressed, held, released, and time for the tick to read every record.
    void tap (const char* name, int holdMs = 100)
    {
        key (name, 1);
        advance (holdMs);
        key (name, 0);
        advance (150);
    }

    // Detents of encoder 0-3 (negative: back), spacingMs apart; then the encoder comes to
    // rest (the velocity decays below its threshold within 60 blocks).
    void turn (int encoder, int detents, int spacingMs = 300)
    {
        for (int i = 0; i < std::abs (detents); ++i)
        {
            ASSERT_TRUE (nodes.writeDetent (encoder, detents > 0 ? 1 : -1, stamp()));
            advance (spacingMs);
        }
        advance (300);
    }

    // A script of the virtual panel, played on this clock.
    void play (const std::vector<virtualpanel::PanelAction>& actions)
    {
        using Kind = virtualpanel::PanelAction::Kind;
        for (const auto& a : actions)
        {
            switch (a.kind)
            {
                case Kind::turn:
                    for (int i = 0; i < std::abs (a.detents); ++i)
                    {
                        ASSERT_TRUE (nodes.writeDetent (a.encoder, a.detents > 0 ? 1 : -1, stamp()));
                        advance (a.spacingMs);
                    }
                    break;
                case Kind::press:
                case Kind::release:
                    ASSERT_TRUE (nodes.writeKey (a.group, a.code, a.kind == Kind::press ? 1 : 0, stamp()));
                    break;
                case Kind::tap:
                    ASSERT_TRUE (nodes.writeKey (a.group, a.code, 1, stamp()));
                    advance (a.durationMs);
                    ASSERT_TRUE (nodes.writeKey (a.group, a.code, 0, stamp()));
                    break;
                case Kind::wait: advance (a.durationMs); break;
                case Kind::overrun: ASSERT_TRUE (nodes.writeOverrun (a.device, stamp())); break;
            }
        }
    }

    // The simulated wall clock, as evdev stamps its records.
    timeval stamp() const { return { (time_t) (1700000000 + nowUs / 1000000), (suseconds_t) (nowUs % 1000000) }; }
    std::int64_t nowMs() const { return nowUs / 1000; }

private:
    virtualpanel::VirtualPanelNodes& nodes;
    std::function<void()> block, tick;
    std::int64_t nowUs = 0, nextBlockUs = 0, nextTickUs = kTickUs;
};
} // namespace sonavor::test
