// The plug-in record of one slot, the process-wide plug-in list and format manager, and
// the description text of a plug-in.
#pragma once

#include "plugins/PanelEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sonavor
{
// One slot's hosted plug-in. The instance is built, prepared and destroyed on the message
// thread; under the lock it is only swapped, processed (audio thread or worker), given a
// program or prepared again for a new rate (with the workers stopped).
class VST
{
public:
    // Every plug-in the scan found in the "plugins" directory (message thread).
    static juce::KnownPluginList listToAddTo;
    // The formats the scan and the loads use: LV2 and VST3 (message thread).
    static juce::AudioPluginFormatManager pluginFormatMgr;

    // Held by the processing for one block (taken with a try-lock there) and by the
    // message thread for a pointer swap, a program change or a new preparation.
    juce::SpinLock lock;
    // Passed to the plug-in with every block; the program puts no events into it and
    // clears what the plug-in leaves there.
    juce::MidiBuffer midiBuffer;
    std::unique_ptr<juce::AudioPluginInstance> instance;   // under lock
    int numChannels = 8;          // channels of the slot's buffer the instance gets, under lock
    double sampleRate = 44100.0;  // the engine's rate (Hz)
    int blockSize = 0;            // the block size the instance is prepared for; 0 before the device starts

    // Audio side only: the slot's output buffer as the plug-in sees it.
    juce::AudioBuffer<float> channels;

    // Message thread only: the loaded instance's file-or-identifier and name, or the
    // identifier and program a preset named when it could not be loaded (kept, so that
    // saving the preset again does not lose the reference).
    juce::String fileOrIdentifier;
    juce::String name;
    int keptProgram = -1;

    // Panel events for the plug-in's parameters 0..21: keys from the message thread,
    // encoders from the audio thread; applied by the processing before the next block.
    PanelEventQueue keyEvents, encoderEvents;
};

// "\tname: " … "\t# output ch: ", one line per field, each ended by a line break.
juce::String describePlugin (const juce::PluginDescription& description);
} // namespace sonavor
