// The threads of this process other than the calling one, by name, from /proc/self/task.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
// Any thread.
juce::StringArray otherThreadsOfThisProcess();
} // namespace sonavor
