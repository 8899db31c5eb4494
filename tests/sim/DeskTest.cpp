// The instrument played on a computer (sonavor-sim --desk): an Xvfb stands in for the
// user's display and a jackd with the dummy backend for the user's JACK server. Key presses
// sent to the window with xdotool build the first patch; a client of the server records
// the tone from its playback port; the screen shows the patch; the preset stays in the
// user's folder; the window's close box ends it all. A computer with no server and no usable ALSA device gets a message.
#include "app/BoardFixture.h"

#include "engine/Sonavor.h"
#include "presets/PresetReaderV5.h"
#include "sim/DeskClient.h"
#include "tools/virtual-panel/PanelScript.h"

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace sonavor::test
{
namespace
{
// sonavor-sim started with its own environment additions, its output in a file.
class SimProcess
{
public:
    SimProcess (const juce::StringArray& arguments, const std::map<std::string, std::string>& environment, const juce::File& output)
        : outputFile (output)
    {
        std::vector<std::string> words { SONAVOR_SIM_BINARY };
        for (auto& a : arguments)
            words.push_back (a.toStdString());
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (environment.count (entry.substr (0, entry.find ('='))) == 0)
                env.push_back (entry);
        }
        for (auto& [name, value] : environment)
            env.push_back (name + "=" + value);
        std::vector<char*> argv, envp;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~SimProcess()
    {
        if (pid > 0 && ! exitStatus)
        {
            ::kill (pid, SIGKILL);
            waitForExit (10000);
        }
    }

    juce::String output() const { return outputFile.loadFileAsString(); }

    bool waitForOutput (const juce::String& text, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (output().contains (text))
                return true;
            if (waitForExit (0))
                return output().contains (text);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return false;
    }

    bool waitForExit (int timeoutMs)
    {
        for (int waited = 0; pid > 0 && ! exitStatus; waited += 20)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
                exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            else if (waited >= timeoutMs)
                return false;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return exitStatus.has_value();
    }

    pid_t pid = -1;
    std::optional<int> exitStatus;

private:
    juce::File outputFile;
};

// The desk's keys for the panel's (the map sonavor-sim --keys prints).
const std::map<juce::String, juce::String> deskKeyOf {
    { "F2", "Left" }, { "F18", "Right" }, { "F7", "Up" },   { "F1", "Down" },  { "KEY_1", "1" }, { "KEY_2", "2" },
    { "KEY_3", "3" }, { "KEY_4", "4" },   { "F12", "u" },   { "F11", "i" },    { "F10", "o" },   { "F9", "p" },
    { "F6", "j" },    { "F5", "k" },      { "F4", "l" },    { "F3", "semicolon" }, { "F8", "g" }, { "F17", "h" },
    { "F13", "z" },   { "F14", "x" },     { "F15", "c" },   { "F16", "v" },
};
const char* const encoderUp[] { "q", "w", "e", "r" };
const char* const encoderDown[] { "a", "s", "d", "f" };

juce::String keyName (const virtualpanel::PanelAction& action)
{
    for (auto& key : kPanelKeys)
        if (key.group == action.group && key.code == action.code)
            return deskKeyOf.at (key.name);
    return {};
}

// The panel script as one xdotool command: the window focused, then its keys, with the
// script's waits between them.
juce::StringArray xdotoolCommand (const std::vector<virtualpanel::PanelAction>& actions, unsigned long window)
{
    using Kind = virtualpanel::PanelAction::Kind;
    juce::StringArray words { "xdotool", "windowfocus", "--sync", juce::String ((juce::int64) window) };
    const auto sleep = [&] (int ms) { words.addArray (juce::StringArray { "sleep", juce::String (ms / 1000.0, 3) }); };
    for (auto& a : actions)
        switch (a.kind)
        {
            case Kind::tap: words.addArray (juce::StringArray { "key", keyName (a) }); break;
            case Kind::press: words.addArray (juce::StringArray { "keydown", keyName (a) }); break;
            case Kind::release: words.addArray (juce::StringArray { "keyup", keyName (a) }); break;
            case Kind::wait: sleep (a.durationMs); break;
            case Kind::turn:
                for (int i = 0; i < std::abs (a.detents); ++i)
                {
                    words.addArray (juce::StringArray { "key", a.detents > 0 ? encoderUp[a.encoder] : encoderDown[a.encoder] });
                    sleep (a.spacingMs);
                }
                break;
            case Kind::overrun: break;
        }
    return words;
}

int gridPixels (const juce::Image& screen, std::function<bool (juce::Colour)> matches)
{
    int count = 0;
    for (int y = 62; y < 62 + 312; ++y)
        for (int x = 8; x < 8 + 904; ++x)
            count += matches (screen.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("desk-test");
};
} // namespace

TEST (Desk, KeysInTheWindowBuildTheFirstPatchWhichPlaysOnTheUsersServerShowsOnTheScreenAndStaysInTheFolder)
{
    Scratch scratch;
    sim::VirtualDisplay display;
    ASSERT_TRUE (display.isRunning()) << display.getError();
    // The user's JACK server: two playback and two capture ports.
    sim::DeskAudio server (48000.0, 128, { { "computer", 2, 2 } });
    ASSERT_TRUE (server.isRunning()) << server.getError();
    const auto folder = scratch.folder.getChildFile ("my sonavor");
    // The user's display has a window manager: its close box is used at the end.
    sim::DisplayProbe probe (display.getName());
    probe.createWindowManagerAtoms();

    SimProcess sim ({ "--desk", "--folder", folder.getFullPathName() },
                    { { "DISPLAY", display.getName().toStdString() }, { "JACK_DEFAULT_SERVER", server.getServerName().toStdString() } },
                    scratch.folder.getChildFile ("report.txt"));
    ASSERT_GT (sim.pid, 0);
    ASSERT_TRUE (sim.waitForOutput ("sonavor-sim: playing", kStartUpMs)) << sim.output();

    const auto window = waitForWindow (probe, sim::SimulatedBoard::windowTitle);
    ASSERT_NE (window, 0u);
    EXPECT_EQ (probe.boundsOf (window).withZeroOrigin(), juce::Rectangle<int> (1600, 480));

    // A client of the user's server records what reaches its first playback port.
    sim::DeskClient listener (server, 0, 1, 120.0);
    ASSERT_TRUE (listener.isOpen() && listener.activate());
    ASSERT_TRUE (listener.recordDeviceOutput ("computer", 0, 0));
    listener.startRecording();

    const auto script = virtualpanel::parsePanelScript (juce::File (SONAVOR_FIRST_PATCH_SCRIPT).loadFileAsString());
    ASSERT_TRUE (script.error.isEmpty()) << script.error;
    juce::ChildProcess keys;
    ::setenv ("DISPLAY", display.getName().toRawUTF8(), 1);
    ASSERT_TRUE (keys.start (xdotoolCommand (script.actions, window)));
    const auto keysOutput = keys.readAllProcessOutput();
    ASSERT_TRUE (keys.waitForProcessToFinish (120000));
    EXPECT_EQ (keys.getExitCode(), 0u) << keysOutput;
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const auto screen = probe.grabScreen();
    const auto recorded = listener.recorded (0);
    // The close box, and Yes to the instrument's question: everything ends.
    ASSERT_TRUE (probe.requestClose (window));
    for (int attempt = 0; attempt < 10 && ! sim.waitForExit (0); ++attempt)
        if (const auto box = waitForWindow (probe, "Warning"); box != 0)
        {
            probe.pressKey (box, "Return");
            sim.waitForExit (1000);
        }
    ASSERT_TRUE (sim.waitForExit (kExitMs)) << sim.output();
    EXPECT_EQ (sim.exitStatus, 0) << sim.output();
    EXPECT_TRUE (sim.output().contains ("application ended by itself, exit status 0")) << sim.output();
    EXPECT_TRUE (sim.output().contains ("xruns reported by the JACK server: ")) << sim.output();

    // The sound: the LFO at 640 Hz on the user's first playback port.
    ASSERT_GT (recorded.size(), 48000u);
    const auto lastSecond = recorded.end() - 48000;
    int changes = 0;
    float peak = 0.0f;
    for (auto i = lastSecond + 1; i != recorded.end(); ++i)
    {
        changes += (*(i - 1) < 0.0f) != (*i < 0.0f);
        peak = std::max (peak, std::abs (*i));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_NEAR (changes, 2 * 640, 20);

    // The screen: the LFO (green, under the cursor) and the OUT (yellow) on the grid.
    ASSERT_TRUE (screen.isValid());
    EXPECT_GT (gridPixels (screen, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }), 2000);
    EXPECT_GT (gridPixels (screen, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 60; }), 2000);

    // The user's folder keeps the preset written from the panel.
    juce::FileInputStream stream (folder.getChildFile ("presets/001.lcp"));
    ASSERT_TRUE (stream.openedOk());
    Sonavor readBack;
    PresetReaderV5 reader;
    juce::String name;
    ASSERT_TRUE (reader.readHeader (stream, name) && reader.readBody (readBack, stream, stream.getPosition()));
    EXPECT_EQ (name.trimEnd(), "new1");
    EXPECT_EQ (readBack.getType (readBack.patch().cell (0, 0)), ModuleType::LFO);
}

TEST (Desk, AComputerWithNeitherAJackServerNorTheNamedDeviceGetsAMessage)
{
    Scratch scratch;
    sim::VirtualDisplay display;
    ASSERT_TRUE (display.isRunning()) << display.getError();
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const auto folder = scratch.folder.getChildFile ("folder").getFullPathName();
    for (const auto& c : { Case { { "--desk", "--folder", folder }, "no JACK server \"sonavor-no-such-server\" runs" },
                           Case { { "--desk", "--folder", folder, "--alsa", "hw:99" }, "cannot play through the ALSA device \"hw:99\"" } })
    {
        SimProcess sim (c.arguments, { { "DISPLAY", display.getName().toStdString() }, { "JACK_DEFAULT_SERVER", "sonavor-no-such-server" } },
                        scratch.folder.getChildFile ("report.txt"));
        ASSERT_TRUE (sim.waitForExit (30000)) << c.message << ": no answer in 30 s";
        EXPECT_EQ (sim.exitStatus, 1);
        EXPECT_TRUE (sim.output().contains (c.message)) << sim.output();
    }
}
} // namespace sonavor::test
