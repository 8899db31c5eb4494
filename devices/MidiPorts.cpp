// The open MIDI ports shared by the global selection and the 64 slots, the selections
// themselves, their reopening after a preset load, and the routing of incoming messages.
#include "devices/MidiPorts.h"

#include <algorithm>

namespace sonavor
{
namespace
{
    constexpr const char* kInputsFailedWarning =
        "Failed to open one or more MIDI inputs: they might be in use by another application or were not found in the device list!";
    constexpr const char* kOutputsFailedWarning =
        "Failed to open one or more MIDI outputs: they might be in use by another application or were not found in the device list!";
    constexpr const char* kSlotInputFailed =
        "Failed to open MIDI Input: device in use by other application or not found in device list!";
    constexpr const char* kSlotOutputFailed =
        "Failed to open MIDI Output: device in use by other application or not found in device list!";
} // namespace

// Holds references only; the backend, screen and voice sink must outlive this object, which owns
// nothing else until ports are opened.
MidiPorts::MidiPorts (MidiPortBackend& b, MidiScreen& s, MidiVoiceSink& v) : backend (b), screen (s), voices (v) {}

MidiPorts::~MidiPorts()
{
    // Closes every input before any output, so no incoming message is routed while the outputs are
    // being torn down.
    closeAll();
}

void MidiPorts::closeAll()
{
    // The selections are cleared before the pool is emptied, so a message still being delivered
    // while a port is deleted matches no slot and no global input.
    globalInput.store (nullptr, std::memory_order_release);
    for (auto& input : slotInputs)
        input.store (nullptr, std::memory_order_release);
    openInputs.clear();

    // Every output pointer is cleared under the lock, so a sender on another thread either
    // finishes its send first or finds no port.
    const juce::ScopedLock lock (outputLock);
    globalOutput = nullptr;
    slotOutputs.fill (nullptr);
    outputsByName.clear();
    openOutputs.clear();
}

//==============================================================================
// Device lists

void MidiPorts::midiInputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames)
{
    // The screen gets the new list first; then each name present before but missing now has its
    // input closed, which clears it from the global selection and from every slot using it.
    screen.setMidiInputList (newNames);
    for (const auto& name : oldNames)
        if (! newNames.contains (name))
            closeInput (name);

    // The first name in the new list that was not in the old one becomes the global pick. For old
    // {A, B} and new {B, C}, A is closed and C is selected. With no new name, the current global
    // name is reselected, and it is empty when its device just vanished.
    juce::String pick = globalInputName;
    for (const auto& name : newNames)
        if (! oldNames.contains (name))
        {
            pick = name;
            break;
        }
    // The screen reports the selection back through comboMidiInGlobalChanged, which does the
    // actual opening.
    screen.selectGlobalMidiInput (pick);
}

void MidiPorts::midiOutputsChanged (const juce::StringArray& oldNames, const juce::StringArray& newNames)
{
    screen.setMidiOutputList (newNames);
    for (const auto& name : oldNames)
        if (! newNames.contains (name))
            closeOutput (name);

    // Same choice as for inputs: the first new output, otherwise the current global output's name.
    juce::String pick = getMidiOutputNameGlobal();
    for (const auto& name : newNames)
        if (! oldNames.contains (name))
        {
            pick = name;
            break;
        }
    screen.selectGlobalMidiOutput (pick);
}

//==============================================================================
// Opening

MidiInputPort* MidiPorts::openOrReuseInput (const juce::String& name)
{
    // The system's list is checked before the pool, so a device that is no longer present is never
    // handed out even if a port of that name is still open.
    if (! backend.getInputNames().contains (name))
        return nullptr;
    for (auto& input : openInputs)
        if (input->getName() == name)
            return input.get();
    auto input = backend.openInput (name, *this);
    if (input == nullptr)
        return nullptr;
    // Started before it joins the pool; every pooled input is therefore already running.
    input->start();
    openInputs.push_back (std::move (input));
    return openInputs.back().get();
}

MidiOutputPort* MidiPorts::openOrReuseOutput (const juce::String& name)
{
    if (! backend.getOutputNames().contains (name))
        return nullptr;
    {
        // The lock covers only the lookup; the device is opened after it is released.
        const juce::ScopedLock lock (outputLock);
        if (auto found = outputsByName.find (name); found != outputsByName.end())
            return found->second;
    }
    // Opened outside the lock: a sender never waits for a device to open.
    auto output = backend.openOutput (name);
    if (output == nullptr)
        return nullptr;
    // Pool and name map are updated together under one lock so that closeOutput always finds both
    // or neither.
    const juce::ScopedLock lock (outputLock);
    auto* port = output.get();
    openOutputs.push_back (std::move (output));
    outputsByName[name] = port;
    return port;
}

bool MidiPorts::tryOpeningMidiInputGlobal (const juce::String& name)
{
    if (! backend.getInputNames().contains (name))
    {
        juce::Logger::writeToLog ("tryOpeningMidiInputGlobal: device with name " + name + " not found in device list!");
        return false;
    }
    // A port already in the pool, for example one a slot uses, is shared rather than opened a
    // second time.
    for (auto& input : openInputs)
        if (input->getName() == name)
        {
            globalInput.store (input.get(), std::memory_order_release);
            globalInputName = name;
            juce::Logger::writeToLog ("tryOpeningMidiInputGlobal: device " + name + " already open, reusing");
            return true;
        }

    auto input = backend.openInput (name, *this);
    if (input == nullptr)
    {
        juce::Logger::writeToLog ("tryOpeningMidiInputGlobal: failed to open " + name);
        return false;
    }
    auto* port = input.get();
    openInputs.push_back (std::move (input));
    // The selection is published before start(), so the very first message the port delivers is
    // already routed to the voices.
    globalInput.store (port, std::memory_order_release);
    port->start();
    globalInputName = name;
    juce::Logger::writeToLog ("tryOpeningMidiInputGlobal: opened " + name);
    return true;
}

void MidiPorts::comboMidiInGlobalChanged (int listId, const juce::String& name)
{
    bool isOpen = false;
    // An empty name or the no-device name only drops the selection; the port stays open, and
    // isOpen stays false for the screen.
    if (isNoDevice (name))
    {
        // No global input: the port stays in the pool for the slots that use it.
        globalInput.store (nullptr, std::memory_order_release);
        globalInputName.clear();
    }
    else
    {
        juce::Logger::writeToLog ("comboMidiInGlobalChanged: calling tryOpeningMidiInputGlobal for " + name);
        // On failure the global input and its name keep their previous values.
        isOpen = tryOpeningMidiInputGlobal (name);
        if (! isOpen)
            screen.showMessage ("Failed to open input " + juce::String (listId) + ": in use or not found: " + name, kMessageMs);
    }
    screen.showGlobalMidiInputOpen (listId, isOpen);
}

void MidiPorts::comboMidiOutGlobalChanged (int listId, const juce::String& name)
{
    bool isOpen = false;
    if (isNoDevice (name))
    {
        // The name is cleared under the lock as well, because closeOutput reads it there.
        const juce::ScopedLock lock (outputLock);
        globalOutput = nullptr;
        globalOutputName.clear();
    }
    else if (auto* port = openOrReuseOutput (name))
    {
        const juce::ScopedLock lock (outputLock);
        globalOutput = port;
        globalOutputName = name;
        isOpen = true;
    }
    else
    {
        screen.showMessage ("Failed to open output " + juce::String (listId) + ": in use or not found: " + name, kMessageMs);
    }
    screen.showGlobalMidiOutputOpen (listId, isOpen);
}

void MidiPorts::comboMidiInSlotChanged (int slot, int listIndex, const juce::String& name)
{
    if (! isSlot (slot))
        return;
    auto& input = slotInputs[(size_t) slot];
    // Entry 0 detaches the slot without closing anything and records the name the screen passed.
    if (listIndex == 0)
    {
        input.store (nullptr, std::memory_order_release);
        slotInputNames[(size_t) slot] = name;
        return;
    }
    if (auto* port = openOrReuseInput (name))
    {
        input.store (port, std::memory_order_release);
        slotInputNames[(size_t) slot] = name;
        return;
    }
    // On failure the slot is detached and its name becomes the no-device name, so a later reopen
    // skips it.
    input.store (nullptr, std::memory_order_release);
    slotInputNames[(size_t) slot] = kNoDeviceName;
    screen.showMessage (kSlotInputFailed, kMessageMs);
}

void MidiPorts::comboMidiOutSlotChanged (int slot, int listIndex, const juce::String& name)
{
    if (! isSlot (slot))
        return;
    // The device is opened before the lock is taken; only the slot's pointer and name are swapped
    // under it.
    auto* port = listIndex == 0 ? nullptr : openOrReuseOutput (name);
    const bool failed = listIndex != 0 && port == nullptr;
    {
        const juce::ScopedLock lock (outputLock);
        slotOutputs[(size_t) slot] = port;
        slotOutputNames[(size_t) slot] = failed ? juce::String (kNoDeviceName) : name;
    }
    if (failed)
        screen.showMessage (kSlotOutputFailed, kMessageMs);
}

//==============================================================================
// Preset load

void MidiPorts::setSlotInputName (int slot, const juce::String& name)
{
    if (! isSlot (slot))
        return;
    // The slot stops receiving at once; the name is only recorded and waits for reopenSlotInputs.
    slotInputs[(size_t) slot].store (nullptr, std::memory_order_release);
    slotInputNames[(size_t) slot] = name;
}

void MidiPorts::setSlotOutputName (int slot, const juce::String& name)
{
    if (! isSlot (slot))
        return;
    const juce::ScopedLock lock (outputLock);
    slotOutputs[(size_t) slot] = nullptr;
    slotOutputNames[(size_t) slot] = name;
}

bool MidiPorts::reopenSlotInputs()
{
    bool anyFailed = false;
    for (int s = 0; s < kNumSlots; ++s)
    {
        // A copy, since openOrReuseInput may run for a while and the slot's name should not be
        // read through a reference meanwhile.
        const auto name = slotInputNames[(size_t) s];
        if (isNoDevice (name))
            continue;
        // A failed slot keeps the preset's device name, so a later reopen can find it.
        auto* port = openOrReuseInput (name);
        slotInputs[(size_t) s].store (port, std::memory_order_release);
        anyFailed = anyFailed || port == nullptr;
    }
    // The global input is reopened after the slots, so it can reuse a port a slot has just opened.
    if (! isNoDevice (globalInputName) && ! tryOpeningMidiInputGlobal (globalInputName))
        anyFailed = true;
    if (anyFailed)
        screen.showWarningBox (kInputsFailedWarning);
    return ! anyFailed;
}

bool MidiPorts::reopenSlotOutputs()
{
    bool anyFailed = false;
    for (int s = 0; s < kNumSlots; ++s)
    {
        juce::String name;
        {
            const juce::ScopedLock lock (outputLock);
            // The name is copied under the lock and the lock is released before opening, because
            // openOrReuseOutput takes the lock itself and opens the device outside it.
            name = slotOutputNames[(size_t) s];
        }
        if (isNoDevice (name))
            continue;
        auto* port = openOrReuseOutput (name);
        {
            const juce::ScopedLock lock (outputLock);
            slotOutputs[(size_t) s] = port;
        }
        anyFailed = anyFailed || port == nullptr;
    }
    if (anyFailed)
        screen.showWarningBox (kOutputsFailedWarning);
    return ! anyFailed;
}

//==============================================================================
// Closing

void MidiPorts::closeInput (const juce::String& name)
{
    // The global name is cleared even when no port of that name is open, so a name left over from
    // a failed open does not stay selected.
    if (globalInputName == name)
    {
        globalInput.store (nullptr, std::memory_order_release);
        globalInputName.clear();
    }
    auto found = std::find_if (openInputs.begin(), openInputs.end(), [&] (const auto& p) { return p->getName() == name; });
    if (found == openInputs.end())
        return;

    auto* port = found->get();
    MidiInputPort* expected = port;
    // Only selections that point at this exact port are nulled; a selection that has already moved
    // to another port keeps it. The slot names are cleared only for the slots that were actually
    // detached.
    globalInput.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
    for (int s = 0; s < kNumSlots; ++s)
    {
        expected = port;
        if (slotInputs[(size_t) s].compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel))
            slotInputNames[(size_t) s].clear();
    }
    // Deleting the port stops it and waits for a message it may be delivering.
    openInputs.erase (found);
}

void MidiPorts::closeOutput (const juce::String& name)
{
    std::unique_ptr<MidiOutputPort> closing;
    {
        const juce::ScopedLock lock (outputLock);
        // As with inputs, the global name is cleared even if the output was never opened.
        if (globalOutputName == name)
        {
            globalOutput = nullptr;
            globalOutputName.clear();
        }
        auto found = outputsByName.find (name);
        if (found == outputsByName.end())
            return;
        auto* port = found->second;
        outputsByName.erase (found);
        if (globalOutput == port)
            globalOutput = nullptr;
        for (int s = 0; s < kNumSlots; ++s)
            if (slotOutputs[(size_t) s] == port)
            {
                slotOutputs[(size_t) s] = nullptr;
                slotOutputNames[(size_t) s].clear();
            }
        // The owning pointer is moved out of the pool under the lock, so the port leaves every
        // table in a single step.
        auto owned = std::find_if (openOutputs.begin(), openOutputs.end(), [&] (const auto& p) { return p.get() == port; });
        if (owned != openOutputs.end())
        {
            closing = std::move (*owned);
            openOutputs.erase (owned);
        }
    }
    // Closed outside the lock: nobody can reach the port any more.
    closing.reset();
}

void MidiPorts::announceGlobalInputChange()
{
    // Called on every tick, but it shows a message only when the name differs from the last one
    // announced. Going from "Keys" to empty shows "Disconnected Keys"; going from empty to "Pads"
    // shows "Connected Pads".
    if (globalInputName == lastAnnouncedInputName)
        return;
    if (globalInputName.isNotEmpty())
        screen.showMessage ("Connected " + globalInputName, kConnectionMessageMs);
    else
        screen.showMessage ("Disconnected " + lastAnnouncedInputName, kConnectionMessageMs);
    lastAnnouncedInputName = globalInputName;
}

//==============================================================================
// Outputs in use

bool MidiPorts::hasGlobalOutput() const
{
    const juce::ScopedLock lock (outputLock);
    return globalOutput != nullptr;
}

bool MidiPorts::hasSlotOutput (int slot) const
{
    const juce::ScopedLock lock (outputLock);
    return isSlot (slot) && slotOutputs[(size_t) slot] != nullptr;
}

int MidiPorts::numOpenOutputs() const
{
    const juce::ScopedLock lock (outputLock);
    return (int) openOutputs.size();
}

bool MidiPorts::sendToGlobalOutput (const juce::MidiMessage& message)
{
    // The lock is held across the send, so closeOutput cannot delete the port in the middle of a
    // send, and sends from several threads run one at a time as the output port requires.
    const juce::ScopedLock lock (outputLock);
    if (globalOutput == nullptr)
        return false;
    globalOutput->sendMessageNow (message);
    return true;
}

bool MidiPorts::sendToSlotOutput (int slot, const juce::MidiMessage& message)
{
    const juce::ScopedLock lock (outputLock);
    if (! isSlot (slot) || slotOutputs[(size_t) slot] == nullptr)
        return false;
    slotOutputs[(size_t) slot]->sendMessageNow (message);
    return true;
}

//==============================================================================
// Incoming messages (MIDI input thread)

void MidiPorts::handleSlotMessage (MidiSlotState& state, const juce::uint8* data, int numBytes) noexcept
{
    // The caller guarantees at least one byte and that it is a status byte; only control change,
    // start and clock are acted on, and every other message is ignored here.
    const int status = data[0];
    if ((status & 0xF0) == 0xB0)
    {
        // A control change needs its two data bytes, and colourByController 0 switches controller
        // colours off for this slot.
        if (numBytes < 3 || state.colourByController.get() == 0)
            return;
        // Channel -1 accepts every channel; otherwise only the low nibble of the status byte must
        // match.
        const int channel = state.inputChannel.get();
        if (channel != -1 && channel != (status & 0x0F))
            return;
        const int number = data[1] & 0x7F;
        const int value = data[2] & 0x7F;
        // Every colour index mapped to this controller number is set, so one controller can drive
        // several colours. The byte is double the 7-bit value, so value 127 gives 254.
        for (size_t k = 0; k < state.colourControllers.size(); ++k)
            if (state.colourControllers[k].get() == number)
            {
                state.colourValues[k] = value;
                state.colourBytes[k] = (std::uint8_t) (value * 2);
            }
    }
    else if (status == 0xFA)
    {
        // Start resets the count and gives a tick at once, so counting resumes from the beginning
        // of a period.
        state.clockCounter = 0;
        state.clockTick.store (1, std::memory_order_relaxed);
    }
    else if (status == 0xF8)
    {
        const int counter = (state.clockCounter.get() + 1) % MidiSlotState::kClockCounterWrap;
        state.clockCounter = counter;
        // A division below 1/24 (or not a number) would make the period 0: tick on every clock.
        const float division = state.clockDivision.get();
        // The period is 24 clocks times the division: a division of 0.25 gives period 6, so a tick
        // on every sixth clock, and a division of 1/24 gives 1.
        const int period = division >= 1.0f / 24.0f && division < 1.0e6f ? (int) (24.0f * division) : 1;
        if (counter % std::max (1, period) == 0)
            state.clockTick.store (1, std::memory_order_relaxed);
    }
}

void MidiPorts::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int numBytes = message.getRawDataSize();
    // Running-status data bytes, empty messages and unknown sources are dropped before any
    // routing.
    if (source == nullptr || data == nullptr || numBytes < 1 || (data[0] & 0x80) == 0)
        return;

    // One source can feed several slots; each slot that selected it handles the message with its
    // own state.
    for (int s = 0; s < kNumSlots; ++s)
        if (slotInputs[(size_t) s].load (std::memory_order_acquire) == source)
            handleSlotMessage (slotStates[(size_t) s], data, numBytes);

    // System exclusive messages reach the slots but are never passed to the voices.
    if (globalInput.load (std::memory_order_acquire) == source && data[0] != 0xF0)
        voices.handleModuleMidi (message);
}
} // namespace sonavor
