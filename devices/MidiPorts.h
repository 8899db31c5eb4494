// The open MIDI ports shared by the global selection and the 64 slots, the selections
// themselves, their reopening after a preset load, and the routing of incoming messages.
#pragma once

#include "devices/MidiManager.h"
#include "devices/MidiPortBackend.h"
#include "devices/MidiSlotState.h"
#include "devices/MidiVoiceSink.h"
#include "engine/EngineConstants.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace sonavor
{
// What the MIDI ports need of the screen. Message thread.
class MidiScreen
{
public:
    virtual ~MidiScreen() = default;
    // New contents of the device lists (cleaned and sorted).
    virtual void setMidiInputList (const juce::StringArray& names) = 0;
    virtual void setMidiOutputList (const juce::StringArray& names) = 0;
    // Selects the name in the global list (empty: its "none" entry). Selecting an entry
    // reports it back through MidiPorts::comboMidiInGlobalChanged / comboMidiOutGlobalChanged.
    virtual void selectGlobalMidiInput (const juce::String& name) = 0;
    virtual void selectGlobalMidiOutput (const juce::String& name) = 0;
    // Marks entry listId of the global list as open or not.
    virtual void showGlobalMidiInputOpen (int listId, bool isOpen) = 0;
    virtual void showGlobalMidiOutputOpen (int listId, bool isOpen) = 0;
    // A timed message, and a warning box titled with the application name.
    virtual void showMessage (const juce::String& text, int durationMs) = 0;
    virtual void showWarningBox (const juce::String& text) = 0;
};

class MidiPorts final : public MidiManagerListener, public MidiInputReceiver
{
public:
    // The name that stands for no device in the slots' and the global selection.
    static constexpr const char* kNoDeviceName = "<< no audio device >>";
    static constexpr int kMessageMs = 1000;
    static constexpr int kConnectionMessageMs = 2000;

    // backend, screen and voices outlive this object. Message thread.
    MidiPorts (MidiPortBackend& backend, MidiScreen& screen, MidiVoiceSink& voices);
    // Closes every input, then every output.
    ~MidiPorts() override;

    // Device lists (MidiManagerListener) -----------------------------------------
    // The screen gets the new list, the inputs that vanished are closed, and the first
    // new device (else the current global input) is selected as the global input.
    void midiInputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames) override;
    void midiOutputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames) override;

    // Selections from the screen (message thread) ----------------------------------
    // listId is the entry's number in the screen's list; an empty name or the no-device
    // name is its "none" entry: no global port then (the port stays open for the slots).
    // A device that fails to open shows a message and leaves the previous choice.
    void comboMidiInGlobalChanged (int listId, const juce::String& name);
    void comboMidiOutGlobalChanged (int listId, const juce::String& name);
    // Opens (or reuses) the named input as the global input; the previous one stays open.
    bool tryOpeningMidiInputGlobal (const juce::String& name);
    // listIndex 0 is the no-device entry. slot 0..63. A device that fails to open shows a
    // message and puts the slot back to no device.
    void comboMidiInSlotChanged (int slot, int listIndex, const juce::String& name);
    void comboMidiOutSlotChanged (int slot, int listIndex, const juce::String& name);

    // Preset load (message thread) --------------------------------------------------
    // Records the device a preset names for the slot without opening it; the slot has
    // no port until the reopen. slot 0..63.
    void setSlotInputName (int slot, const juce::String& name);
    void setSlotOutputName (int slot, const juce::String& name);
    // Opens every named slot input (and the global input); one warning box when any fails.
    // False when something failed.
    bool reopenSlotInputs();
    bool reopenSlotOutputs();

    // Closing (message thread) ------------------------------------------------------
    // Closes the open port of that name and clears it from the global selection and
    // every slot.
    void closeInput (const juce::String& name);
    void closeOutput (const juce::String& name);

    // The controller's 30 ms tick: shows "Connected " or "Disconnected " with the name for
    // 2000 ms when the global input changed since the last call. Message thread.
    void announceGlobalInputChange();

    // Incoming messages (MIDI input thread of the source) ------------------------------
    // The per-slot part for every slot listening to the source, then, for the global
    // input, the MIDI modules. Never blocks or allocates; any message, however short.
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;

    // Queries: the names and the pool on the message thread, the ports on any thread ---
    const juce::String& getMidiInputNameGlobal() const noexcept { return globalInputName; }
    const juce::String& getMidiOutputNameGlobal() const noexcept { return globalOutputName; }
    const juce::String& getSlotInputName (int slot) const { return slotInputNames[(size_t) slot]; }
    const juce::String& getSlotOutputName (int slot) const { return slotOutputNames[(size_t) slot]; }
    MidiInputPort* getGlobalInput() const noexcept { return globalInput.load (std::memory_order_acquire); }
    MidiInputPort* getSlotInput (int slot) const noexcept { return slotInputs[(size_t) slot].load (std::memory_order_acquire); }
    bool hasGlobalOutput() const;
    bool hasSlotOutput (int slot) const;
    int numOpenInputs() const noexcept { return (int) openInputs.size(); }
    int numOpenOutputs() const;

    // A slot's channels, colour controllers and clock. Any thread.
    MidiSlotState& slotState (int slot) noexcept { return slotStates[(size_t) slot]; }
    const MidiSlotState& slotState (int slot) const noexcept { return slotStates[(size_t) slot]; }

    // Sends to the global output or a slot's output when it has one; false otherwise.
    // Any thread; takes the output lock.
    bool sendToGlobalOutput (const juce::MidiMessage& message);
    bool sendToSlotOutput (int slot, const juce::MidiMessage& message);

private:
    static bool isNoDevice (const juce::String& name) { return name.isEmpty() || name == kNoDeviceName; }
    // The open port of that name, or a newly opened and started one; null when the device
    // is not in the system's list or refuses to open.
    MidiInputPort* openOrReuseInput (const juce::String& name);
    MidiOutputPort* openOrReuseOutput (const juce::String& name);
    void handleSlotMessage (MidiSlotState& state, const juce::uint8* data, int numBytes) noexcept;
    void closeAll();

    MidiPortBackend& backend;
    MidiScreen& screen;
    MidiVoiceSink& voices;

    // Inputs: the pool and the names belong to the message thread; the MIDI thread only
    // compares the source with the selections.
    std::vector<std::unique_ptr<MidiInputPort>> openInputs;
    std::atomic<MidiInputPort*> globalInput { nullptr };
    std::array<std::atomic<MidiInputPort*>, kNumSlots> slotInputs {};
    juce::String globalInputName, lastAnnouncedInputName;
    std::array<juce::String, kNumSlots> slotInputNames;

    // Outputs: everything below is guarded by outputLock.
    juce::CriticalSection outputLock;
    std::vector<std::unique_ptr<MidiOutputPort>> openOutputs;
    std::map<juce::String, MidiOutputPort*> outputsByName;
    MidiOutputPort* globalOutput = nullptr;
    std::array<MidiOutputPort*, kNumSlots> slotOutputs {};
    juce::String globalOutputName;
    std::array<juce::String, kNumSlots> slotOutputNames;

    std::array<MidiSlotState, kNumSlots> slotStates;
};
} // namespace sonavor
