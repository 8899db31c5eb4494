// The threads of this process other than the calling one.
#include "app/ThreadCensus.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace sonavor
{
juce::StringArray otherThreadsOfThisProcess()
{
    juce::StringArray names;
    // The caller's kernel thread id as text, matching task folder names.
    const auto self = juce::String ((int) ::syscall (SYS_gettid));
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto task = entry.getFile();
        // Each task folder is named by a thread id; its comm file holds the thread name plus a
        // newline, which trim removes.
        if (task.getFileName() != self)
            names.add (task.getChildFile ("comm").loadFileAsString().trim());
    }
    return names;
}
} // namespace sonavor
