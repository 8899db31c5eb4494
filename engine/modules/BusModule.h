// BUS: the shared-bus module. Its processing lives in the block engine; this holds its
// two bus numbers and answers its parameters.
#pragma once

#include "engine/ModuleProcessor.h"

namespace sonavor
{
class BusModule final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::BUS; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<BusModule&> (other).records);
    }
    void resetSlot (int slot) override;
    void applyTarget (int, int, bool, float) noexcept override {}  // direct targets, read by the engine
    void process (SlotIo&) noexcept override {}                    // processed by the block function

    // buDest and buSrc are shown and stored as 1..64; held as bus numbers 0..63.
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    int destinationBus (int slot) const noexcept { return records[(size_t) slot].dest.get(); }
    int sourceBus (int slot) const noexcept { return records[(size_t) slot].src.get(); }

private:
    struct alignas (64) Record
    {
        Relaxed<int> dest { 0 };
        Relaxed<int> src { 0 };
    };
    SlotRecords<Record> records;
};
} // namespace sonavor
