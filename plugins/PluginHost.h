// The plug-in operations of a slot: load from the list or by a preset's identifier,
// program selection, unload, and what the module page shows of the instance.
#pragma once

#include "plugins/PluginControl.h"
#include "plugins/PluginModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonavor
{
// Told what the operations did (message thread).
class PluginHostListener
{
public:
    virtual ~PluginHostListener() = default;
    // A timed message for the screen.
    virtual void showPluginMessage (const juce::String& text, int durationMs) = 0;
    // The slot's instance or its program changed: the module page shows the program list
    // and the description again.
    virtual void pluginChanged (int slot) = 0;
};

// Every operation runs on the message thread. An instance is created and prepared with no
// lock held and swapped into the slot under the slot's lock; the one it replaces is
// destroyed afterwards on the same thread. The audio side never waits for any of it.
class PluginHost final : public PluginControlSink
{
public:
    static constexpr int kMessageMs = 1000;
    // The block size an instance is prepared for before the device has started.
    static constexpr int kBlockSizeBeforeStart = 512;

    explicit PluginHost (PluginModule& module, PluginHostListener* listener = nullptr) noexcept
        : module (module), listener (listener)
    {
    }

    void setListener (PluginHostListener* newListener) noexcept { listener = newListener; }
    PluginModule& getModule() const noexcept { return module; }
    // A host of the same listener and window setting for another engine's plug-in
    // module (the spare engine a preset load builds its patch in).
    PluginHost withModule (PluginModule& other) const noexcept
    {
        PluginHost host (other, listener);
        host.createsWindows = createsWindows;
        return host;
    }
    // Whether a load also creates the plug-in's own window (on by default; a host with no
    // screen, such as the offline renderer, turns it off).
    void setCreatesWindows (bool create) noexcept { createsWindows = create; }

    // Loads the plug-in of row `row` of VST::listToAddTo into the slot (page key "Load1");
    // nothing for a row outside the list. On failure the slot is left without an instance
    // and "Failed to load VST: " + the reason is shown.
    bool loadSelectedPlugin (int slot, int row);
    // Loads the plug-in a preset names; nothing for an empty identifier. Only plug-ins the
    // scan found are loaded. On failure the slot has no instance, "Error loading VST: " +
    // the reason is shown, and the identifier is kept for the next save.
    bool loadPluginByIdentifier (int slot, const juce::String& fileOrIdentifier);
    // Program `program` of the slot's instance, under the slot's lock (page key "Load2");
    // nothing without an instance or for a program it does not have.
    void selectPluginProgram (int slot, int program);
    // Removes the instance and any kept reference (page key "Unload").
    void unloadPlugin (int slot);

    bool hasInstance (int slot) const noexcept;
    // The instance's name (the grid label); empty without one.
    juce::String getPluginName (int slot) const;
    // The instance's programs by number, empty without one.
    juce::StringArray getProgramNames (int slot) const;
    // The description text of the instance, empty without one.
    juce::String getDescriptionText (int slot) const;
    // The instance's own window, created when it was loaded; null without an instance, for a
    // plug-in without an editor of its own, or when windows are not created. It lives until
    // the next load, unload or reset of the slot.
    juce::AudioProcessorEditor* getPluginWindow (int slot) const noexcept;

    // PluginControlSink: queued for the slot's processing, which passes them on (each of
    // the two calls from one thread at a time: the panel delivers both on the message thread).
    void pluginEncoder (int slot, int encoder, float increment) noexcept override;
    void pluginKey (int slot, int parameterIndex, bool pressed) noexcept override;

private:
    bool load (int slot, const juce::PluginDescription* description, const juce::String& fileOrIdentifier,
               juce::String& error);
    void changed (int slot);

    PluginModule& module;
    PluginHostListener* listener;
    bool createsWindows = true;
};
} // namespace sonavor
