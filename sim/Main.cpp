// sonavor-sim: the simulated board. Starts the display, the sound server with the board's
// sound cards, a temporary system root and a scratch install, runs the instrument on
// them, plays and records its audio, plays the front panel, takes a picture of the
// screen, and stops everything again.
#include "sim/DeskKeys.h"
#include "sim/SimulatedBoard.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace
{
using namespace sonavor::sim;

// Printed for --help or -h, which returns before any other option is checked. Only the words
// before a "--" separator are read as this program's options.
constexpr const char* kUsage =
    "usage: sonavor-sim [options] [-- application arguments]\n"
    "  --codec NAME        the board's codec: ak4458 (\"ak4458,ak5558,hardware\", 16 in / 8 out, the default),\n"
    "                      ak4456 (\"ak4456,ak5552,hardware\", 2 in / 6 out), both, or none\n"
    "  --preset FILE|NNN   the preset loaded at start (NNN: factory preset NNN)\n"
    "  --seconds S         stop S seconds after start-up (default: when the script ends, else at Ctrl-C)\n"
    "  --play IN.wav       play the file into the panel's inputs (channel N into input N)\n"
    "  --loop              play the --play file over and over (for runs longer than the file)\n"
    "  --record OUT.wav    record the panel's outputs to the file (32-bit float, 48 kHz), across reopens\n"
    "  --script FILE       play a virtual-panel script (see sonavor-virtual-panel) after start-up\n"
    "  --midi FILE.mid     plug in, after start-up, a MIDI input that plays the standard MIDI file\n"
    "  --screenshot OUT.png  picture of the screen after the script (or at the end)\n"
    "  --settings FILE     install the file as the application's settings file\n"
    "  --log FILE          the application's diagnostic log (default: in the sandbox)\n"
    "  --app PATH          the application (default: the one built beside this program)\n"
    "  --media DIR         folder with factory/, samples/ and scales/ to install beside it\n"
    "  --keep              keep the sandbox (root, install, logs) and print where it is\n"
    "  --fixed-rate        the cards at 48 kHz only (bare jack PCMs, no rate converters): for runs\n"
    "                      that stop or kill the sound server under the instrument, which ALSA's rate\n"
    "                      converter does not survive\n"
    "\n"
    "Play it on this computer:\n"
    "  --desk --folder DIR the instrument in a 1600 x 480 window on this display ($DISPLAY), its codec's\n"
    "                      outputs 1-2 and inputs 1-2 on the running JACK server's playback and capture\n"
    "                      ($JACK_DEFAULT_SERVER, else \"default\"), the keyboard and mouse as its front\n"
    "                      panel (--keys), its presets, samples, scales and settings kept in DIR\n"
    "  --alsa DEVICE       with --desk: play through the ALSA device (such as hw:0) instead, on a JACK\n"
    "                      server of its own\n"
    "  --keys              print the desk's key map (also: ? in the instrument's window)\n"
    "The application runs unchanged; only its roots point into the sandbox: SONAVOR_SYSTEM_ROOT\n"
    "(configfs, /sys/class/udc, the home folder's gadget.sh, the panel's input nodes), HOME, and\n"
    "SONAVOR_LOG (its diagnostic log). The figures printed at the end: run time, the rate the\n"
    "gadget tree holds at the end, xruns the simulated codec's server reported, each reopen of\n"
    "the codec (a sample-rate switch; the recording's ports are joined again each time), the\n"
    "peak of each output, blocks the engine skipped, the xruns the instrument's own devices\n"
    "counted (and the blocks its USB queues repeated or dropped) and the application's\n"
    "resident memory at the start and at the end. The codec and the USB card offer 48, 96 and 192 kHz (rate\n"
    "converters in front of a 48 kHz server); recordings are at 48 kHz whatever the rate.\n";

// Set by SIGINT and SIGTERM, and by main once the run is over. The start-up waits, the desk loop,
// the main loop and the panel-script player all poll it, so it is atomic.
std::atomic<bool> stopRequested { false };
// Only stores to the atomic flag, so the handler does no work that is unsafe inside a signal
// handler.
void requestStop (int) { stopRequested = true; }

// Accepts both "--seconds=5" and "--seconds 5". Either form gives "5".
juce::String optionValue (const juce::ArgumentList& arguments, const juce::String& option)
{
    // ArgumentList returns the text after "=" here. It is empty when the value was given as a
    // separate word.
    const auto value = arguments.getValueForOption (option);
    if (value.isNotEmpty())
        return value;
    // Falls back to the word after the option. The result is empty when the option is the last
    // word.
    const int index = arguments.indexOfOption (option);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].text : juce::String();
}

// A relative path is resolved against the working directory, and an absolute one is kept as it is.
juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// Returns 1 so that callers can write "return fail (...)" and leave main with a failing exit
// status.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "sonavor-sim: %s\n", message.toRawUTF8());
    return 1;
}

// The application and its media: beside this program when installed together, else the
// build tree's.
juce::File defaultApplication()
{
    // Checks for a file named "sonavor" next to this executable.
    const auto beside = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("sonavor");
    // Without that file, the path compiled in as SONAVOR_SIM_APPLICATION is used.
    return beside.existsAsFile() ? beside : juce::File (SONAVOR_SIM_APPLICATION);
}

juce::File defaultMedia()
{
    const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // The folder is taken as the media only when it holds a "factory" subfolder. Otherwise the
    // compiled-in SONAVOR_SIM_MEDIA is used.
    return here.getChildFile ("factory").isDirectory() ? here : juce::File (SONAVOR_SIM_MEDIA);
}

juce::String decibels (float peak)
{
    // A peak of 0.5 gives 20 × log10(0.5) = -6.0 dBFS, and 1.0 gives 0.0 dBFS. Zero, or anything
    // not above zero, prints "silent" rather than taking a logarithm.
    return peak > 0.0f ? juce::String (20.0 * std::log10 (peak), 1) + " dBFS" : juce::String ("silent");
}

// 1572864 bytes divided by 1048576 gives "1.5 MiB".
juce::String mebibytes (std::int64_t bytes) { return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MiB"; }

// The engine's count of skipped blocks, as the application logs it when it shuts down.
juce::String skippedBlocks (const juce::StringArray& log)
{
    // The first matching line wins. A line "CorvelWindow: the engine skipped 3 blocks" yields "3",
    // the word after "skipped ". The result is "unknown" when the log has no such line.
    for (auto& line : log)
        if (line.startsWith ("CorvelWindow: the engine skipped "))
            return line.fromFirstOccurrenceOf ("skipped ", false, false).upToFirstOccurrenceOf (" ", false, false);
    return "unknown";
}

// The instrument's own count of what its devices lost, as it logs it when it shuts down.
juce::String deviceXruns (const juce::StringArray& log)
{
    // Everything after "counted: " is returned unchanged. That may include the USB queues'
    // repeated and dropped blocks.
    for (auto& line : log)
        if (line.startsWith ("CorvelWindow: xruns the devices counted: "))
            return line.fromFirstOccurrenceOf ("counted: ", false, false);
    return "unknown";
}

// Waits for the instrument's window to be shown; false when it ended or was stopped first.
bool waitForStart (SimulatedBoard& board)
{
    // Each try waits 100, and waited counts up by 100, so there are at most 600 tries. The loop
    // also ends early once stopRequested is set or the application exits.
    for (int waited = 0; waited < 60000 && ! stopRequested && board.isRunning(); waited += 100)
        if (board.waitUntilStarted (100))
            return true;
    return false;
}

// The instrument on the user's display and sound, played from the computer's keyboard and
// mouse, until Ctrl-C, the window's close box or the seconds given.
int runDesk (const BoardOptions& options, double seconds, const juce::File& screenshotFile)
{
    // prepare must succeed before launch. The || skips launch when prepare fails, and either
    // call's reason comes back in error.
    SimulatedBoard board (options);
    juce::String error;
    if (! board.prepare (error) || ! board.launch (error))
        return fail (error);
    std::printf ("sonavor-sim: the instrument on display %s; sound: %s; folder %s\n", board.getDisplayName().toRawUTF8(),
                 board.getDeskSound().describe().toRawUTF8(), options.deskFolder.getFullPathName().toRawUTF8());
    std::fflush (stdout);
    if (! waitForStart (board))
    {
        // A stop is needed only while the application still runs. A process that already ended is
        // waited for, and -1 stands for "no status" when that wait yields none.
        const auto status = board.isRunning() ? board.stop() : board.waitForExit (1000).value_or (-1);
        std::printf ("sonavor-sim: the application %s, exit status %d\n%s",
                     stopRequested ? "was stopped during start-up" : "ended before its window was shown", status,
                     board.getApplicationOutput().toRawUTF8());
        // Zero stays 0 and a positive status passes through. A negative one becomes 1, so the
        // shell still sees a failure.
        return status == 0 ? 0 : (status > 0 ? status : 1);
    }

    // The keys object is built from the board's display and panel. It is only attached once a
    // window is found.
    DeskKeys keys (board.getDisplayName(), board.getRoot().getPanel());
    DisplayProbe::WindowId window = 0;
    // Polls for the mapped window every 50, up to 200 tries, stopping early if the application
    // exits. The window stays 0 when none appears, and attach then decides what happens.
    for (int waited = 0; waited < 10000 && window == 0 && board.isRunning(); waited += 50)
    {
        window = board.getDisplayProbe().findMappedWindow (SimulatedBoard::windowTitle);
        if (window == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    if (! keys.attach (window))
        std::fprintf (stderr, "sonavor-sim: cannot listen to the instrument's window; the keyboard does not reach the panel\n");
    else
        std::printf ("sonavor-sim: playing; the keyboard and mouse are the panel while its window has the focus "
                     "(? there prints the key map); Ctrl-C, or closing the window, stops it\n");
    std::fflush (stdout);

    // The run time, the xrun count and the memory figures are all measured from here, after the
    // window appeared. This keeps start-up out of them.
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    // This is a baseline: the report subtracts it, so xruns from before this point are not
    // counted.
    const int xrunsAtStart = board.getDeskSound().getXruns();
    const auto residentAtStart = board.residentBytes();
    // The key and mouse events are polled every 5 ms. The loop also ends when the window is
    // closed, because the application exits.
    while (! stopRequested && board.isRunning())
    {
        keys.poll (stdout);
        // A seconds value of 0 means no time limit, so only Ctrl-C or the application ending stops
        // the loop.
        if (seconds > 0.0 && juce::Time::getMillisecondCounterHiRes() - startedAt >= seconds * 1000.0)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    const bool endedByItself = ! board.isRunning();
    // A picture is taken only while the application still runs. When it ended by itself, its
    // window is already gone.
    if (! endedByItself && screenshotFile != juce::File() && ! board.getDisplayProbe().saveScreen (screenshotFile))
        std::fprintf (stderr, "sonavor-sim: cannot write the screenshot %s\n", screenshotFile.getFullPathName().toRawUTF8());
    const auto ranSeconds = (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0;
    // Memory is read before stop, while the process still exists.
    const auto residentAtEnd = board.residentBytes();
    const int status = board.stop();
    std::printf ("sonavor-sim: ran %.1f s on this computer\n", ranSeconds);
    // The difference from the start count gives the xruns of this run alone.
    std::printf ("  xruns reported by the JACK server: %d\n", board.getDeskSound().getXruns() - xrunsAtStart);
    std::printf ("  blocks skipped by the engine: %s\n", skippedBlocks (board.logLines()).toRawUTF8());
    std::printf ("  resident memory: %s at the start, %s at the end\n", mebibytes (residentAtStart).toRawUTF8(),
                 mebibytes (residentAtEnd).toRawUTF8());
    if (screenshotFile.existsAsFile())
        std::printf ("  screenshot: %s\n", screenshotFile.getFullPathName().toRawUTF8());
    std::printf ("  application %s, exit status %d\n", endedByItself ? "ended by itself" : "stopped", status);
    return status;
}
} // namespace

// Handles the two modes in turn. With --desk, runDesk takes over. Otherwise it prepares the board,
// attaches the codec tap, launches the application, plays the script, and waits for the time
// limit, the script's end, Ctrl-C or the application's exit. It then prints the figures.
int main (int argc, char** argv)
{
    // Everything after "--" belongs to the application.
    juce::StringArray own, forwarded;
    bool afterSeparator = false;
    // Only the first "--" is a separator, and any later "--" is forwarded. For "--seconds 5 --
    // --verbose", own is {"--seconds", "5"} and forwarded is {"--verbose"}.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String word { juce::CharPointer_UTF8 (argv[i]) };
        if (! afterSeparator && word == "--")
            afterSeparator = true;
        else
            (afterSeparator ? forwarded : own).add (word);
    }
    juce::ArgumentList arguments (argv[0], own);
    if (arguments.containsOption ("--help|-h"))
    {
        std::fputs (kUsage, stdout);
        return 0;
    }
    // Prints the key map and returns before the unknown-option check. This means "--keys" needs no
    // place in the known list.
    if (arguments.containsOption ("--keys"))
    {
        std::fputs (DeskKeys::keyMap(), stdout);
        return 0;
    }
    const juce::StringArray known { "--codec", "--preset", "--seconds", "--play", "--record", "--script", "--midi",
                                    "--screenshot", "--settings", "--log", "--app", "--media", "--keep",
                                    "--desk", "--folder", "--alsa", "--fixed-rate", "--loop" };
    // Only the part before "=" is compared, so "--seconds=5" checks as "--seconds". Any other
    // short option such as "-x" fails, since only -h is exempt.
    for (auto& a : arguments.arguments)
        if (a.isOption() && ! a.isShortOption ('h') && ! known.contains (a.text.upToFirstOccurrenceOf ("=", false, false)))
            return fail ("unknown option " + a.text + " (see --help)");

    BoardOptions options;
    // The media folder must be resolved before --preset below, because a three-digit preset is
    // looked up inside it.
    options.application = arguments.containsOption ("--app") ? fileArgument (optionValue (arguments, "--app")) : defaultApplication();
    options.media = arguments.containsOption ("--media") ? fileArgument (optionValue (arguments, "--media")) : defaultMedia();
    options.arguments = forwarded;
    options.keepSandbox = arguments.containsOption ("--keep");
    options.fixedRate = arguments.containsOption ("--fixed-rate");

    // The name is lower-cased, so "AK4458" is accepted. Each variant also matches the name that
    // SimulatedBoard::codecName gives for it.
    const auto codec = arguments.containsOption ("--codec") ? optionValue (arguments, "--codec").toLowerCase() : "ak4458";
    if (codec == "ak4458" || codec == SimulatedBoard::codecName (1))
        options.codec = CodecChoice::variant1;
    else if (codec == "ak4456" || codec == SimulatedBoard::codecName (0))
        options.codec = CodecChoice::variant0;
    else if (codec == "both")
        options.codec = CodecChoice::both;
    else if (codec == "none")
        options.codec = CodecChoice::none;
    else
        return fail ("--codec takes ak4458, ak4456, both or none");

    if (arguments.containsOption ("--preset"))
    {
        const auto preset = optionValue (arguments, "--preset");
        // "007" becomes media/factory/007.lcp. "7", "0071" or "mine.lcp" are taken as a file path
        // relative to the working directory.
        options.preset = preset.length() == 3 && preset.containsOnly ("0123456789")
                             ? options.media.getChildFile ("factory/" + preset + ".lcp")
                             : fileArgument (preset);
    }
    // One loop sets the three plain file options through pointers into options, each only when
    // given.
    for (auto [option, target] : { std::pair { "--midi", &options.midiFile }, std::pair { "--settings", &options.settings },
                                   std::pair { "--log", &options.log } })
        if (arguments.containsOption (option))
            *target = fileArgument (optionValue (arguments, option));

    double seconds = 0.0;
    if (arguments.containsOption ("--seconds"))
    {
        const auto text = optionValue (arguments, "--seconds");
        seconds = text.getDoubleValue();
        // Only digits and dots are allowed, so "-5" and "1e3" fail. The value must also lie above
        // 0 and at most 7 × 24 × 3600 = 604800 seconds, one week.
        if (! text.containsOnly ("0123456789.") || seconds <= 0.0 || seconds > 7.0 * 24 * 3600)
            return fail ("--seconds takes a positive number of seconds");
    }
    // The handlers are installed before either mode starts, so Ctrl-C during start-up already sets
    // stopRequested instead of killing this program.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    if (arguments.containsOption ("--desk"))
    {
        // Any of these options fails the desk mode up front.
        for (auto option : { "--preset", "--play", "--loop", "--record", "--script", "--midi", "--keep" })
            if (arguments.containsOption (option))
                return fail (juce::String (option) + " is not for the desk (see --help)");
        if (! arguments.containsOption ("--folder") || optionValue (arguments, "--folder").isEmpty())
            return fail ("--desk needs --folder DIR, the folder that keeps your presets, samples, scales and settings");
        options.desk = true;
        options.deskFolder = fileArgument (optionValue (arguments, "--folder"));
        // The desk mode uses the user's own X display. The value is empty when DISPLAY is unset.
        options.deskDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        options.alsaDevice = arguments.containsOption ("--alsa") ? optionValue (arguments, "--alsa") : juce::String();
        // "--alsa" without a value is refused rather than falling back to the JACK server.
        if (arguments.containsOption ("--alsa") && options.alsaDevice.isEmpty())
            return fail ("--alsa needs an ALSA device name (such as hw:0)");
        const auto screenshot = arguments.containsOption ("--screenshot") ? fileArgument (optionValue (arguments, "--screenshot"))
                                                                          : juce::File();
        return runDesk (options, seconds, screenshot);
    }
    else if (arguments.containsOption ("--folder") || arguments.containsOption ("--alsa"))
    {
        return fail ("--folder and --alsa go with --desk");
    }

    juce::String script;
    if (arguments.containsOption ("--script"))
    {
        const auto file = fileArgument (optionValue (arguments, "--script"));
        // A missing file, and any file over 1 << 20 = 1048576 bytes, get the same message.
        if (! file.existsAsFile() || file.getSize() > (1 << 20))
            return fail ("no script file " + file.getFullPathName());
        script = file.loadFileAsString();
    }
    const auto recordFile = arguments.containsOption ("--record") ? fileArgument (optionValue (arguments, "--record")) : juce::File();
    const auto playFile = arguments.containsOption ("--play") ? fileArgument (optionValue (arguments, "--play")) : juce::File();
    const auto screenshotFile = arguments.containsOption ("--screenshot") ? fileArgument (optionValue (arguments, "--screenshot"))
                                                                          : juce::File();

    SimulatedBoard board (options);
    juce::String error;
    // The tap below reads the board's desk, codec and variant, so prepare has to come first.
    if (! board.prepare (error))
        return fail (error);

    // The simulated codec's other side: set up before the application opens it.
    std::unique_ptr<CodecTap> tap;
    if (board.getCodec().isNotEmpty())
    {
        // A tap is created only when the board has a codec, meaning --codec was not "none".
        tap = std::make_unique<CodecTap> (board.getDesk(), board.getCodec(), board.getCodecVariant());
        if (! tap->isOpen())
            return fail ("cannot join the sound server");
        if (playFile != juce::File() && ! tap->setInputFile (playFile, error))
            return fail (error);
        // Looping is set even without --play.
        tap->setLooping (arguments.containsOption ("--loop"));
        if (recordFile != juce::File() && ! tap->setRecordingFile (recordFile, error))
            return fail (error);
        // Activation comes after the files are set, so the tap starts with its input and recording
        // already in place.
        if (! tap->activate())
            return fail ("cannot start the codec's other side");
    }
    else if (playFile != juce::File() || recordFile != juce::File())
    {
        return fail ("--play and --record need a codec");
    }

    if (! board.launch (error))
        return fail (error);
    // The path printed is the scratch install's copy of the executable, not the --app file.
    std::printf ("sonavor-sim: started %s on display %s, root %s\n", board.getInstall().getExecutable().getFullPathName().toRawUTF8(),
                 board.getDisplayName().toRawUTF8(), board.getRoot().getFolder().getFullPathName().toRawUTF8());

    bool started = false;
    // This is the same bounded wait as waitForStart: 100 per try, up to 600 tries, or until Ctrl-C
    // or exit.
    for (int waited = 0; waited < 60000 && ! stopRequested && board.isRunning() && ! started; waited += 100)
        started = board.waitUntilStarted (100);
    if (! started)
    {
        const auto status = board.isRunning() ? board.stop() : board.waitForExit (1000).value_or (-1);
        std::printf ("sonavor-sim: the application %s, exit status %d\n",
                     stopRequested ? "was stopped during start-up" : "ended before its window was shown", status);
        std::printf ("%s", board.getApplicationOutput().toRawUTF8());
        // With --keep, the sandbox is still printed, so a failed start can be examined.
        if (options.keepSandbox)
            std::printf ("  sandbox: %s\n", board.getSandbox().getFullPathName().toRawUTF8());
        return status == 0 ? 0 : (status > 0 ? status : 1);
    }

    // A failure to plug in the MIDI input is only reported, and the run goes on without it.
    if (options.midiFile != juce::File() && ! board.plugMidiInput (error))
        std::fprintf (stderr, "sonavor-sim: %s\n", error.toRawUTF8());

    bool connected = true;
    if (tap != nullptr)
    {
        // The tap waits up to 10000 for the application to open the codec. When it does not, the
        // run continues and nothing is recorded.
        connected = tap->connectToCodec (10000);
        if (! connected)
            std::fprintf (stderr, "sonavor-sim: the application did not open the codec; nothing is recorded\n");
        tap->startRecording();
    }
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    const auto residentAtStart = board.residentBytes();
    // Screen caches and the heap settle in the first minute; growth after that is what a
    // leak would show.
    std::optional<std::int64_t> residentAfterAMinute;

    // With no script, this starts out true. scriptEndedAt is then set on the first tick, but the
    // picture condition below also requires a script.
    std::atomic<bool> scriptDone { script.isEmpty() };
    std::thread player;
    if (script.isNotEmpty())
        player = std::thread ([&] {
            juce::String scriptError;
            // Passing stopRequested lets Ctrl-C or the end of the run cut the script short.
            if (! board.playPanelScript (script, scriptError, &stopRequested))
                std::fprintf (stderr, "sonavor-sim: script: %s\n", scriptError.toRawUTF8());
            scriptDone = true;
        });

    bool pictureTaken = false;
    // The picture counts as taken even when no --screenshot was given. This is what lets the
    // script-only run end and stops a second picture at the end.
    const auto takePicture = [&] {
        pictureTaken = true;
        if (screenshotFile != juce::File() && ! board.getDisplayProbe().saveScreen (screenshotFile))
            std::fprintf (stderr, "sonavor-sim: cannot write the screenshot %s\n", screenshotFile.getFullPathName().toRawUTF8());
    };
    double scriptEndedAt = -1.0;
    for (;;)
    {
        // Each pass of the loop sleeps 20 ms, so the timings below are accurate only to about that
        // step.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (scriptDone && scriptEndedAt < 0.0)
            scriptEndedAt = now;
        // The screen shows what the script did once the controller's next ticks ran.
        if (script.isNotEmpty() && scriptEndedAt >= 0.0 && ! pictureTaken && now - scriptEndedAt > 500.0)
            takePicture();
        // Rejoining is tried only after a successful first connection. A sample-rate switch
        // reopens the codec, and the recording's ports must follow.
        if (tap != nullptr && connected && tap->reconnectIfReopened())
            std::printf ("sonavor-sim: the codec was reopened; the recording's ports are joined again\n");
        if (stopRequested || ! board.isRunning())
            break;
        // Taken once, and only when the run may last two minutes or more, or has no limit. A
        // shorter run would sample close to its end.
        if (! residentAfterAMinute && (seconds >= 120.0 || seconds == 0.0) && now - startedAt >= 60000.0)
            residentAfterAMinute = board.residentBytes();
        // With --seconds, the elapsed time ends the run. Without it, the end comes once the
        // script's picture is taken. With neither option, only Ctrl-C or the application's exit
        // ends it.
        if (seconds > 0.0 ? now - startedAt >= seconds * 1000.0 : (script.isNotEmpty() && pictureTaken))
            break;
    }
    // This is decided before anything is stopped, so "ended by itself" means the application
    // exited while the loop was running.
    const bool endedByItself = ! board.isRunning();
    // Covers the cases where no picture was taken yet, such as a time limit reached or Ctrl-C
    // during a script. It is skipped when the window is already gone.
    if (! pictureTaken && ! endedByItself)
        takePicture();

    // Wall-clock time: the recording's length stops growing when the server goes away.
    const auto ranSeconds = (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0;
    // A failed close of the recording turns a clean application exit into exit status 1 at the
    // end.
    bool recorded = true;
    if (tap != nullptr && ! tap->stopRecording (error))
    {
        recorded = false;
        std::fprintf (stderr, "sonavor-sim: %s\n", error.toRawUTF8());
    }
    const auto residentAtEnd = board.residentBytes();
    // Setting the flag makes the script player return, so the join does not wait for the rest of
    // the script.
    stopRequested = true;
    if (player.joinable())
        player.join();
    // The application is stopped only after the player thread ended, since that thread still
    // drives the board until then.
    const int status = board.stop();

    std::printf ("sonavor-sim: ran %.1f s on the simulated board (%s, %s; the server at %d Hz / 128)\n", ranSeconds,
                 board.getCodec().isEmpty() ? "no codec" : board.getCodec().toRawUTF8(), SimulatedBoard::gadgetCard,
                 (int) board.getDesk().getSampleRate());
    const auto gadgetRate = board.gadgetSampleRate();
    std::printf ("  sample rate in the gadget tree at the end: %s\n",
                 gadgetRate > 0 ? (juce::String (gadgetRate) + " Hz").toRawUTF8() : "none (the gadget was not configured)");
    if (tap != nullptr)
    {
        std::printf ("  xruns reported by the simulated codec: %d\n", tap->getXruns());
        if (connected)
        {
            // Seconds are samples over the tap's rate, for example 480000 / 48000 = 10.0 s.
            std::printf ("  recorded %.1f s", (double) tap->getRecordedSamples() / tap->getSampleRate());
            if (tap->serverWentAway())
                std::printf (" (the sound server went away before the end)");
            std::printf ("\n");
            const auto& reopens = tap->getReopenTimes();
            juce::StringArray at;
            for (auto t : reopens)
                at.add (juce::String (t, 1) + " s");
            // The word is singular only for exactly one reopen. The times list is added only when
            // there were reopens.
            std::printf ("  codec reopened: %d time%s%s\n", (int) reopens.size(), reopens.size() == 1 ? "" : "s",
                         reopens.empty() ? "" : (" (at " + at.joinIntoString (", ") + " of the recording; its ports joined again each time, the peaks cover the whole run)").toRawUTF8());
        }
        const auto peaks = tap->getPeaks();
        // Outputs are numbered from 1 in the report, while the peaks vector is indexed from 0.
        for (size_t j = 0; j < peaks.size(); ++j)
            std::printf ("  peak of output %d: %.4f (%s)\n", (int) j + 1, peaks[j], decibels (peaks[j]).toRawUTF8());
        // Printed only when samples were lost.
        if (tap->getDroppedSamples() > 0)
            std::printf ("  samples the recording could not keep up with: %lld\n", (long long) tap->getDroppedSamples());
    }
    std::printf ("  blocks skipped by the engine: %s\n", skippedBlocks (board.logLines()).toRawUTF8());
    std::printf ("  xruns the instrument's devices counted: %s\n", deviceXruns (board.logLines()).toRawUTF8());
    std::printf ("  resident memory: %s at the start, %s%s at the end\n", mebibytes (residentAtStart).toRawUTF8(),
                 residentAfterAMinute ? (mebibytes (*residentAfterAMinute) + " after a minute, ").toRawUTF8() : "",
                 mebibytes (residentAtEnd).toRawUTF8());
    if (recordFile != juce::File() && recorded)
        std::printf ("  recording: %s\n", recordFile.getFullPathName().toRawUTF8());
    if (screenshotFile.existsAsFile())
        std::printf ("  screenshot: %s\n", screenshotFile.getFullPathName().toRawUTF8());
    // The log path is worth printing when the user chose it, or when the sandbox holding it is
    // kept.
    if (options.log != juce::File() || options.keepSandbox)
        std::printf ("  log: %s\n", board.getLogFile().getFullPathName().toRawUTF8());
    if (options.keepSandbox)
        std::printf ("  sandbox: %s\n", board.getSandbox().getFullPathName().toRawUTF8());
    std::printf ("  application %s, exit status %d\n", endedByItself ? "ended by itself" : "stopped", status);
    // A nonzero application status takes precedence. Otherwise the exit is 1 only when the
    // recording could not be finished.
    return status != 0 ? status : (recorded ? 0 : 1);
}
