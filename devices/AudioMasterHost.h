// What the master audio callback needs of the controller: the engine, the selected slot,
// the recorders, the front-panel encoder processing, the hardware variant, the scope data
// and the screen's notification that a device started.
#pragma once

#include "engine/Sonavor.h"

namespace juce
{
class AudioIODevice;
}

namespace sonavor
{
class AudioRecorder;
struct ScopeData;

class AudioMasterHost
{
public:
    virtual ~AudioMasterHost() = default;

    // The engine the callback runs; lives as long as the host. Any thread.
    virtual Sonavor& getEngine() noexcept = 0;
    // The slot shown on the scope, 0..63, or -1 for none. Audio thread, once per block.
    virtual int getSelectedSlot() const noexcept = 0;
    // The recorders fed and played by the callback; null while the host has none. Audio
    // thread, once per block.
    virtual AudioRecorder* getActiveRecorder() noexcept = 0;
    virtual AudioRecorder* getInputRecorder() noexcept = 0;
    virtual AudioRecorder* getOutputRecorder() noexcept = 0;
    // Reads and applies the front-panel encoders for one block. Audio thread, noexcept,
    // no allocation, no waiting.
    virtual void processEncoders() noexcept = 0;
    // 1 for the 16-in/8-out codec "ak4458,ak5558,hardware", 0 for the 2-in/6-out
    // "ak4456,ak5552,hardware". Audio thread, once per block.
    virtual int getHardwareVariant() const noexcept = 0;
    // Where the callback copies a scope snapshot when one was requested. Sized by the
    // callback at device start. Any thread.
    virtual ScopeData& getScopeData() noexcept = 0;
    // The master or the slave device has started (its callback's aboutToStart ran).
    // Message thread (the thread that opens the device).
    virtual void masterDeviceStarted (juce::AudioIODevice& device) = 0;
    virtual void slaveDeviceStarted (juce::AudioIODevice& device) = 0;
};
} // namespace sonavor
