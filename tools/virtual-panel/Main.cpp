// sonavor-virtual-panel: FIFOs in place of the panel's evdev nodes, fed from a script or a terminal.
#include "tools/virtual-panel/KeyboardPanel.h"
#include "tools/virtual-panel/PanelHelp.h"
#include "tools/virtual-panel/PanelScript.h"
#include "tools/virtual-panel/ScriptPlayer.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
// Printed for --help together with the script syntax and the key map.
constexpr const char* kUsage =
    "usage: sonavor-virtual-panel [--root DIR] [--create-only] [--script FILE|-] [--interactive]\n"
    "  --root DIR      system root to create the input nodes below (default: $SONAVOR_SYSTEM_ROOT)\n"
    "  --create-only   create the FIFOs and exit\n"
    "  --script FILE   play a panel script (\"-\": standard input)\n"
    "  --interactive   play the panel from this terminal's keyboard (the default on a terminal)\n"
    "  --help, -h      this text, the script syntax and the key map\n"
    "Without --script or --interactive it reads a script from standard input when that is not a\n"
    "terminal. Run by the simulated board as sonavor-sim --script FILE.\n";

// Set only by the signal handler; playPanelScript receives its address, so SIGINT or SIGTERM can
// stop a script early.
std::atomic<bool> stopRequested { false };

void requestStop (int) { stopRequested = true; }

// The value of "--name=value" or of "--name value".
juce::String optionValue (const juce::ArgumentList& arguments, const juce::String& option)
{
    // The "--name=value" form wins. Otherwise the next argument is taken: "--root /tmp/r" gives
    // "/tmp/r", and an option given last gives an empty string.
    const auto value = arguments.getValueForOption (option);
    if (value.isNotEmpty())
        return value;
    const int index = arguments.indexOfOption (option);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].text : juce::String();
}

// Prefixes the program name and returns 1, so callers can return its result directly as the exit
// status.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "sonavor-virtual-panel: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace sonavor::virtualpanel;
    juce::ArgumentList arguments (argc, argv);
    // Help is handled first and exits 0 without looking at the system root.
    if (arguments.containsOption ("--help|-h"))
    {
        std::printf ("%s\n%s\n%s", kUsage, panelScriptSyntax(), panelKeyMap());
        return 0;
    }

    // Starts from the environment; --root replaces it, resolved against the working directory.
    auto root = sonavor::SystemRoot::fromEnvironment();
    if (arguments.containsOption ("--root"))
    {
        const auto folder = optionValue (arguments, "--root");
        // Catches "--root" given with no value at all.
        if (folder.isEmpty())
            return fail ("--root needs a folder");
        root = sonavor::SystemRoot (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    }
    // The desk's stand-in nodes never go into the machine's real /dev.
    if (root.isBoard())
        return fail ("no system root: give --root DIR or set SONAVOR_SYSTEM_ROOT (\"/\" is refused)");
    // The root folder must already exist, because the nodes are created below it.
    if (! root.getRoot().isDirectory())
        return fail (root.getRoot().getFullPathName() + " is not a folder");

    VirtualPanelNodes nodes;
    juce::String error;
    // Created before the --create-only check, so that option still makes the FIFOs and then exits
    // 0.
    if (! nodes.create (root, error))
        return fail (error);
    if (arguments.containsOption ("--create-only"))
        return 0;

    // The handlers only set the flag. In interactive mode the terminal's ISIG is off, so Ctrl-C
    // arrives as a byte instead of this signal.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    const bool wantsScript = arguments.containsOption ("--script");
    // Script mode applies when --script is given, or when standard input is not a terminal and
    // --interactive is absent; piping a file in therefore plays it.
    if (wantsScript || (! arguments.containsOption ("--interactive") && ! ::isatty (STDIN_FILENO)))
    {
        const auto source = wantsScript ? optionValue (arguments, "--script") : juce::String ("-");
        juce::String text;
        if (source == "-")
        {
            juce::MemoryOutputStream input;
            char buffer[4096];
            // Reads until end of input; a read error also ends the loop.
            for (ssize_t n; (n = ::read (STDIN_FILENO, buffer, sizeof (buffer))) > 0;)
                input.write (buffer, (size_t) n);
            text = input.toString();
        }
        else
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);
            if (! file.existsAsFile())
                return fail ("no script file " + file.getFullPathName());
            text = file.loadFileAsString();
        }
        // The whole script is parsed before any action plays, so a syntax error anywhere plays
        // nothing.
        const auto script = parsePanelScript (text);
        if (script.error.isNotEmpty())
            return fail (source + ": " + script.error);
        // A failed playback exits 1 without a further message here.
        if (! playPanelScript (script.actions, nodes, &stopRequested))
            return 1;
        // Dropped reports only produce a warning; the exit status stays 0.
        if (nodes.getDroppedReports() > 0)
            std::fprintf (stderr, "sonavor-virtual-panel: %d reports dropped, nobody read the nodes\n", nodes.getDroppedReports());
        return 0;
    }
    // With --interactive but piped input, this fails with status 1.
    if (runKeyboardPanel (nodes, STDIN_FILENO, stdout) != 0)
        return fail ("standard input is not a terminal");
    return 0;
}
