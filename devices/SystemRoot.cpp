// Where the system's own folders live.
#include "devices/SystemRoot.h"

#include <climits>
#include <cstdlib>

namespace sonavor
{
namespace
{
// The real path of the deepest existing ancestor, with the missing rest appended: links
// that exist are resolved, names that do not exist yet cannot lead anywhere.
juce::String resolvedPath (const juce::File& file)
{
    // Walks upward until it finds something that exists, collecting the missing names in order.
    // For example, if /tmp/r exists but /tmp/r/sys/kernel does not, missing becomes ["sys",
    // "kernel"] and existing becomes /tmp/r. The walk stops at the file-system root, whose parent
    // is itself. A dangling link counts as existing, so it is handed to realpath.
    juce::StringArray missing;
    auto existing = file;
    while (! existing.exists() && ! existing.isSymbolicLink() && existing.getParentDirectory() != existing)
    {
        missing.insert (0, existing.getFileName());
        existing = existing.getParentDirectory();
    }
    char buffer[PATH_MAX];
    // If realpath fails, for example on a dangling link, the result is the empty string, and
    // contains treats an empty string as "not inside".
    if (::realpath (existing.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    auto path = juce::File (juce::String (juce::CharPointer_UTF8 (buffer)));
    for (auto& name : missing)
    {
        // "." or ".." in a part that does not exist yet cannot be resolved without the file
        // system, so the whole path is refused.
        if (name == ".." || name == ".")
            return {};
        path = path.getChildFile (name);
    }
    return path.getFullPathName();
}
} // namespace

SystemRoot::SystemRoot (const juce::File& rootFolder) : root (rootFolder) {}

SystemRoot SystemRoot::fromEnvironment()
{
    // An empty value counts as unset.
    if (const char* value = std::getenv (environmentVariable); value != nullptr && *value != 0)
    {
        const juce::File folder { juce::String (juce::CharPointer_UTF8 (value)) };
        // A relative value, or one that is not an existing folder, falls back to the default root
        // "/".
        if (juce::File::isAbsolutePath (folder.getFullPathName()) && folder.isDirectory())
            return SystemRoot (folder);
    }
    return SystemRoot();
}

juce::File SystemRoot::map (const juce::String& systemPath) const
{
    // Leading slashes are stripped, so "/proc/stat" becomes root/proc/stat, and "" or "/" gives
    // the root itself.
    auto relative = systemPath.trimCharactersAtStart ("/");
    return relative.isEmpty() ? root : root.getChildFile (relative);
}

bool SystemRoot::contains (const juce::File& file) const
{
    const auto rootPath = resolvedPath (root);
    const auto path = resolvedPath (file);
    if (rootPath.isEmpty() || path.isEmpty())
        return false;
    // A root of "/" contains every path that resolves.
    if (rootPath == "/")
        return true;
    // The "/" suffix keeps /tmp/rootx from counting as inside /tmp/root.
    return path == rootPath || path.startsWith (rootPath + "/");
}

} // namespace sonavor
