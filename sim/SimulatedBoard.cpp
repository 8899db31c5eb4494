// The simulated board.
#include "sim/SimulatedBoard.h"

#include "app/MainLogger.h"
#include "devices/MidiDeskBackend.h"
#include "devices/SystemRoot.h"
#include "devices/UsbGadget.h"
#include "presets/AtomicFileWriter.h"
#include "presets/RegularFile.h"
#include "tools/virtual-panel/PanelScript.h"
#include "tools/virtual-panel/ScriptPlayer.h"

#include <jack/jack.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment, which launch copies into the application's environment before
// overriding a few names.
extern char** environ;

namespace sonavor::sim
{
namespace
{
// 1 << 20 is 1,048,576 bytes; readRegularFile refuses a larger settings file before anything is
// written.
constexpr std::int64_t kMaxSettingsBytes = 1 << 20;

// Reads source through readRegularFile, bounded by maxBytes, then writes it with AtomicFileWriter
// after creating target's parent folder. On a failed read the target is never touched, and error
// names the source together with readRegularFile's reason.
bool copyRegularFile (const juce::File& source, const juce::File& target, juce::int64 maxBytes, juce::String& error)
{
    juce::MemoryBlock data;
    juce::String refusal;
    if (! readRegularFile (source, maxBytes, data, refusal))
    {
        error = source.getFullPathName() + ": " + refusal;
        return false;
    }
    AtomicFileWriter writer;
    // With &&, the write is skipped when the parent folder cannot be created, and both cases
    // report the same "cannot write" error.
    if (target.getParentDirectory().createDirectory() && writer.write (target, data.getData(), data.getSize()))
        return true;
    error = "cannot write " + target.getFullPathName();
    return false;
}

// Turns a waitpid status into a shell-style code. A normal exit gives its exit code and a signal
// gives 128 plus its number, so SIGKILL (9) gives 137. Any other status, such as a stopped child,
// gives -1.
int statusOf (int waitStatus)
{
    if (WIFEXITED (waitStatus))
        return WEXITSTATUS (waitStatus);
    if (WIFSIGNALED (waitStatus))
        return 128 + WTERMSIG (waitStatus);
    return -1;
}
} // namespace

SimulatedBoard::SimulatedBoard (BoardOptions o) : options (std::move (o)) {}

// The application is stopped before the parts it runs on. The probe's display connection is closed
// before the display server goes. The sandbox is removed last, and only when prepare has set it,
// since a default juce::File means prepare never ran.
SimulatedBoard::~SimulatedBoard()
{
    if (pid > 0 && ! exitStatus.has_value())
        stop();
    probe.reset();
    desk.reset();
    deskSound.reset();
    display.reset();
    if (! options.keepSandbox && sandbox != juce::File())
        sandbox.deleteRecursively();
}

// "both" reports variant 1's codec name, and "none" falls through to an empty string.
juce::String SimulatedBoard::getCodec() const
{
    switch (options.codec)
    {
        case CodecChoice::variant1:
        case CodecChoice::both: return codecName (1);
        case CodecChoice::variant0: return codecName (0);
        case CodecChoice::none: break;
    }
    return {};
}

// Steps run in order: sandbox, log paths, system root, install, settings and MIDI copies, then
// either the desk's parts or the display and sound server. Each failure returns at once; whatever
// was already built is released by the destructor.
bool SimulatedBoard::prepare (juce::String& error)
{
    // libjack's complaints while the server comes up are not news.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});

    // The pid plus a random hex number keeps concurrent simulators and repeated boards apart, for
    // example "sonavor-sim-4242-1f3a9c".
    sandbox = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("sonavor-sim-" + juce::String (::getpid()) + "-"
                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    if (! sandbox.createDirectory() || ! sandbox.getChildFile ("home").createDirectory())
    {
        error = "cannot create " + sandbox.getFullPathName();
        return false;
    }
    // Paths from the options win. The defaults live in the sandbox and so vanish with it unless
    // keepSandbox is set.
    logFile = options.log != juce::File() ? options.log : sandbox.getChildFile ("application.log");
    outputFile = options.applicationOutput != juce::File() ? options.applicationOutput : sandbox.getChildFile ("application.out");

    if (! root.create (sandbox.getChildFile ("root"), options.root, error))
        return false;
    // On the desk the install goes into the user's deskFolder, so its presets and settings
    // persist; otherwise it is scratch inside the sandbox.
    const auto installFolder = options.desk ? options.deskFolder : sandbox.getChildFile ("install");
    if (! install.create (installFolder, { options.application, options.media, options.preset }, error))
        return false;
    // The settings file is optional, and it is copied only after install.create, because the
    // install supplies the target path.
    if (options.settings != juce::File()
        && ! copyRegularFile (options.settings, install.getSettingsFile(), kMaxSettingsBytes, error))
        return false;
    // The MIDI file is copied now into the sandbox, so plugMidiInput later uses this copy and the
    // source may change after prepare.
    if (options.midiFile != juce::File()
        && ! copyRegularFile (options.midiFile, sandbox.getChildFile ("midi-in.mid"), MidiDeskBackend::kMaxMidiFileBytes, error))
        return false;

    // The desk uses the user's display and sound, so neither Xvfb nor the board's sound server is
    // started.
    if (options.desk)
        return prepareDesk (error);

    display = std::make_unique<VirtualDisplay>();
    if (! display->isRunning())
    {
        error = display->getError();
        return false;
    }
    // The board's display as its window manager leaves it; the connection stays open for
    // the whole run, so the server keeps them.
    getDisplayProbe().createWindowManagerAtoms();

    std::vector<DeskDevice> devices;
    // The gadget card is always kept, and a codec card only when the codec choice names it:
    // variant1 keeps the ak4458 card, both keeps both cards, and none keeps only the gadget card.
    for (auto& device : DeskAudio::boardDevices (48000.0))
    {
        const bool wanted = device.description == gadgetCard
                            || (device.description == codecName (1)
                                && (options.codec == CodecChoice::variant1 || options.codec == CodecChoice::both))
                            || (device.description == codecName (0)
                                && (options.codec == CodecChoice::variant0 || options.codec == CodecChoice::both));
        if (wanted)
            devices.push_back (device);
    }
    // The board's cards offer 48, 96 and 192 kHz: rate converters in front of a server that
    // keeps running at 48 kHz, so the codec's other side and its recording go on across a
    // switch of rate and every rate runs on the server's clock.
    desk = std::make_unique<DeskAudio> (48000.0, 128, devices, options.fixedRate ? RateConversion::off : RateConversion::on);
    if (! desk->isRunning())
    {
        error = desk->getError();
        return false;
    }
    return true;
}

// Checks run in order: a display name is set, that display opens (through the probe, whose
// connection then stays open), and exactly one codec variant is chosen, so "both" and "none" are
// refused. Only then is DeskSound opened on alsaDevice.
bool SimulatedBoard::prepareDesk (juce::String& error)
{
    if (options.deskDisplay.isEmpty())
    {
        error = "no X display to show the instrument on (DISPLAY is not set)";
        return false;
    }
    if (! getDisplayProbe().isOpen())
    {
        error = "cannot open the X display " + options.deskDisplay;
        return false;
    }
    if (options.codec != CodecChoice::variant1 && options.codec != CodecChoice::variant0)
    {
        error = "the desk plays one codec: ak4458 or ak4456";
        return false;
    }
    deskSound = std::make_unique<DeskSound>();
    return deskSound->open (options.alsaDevice, getCodecVariant(), error);
}

// prepare must have created one sound part. A set pid refuses a second launch even after the first
// application has exited, because pid is never cleared.
bool SimulatedBoard::launch (juce::String& error)
{
    if ((desk == nullptr && deskSound == nullptr) || pid > 0)
    {
        error = "the board is not prepared";
        return false;
    }
    // Everything the child needs is built before the fork: after it only async-signal-safe
    // calls are allowed, since this process has other threads.
    std::vector<std::string> environment;
    // A std::map keeps one value per name and iterates in name order, so these entries are
    // appended sorted after the inherited ones.
    const std::map<std::string, std::string> overrides {
        { SystemRoot::environmentVariable, root.getFolder().getFullPathName().toStdString() },
        { "HOME", sandbox.getChildFile ("home").getFullPathName().toStdString() },
        { MainLogger::environmentVariable, logFile.getFullPathName().toStdString() },
        { "DISPLAY", getDisplayName().toStdString() },
    };
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // An entry without '=' gives npos to find, so substr compares the whole entry as the name.
        // Inherited entries named in overrides are dropped, leaving each such name exactly once.
        if (overrides.count (entry.substr (0, entry.find ('='))) == 0)
            environment.push_back (entry);
    }
    for (auto& [name, value] : overrides)
        environment.push_back (name + "=" + value);
    // envp and argv point into the strings' buffers. The forked child holds its own copy of that
    // memory, so the pointers stay valid up to execve.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // execve does not search PATH, so argv[0] must be the executable's full path.
    std::vector<std::string> arguments { install.getExecutable().getFullPathName().toStdString() };
    for (auto& a : options.arguments)
        arguments.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const auto outputPath = outputFile.getFullPathName().toStdString();
    const auto workingFolder = install.getFolder().getFullPathName().toStdString();
    // The parent's pid is taken before the fork so the child can tell whether its parent died
    // before prctl took effect.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
    {
        error = "cannot start the application: " + juce::String (std::strerror (errno));
        return false;
    }
    if (child == 0)
    {
        // The application never outlives the board it runs on, and a Ctrl-C at the
        // terminal reaches the simulator alone, which then stops it in order.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        // If the parent is already gone, the death signal would never arrive, so the child exits
        // instead of running unsupervised.
        if (::getppid() != parent)
            ::_exit (127);
        ::setpgid (0, 0);
        // Opened for append, so an applicationOutput file given in the options keeps its earlier
        // content. If either open fails, the child keeps the inherited descriptor.
        const int out = ::open (outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = ::open ("/dev/null", O_RDONLY);
        if (out >= 0)
        {
            ::dup2 (out, 1);
            ::dup2 (out, 2);
        }
        if (in >= 0)
            ::dup2 (in, 0);
        // A failed chdir or execve exits with 127, which isRunning later records as the exit
        // status.
        if (::chdir (workingFolder.c_str()) != 0)
            ::_exit (127);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    // exitStatus is cleared so that isRunning polls the new child.
    pid = child;
    exitStatus.reset();
    return true;
}

juce::StringArray SimulatedBoard::logLines() const
{
    juce::StringArray lines;
    lines.addLines (logFile.loadFileAsString());
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);   // the end of the last line
    return lines;
}

bool SimulatedBoard::waitForLogLine (const juce::String& text, int timeoutMs, bool prefix)
{
    // With a timeout of 0 the log is still searched once.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // Running is sampled before the log is read. That way lines written just before the
        // application exits are still found, and false comes only once no line matched after it
        // had stopped.
        const bool running = isRunning();
        for (auto& line : logLines())
            if (prefix ? line.startsWith (text) : line == text)
                return true;
        if (! running || juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

// Polls with WNOHANG. Once the child is reaped its status is cached, because a reaped pid cannot
// be waited for again. A waitpid error also reads as not running, but it leaves no status.
bool SimulatedBoard::isRunning()
{
    if (pid <= 0 || exitStatus.has_value())
        return false;
    int status = 0;
    const auto r = ::waitpid (pid, &status, WNOHANG);
    if (r == pid)
    {
        exitStatus = statusOf (status);
        return false;
    }
    return r == 0;
}

// Polls every 20 ms. Without a status (a timeout, a waitpid error, or nothing launched) the result
// is empty.
std::optional<int> SimulatedBoard::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return exitStatus;
}

// Sends SIGINT first, which takes the application's normal shutdown path. After timeoutMs it sends
// SIGKILL and waits up to 10 s more. The signals go to the child alone, which has its own process
// group. It returns -1 when nothing was launched or no status was obtained.
int SimulatedBoard::stop (int timeoutMs)
{
    if (pid <= 0)
        return -1;
    if (isRunning())
    {
        ::kill (pid, SIGINT);
        if (! waitForExit (timeoutMs).has_value())
        {
            ::kill (pid, SIGKILL);
            waitForExit (10000);
        }
    }
    return exitStatus.value_or (-1);
}

int SimulatedBoard::gadgetSampleRate() const
{
    // The configfs path is mapped into the temporary root. A missing file gives 0, and so does
    // content that is not a number, because getIntValue returns 0 for it.
    const auto file = root.getSystemRoot().map (juce::String (UsbGadget::configfsPath) + "/usb_gadget/g1/functions/uac2.aud0/c_srate");
    return file.existsAsFile() ? file.loadFileAsString().trim().getIntValue() : 0;
}

std::int64_t SimulatedBoard::residentBytes() const
{
    if (pid <= 0)
        return 0;
    juce::StringArray lines;
    // VmRSS is given in kB, so "VmRSS:   51200 kB" yields 51200 * 1024 = 52,428,800 bytes;
    // getLargeIntValue stops at the space before "kB". A missing file or line gives 0.
    lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());
    for (auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;
    return 0;
}

bool SimulatedBoard::plugMidiInput (juce::String& error)
{
    return root.plugMidiFile (sandbox.getChildFile ("midi-in.mid"), error);
}

bool SimulatedBoard::playPanelScript (const juce::String& script, juce::String& error, const std::atomic<bool>* stop)
{
    // The whole script is parsed first, so nothing is played when it fails. Playback then blocks
    // this thread.
    const auto parsed = virtualpanel::parsePanelScript (script);
    if (parsed.error.isNotEmpty())
    {
        error = parsed.error;
        return false;
    }
    virtualpanel::playPanelScript (parsed.actions, root.getPanel(), stop);
    return true;
}

// The probe is created on first use with the display name of that moment. Off the desk,
// getDisplayName dereferences display, so the first call must come after prepare has started it.
DisplayProbe& SimulatedBoard::getDisplayProbe()
{
    if (probe == nullptr)
        probe = std::make_unique<DisplayProbe> (getDisplayName());
    return *probe;
}
} // namespace sonavor::sim
