// An in-process plug-in format whose plug-ins record every set-parameter call they get and,
// in one variant, have an editor of their own: the window and the panel's control protocol
// need a plug-in with a window, and none of the LV2 plug-ins at hand has one this host can
// show.
#pragma once

#include "plugins/VST.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace sonavor::test
{
// The same name is returned by RecordingPluginFormat::getName and written into every description,
// so addRecordingPlugins can find the format by name.
inline const juce::String kRecordingFormat = "Recording";
// These identifiers double as fileOrIdentifier. The format recognises exactly these two strings
// and nothing else.
inline const juce::String kWithWindowId = "recording:with-window";
inline const juce::String kWithoutWindowId = "recording:without-window";

// Every set-parameter call of every recording plug-in, in order (any thread).
class RecordingPluginLog
{
public:
    // One logged set: the parameter number (0..23) and the value it was given, compared exactly,
    // floats included.
    struct Call
    {
        int parameter;
        float value;
        bool operator== (const Call& o) const { return parameter == o.parameter && value == o.value; }
    };

    // Function-local static, so there is one log per process, initialised once even if the first
    // calls come from several threads at the same time (C++11).
    static RecordingPluginLog& get()
    {
        static RecordingPluginLog log;
        return log;
    }
    // Locked because parameters may be set from any thread while a test reads the log.
    void add (Call c)
    {
        const std::lock_guard<std::mutex> held (mutex);
        calls.push_back (c);
    }
    // Returns everything logged so far and empties the log in the same locked step, so no call is
    // lost or returned twice between two reads.
    std::vector<Call> take()
    {
        const std::lock_guard<std::mutex> held (mutex);
        return std::exchange (calls, {});
    }

private:
    std::mutex mutex;
    std::vector<Call> calls;
};

class RecordingParameter final : public juce::AudioPluginInstance::HostedParameter
{
public:
    // The number serves as the ID text and as the name suffix: number 7 gives ID "7" and name
    // "P7".
    explicit RecordingParameter (int number) : number (number) {}
    juce::String getParameterID() const override { return juce::String (number); }
    float getValue() const override { return value.load(); }
    void setValue (float v) override
    {
        value.store (v);
        RecordingPluginLog::get().add ({ number, v });
    }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "P" + juce::String (number); }
    juce::String getLabel() const override { return {}; }
    // Parses a leading number; text that holds no number gives 0.
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    int number;
    // Atomic because setValue and getValue may run on different threads.
    std::atomic<float> value { 0.0f };
};

// Eight channels in and out, passed through untouched; 24 parameters.
class RecordingPluginInstance final : public juce::AudioPluginInstance
{
public:
    static constexpr int kParameters = 24;

    // Adds the 24 parameters in order with numbers 0..23, so a parameter's number equals its index
    // among the hosted parameters.
    explicit RecordingPluginInstance (bool withWindow)
        : AudioPluginInstance (BusesProperties()
                                   .withInput ("In", juce::AudioChannelSet::discreteChannels (8))
                                   .withOutput ("Out", juce::AudioChannelSet::discreteChannels (8))),
          withWindow (withWindow)
    {
        for (int p = 0; p < kParameters; ++p)
            addHostedParameter (std::make_unique<RecordingParameter> (p));
    }

    // Builds the description from the identifier alone. Only kWithWindowId gets the window name,
    // and any other string is described as the plain Recorder. uniqueId and deprecatedUid both
    // come from the identifier's hash, so they are the same for the same id on every run.
    static juce::PluginDescription describe (const juce::String& id)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = id == kWithWindowId ? "Recorder With Window" : "Recorder";
        d.pluginFormatName = kRecordingFormat;
        d.fileOrIdentifier = id;
        d.manufacturerName = "test";
        d.version = "1";
        d.uniqueId = d.deprecatedUid = id.hashCode();
        d.numInputChannels = d.numOutputChannels = 8;
        return d;
    }

    // Gives the same description as describe for the identifier that matches withWindow, so
    // instances and list entries agree.
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d = describe (withWindow ? kWithWindowId : kWithoutWindowId);
    }
    const juce::String getName() const override { return withWindow ? "Recorder With Window" : "Recorder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Leaves the buffer as it arrived, which passes all eight channels through.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return withWindow; }
    // Matches hasEditor. Under JUCE's createEditor contract the caller takes ownership of the
    // returned editor.
    juce::AudioProcessorEditor* createEditor() override { return withWindow ? new Window (*this) : nullptr; }
    // There is one fixed program and program changes are ignored. State save and load do nothing,
    // so parameter values are never restored from state.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // A plain magenta panel, 400 x 300.
    struct Window final : public juce::AudioProcessorEditor
    {
        explicit Window (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (400, 300); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
    };

private:
    const bool withWindow;
};

// This format is never scanned, because canScanForPlugins returns false. Its plugins enter the
// known list only through addRecordingPlugins, and instances are made from the two identifiers.
class RecordingPluginFormat final : public juce::AudioPluginFormat
{
public:
    juce::String getName() const override { return kRecordingFormat; }
    // Adds at most one description, and only for one of the two identifiers.
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& found, const juce::String& id) override
    {
        if (fileMightContainThisPluginType (id))
            found.add (new juce::PluginDescription (RecordingPluginInstance::describe (id)));
    }
    bool fileMightContainThisPluginType (const juce::String& id) override { return id == kWithWindowId || id == kWithoutWindowId; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    // A plugin exists exactly when its identifier is one of the two.
    bool doesPluginStillExist (const juce::PluginDescription& d) override { return fileMightContainThisPluginType (d.fileOrIdentifier); }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    // Calls done at once on the calling thread. It passes either an instance or, for an unknown
    // identifier, an error message.
    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback done) override
    {
        if (fileMightContainThisPluginType (d.fileOrIdentifier))
            done (std::make_unique<RecordingPluginInstance> (d.fileOrIdentifier == kWithWindowId), {});
        else
            done (nullptr, "no such recording plug-in");
    }
    // false: creation never needs the message thread to be free, so it may run synchronously on
    // it.
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
};

// Adds the recording format to the instrument's format manager (once per process; after the
// first scan, which adds the real formats only to an empty manager) and both recording
// plug-ins to the known list (which every scan clears). Message thread.
inline void addRecordingPlugins()
{
    // Looks the format up by name because an earlier call in the same process may already have
    // added it. Adding it a second time would give two formats with the same name.
    auto& formats = VST::pluginFormatMgr;
    bool present = false;
    for (int f = 0; f < formats.getNumFormats(); ++f)
        present = present || formats.getFormat (f)->getName() == kRecordingFormat;
    if (! present)
        formats.addFormat (new RecordingPluginFormat());
    for (const auto& id : { kWithWindowId, kWithoutWindowId })
        VST::listToAddTo.addType (RecordingPluginInstance::describe (id));
    // Discards any calls logged earlier in the process, so the next take() returns only calls made
    // after this point.
    RecordingPluginLog::get().take();
}
} // namespace sonavor::test
