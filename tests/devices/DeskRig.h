// The board's two devices opened on the desk as start-up opens them: ALSA, the gadget's
// card as slave, the codec as master, 48000 / 128, the callbacks running real-time.
#pragma once

#include "CapturingLogger.h"
#include "DeviceTestSupport.h"
#include "devices/AudioSettings.h"
#include "devices/AudioSlave.h"
#include "sim/DeskAudio.h"
#include "sim/DeskClient.h"

#include <thread>

namespace sonavor::test
{
inline const juce::String codec = "ak4458,ak5558,hardware";
inline const juce::String gadget = "UAC2,hardware";

struct DeskRig
{
    explicit DeskRig (AudioSettings::GadgetLoader loader = {}) : settings (bar, master, slave, std::move (loader))
    {
        bar.onMessage = [this] (const juce::String& m) { messages.add (m); };
        master.setSlave (&slave);
        master.setRealtimeThreads (true);
        slave.setRealtimeThreads (true);
    }

    bool openAtStartUp()
    {
        bar.setDriverType ("ALSA");
        bar.setSlaveDevice (gadget, juce::sendNotificationSync);
        bar.setMasterDevice (codec, juce::sendNotificationSync);
        bar.setSampleRate ("48000", juce::dontSendNotification);
        bar.setBufferSize ("128", juce::dontSendNotification);
        bool slaveOpened = false, masterOpened = false;
        settings.openDevices (slaveOpened, masterOpened);
        return slaveOpened && masterOpened;
    }

    // Blocks the master delivers over the given time.
    std::int64_t blocksOver (double seconds)
    {
        const auto before = master.getCallbackCount();
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        return master.getCallbackCount() - before;
    }

    CapturingLogger logger;
    TestHost host;
    AudioMaster master { &host };
    AudioSlave slave { &host };
    AudioSettingsBar bar;
    AudioSettings settings;
    juce::StringArray messages;
};
} // namespace sonavor::test
