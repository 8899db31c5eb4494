// The plug-in module type (VST): eight routed inputs into a hosted plug-in, whatever it
// leaves in the first eight channels as the outputs "Out1" … "Out8".
#pragma once

#include "engine/ModuleProcessor.h"
#include "engine/modules/ModuleRegistry.h"
#include "plugins/VST.h"

#include <array>
#include <memory>

namespace sonavor
{
class Sonavor;

class PluginModule final : public ModuleProcessor
{
public:
    static constexpr int kNumInputs = 8;
    static constexpr int kFirstInputTarget = 59;   // "VST: In1"; "VST: In8" is 66

    explicit PluginModule (const ModuleContext& context);
    ~PluginModule() override;

    int type() const noexcept override { return ModuleType::VST; }
    // The instances, their windows and kept references change hands with the records.
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        std::swap (records, static_cast<PluginModule&> (other).records);
    }

    // Message thread: a slot reset or a reset of a VST slot destroys the instance and
    // forgets any kept reference.
    void resetSlot (int slot) override;
    void releaseResources (int slot) override;

    // Device start, workers stopped: the engine's rate, then the block size; an existing
    // instance is prepared again for both.
    void setSampleRate (int slot, float sampleRateHz) override;
    void prepare (int slot, int blockSize) override;

    // The inputs are copied per block in process; the targets hold no state.
    void applyTarget (int, int, bool, float) noexcept override {}
    // Audio thread or worker: routes the modulated inputs "VST: In1" … "In8" into channels
    // 0..7, applies the panel's queued parameter changes and lets the instance process the
    // buffer in place. Silence when there is no instance or its lock is busy.
    void process (SlotIo& io) noexcept override;

    // "vstProgramNum": the instance's program (the preset's restore sets it under the
    // lock); "vstFileOrId": the instance's file-or-identifier. Without an instance both
    // are the kept reference of a preset whose plug-in could not be loaded (-1 and empty
    // when there is none). Setting "vstFileOrId" only records it; loads go through
    // PluginHost. Message thread.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;
    bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) override;
    std::optional<std::string> getTextParameter (int slot, std::string_view id, int index) const override;

    // The slot's record (message thread; the instance only under its lock).
    VST& record (int slot) noexcept { return *records[(size_t) slot]; }
    const VST& record (int slot) const noexcept { return *records[(size_t) slot]; }

    // Puts a prepared instance (or none) and its window (or none) into the slot under its
    // lock and destroys the previous window and then the previous instance after the swap,
    // on the calling thread. Message thread.
    void swapInstance (int slot, std::unique_ptr<juce::AudioPluginInstance> next, const juce::String& fileOrIdentifier,
                       std::unique_ptr<juce::AudioProcessorEditor> nextWindow = nullptr);

private:
    std::array<std::unique_ptr<VST>, kNumSlots> records;
};

// The registry of every module family with the plug-in module in place of the silent
// stand-in of the VST type: the factory the instrument builds its engine with.
ModuleProcessorSet createModuleProcessorsWithPlugins (const ModuleContext& context);

// The engine's plug-in module, or null when the engine was built without it.
PluginModule* pluginModuleOf (Sonavor& engine) noexcept;
} // namespace sonavor
