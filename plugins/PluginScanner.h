// The start-up scan of the "plugins" directory into VST::listToAddTo.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonavor
{
struct PluginScanSettings
{
    juce::File pluginsDirectory;   // searched recursively; created when missing
    juce::File ignoreFile;         // the crash record; not used when it is not a regular file
    // The program that examines one plug-in file in a process of its own; when it is
    // missing, files are examined inside this process.
    juce::File scanHelper;
    // A file whose examination takes longer is taken for hung: stopped and recorded.
    int timeoutMs = 30000;

    // "plugins", "plugins.ignore" and the helper "sonavor-plugin-scan" beside the
    // executable file, or in the given directory.
    static PluginScanSettings besideExecutable();
    static PluginScanSettings inDirectory (const juce::File& directory, const juce::File& scanHelper);
};

// What one scan did, beyond the list it filled.
struct PluginScanResult
{
    juce::StringArray failed;     // files or identifiers that gave no plug-in
    juce::StringArray crashed;    // files whose examination crashed or hung (now recorded)
};

// Fills VST::listToAddTo with the plug-ins of every hosted format found below the plugins
// directory, logging each step. A file whose examination crashes or hangs the helper
// process is noted in the ignore record and skipped by later scans; files that simply
// hold no plug-in are only logged. The record keeps what it held: a file stays skipped
// until it is removed from the record by hand. Message thread, at start-up.
PluginScanResult scanForPlugins (const PluginScanSettings& settings);
PluginScanResult scanForPlugins();

// The name of the scan helper program.
inline constexpr const char* kPluginScanHelperName = "sonavor-plugin-scan";

// The helper's side: examines one file or identifier with the named format and writes
// the descriptions found as XML to output. Returns the process exit status.
int runPluginScanHelper (const juce::String& formatName, const juce::String& fileOrIdentifier, const juce::File& output);
} // namespace sonavor
