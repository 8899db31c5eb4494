// Test fixtures: a running engine with device-like input and output channels, and a
// stand-alone slot view for driving one module processor without the engine.
#pragma once

#include "engine/Catalog.h"
#include "engine/Sonavor.h"

#include <array>
#include <thread>
#include <vector>

namespace sonavor::test
{
// An engine started at the given block size and rate, with 24 device inputs and outputs.
class EngineHarness
{
public:
    explicit EngineHarness (int blockSize = 128, double sampleRateHz = 48000.0,
                            Sonavor::ProcessorFactory factory = createModuleProcessors)
        : engine (factory), blockSize (blockSize)
    {
        for (int c = 0; c < kNumIoChannels; ++c)
        {
            inputStorage[(size_t) c].assign ((size_t) blockSize, 0.0f);
            outputStorage[(size_t) c].assign ((size_t) blockSize, 0.0f);
            inputs[(size_t) c] = inputStorage[(size_t) c].data();
            outputs[(size_t) c] = outputStorage[(size_t) c].data();
        }
        engine.setBufferSize (blockSize, sampleRateHz);
        // Worker start-up (naming, priority, its log line) allocates; let it finish first.
        while (! engine.workersReady())
            std::this_thread::yield();
    }

    // Empties the slot and puts a module of the type into it.
    void addModule (int slot, int type)
    {
        engine.resetSlot (slot);
        engine.setType (slot, type);
    }

    // Connects the two slots (if they are not yet) and enables output `output` of the
    // source to modulate `target` of the destination, with the given scalings.
    void route (int source, int output, int destination, int target, float sendScaling = 1.0f,
                float receiveScaling = 1.0f)
    {
        auto& patch = engine.patch();
        if (! patch.isConnected (source, destination))
            patch.toggleConnection (source, destination);
        patch.setSend (source, output, target, true, sendScaling);
        patch.setReceive (destination, target, true, receiveScaling);
    }

    void unroute (int source, int output, int destination, int target)
    {
        engine.patch().setSend (source, output, target, false, 1.0f);
        engine.patch().setReceive (destination, target, false, 1.0f);
    }

    // Runs one block of the block function; selectedSlot goes to the scope.
    void runBlock (int selectedSlot = 64)
    {
        engine.process (selectedSlot, inputs.data(), kNumIoChannels, outputs.data(), kNumIoChannels, blockSize);
    }

    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            runBlock();
    }

    // Waits until the workers have finished the cycle started by the last block, so a
    // patch edit made next lands between two cycles, as it usually does on the panel.
    void settle() const
    {
        while (engine.cycleInFlight())
            std::this_thread::yield();
    }

    void setInput (int channel, float value)
    {
        std::fill (inputStorage[(size_t) channel].begin(), inputStorage[(size_t) channel].end(), value);
    }

    const std::vector<float>& output (int channel) const { return outputStorage[(size_t) channel]; }
    const std::vector<float>& input (int channel) const { return inputStorage[(size_t) channel]; }
    std::vector<float>& input (int channel) { return inputStorage[(size_t) channel]; }

    // The slot's outputs of the last completed cycle.
    std::vector<float> slotOutput (int slot, int channel) const
    {
        const float* p = engine.lastSlotOutput (slot, channel);
        return { p, p + blockSize };
    }

    Sonavor engine;
    const int blockSize;

private:
    std::array<std::vector<float>, kNumIoChannels> inputStorage, outputStorage;
    std::array<const float*, kNumIoChannels> inputs {};
    std::array<float*, kNumIoChannels> outputs {};
};

// One slot's SlotIo with its own buffers: drive a ModuleProcessor directly, with chosen
// modulation per target and sample.
class SlotFixture
{
public:
    explicit SlotFixture (int numSamples, int slot = 0) : numSamples (numSamples)
    {
        for (int c = 0; c < kMaxOutputs; ++c)
        {
            outputStorage[(size_t) c].assign ((size_t) numSamples, 0.0f);
            outputPointers[(size_t) c] = outputStorage[(size_t) c].data();
        }
        for (int t = 0; t < kNumTargets; ++t)
        {
            modulationStorage[(size_t) t].assign ((size_t) numSamples, 0.0f);
            modulationPointers[(size_t) t] = modulationStorage[(size_t) t].data();
            countdowns[(size_t) t] = (float) catalog::targetUpdateInterval (t);
        }
        io.slot = slot;
        io.numSamples = numSamples;
        io.outputs = outputPointers.data();
        io.modulation = modulationPointers.data();
        io.modulatedTargets = modulated.data();
        io.countdowns = countdowns.data();
        io.updateIntervals = TargetTables::get().updateIntervals.data();
        io.halfRanges = TargetTables::get().halfRanges.data();
    }

    // Sets the clamped modulation m (-1..1) of the target for every sample and marks it modulated.
    void modulate (int target, float m)
    {
        std::fill (modulationStorage[(size_t) target].begin(), modulationStorage[(size_t) target].end(), m);
        if (! io.isModulated (target))
            modulated[(size_t) io.numModulated++] = (std::uint8_t) target;
    }
    std::vector<float>& modulation (int target) { return modulationStorage[(size_t) target]; }

    // Clears the outputs (as the engine does) and runs the processor over the block.
    void run (ModuleProcessor& processor)
    {
        clearOutputs();
        processor.process (io);
    }

    void clearOutputs()
    {
        for (auto& c : outputStorage)
            std::fill (c.begin(), c.end(), 0.0f);
    }

    // Runs the processor over outputs that hold `fill` everywhere instead of zeros, to see
    // which channels and samples it writes.
    void runOver (ModuleProcessor& processor, float fill)
    {
        for (auto& c : outputStorage)
            std::fill (c.begin(), c.end(), fill);
        processor.process (io);
    }

    const std::vector<float>& output (int channel) const { return outputStorage[(size_t) channel]; }

    const int numSamples;
    SlotIo io;

private:
    std::array<std::vector<float>, kMaxOutputs> outputStorage;
    std::array<float*, kMaxOutputs> outputPointers {};
    std::array<std::vector<float>, kNumTargets> modulationStorage;
    std::array<const float*, kNumTargets> modulationPointers {};
    std::array<std::uint8_t, kNumTargets> modulated {};
    std::array<float, kNumTargets> countdowns {};
};

// The module context a processor built outside the engine reads. Large (the patch
// arrays): hold it with std::make_unique, not on the stack.
struct StandaloneContext
{
    PatchModel patch;
    std::array<Relaxed<float>, kNumMacros> macros {};
    ModuleContext context { patch, macros };
};
} // namespace sonavor::test
