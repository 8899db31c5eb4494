// A private jackd server and ALSA jack PCMs named like the board's sound cards.
#include "sim/DeskAudio.h"

#include <jack/jack.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sonavor::sim
{
namespace
{
// Prefixes "desk_" and turns every character that is not a letter or digit into an underscore, so
// "UAC2,hardware" becomes "desk_UAC2_hardware".
juce::String pcmNameOf (const juce::String& description)
{
    juce::String name ("desk_");
    for (auto c : description)
        name << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("_"));
    return name;
}

// Used only for the dummy backend's -C count, which must cover every device's inputs because the
// ports are numbered straight through all devices.
int totalInputs (const std::vector<DeskDevice>& devices)
{
    int n = 0;
    for (auto& d : devices)
        n += d.numInputs;
    return n;
}

int totalOutputs (const std::vector<DeskDevice>& devices)
{
    int n = 0;
    for (auto& d : devices)
        n += d.numOutputs;
    return n;
}

// Tries each absolute PATH entry in order and skips relative ones; uses "/usr/bin:/bin" when PATH
// is unset. Returns empty when no jackd file is found.
juce::String findJackd()
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", "");
    for (auto& folder : folders)
        if (auto f = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("jackd") : juce::File(); f.existsAsFile())
            return f.getFullPathName();
    return {};
}

// Polls every 10 ms without blocking, so 5000 ms allows 501 checks. ECHILD also counts as exited,
// because it means there is no such child left to wait for.
bool waitForExit (pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 10)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}
} // namespace

// The order here fixes the server port numbers. At 48 kHz, captures are 1–16 (ak4458), 17–18
// (ak4456) and 19–42 (UAC2); playback is 1–8, 9–14 and 15–38.
std::vector<DeskDevice> DeskAudio::boardDevices (double sampleRateHz)
{
    const int usb = gadgetChannels (sampleRateHz);
    return { { "ak4458,ak5558,hardware", 16, 8 }, { "ak4456,ak5552,hardware", 2, 6 }, { "UAC2,hardware", usb, usb } };
}

int DeskAudio::gadgetChannels (double sampleRateHz) noexcept
{
    // For example, 48000 gives 24, 88200 and 96000 give 16 (above 72000 but not above 150000), and
    // 192000 gives 8.
    return sampleRateHz > 150000.0 ? 8 : sampleRateHz > 72000.0 ? 16 : 24;
}

DeskAudio::DeskAudio (double sampleRateHz, int period, std::vector<DeskDevice> deviceList, RateConversion rateConversion,
                      juce::String card)
    : devices (std::move (deviceList)), sampleRate (sampleRateHz), periodSamples (period), conversion (rateConversion),
      alsaDevice (std::move (card))
{
    // libjack's complaints while the server comes up are not news.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});
    // The pid plus a random number keeps servers, folders and semaphore names apart between
    // processes and between instances in one process.
    serverName = "sonavor-desk-" + juce::String (::getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (serverName, "", false);
    if (! folder.createDirectory())
    {
        error = "cannot create " + folder.getFullPathName();
        return;
    }
    ::setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);
    // The asoundrc itself is written later, by start, before jackd is launched.
    const auto rc = folder.getChildFile ("asoundrc").getFullPathName();
    ::setenv ("ALSA_CONFIG_PATH", rc.toRawUTF8(), 1);
    // The result is not returned here; isRunning and getError report it.
    start();
}

DeskAudio::~DeskAudio()
{
    // Stop first: jackd writes its log into the folder that is removed next.
    stop();
    ::unsetenv ("JACK_DEFAULT_SERVER");
    ::unsetenv ("ALSA_CONFIG_PATH");
    folder.deleteRecursively();
    // Clients of a server that went away under them leave their semaphores behind.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/dev/shm"), false, "jack_sem.*"))
        if (entry.getFile().getFileName().contains (serverName))
            entry.getFile().deleteFile();
}

// Only descriptions starting with "UAC2" change size. start rewrites the asoundrc, so the PCMs
// follow the new counts.
bool DeskAudio::restart (double sampleRateHz, int period)
{
    stop();
    sampleRate = sampleRateHz;
    periodSamples = period;
    for (auto& d : devices)
        if (d.description.startsWith ("UAC2"))
            d.numInputs = d.numOutputs = gadgetChannels (sampleRateHz);
    return start();
}

bool DeskAudio::start()
{
    // Cleared so that a failure from an earlier start does not outlive a successful one.
    error.clear();
    if (! writeAlsaConfiguration())
        return false;

    // The server and its clients stand in for the codec's clock and its DMA, which nothing
    // the instrument runs can hold up on the board: real-time priority 95 puts the server
    // above every thread of the instrument (devices 79, workers 69), and jackd gives its
    // clients, the ALSA jack plug-in's threads inside the instrument among them, 90.
    juce::StringArray args { "jackd", "-R", "-P", "95", "-n", serverName };
    // The dummy backend needs explicit port counts. With a real card the counts come from the
    // card, and "-n 2" asks for two periods.
    if (alsaDevice.isEmpty())
        args.addArray (juce::StringArray { "-d", "dummy", "-r", juce::String ((int) sampleRate), "-p", juce::String (periodSamples),
                                           "-C", juce::String (totalInputs (devices)), "-P", juce::String (totalOutputs (devices)) });
    else
        args.addArray (juce::StringArray { "-d", "alsa", "-d", alsaDevice, "-r", juce::String ((int) sampleRate), "-p",
                                           juce::String (periodSamples), "-n", "2" });
    // The pointers point into args, which stays alive in the parent, so the child can pass them to
    // execv without allocating.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);

    // jackd's own chatter goes to a log file beside the configuration, not into test output.
    // It ends with this process, even when a test aborts before the destructor runs.
    const auto log = folder.getChildFile ("jackd.log").getFullPathName();
    // The log and program paths are turned into C strings before fork, because the child may only
    // make async-signal-safe calls.
    const char* logPath = log.toRawUTF8();
    const auto program = findJackd();
    if (program.isEmpty())
    {
        error = "jackd is not installed";
        return false;
    }
    const char* programPath = program.toRawUTF8();
    // Recorded before fork. If the parent died before prctl ran, the death signal would never
    // come, so the child compares getppid with this value and exits.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
    {
        error = "cannot start jackd: " + juce::String (std::strerror (errno));
        return false;
    }
    if (child == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit (127);
        // A Ctrl-C at the terminal goes to the program that started the server, which
        // stops its clients before the server.
        ::setpgid (0, 0);
        // Only async-signal-safe calls between fork and exec: the parent has other threads.
        const int fd = ::open (logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0)
        {
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
            ::close (fd);
        }
        ::execv (programPath, argv.data());
        ::_exit (127);
    }
    // Set before waitUntilReady, which polls this pid and resets it when jackd exits early.
    pid = child;
    if (! waitUntilReady())
    {
        // The log is read before stop, which leaves the folder in place, so the reason jackd gave
        // is kept in the error.
        error = "jackd did not come up: " + folder.getChildFile ("jackd.log").loadFileAsString().trim();
        stop();
        return false;
    }
    return true;
}

void DeskAudio::stop()
{
    // With no server, stop does nothing, so the destructor can call it after restart or start has
    // already stopped the server.
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    // Waits up to 5 s after SIGTERM and up to another 5 s after SIGKILL. pid is cleared even if
    // the child is still not reaped.
    if (! waitForExit (pid, 5000))
    {
        ::kill (pid, SIGKILL);
        waitForExit (pid, 5000);
    }
    pid = -1;
}

bool DeskAudio::waitUntilReady()
{
    // 200 attempts with a 50 ms pause give the roughly 10 s limit, plus the time each client-open
    // attempt takes.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return false;
        }
        jack_status_t jackStatus {};
        // JackNoStartServer keeps libjack from spawning its own server. A client that opens proves
        // the server is accepting clients.
        if (auto* client = jack_client_open ("desk-probe", (jack_options_t) (JackNoStartServer | JackServerName), &jackStatus,
                                             serverName.toRawUTF8()))
        {
            jack_client_close (client);
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

juce::String DeskAudio::convertingCardText (const juce::String& name, const juce::String& description,
                                            const juce::StringArray& playbackPorts, const juce::StringArray& capturePorts,
                                            int serverRate)
{
    juce::String text;
    // The chain of PCMs runs from the listed rate PCM (S32_LE, any rate) through lfloat (FLOAT_LE)
    // into the jack PCM at the server's rate.
    text << "pcm." << name << "_jack {\n    type jack\n    playback_ports {\n";
    for (int c = 0; c < playbackPorts.size(); ++c)
        text << "        " << c << " \"" << playbackPorts[c] << "\"\n";
    text << "    }\n    capture_ports {\n";
    for (int c = 0; c < capturePorts.size(); ++c)
        text << "        " << c << " \"" << capturePorts[c] << "\"\n";
    text << "    }\n    hint { show off }\n}\n";
    text << "pcm." << name << "_float {\n    type lfloat\n    slave { pcm \"" << name << "_jack\" format FLOAT_LE }\n"
         << "    hint { show off }\n}\n";
    // Only this layer has "show on", so JUCE lists one device per card under the card's
    // description.
    text << "pcm." << name << " {\n    type rate\n    slave { pcm \"" << name << "_float\" rate " << serverRate
         << " format S32_LE }\n    converter \"speexrate\"\n    hint { show on description \"" << description << "\" }\n}\n";
    return text;
}

bool DeskAudio::writeAlsaConfiguration()
{
    juce::String text;
    // Port numbers start at 1 and run on across devices, matching serverPortOf. With boardDevices,
    // for example, the ak4456 plays to system:playback_9 through system:playback_14.
    int capture = 1, playback = 1;
    for (auto& d : devices)
    {
        juce::StringArray playbackPorts, capturePorts;
        for (int c = 0; c < d.numOutputs; ++c)
            playbackPorts.add ("system:playback_" + juce::String (playback++));
        for (int c = 0; c < d.numInputs; ++c)
            capturePorts.add ("system:capture_" + juce::String (capture++));
        // With conversion on, each card becomes three chained PCMs. Otherwise it is a single jack
        // PCM listed under the description.
        if (conversion == RateConversion::on)
        {
            text << convertingCardText (pcmNameOf (d.description), d.description, playbackPorts, capturePorts, (int) sampleRate);
            continue;
        }
        text << "pcm." << pcmNameOf (d.description) << " {\n    type jack\n    playback_ports {\n";
        for (int c = 0; c < playbackPorts.size(); ++c)
            text << "        " << c << " " << playbackPorts[c] << "\n";
        text << "    }\n    capture_ports {\n";
        for (int c = 0; c < capturePorts.size(); ++c)
            text << "        " << c << " " << capturePorts[c] << "\n";
        text << "    }\n    hint { show on description \"" << d.description << "\" }\n}\n";
    }
    // A new file renamed into place: ALSA rereads its configuration when the file changes.
    const auto rc = folder.getChildFile ("asoundrc");
    const auto temporary = folder.getChildFile ("asoundrc.new");
    // A failed write or a failed rename is reported the same way, and the old asoundrc stays in
    // place.
    if (! temporary.replaceWithText (text) || ! temporary.moveFileTo (rc))
    {
        error = "cannot write " + rc.getFullPathName();
        return false;
    }
    return true;
}

juce::String DeskAudio::serverPortOf (const juce::String& description, int channel, bool capture) const
{
    // Adds up the earlier devices' counts until the description matches. For example,
    // capturePortOf("ak4456,ak5552,hardware", 1) has first = 17 and returns "system:capture_18".
    // The first device with a matching description wins.
    int first = 1;
    for (auto& d : devices)
    {
        const int count = capture ? d.numInputs : d.numOutputs;
        if (d.description == description)
            return juce::isPositiveAndBelow (channel, count)
                       ? juce::String (capture ? "system:capture_" : "system:playback_") + juce::String (first + channel)
                       : juce::String();
        first += count;
    }
    return {};
}
} // namespace sonavor::sim
