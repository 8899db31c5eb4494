// Module family: envelopes, levels and the device connections (OUT, INP, ENV, EFL, SWI, VCA).
#pragma once

#include "engine/ModuleProcessor.h"

namespace sonavor
{
// OUT: the 24 "OUT: In" targets, passed to output channels 1..24 that the block function
// sums into the device outputs. The stored outCh8 matrix is kept for presets only.
class OutputModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::OUT; }
    void resetSlot (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // outCh8: index = input row * 24 + device channel.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Output channel 0..23 fed by an "OUT: In" target, or -1 for any other target.
    static int channelOfTarget (int target) noexcept;

private:
    struct Record
    {
        std::array<float, kNumIoChannels> inputs {};  // working values of "OUT: In1".."In24"
        std::array<Relaxed<std::uint8_t>, kNumIoChannels * kNumIoChannels> outCh8 {};
    };
    std::array<Record, kNumSlots> records;
};
} // namespace sonavor
