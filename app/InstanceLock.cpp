// The instrument's single-instance lock, scoped to its system root and home.
#include "app/InstanceLock.h"

namespace sonavor
{
namespace
{
    // The lock's name: one per pair of folders, short enough for any file system.
    juce::String lockName (const juce::File& root, const juce::File& home)
    {
        const auto key = root.getFullPathName() + "\n" + home.getFullPathName();
        return "sonavor-instance-" + juce::String::toHexString (key.hashCode64());
    }
} // namespace

InstanceLock::InstanceLock (const juce::File& systemRoot, const juce::File& homeFolder)
    : root (systemRoot), home (homeFolder), lock (lockName (systemRoot, homeFolder))
{
    held = lock.enter (0);
}

juce::String InstanceLock::scope() const
{
    return "system root " + root.getFullPathName() + " and home " + home.getFullPathName();
}
} // namespace sonavor
