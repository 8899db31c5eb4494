// The simulated board: everything the board gives the application, each a real part,
// started together and stopped together: the display (Xvfb), the codec and the gadget's
// sound card (jackd with ALSA jack PCMs named as the board's cards), a temporary system
// root (configfs, the device-controller class folder, "gadget.sh", the front panel's
// input nodes) and a scratch install. The application binary runs on it unchanged through
// its real start-up path; only its roots point elsewhere: SONAVOR_SYSTEM_ROOT names the
// temporary root, HOME a scratch home folder, and SONAVOR_LOG the diagnostic log.
#pragma once

#include "sim/BoardRoot.h"
#include "sim/CodecTap.h"
#include "sim/DeskAudio.h"
#include "sim/DeskSound.h"
#include "sim/DisplayProbe.h"
#include "sim/ScratchInstall.h"
#include "sim/VirtualDisplay.h"

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>

namespace sonavor::sim
{
enum class CodecChoice
{
    variant1,   // "ak4458,ak5558,hardware": 16 inputs, 8 outputs
    variant0,   // "ak4456,ak5552,hardware": 2 inputs, 6 outputs
    both,
    none
};

struct BoardOptions
{
    CodecChoice codec = CodecChoice::variant1;
    juce::File application;          // the instrument's executable
    juce::File media;                // folder with "factory", "samples", "scales"
    juce::File preset;               // loaded at start (installed as presets/000.lcp)
    juce::File settings;             // installed as the settings file (optional)
    juce::File midiFile;             // the desk's MIDI file input, plugged in by plugMidiInput
    juce::StringArray arguments;     // the application's command line
    juce::File log;                  // the application's diagnostic log; default in the sandbox
    juce::File applicationOutput;    // its standard output and error; default in the sandbox
    BoardRootOptions root;
    bool keepSandbox = false;
    // The cards as bare jack PCMs at the server's 48 kHz alone, without the rate converters
    // that give them 96 and 192 kHz: the converters take the instrument down with them when
    // the server dies under it, which the bare PCMs do not.
    bool fixedRate = false;

    // The desk: the instrument on the user's own display (deskDisplay, an X display name) and
    // sound (the running JACK server, or a private one on the ALSA device alsaDevice; see
    // DeskSound), installed in the user's folder deskFolder, where its presets, samples,
    // scales and settings stay from one run to the next. No Xvfb and no dummy server then.
    bool desk = false;
    juce::String deskDisplay;
    juce::String alsaDevice;
    juce::File deskFolder;
};

class SimulatedBoard
{
public:
    static constexpr const char* gadgetCard = "UAC2,hardware";
    static constexpr const char* windowTitle = "SONAVOR $(SONAVORVER)";

    explicit SimulatedBoard (BoardOptions options);
    // Stops the application (if it still runs), the sound server and the display, and
    // removes the sandbox unless it is kept.
    ~SimulatedBoard();
    SimulatedBoard (const SimulatedBoard&) = delete;
    SimulatedBoard& operator= (const SimulatedBoard&) = delete;

    // Builds the sandbox, starts the display and the sound server. False with the reason.
    bool prepare (juce::String& error);
    // Starts the application. Call once, after prepare, from the thread that will stop it.
    bool launch (juce::String& error);

    // The application's diagnostic log so far, one entry per line.
    juce::StringArray logLines() const;
    // Waits until a log line equals text (or, with prefix, starts with it); false on timeout
    // or when the application ended first.
    bool waitForLogLine (const juce::String& text, int timeoutMs, bool prefix = false);
    // Start-up done: the window was made visible.
    bool waitUntilStarted (int timeoutMs) { return waitForLogLine ("done setting CorvelWindow visible", timeoutMs); }

    bool isRunning();
    // The exit status (128 + signal for a signal), or nothing while it still runs after
    // timeoutMs.
    std::optional<int> waitForExit (int timeoutMs);
    // Asks the application to quit as Ctrl-C does (a normal shutdown), waits up to
    // timeoutMs, then kills it. The exit status.
    int stop (int timeoutMs = 20000);
    pid_t getPid() const noexcept { return pid; }
    // The rate the application last wrote into the gadget tree (its sample-rate switch
    // writes it before it reopens the devices), 0 before it configured the gadget.
    int gadgetSampleRate() const;
    // Resident memory of the application in bytes, 0 when it is not running.
    std::int64_t residentBytes() const;

    // Plugs in the MIDI file input once the application runs: like a keyboard plugged in,
    // the next device poll makes it the global MIDI input (start-up itself leaves the
    // global input empty), and the file plays from when its port starts.
    bool plugMidiInput (juce::String& error);

    // Plays a virtual-panel script into the panel's nodes (blocks for its duration; stops
    // early when stop becomes true). False with the reason for a script that does not parse.
    bool playPanelScript (const juce::String& script, juce::String& error, const std::atomic<bool>* stop = nullptr);

    // The parts, valid after prepare.
    const BoardRoot& getRoot() const noexcept { return root; }
    BoardRoot& getRoot() noexcept { return root; }
    const ScratchInstall& getInstall() const noexcept { return install; }
    // The simulated board's sound server (not on the desk, whose sound is getDeskSound's).
    DeskAudio& getDesk() noexcept { return *desk; }
    DeskSound& getDeskSound() noexcept { return *deskSound; }
    juce::String getDisplayName() const { return options.desk ? options.deskDisplay : display->getName(); }
    DisplayProbe& getDisplayProbe();
    const juce::File& getSandbox() const noexcept { return sandbox; }
    juce::File getLogFile() const { return logFile; }
    juce::File getOutputFile() const { return outputFile; }
    juce::String getApplicationOutput() const { return outputFile.loadFileAsString(); }
    // The codec the board carries, empty for none; and its channel maps' variant.
    juce::String getCodec() const;
    int getCodecVariant() const noexcept { return options.codec == CodecChoice::variant0 ? 0 : 1; }

    // The names of the board's codecs.
    static juce::String codecName (int variant) { return variant == 1 ? "ak4458,ak5558,hardware" : "ak4456,ak5552,hardware"; }

private:
    bool prepareDesk (juce::String& error);

    BoardOptions options;
    juce::File sandbox, logFile, outputFile;
    BoardRoot root;
    ScratchInstall install;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<DeskAudio> desk;
    std::unique_ptr<DeskSound> deskSound;
    std::unique_ptr<DisplayProbe> probe;
    pid_t pid = -1;
    std::optional<int> exitStatus;
};
} // namespace sonavor::sim
