// Where the system's own folders live: configfs, the device-controller class folder, the
// input device nodes, /proc/stat and the home folder. "/" on the board; a temporary
// directory in tests and on the simulated board.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{

class SystemRoot
{
public:
    /** Name of the environment variable that only the simulated board sets. */
    static constexpr const char* environmentVariable = "SONAVOR_SYSTEM_ROOT";

    /** A root at the given folder; "/" is the board itself. */
    explicit SystemRoot (const juce::File& rootFolder = juce::File ("/"));

    /** The board's root, or the folder named by SONAVOR_SYSTEM_ROOT when that is set and
        names an existing folder. Any thread. */
    static SystemRoot fromEnvironment();

    const juce::File& getRoot() const noexcept { return root; }
    bool isBoard() const noexcept { return root == juce::File ("/"); }

    /** The system path ("/sys/kernel/config", "/proc/stat") below this root. A relative
        path is taken as relative to the root. */
    juce::File map (const juce::String& systemPath) const;

    /** True when the file, with every symbolic link of its existing part resolved, lies
        inside the root. A name read from the tree that would lead elsewhere is refused
        with this. Any thread; touches the file system. */
    bool contains (const juce::File& file) const;

private:
    juce::File root;
};

} // namespace sonavor
