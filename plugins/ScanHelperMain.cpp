// sonavor-plugin-scan: examines one plug-in file in a process of its own for the scan of
// the "plugins" directory, so that a plug-in that crashes or hangs takes only this
// process down. Usage: sonavor-plugin-scan scan FORMAT FILE-OR-IDENTIFIER OUTPUT-XML
#include "plugins/PluginScanner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char* argv[])
{
    if (argc != 5 || std::strcmp (argv[1], "scan") != 0)
    {
        std::fprintf (stderr, "usage: %s scan FORMAT FILE-OR-IDENTIFIER OUTPUT-XML\n", sonavor::kPluginScanHelperName);
        return 2;
    }
    int status = 0;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        status = sonavor::runPluginScanHelper (juce::String::fromUTF8 (argv[2]), juce::String::fromUTF8 (argv[3]),
                                               juce::File (juce::String::fromUTF8 (argv[4])));
    }
    return status;
}
