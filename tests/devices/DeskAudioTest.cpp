// The devices through JUCE's ALSA type on the desk's jackd clock: audio in and out of the
// engine, the callback rate, the sample-rate switch and its failures, and devices that are
// missing or go away.
#include "DeskRig.h"
#include "DeskSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace sonavor::test
{
TEST (DeskAudio, CodecInputPassesThroughTheEngineOnTheJackClock)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    DeskRig rig;
    rig.host.patchInputToOutput();
    ASSERT_TRUE (rig.openAtStartUp()) << rig.logger.lines.joinIntoString ("\n");
    EXPECT_EQ (rig.master.getActiveInputCount(), 16);
    EXPECT_EQ (rig.master.getActiveOutputCount(), 8);

    sim::DeskClient client (desk, 1, 2);
    ASSERT_TRUE (client.isOpen());
    client.setSine (0, 1000.0f, 0.5f);
    ASSERT_TRUE (client.activate());
    // Internal input 0 is the codec's input 11; internal output 0 its output 3.
    ASSERT_TRUE (client.feedDeviceInput (0, codec, 11));
    ASSERT_TRUE (client.recordDeviceOutput (codec, 3, 0));
    ASSERT_TRUE (client.recordDeviceOutput (codec, 0, 1));
    client.startRecording();

    const auto blocks = rig.blocksOver (3.0);
    const auto out = client.recorded (0);
    const auto silent = client.recorded (1);
    EXPECT_TRUE (isClockedRate ((double) blocks, 3.0, 48000.0, 128));
    std::printf ("callbacks in 3 s at 48000 / 128: %lld of %g\n", (long long) blocks, 3.0 * 48000.0 / 128.0);
    ASSERT_GT (out.size(), 48000u);
    EXPECT_GT (shareOfBlocksAtLevel (out, 0.5 / std::sqrt (2.0)), kShareOnTime) << "the sine comes back at its level";
    EXPECT_LT (rmsAfter (silent), 1.0e-6) << "internal output 3 (device output 0) carries nothing";
    EXPECT_EQ (rig.host.slaveStarts.load(), 1) << "the gadget's card runs beside the codec";
    EXPECT_EQ (rig.slave.getActiveInputCount(), 24);
    EXPECT_EQ (rig.host.masterStarts.load(), 1);
    rig.settings.closeDevices();
    EXPECT_FALSE (rig.host.engine.workersRunning());
}

TEST (DeskAudio, SwitchesThroughTheThreeRatesWithTheirBlockSizes)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    juce::StringArray gadgetCalls;
    // The desk's clock follows the gadget's new rate, as the board's cards do.
    DeskRig rig ([&] (const juce::String& product, const juce::String& rate, const juce::String& mask) {
        gadgetCalls.add (product + " " + rate + " " + mask);
        const int row = rate == "48000" ? 0 : rate == "96000" ? 1 : 2;
        if (! desk.restart (rate.getDoubleValue(), sampleRateTable[(size_t) row].bufferSize))
            throw juce::String ("desk did not restart: " + desk.getError());
    });
    ASSERT_TRUE (rig.openAtStartUp());

    for (int index : { 1, 2, 0 })
    {
        const auto& row = sampleRateTable[(size_t) index];
        bool slaveOpened = false, masterOpened = false;
        const auto message = rig.settings.switchToSampleRate (index, slaveOpened, masterOpened);
        ASSERT_TRUE (masterOpened) << message << "\n" << rig.logger.lines.joinIntoString ("\n");
        EXPECT_TRUE (slaveOpened);
        EXPECT_EQ (message, juce::String::formatted ("Switched to %d kHz", row.sampleRate / 1000));
        EXPECT_EQ (rig.settings.getCurrentRateIndex(), index);
        EXPECT_EQ (rig.master.getSampleRate(), (double) row.sampleRate);
        EXPECT_EQ (rig.master.getStatistics().blockSize, row.bufferSize);
        EXPECT_EQ (rig.host.engine.getBufferSize(), row.bufferSize);
        EXPECT_EQ (rig.settings.getSlaveDevice()->getOutputChannelNames().size(), sim::DeskAudio::gadgetChannels (row.sampleRate));
        EXPECT_TRUE (isClockedRate ((double) rig.blocksOver (2.0), 2.0, row.sampleRate, row.bufferSize));
    }
    EXPECT_EQ (gadgetCalls.joinIntoString ("|"), "1984 96000 65535|1983 192000 255|1985 48000 16777215");
}

TEST (DeskAudio, FailedSwitchReturnsToThePreviousRateAndKeepsPlaying)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    struct Case
    {
        const char* name;
        bool gadgetThrows;   // otherwise the gadget works but the clock stays at 48 kHz, so the codec lacks 96000
    };
    for (const Case c : { Case { "master lacks the rate", false }, Case { "gadget throws", true } })
    {
        juce::StringArray gadgetCalls;
        DeskRig rig ([&] (const juce::String& product, const juce::String& rate, const juce::String& mask) {
            gadgetCalls.add (rate);
            if (c.gadgetThrows && rate == "96000")
                throw juce::String ("Failed to write [1984] to /sys/kernel/config/usb_gadget/g1/idProduct");
        });
        ASSERT_TRUE (rig.openAtStartUp());
        bool slaveOpened = false, masterOpened = false;
        juce::String message;
        EXPECT_NO_THROW (message = rig.settings.switchToSampleRate (1, slaveOpened, masterOpened));
        EXPECT_TRUE (message.startsWith ("Failed to switch sample rate")) << c.name;
        if (c.gadgetThrows)
            EXPECT_TRUE (message.contains ("idProduct")) << message;
        EXPECT_TRUE (rig.messages.contains (message));
        EXPECT_EQ (gadgetCalls.joinIntoString (" "), "96000 48000") << c.name << ": the gadget goes back too";
        EXPECT_TRUE (masterOpened && slaveOpened) << c.name;
        EXPECT_EQ (rig.settings.getCurrentRateIndex(), 0);
        EXPECT_EQ (rig.master.getSampleRate(), 48000.0);
        EXPECT_TRUE (isClockedRate ((double) rig.blocksOver (0.5), 0.5, 48000.0, 128)) << c.name << ": the instrument still plays";
    }
}

TEST (DeskAudio, MissingDeviceAndRefusedSettingsAreReportedNotFatal)
{
    sim::DeskAudio desk;
    ASSERT_TRUE (desk.isRunning()) << desk.getError();
    DeskRig rig;
    rig.bar.setDriverType ("ALSA");
    EXPECT_FALSE (rig.bar.masterDeviceAvailable ("ak9999,hardware"));
    rig.bar.setMasterDevice ("ak9999,hardware", juce::sendNotificationSync);
    EXPECT_EQ (rig.settings.getMasterDevice(), nullptr) << "a name that matches nothing selects nothing";
    bool slaveOpened = true, masterOpened = true;
    rig.settings.openDevices (slaveOpened, masterOpened);
    EXPECT_FALSE (slaveOpened || masterOpened);
    EXPECT_TRUE (rig.logger.lines.contains ("openDevices: currentMasterOut is null, returning"));

    // A saved name is found inside a longer entry; a rate the device lacks is not selectable.
    rig.bar.setMasterDevice ("ak5558,ak4458", juce::sendNotificationSync);
    ASSERT_NE (rig.settings.getMasterDevice(), nullptr);
    EXPECT_EQ (rig.bar.masterList.getText(), codec);
    EXPECT_FALSE (rig.bar.setSampleRate ("96000", juce::dontSendNotification));
    ASSERT_TRUE (rig.bar.setSampleRate ("48000", juce::dontSendNotification));
    ASSERT_TRUE (rig.bar.setBufferSize ("128", juce::dontSendNotification));
    rig.settings.openDevices (slaveOpened, masterOpened);
    EXPECT_TRUE (masterOpened);
    EXPECT_FALSE (slaveOpened) << "with no slave chosen only the master opens";
    EXPECT_TRUE (rig.logger.lines.contains ("AudioSettings::openDevices: slaveDevice is empty"));
    rig.settings.openDevices (slaveOpened, masterOpened);
    EXPECT_TRUE (masterOpened) << "opening an open device succeeds";
    EXPECT_EQ (rig.host.masterStarts.load(), 1) << "without reopening it";
}

namespace
{
// The device-loss scenario, returning what went wrong (empty when all held).
juce::String deviceThatDisappears()
{
    sim::DeskAudio desk;
    if (! desk.isRunning())
        return "desk: " + desk.getError();
    DeskRig rig;
    if (! rig.openAtStartUp() || rig.blocksOver (0.3) <= 0)
        return "the codec did not run";
    desk.stop();
    // The watchdog runs every second on the panel; here it is called by hand.
    for (int check = 0; check < 4 && rig.settings.getMasterDevice()->isOpen(); ++check)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        rig.settings.checkDevices();
    }
    juce::String failures;
    if (rig.settings.getMasterDevice()->isOpen())
        failures << "the lost codec is still open; ";
    if (rig.host.engine.workersRunning())
        failures << "the workers still run; ";
    if (! rig.messages.contains ("Audio device lost: " + codec))
        failures << "no loss message: " << rig.messages.joinIntoString ("|");
    return failures;
}
} // namespace

TEST (DeskAudio, DeviceThatDisappearsIsClosedAndTheWorkersStop)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // ALSA's jack PCM plugin reads freed server memory when its server dies in the middle of
    // a read; the sanitizers' slower threads land there every time.
    GTEST_SKIP() << "the desk's jack plugin crashes when its server dies under a sanitizer";
#endif
    // The same fault of the plugin now and then ends a run without sanitizers too, inside the
    // plugin's read and before any of our code sees the error. So each try runs in a child
    // process: a try that dies of a signal is tried again (three times at most), a try that
    // runs to its end gives the verdict.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        int channel[2];
        ASSERT_EQ (::pipe (channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            ::close (channel[0]);
            const auto failures = deviceThatDisappears().toStdString();
            const bool written = ::write (channel[1], failures.data(), failures.size()) == (ssize_t) failures.size();
            ::_exit (written && failures.empty() ? 0 : 1);
        }
        ::close (channel[1]);
        std::string failures;
        char buffer[512];
        for (ssize_t n; (n = ::read (channel[0], buffer, sizeof (buffer))) > 0;)
            failures.append (buffer, (size_t) n);
        ::close (channel[0]);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        if (WIFSIGNALED (status))
        {
            std::printf ("try %d ended by signal %d inside the sound server's plugin; trying again\n", attempt, WTERMSIG (status));
            continue;
        }
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << failures;
        return;
    }
    FAIL() << "every try ended by a signal";
}
} // namespace sonavor::test
