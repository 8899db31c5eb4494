// The virtual panel's script format, and the tool itself driving the reader through its FIFOs.
#include "PanelTestSupport.h"

#include "tools/virtual-panel/KeyboardPanel.h"
#include "tools/virtual-panel/PanelScript.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace sonavor::test
{
namespace
{
using virtualpanel::PanelAction;
using Kind = PanelAction::Kind;

// Each row parses one line on its own and checks every field of the action, so fields the command
// does not use must stay at zero, or at the key matrix for the group.
TEST (VirtualPanelScript, ReadsEveryCommand)
{
    struct Case
    {
        const char* line;
        Kind kind;
        int encoder, detents, spacingMs;
        KeyGroup group;
        int code, durationMs, device;
    };
    const auto matrix = KeyGroup::keyMatrix;
    const auto push = KeyGroup::pushKeys;
    // The second row shows that case, leading blanks, a tab and a trailing "#" comment are
    // ignored, and that a missing spacing becomes 40 ms. A tap with no duration gets 100 ms,
    // "hold" reads as a wait, and "key_2" in lower case names push key code 3.
    const Case cases[] {
        { "turn 2 +5 40", Kind::turn, 2, 5, 40, matrix, 0, 0, 0 },
        { "  TURN 0 -3\t# back", Kind::turn, 0, -3, 40, matrix, 0, 0, 0 },
        { "press F13", Kind::press, 0, 0, 0, matrix, 183, 0, 0 },
        { "release key_2", Kind::release, 0, 0, 0, push, 3, 0, 0 },
        { "tap F11", Kind::tap, 0, 0, 0, matrix, 87, 100, 0 },
        { "tap matrix:30 5", Kind::tap, 0, 0, 0, matrix, 30, 5, 0 },
        { "wait 300", Kind::wait, 0, 0, 0, matrix, 0, 300, 0 },
        { "hold 500", Kind::wait, 0, 0, 0, matrix, 0, 500, 0 },
        { "overrun encoder0", Kind::overrun, 0, 0, 0, matrix, 0, 0, kEncoderDevice[0] },
        { "overrun push", Kind::overrun, 0, 0, 0, matrix, 0, 0, kPushKeyDevice },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        PanelAction action;
        juce::String error;
        // An ASSERT inside the loop ends the whole test at the first line that fails to parse,
        // with the parser's error streamed into the message.
        ASSERT_TRUE (virtualpanel::parsePanelLine (c.line, action, error)) << error;
        EXPECT_EQ (action.kind, c.kind);
        EXPECT_EQ (action.encoder, c.encoder);
        EXPECT_EQ (action.detents, c.detents);
        EXPECT_EQ (action.spacingMs, c.spacingMs);
        EXPECT_EQ (action.group, c.group);
        EXPECT_EQ (action.code, c.code);
        EXPECT_EQ (action.durationMs, c.durationMs);
        EXPECT_EQ (action.device, c.device);
    }
}

// Each bad line comes fourth, after a comment, a blank line and a valid wait. The reported number
// must therefore count comment and blank lines too.
TEST (VirtualPanelScript, RefusesBadLinesWithTheirNumber)
{
    // Bounds are probed on both sides: encoder 4 and -1, detents 1001, a negative spacing, a wait
    // of 600001 and a wait beyond the 32-bit int range. A bare "wait" and an unknown command both
    // give "cannot read".
    const std::pair<const char*, const char*> cases[] {
        { "turn 4 1", "bad encoder" },        { "turn -1 1", "bad encoder" },
        { "turn 1 x", "bad detent count" },   { "turn 1 1001", "bad detent count" },
        { "turn 1 1 -5", "bad time" },        { "wait 600001", "bad time" },
        { "wait 99999999999", "bad time" },   { "press F19", "unknown key" },
        { "press matrix:-1", "unknown key" }, { "tap push:768", "unknown key" },
        { "overrun encoder4", "unknown device" }, { "wait", "cannot read" },
        { "jump 3", "cannot read" },
    };
    for (const auto& [line, message] : cases)
    {
        SCOPED_TRACE (line);
        const auto script = virtualpanel::parsePanelScript (juce::String ("# header\n\nwait 1\n") + line + "\nwait 2\n");
        EXPECT_TRUE (script.error.startsWith ("line 4: ")) << script.error;
        EXPECT_TRUE (script.error.contains (message)) << script.error;
        // The whole script is refused, including the valid waits before and after the bad line.
        EXPECT_TRUE (script.actions.empty());
    }
}

TEST (VirtualPanelTool, DrivesTheReaderThroughItsFifos)
{
    PanelRoot panelRoot (false);
    // Starts the tool with only stderr captured. Reading all output returns once the child closes
    // it, and the 20 s wait keeps a hung tool from blocking the suite. Returns the exit code and
    // the error text.
    const auto run = [&] (juce::StringArray arguments) {
        arguments.insert (0, SONAVOR_VIRTUAL_PANEL_BINARY);
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (arguments, juce::ChildProcess::wantStdErr));
        const auto errors = tool.readAllProcessOutput();
        EXPECT_TRUE (tool.waitForProcessToFinish (20000));
        return std::pair { (int) tool.getExitCode(), errors };
    };
    const auto root = panelRoot.folder.getFullPathName();
    // The tool's create-only run must succeed before FrontPanel is constructed, so that the reader
    // finds every device node and opens it.
    ASSERT_EQ (run ({ "--root", root, "--create-only" }).first, 0);
    FrontPanel panel (panelRoot.root);
    for (int device = 0; device < kNumPanelDevices; ++device)
        EXPECT_TRUE (panel.getReader().isDeviceOpen (device));

    const auto script = panelRoot.folder.getChildFile ("panel.txt");
    // The script turns encoder 2 by three detents 5 ms apart and taps F15 for 10 ms. It then waits
    // and taps KEY_4 for 0 ms, which must still give both a press and a release.
    ASSERT_TRUE (script.replaceWithText ("turn 2 +3 5\ntap F15 10\nwait 5\ntap KEY_4 0\n"));
    const auto [status, errors] = run ({ "--root", root, "--script", script.getFullPathName() });
    ASSERT_EQ (status, 0) << errors;

    // The tool has exited, so every event it wrote is already queued. One processEncoders call
    // must merge the three detents into a single step.
    RecordingListener listener;
    panel.processEncoders (listener);
    ASSERT_EQ (listener.steps.size(), 1u);
    EXPECT_EQ (listener.steps[0].encoder, 2);
    // All three detents in one block; 5 ms apart they count as fast unless the machine stalls.
    EXPECT_GE (listener.steps[0].increment, 3 * 0.04f - 1e-6f);

    std::vector<std::uint64_t> matrixMasks, pushMasks;
    // Twenty reads are enough to drain what the script queued. Each changed mask is recorded and
    // then committed, so the next change is compared against it.
    for (int tick = 0; tick < 20; ++tick)
    {
        panel.readKeys();
        // Pointers pair each of the panel's own masks with its record, so commit acts on the panel
        // and not on a copy.
        for (auto [mask, seen] : { std::pair { &panel.getPushKeys(), &pushMasks }, std::pair { &panel.getKeyMatrix(), &matrixMasks } })
            if (mask->hasChanged())
            {
                seen->push_back (mask->getNewMask());
                mask->commit();
            }
    }
    // F15 shows up as bit 14 of the matrix and KEY_4 as bit 3 of the push keys. Each is followed
    // by a zero mask for its release.
    EXPECT_EQ (matrixMasks, (std::vector<std::uint64_t> { 1u << 14, 0 }));
    EXPECT_EQ (pushMasks, (std::vector<std::uint64_t> { 1u << 3, 0 }));

    // A script error names its line and plays nothing.
    ASSERT_TRUE (script.replaceWithText ("tap F1\nturn 9 1\n"));
    const auto [badStatus, badErrors] = run ({ "--root", root, "--script", script.getFullPathName() });
    EXPECT_EQ (badStatus, 1);
    EXPECT_TRUE (badErrors.contains ("line 2: bad encoder")) << badErrors;
    panel.readKeys();
    EXPECT_FALSE (panel.getKeyMatrix().hasChanged());
}

// --help answers with the usage, the script syntax and what each key does on each page.
TEST (VirtualPanelTool, HelpGivesTheScriptSyntaxAndTheKeyMapOfEveryPage)
{
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { SONAVOR_VIRTUAL_PANEL_BINARY, "--help" }, juce::ChildProcess::wantStdOut));
    const auto text = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (20000));
    // getExitCode returns an unsigned value, hence 0u.
    EXPECT_EQ (tool.getExitCode(), 0u);
    for (const char* part : { "usage: sonavor-virtual-panel", "turn E N [MS]", "tap K [MS]", "Network page (x):", "Module page (c):",
                              "Global page (z):", "Recorder page (v):", "KEY_3: the module type chooser", ":help" })
        EXPECT_TRUE (text.contains (part)) << part << "\n" << text;
}

// The interactive mode on a pseudo-terminal: each key sent is echoed, and ":help" shows
// the key map again. Each keystroke is typed only once the panel has answered the last,
// so the terminal is in the mode that keystroke expects.
TEST (VirtualPanelTool, InteractiveModeEchoesEachKeyAndShowsTheMapOnHelp)
{
    PanelRoot panelRoot;
    // grantpt and unlockpt must both succeed before the slave side can be opened. O_NOCTTY keeps
    // either end from becoming the test process's controlling terminal.
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    const int terminal = ::open (::ptsname (master), O_RDWR | O_NOCTTY);
    ASSERT_GE (terminal, 0);
    // The panel gets its own FILE on a duplicate of the slave descriptor. Closing it later leaves
    // `terminal` open, and `terminal` is closed on its own.
    std::FILE* screen = ::fdopen (::dup (terminal), "w");
    ASSERT_NE (screen, nullptr);

    int status = -1;
    // The thread writes `status`, which is read only after join.
    std::thread panel ([&] { status = virtualpanel::runKeyboardPanel (panelRoot.nodes, terminal, screen); });
    std::string seen;
    // Reads what the panel printed until the text has appeared `times` times in all.
    const auto waitFor = [&] (const std::string& text, int times = 1) {
        const auto count = [&] {
            int n = 0;
            // Searching again from at + 1 also counts overlapping matches.
            for (size_t at = seen.find (text); at != std::string::npos; at = seen.find (text, at + 1))
                ++n;
            return n;
        };
        while (count() < times)
        {
            pollfd ready { master, POLLIN, 0 };
            if (::poll (&ready, 1, 20000) <= 0)
                return false;
            char buffer[4096];
            const auto n = ::read (master, buffer, sizeof (buffer));
            if (n <= 0)
                return false;
            seen.append (buffer, (size_t) n);
        }
        return true;
    };
    const auto occurrences = [&] (const std::string& text) {
        int n = 0;
        for (size_t at = seen.find (text); at != std::string::npos; at = seen.find (text, at + 1))
            ++n;
        return n;
    };
    // Types the keys, then waits for one more answer than there was.
    const auto typeAndWaitFor = [&] (const char* keys, const std::string& answer, int more = 1) {
        // The baseline is taken before writing, so earlier copies of the answer do not satisfy the
        // wait. A short write fails at once.
        const int before = occurrences (answer);
        return ::write (master, keys, std::strlen (keys)) == (ssize_t) std::strlen (keys) && waitFor (answer, before + more);
    };
    // The text that ends the printed key map, which appears once at start-up and again on ":help".
    const std::string mapEnd = "the page's controls";

    EXPECT_TRUE (waitFor (mapEnd));
    EXPECT_TRUE (typeAndWaitFor ("x", "tap F14"));
    EXPECT_TRUE (typeAndWaitFor ("q", "turn 0 +1"));
    EXPECT_TRUE (typeAndWaitFor (":", ": "));
    EXPECT_TRUE (typeAndWaitFor ("help\n", mapEnd));
    EXPECT_TRUE (typeAndWaitFor (":", ": "));
    // The line is echoed by the terminal as it is typed, then by the panel as it is played.
    EXPECT_TRUE (typeAndWaitFor ("tap F13\n", "tap F13\r\n", 2));
    // Ctrl-D (EOT) ends the panel's input, and runKeyboardPanel must then return 0.
    EXPECT_EQ (::write (master, "\x04", 1), 1);
    panel.join();
    EXPECT_EQ (status, 0);
    std::fclose (screen);
    ::close (terminal);
    ::close (master);
}

// A regular file sits where the key-matrix FIFO belongs. Creating the nodes must fail, name the
// cause and leave the file's text untouched.
TEST (VirtualPanelTool, LeavesAnythingButAFifoAlone)
{
    PanelRoot panelRoot (false);
    const auto node = panelRoot.node (kKeyMatrixDevice);
    ASSERT_TRUE (node.create());
    ASSERT_TRUE (node.replaceWithText ("keep"));
    virtualpanel::VirtualPanelNodes nodes;
    juce::String error;
    EXPECT_FALSE (nodes.create (panelRoot.root, error));
    EXPECT_TRUE (error.contains ("not a FIFO")) << error;
    EXPECT_EQ (node.loadFileAsString(), "keep");
}
} // namespace
} // namespace sonavor::test
