// Start-up of the instrument's binary on the simulated board: the window with the network
// page, the gadget bound in the root, the devices opened slave first at 48000 / 128, the
// codec probed for the hardware variant, and the ways start-up ends early.
#include "BoardFixture.h"

#include "devices/UsbGadget.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace sonavor::test
{
namespace
{
// Pixels of the empty grid cells' outline colour in the network page's grid area.
int gridOutlinePixels (const juce::Image& screen)
{
    int count = 0;
    for (int y = 62; y < 62 + 312; ++y)
        for (int x = 8; x < 8 + 904; ++x)
        {
            const auto c = screen.getPixelAt (x, y);
            count += std::abs (c.getRed() - 95) <= 2 && std::abs (c.getGreen() - 95) <= 2 && std::abs (c.getBlue() - 95) <= 2;
        }
    return count;
}

// Records the panel's outputs for the time and returns each output's peak.
std::vector<float> outputPeaks (sim::SimulatedBoard& board, double seconds)
{
    sim::CodecTap tap (board.getDesk(), board.getCodec(), board.getCodecVariant());
    EXPECT_TRUE (tap.isOpen() && tap.activate());
    EXPECT_TRUE (tap.connectToCodec (10000));
    tap.startRecording();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    juce::String error;
    EXPECT_TRUE (tap.stopRecording (error)) << error;
    return tap.getPeaks();
}
} // namespace

TEST (StartUp, ReachesTheNetworkPageWithTheGadgetBoundAndBothDevicesOpenSlaveFirst)
{
    auto options = boardOptions();
    options.preset = factoryPreset ("000");
    auto board = launchBoard (options);
    ASSERT_NE (board, nullptr);
    ASSERT_TRUE (board->waitUntilStarted (kStartUpMs)) << board->getApplicationOutput();

    // The window: titled with the unexpanded version, the panel's size, showing the grid.
    auto& display = board->getDisplayProbe();
    const auto window = waitForWindow (display, sim::SimulatedBoard::windowTitle);
    ASSERT_NE (window, 0u) << display.mappedWindowTitles().joinIntoString (" | ");
    EXPECT_EQ (display.boundsOf (window), juce::Rectangle<int> (0, 0, 1600, 480));
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_GT (gridOutlinePixels (display.grabScreen()), 1000);

    // The gadget: configured for 48 kHz with 24 channels each way and bound to the
    // board's only device controller; the boot script rewritten, executable.
    const UsbGadget gadget (board->getRoot().getSystemRoot());
    const auto read = [] (const juce::File& f) { return f.loadFileAsString(); };
    EXPECT_EQ (read (gadget.gadgetFolder().getChildFile ("idProduct")), "1985");
    EXPECT_EQ (read (gadget.gadgetFolder().getChildFile ("idVendor")), "0x16C0");
    for (auto name : { "c_chmask", "p_chmask" })
        EXPECT_EQ (read (gadget.functionFolder().getChildFile (name)), "16777215") << name;
    for (auto name : { "c_srate", "p_srate" })
        EXPECT_EQ (read (gadget.functionFolder().getChildFile (name)), "48000") << name;
    EXPECT_TRUE (gadget.linkFile().isSymbolicLink());
    EXPECT_EQ (read (gadget.gadgetFolder().getChildFile ("UDC")), sim::BoardRoot::controllerName);
    const auto script = board->getRoot().getSystemRoot().map (sim::BoardRoot::homePath).getChildFile ("gadget.sh");
    EXPECT_EQ (read (script), "#!/bin/sh\nmodprobe usb_f_uac2\nmount none /sys/kernel/config -t configfs\n");
    struct stat info {};
    ASSERT_EQ (::stat (script.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0755u);

    // The order of start-up: gadget, driver, probe, slave opened before the master, both
    // at 48000 / 128, then the MIDI input and the window.
    const auto log = board->logLines();
    const int gadgetLoaded = lineIndex (log, "loading slave device ...");
    const int driver = lineIndex (log, "AudioSettingsGUI: setting driver type", gadgetLoaded);
    const int master = lineIndex (log, "\tMaster Device: [ak4458,ak5558,hardware]", driver);
    const int slaveOpened = lineIndex (log, "Opened device UAC2,hardware with buffer size 128 and sample rate 48000.00", master);
    const int masterOpened
        = lineIndex (log, "Opened device ak4458,ak5558,hardware with buffer size 128 and sample rate 48000.00", slaveOpened);
    const int reported = lineIndex (log, "\tmaster audio device opened...", masterOpened);
    const int midi = lineIndex (log, "looking for global midi input device", reported);
    const int visible = lineIndex (log, "done setting CorvelWindow visible", midi);
    EXPECT_GE (gadgetLoaded, 0);
    EXPECT_TRUE (driver > gadgetLoaded && master > driver && slaveOpened > master && masterOpened > slaveOpened
                 && reported > masterOpened && midi > reported && visible > midi)
        << log.joinIntoString ("\n");

    // The preset loaded at start plays on the panel's outputs 1 and 2 only: the channel
    // map of the probed codec (variant 1) is in use.
    const auto peaks = outputPeaks (*board, 3.0);
    ASSERT_EQ (peaks.size(), 8u);
    EXPECT_GT (std::max (peaks[0], peaks[1]), 0.01f);
    for (size_t j = 2; j < peaks.size(); ++j)
        EXPECT_EQ (peaks[j], 0.0f) << "output " << j + 1;

    EXPECT_EQ (board->stop(), 0);
    EXPECT_TRUE (hasLineStartingWith (board->logLines(), "exit status 0, threads left: none")) << board->getApplicationOutput();
}

// The codec decides the hardware variant: with both present the 16/8 codec wins; with the
// 2/6 codec alone the variant is 0, which the channel map of its outputs shows.
TEST (StartUp, TheProbedCodecSetsTheHardwareVariant)
{
    struct Case
    {
        sim::CodecChoice codec;
        const char* master;
        int variant;
        size_t outputs;
    };
    for (const auto& c : { Case { sim::CodecChoice::variant0, "ak4456,ak5552,hardware", 0, 6 },
                           Case { sim::CodecChoice::both, "ak4458,ak5558,hardware", 1, 8 } })
    {
        SCOPED_TRACE (c.master);
        auto options = boardOptions (c.codec);
        options.preset = factoryPreset ("000");
        auto board = launchBoard (options);
        ASSERT_NE (board, nullptr);
        ASSERT_TRUE (board->waitUntilStarted (kStartUpMs)) << board->getApplicationOutput();
        const auto log = board->logLines();
        EXPECT_GE (lineIndex (log, "\tMaster Device: [" + juce::String (c.master) + "]"), 0);
        EXPECT_GE (lineIndex (log, "\tmaster audio device opened..."), 0);

        sim::CodecTap tap (board->getDesk(), c.master, c.variant);
        ASSERT_TRUE (tap.isOpen() && tap.activate());
        ASSERT_TRUE (tap.connectToCodec (10000));
        tap.startRecording();
        std::this_thread::sleep_for (std::chrono::seconds (3));
        juce::String error;
        EXPECT_TRUE (tap.stopRecording (error));
        const auto peaks = tap.getPeaks();
        ASSERT_EQ (peaks.size(), c.outputs);
        EXPECT_GT (std::max (peaks[0], peaks[1]), 0.01f);
        for (size_t j = 2; j < peaks.size(); ++j)
            EXPECT_EQ (peaks[j], 0.0f) << "output " << j + 1;
        EXPECT_EQ (board->stop(), 0);
    }
}

TEST (StartUp, WithoutEitherCodecTheProgramEndsThroughItsNormalShutdown)
{
    auto board = launchBoard (boardOptions (sim::CodecChoice::none));
    ASSERT_NE (board, nullptr);
    const auto status = board->waitForExit (kStartUpMs);
    ASSERT_TRUE (status.has_value()) << "still running";
    EXPECT_EQ (*status, 0);
    const auto log = board->logLines();
    // Start-up runs to its end before the quit request is handled.
    const int missing = lineIndex (log, "Failed to open master audio device");
    EXPECT_GE (missing, 0);
    EXPECT_GT (lineIndex (log, "\tfailed to open master audio device", missing), missing);
    EXPECT_GT (lineIndex (log, "done setting CorvelWindow visible", missing), missing);
    EXPECT_FALSE (hasLineStartingWith (log, "Opened device"));
    EXPECT_TRUE (hasLineStartingWith (log, "exit status 0, threads left: none")) << log.joinIntoString ("\n");
}

TEST (StartUp, AFailingGadgetSetUpEndsWithStatus200BeforeAnyDeviceIsTouched)
{
    struct Case
    {
        const char* name;
        sim::BoardRootOptions root;
        const char* failure;
        bool savedDevices;
    };
    for (const auto& c : { Case { "no gadget.sh", { false, 1 }, "Gadget script not found: ", false },
                           Case { "two device controllers", { true, 2 }, "UDC class dir contains more than one file", false },
                           Case { "no device controller", { true, 0 }, "UDC class dir contains more than one file", false },
                           Case { "no gadget.sh, devices saved", { false, 1 }, "Gadget script not found: ", true } })
    {
        SCOPED_TRACE (c.name);
        auto options = boardOptions();
        options.root = c.root;
        auto board = std::make_unique<sim::SimulatedBoard> (options);
        juce::String error;
        ASSERT_TRUE (board->prepare (error)) << error;
        // Devices saved by an earlier run, which the controller reopens as it is built.
        if (c.savedDevices)
        {
            const auto settings = board->getInstall().getSettingsFile();
            ASSERT_TRUE (settings.getParentDirectory().createDirectory());
            ASSERT_TRUE (settings.replaceWithText ("<CorvelSettings AudioDriverType=\"ALSA\" MasterDevice=\"ak4458,ak5558,hardware\" "
                                                   "SlaveDevice=\"UAC2,hardware\" AudioSampleRate=\"48000\" AudioBufferSize=\"128\"/>\n"));
        }
        ASSERT_TRUE (board->launch (error)) << error;
        const auto status = board->waitForExit (kStartUpMs);
        ASSERT_TRUE (status.has_value()) << "still running";
        EXPECT_EQ (*status, 200);
        const auto log = board->logLines();
        EXPECT_TRUE (hasLineStartingWith (log, c.failure)) << log.joinIntoString ("\n");
        EXPECT_LT (lineIndex (log, "AudioSettingsGUI: setting driver type"), 0);
        EXPECT_LT (lineIndex (log, "creating AudioSettings instance"), 0);
        EXPECT_FALSE (hasLineStartingWith (log, "Trying to open device"));
        EXPECT_LT (lineIndex (log, "done setting CorvelWindow visible"), 0);
    }
}
// One instrument per system root and home: two simulated boards run side by side, each
// with sound, while a second start on one board's root and home says why and fails.
TEST (StartUp, TwoBoardsRunSideBySideAndASecondStartOnOneBoardIsRefused)
{
    auto options = boardOptions();
    options.preset = factoryPreset ("000");
    auto first = launchBoard (options);
    auto second = launchBoard (options);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    ASSERT_TRUE (first->waitUntilStarted (kStartUpMs)) << first->getApplicationOutput();
    ASSERT_TRUE (second->waitUntilStarted (kStartUpMs)) << second->getApplicationOutput();
    for (auto* board : { first.get(), second.get() })
    {
        const auto peaks = outputPeaks (*board, 2.0);
        ASSERT_EQ (peaks.size(), 8u);
        EXPECT_GT (std::max (peaks[0], peaks[1]), 0.01f);
    }

    // The same binary again, in the first board's root and home.
    const auto root = first->getRoot().getFolder().getFullPathName().toStdString();
    const auto home = first->getSandbox().getChildFile ("home").getFullPathName().toStdString();
    const auto output = first->getSandbox().getChildFile ("second-start.txt");
    std::vector<std::string> environment { "SONAVOR_SYSTEM_ROOT=" + root, "HOME=" + home, "SONAVOR_LOG=-",
                                           "DISPLAY=" + first->getDisplayName().toStdString() };
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    auto executable = first->getInstall().getExecutable().getFullPathName().toStdString();
    char* argv[] = { executable.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ (0, ::posix_spawn (&pid, argv[0], &actions, nullptr, argv, envp.data()));
    posix_spawn_file_actions_destroy (&actions);
    int status = 0;
    for (int waited = 0; waited < kExitMs && ::waitpid (pid, &status, WNOHANG) == 0; waited += 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (::waitpid (pid, &status, WNOHANG) == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        FAIL() << "the second start did not end";
    }
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
    const auto said = output.loadFileAsString();
    EXPECT_TRUE (said.contains ("another instrument is running with system root " + juce::String (root) + " and home "
                                + juce::String (home)))
        << said;

    EXPECT_TRUE (first->isRunning() && second->isRunning());
    EXPECT_EQ (first->stop(), 0);
    EXPECT_EQ (second->stop(), 0);
}
} // namespace sonavor::test
