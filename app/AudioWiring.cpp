// The two audio devices of the instrument.
#include "app/AudioWiring.h"

namespace sonavor
{
AudioWiring::AudioWiring (Corvel& c) : controller (c), settings (bar, master, slave, &AudioSlave::loadDevice)
{
    master.setSlave (&slave);
    master.setRealtimeThreads (true);
    slave.setRealtimeThreads (true);
    // Cleared first in the destructor, before the devices close.
    controller.setSampleRateSwitcher (this);
}

AudioWiring::~AudioWiring()
{
    controller.setSampleRateSwitcher (nullptr);
    settings.closeDevices();
}

int AudioWiring::getSelectedSlot() const noexcept
{
    const int slot = controller.getSelectedSlotForAudio();
    // A slot of kNumSlots or more becomes -1; lower ones, negative included, pass unchanged.
    return slot < kNumSlots ? slot : -1;
}

bool AudioWiring::switchToSampleRate (int index)
{
    bool slaveOpened = false, masterOpened = false;
    settings.switchToSampleRate (index, slaveOpened, masterOpened);
    // Only the master's reopening decides the result; the USB card's is ignored.
    return masterOpened;
}
} // namespace sonavor
