// One instrument per system root and home folder.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
// Held for the life of the running instrument. The lock is keyed by the system root and
// the home folder the instrument runs in, so on the board a second start is refused while
// simulated boards (each with its own root and home) and tests run side by side. It is a
// file lock: it ends with the process, however the process ends. Message thread.
class InstanceLock
{
public:
    InstanceLock (const juce::File& systemRoot, const juce::File& home);

    // False when another instrument holds the lock for the same root and home.
    bool isHeld() const noexcept { return held; }
    // "system root / and home /home/linaro", for the message of a refused start.
    juce::String scope() const;

private:
    juce::File root, home;
    juce::InterProcessLock lock;
    bool held = false;
};
} // namespace sonavor
