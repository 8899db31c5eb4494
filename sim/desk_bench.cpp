// The instrument played on a computer: how long a key press in its window takes to change
// the screen and the sound. An Xvfb stands in for the display and a jackd with the dummy
// backend for the JACK server; sonavor-sim --desk runs the instrument on them, the
// first-patch keys build an LFO into the output, and each measured press (S1 held, soft
// button 2) connects or disconnects the two modules, which redraws the grid and starts or
// stops the tone. Figures: the press to the first changed pixel of the grid, and to the
// first block on the server's playback port whose level changed (median of the
// repetitions). Run it under flock /tmp/sonavor-desk.lock like every desk run.
#include "sim/DeskClient.h"
#include "sim/DeskKeys.h"
#include "sim/DisplayProbe.h"
#include "sim/SimulatedBoard.h"
#include "sim/VirtualDisplay.h"
#include "tools/virtual-panel/PanelScript.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace sonavor;

// A high-resolution millisecond clock for the press-to-change timings.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The desk's key for each panel key the first-patch script uses (sonavor-sim --keys).
juce::String deskKey (const virtualpanel::PanelAction& action)
{
    // Maps panel key names to X keysym names that both xdotool and XStringToKeysym accept. at()
    // throws std::out_of_range for a panel key missing here.
    static const std::map<juce::String, juce::String> keys {
        { "F2", "Left" }, { "F18", "Right" }, { "F7", "Up" }, { "F1", "Down" }, { "KEY_1", "1" }, { "KEY_2", "2" },
        { "KEY_3", "3" }, { "KEY_4", "4" }, { "F12", "u" }, { "F11", "i" }, { "F10", "o" }, { "F9", "p" },
        { "F6", "j" }, { "F5", "k" }, { "F4", "l" }, { "F3", "semicolon" }, { "F8", "g" }, { "F17", "h" },
        { "F13", "z" }, { "F14", "x" }, { "F15", "c" }, { "F16", "v" } };
    // Finds the action's key in kPanelKeys by group and code to get its name. An action matching
    // no key gives an empty string.
    for (auto& key : kPanelKeys)
        if (key.group == action.group && key.code == action.code)
            return keys.at (key.name);
    return {};
}

// The display and the JACK server start as members before start runs. start launches the simulator
// on them, waits for it, finds its window, begins recording the playback port, and types the first
// patch. toggle then measures one press at a time.
class DeskRig
{
public:
    bool start (juce::String& error)
    {
        if (! display.isRunning() || ! server.isRunning())
        {
            error = display.getError() + server.getError();
            return false;
        }
        // createTempFile only picks an unused name. That path becomes the desk folder, and a
        // sibling ".txt" collects the simulator's output.
        folder = juce::File::createTempFile ("desk-bench");
        report = folder.getSiblingFile (folder.getFileName() + ".txt");
        // exec makes the forked shell become the simulator, so the SIGINT in the destructor
        // reaches the simulator itself.
        const auto command = juce::String ("DISPLAY=") + display.getName() + " JACK_DEFAULT_SERVER=" + server.getServerName() + " exec '"
                             + SONAVOR_SIM_BINARY + "' --desk --folder '" + folder.getFullPathName() + "' > '" + report.getFullPathName()
                             + "' 2>&1";
        pid = ::fork();
        if (pid == 0)
        {
            ::execl ("/bin/sh", "sh", "-c", command.toRawUTF8(), (char*) nullptr);
            ::_exit (127);
        }
        // The report is polled every 100 ms for the simulator's "playing" line. It gives up once
        // more than 120,000 ms of polling have passed.
        for (int waited = 0; ! report.loadFileAsString().contains ("sonavor-sim: playing"); waited += 100)
        {
            if (waited > 120000)
            {
                error = "the desk did not start: " + report.loadFileAsString();
                return false;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        probe = std::make_unique<sim::DisplayProbe> (display.getName());
        window = probe->findMappedWindow (sim::SimulatedBoard::windowTitle);
        // A separate Xlib connection, used to read pixels and send key events during the
        // measurements.
        x = static_cast<Display*> (XOpenDisplay (display.getName().toRawUTF8()));
        listener = std::make_unique<sim::DeskClient> (server, 0, 1, 600.0);
        if (window == 0 || x == nullptr || ! listener->activate() || ! listener->recordDeviceOutput ("computer", 0, 0))
        {
            error = "no window, display or listener";
            return false;
        }
        listener->startRecording();

        // The first patch, from the keys.
        const auto script = virtualpanel::parsePanelScript (juce::File (SONAVOR_FIRST_PATCH_SCRIPT).loadFileAsString());
        // One xdotool run first focuses the window, with --sync waiting for the focus, then plays
        // the script's actions in order.
        juce::StringArray words { "xdotool", "windowfocus", "--sync", juce::String ((juce::int64) window) };
        for (auto& a : script.actions)
        {
            using Kind = virtualpanel::PanelAction::Kind;
            if (a.kind == Kind::tap)
                words.addArray (juce::StringArray { "key", deskKey (a) });
            else if (a.kind == Kind::press || a.kind == Kind::release)
                words.addArray (juce::StringArray { a.kind == Kind::press ? "keydown" : "keyup", deskKey (a) });
            else if (a.kind == Kind::wait)
                words.addArray (juce::StringArray { "sleep", juce::String (a.durationMs / 1000.0, 3) });
            else if (a.kind == Kind::turn)
                for (int i = 0; i < std::abs (a.detents); ++i)
                    words.addArray (juce::StringArray { "key", juce::String::charToString ((a.detents > 0 ? "qwer" : "asdf")[a.encoder]),
                                                        "sleep", juce::String (a.spacingMs / 1000.0, 3) });
        }
        juce::ChildProcess keys;
        ::setenv ("DISPLAY", display.getName().toRawUTF8(), 1);
        if (! keys.start (words) || ! keys.waitForProcessToFinish (120000))
        {
            error = "xdotool did not run";
            return false;
        }
        // Lets the patch settle before the first measurement.
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        return true;
    }

    // Stops the simulator with SIGINT, waits for it, and prints its output. The listener is
    // released here, before the server member it records from is destroyed.
    ~DeskRig()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGINT);
            int status = 0;
            ::waitpid (pid, &status, 0);
            std::printf ("%s", report.loadFileAsString().toRawUTF8());
        }
        listener.reset();
        if (x != nullptr)
            XCloseDisplay (x);
        folder.deleteRecursively();
        report.deleteFile();
    }

    // The grid's pixels as they are now.
    juce::MemoryBlock grid()
    {
        // Reads a fixed 904 x 312 rectangle at (8, 62) of the root window; toggle compares these
        // bytes before and after a press.
        XImage* image = XGetImage (x, DefaultRootWindow (x), 8, 62, 904, 312, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        juce::MemoryBlock bytes (image->data, (size_t) image->bytes_per_line * (size_t) image->height);
        XDestroyImage (image);
        return bytes;
    }

    bool sounding()
    {
        // Takes the peak of the last 256 recorded samples, or of all of them when fewer exist.
        // With 1000 samples it looks at indexes 744 to 999.
        const auto samples = listener->recorded (0);
        float peak = 0.0f;
        for (size_t i = samples.size() > 256 ? samples.size() - 256 : 0; i < samples.size(); ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak > 0.05f;
    }

    void sendKey (const char* name, bool press)
    {
        XEvent event {};
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = x;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow (x);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode (x, XStringToKeysym (name));
        // A synthetic event sent straight to the window. XFlush pushes it out now, so the timing
        // does not include Xlib's buffering.
        XSendEvent (x, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
        XFlush (x);
    }

    // One press of S1 + soft button 2: the press-to-screen and press-to-sound times (ms).
    std::pair<double, double> toggle()
    {
        // The 400 ms wait lets the previous toggle's screen and sound settle before the baseline
        // is taken.
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        const auto before = grid();
        const bool soundBefore = sounding();
        sendKey ("g", true);
        // S1 is held 50 ms before the timer starts, so the application sees it down before soft
        // button 2 arrives.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto pressed = nowMs();
        sendKey ("i", true);
        sendKey ("i", false);
        double screen = -1.0, sound = -1.0;
        // Polls both signals until each has changed or 3 s have passed. A figure that never
        // changed stays -1.
        while ((screen < 0.0 || sound < 0.0) && nowMs() - pressed < 3000.0)
        {
            if (sound < 0.0 && sounding() != soundBefore)
                sound = nowMs() - pressed;
            if (screen < 0.0 && grid() != before)
                screen = nowMs() - pressed;
        }
        sendKey ("g", false);
        return { screen, sound };
    }

private:
    sim::VirtualDisplay display;
    sim::DeskAudio server { 48000.0, 128, { { "computer", 2, 2 } } };
    juce::File folder, report;
    pid_t pid = -1;
    std::unique_ptr<sim::DisplayProbe> probe;
    sim::DisplayProbe::WindowId window = 0;
    Display* x = nullptr;
    std::unique_ptr<sim::DeskClient> listener;
};

// A global because benchmark functions receive only State. It is set in main only after start
// succeeds.
DeskRig* rig = nullptr;

void BM_DeskKeyPressToScreenAndSound (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto [screen, sound] = rig->toggle();
        // The iteration's manual time is the screen latency in seconds; the sound latency goes
        // only into a counter.
        state.SetIterationTime (screen / 1000.0);
        state.counters["to_sound_ms"] = sound;
        state.counters["to_screen_ms"] = screen;
    }
}
// One timed press per repetition and 20 repetitions, so the benchmark library reports aggregates
// over 20 presses.
BENCHMARK (BM_DeskKeyPressToScreenAndSound)->UseManualTime()->Iterations (1)->Repetitions (20)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // Initialize removes the benchmark flags from argv before anything else runs.
    benchmark::Initialize (&argc, argv);
    DeskRig desk;
    juce::String error;
    // On failure the rig's destructor still stops the simulator and deletes its files when main
    // returns.
    if (! desk.start (error))
    {
        std::fprintf (stderr, "desk_bench: %s\n", error.toRawUTF8());
        return 1;
    }
    rig = &desk;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
