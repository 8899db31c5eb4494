// The CPU monitor: the system's processor load from "/proc/stat", once a second.
#pragma once

#include "devices/SystemRoot.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <optional>

namespace sonavor
{
// Told the new load after every reading. Message thread.
class CPUStatsListener
{
public:
    virtual ~CPUStatsListener() = default;
    // load: busy share of all processor time since the previous reading, 0..1.
    virtual void cpuLoadChanged (float load) = 0;
};

class CPUStats : public juce::Timer
{
public:
    static constexpr int kPeriodMs = 1000;

    // The first seven counters of the "cpu" line: user, nice, system, idle, iowait, irq,
    // softirq (in clock ticks, ever increasing).
    using Counters = std::array<std::uint64_t, 7>;

    // statFile is "/proc/stat" below the system root.
    explicit CPUStats (const SystemRoot& root);
    ~CPUStats() override;

    void setListener (CPUStatsListener* l) noexcept { listener = l; }

    // Reads the file and reports the load against the previous reading. Message thread.
    void timerCallback() override;

    // The seven counters of the file's first line; nothing when the file is missing, is
    // not a regular file (a FIFO never blocks the reader) or its first line holds fewer
    // than seven numbers. Any thread.
    static std::optional<Counters> readCounters (const juce::File& statFile);
    // (busy deltas) / (all seven deltas); 0 when nothing elapsed or a counter went back.
    static float loadBetween (const Counters& previous, const Counters& current) noexcept;

    float getLastLoad() const noexcept { return lastLoad; }

private:
    juce::File statFile;
    CPUStatsListener* listener = nullptr;
    std::optional<Counters> previous;
    float lastLoad = 0.0f;
};
} // namespace sonavor
