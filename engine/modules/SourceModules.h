// Module family: signal sources that generate rather than process (NOI, LFO, WTO, DCG, MAC).
#pragma once

#include "engine/ModuleProcessor.h"

namespace sonavor
{
// DCG: a constant level on "Out".
class DcGenerator final : public ModuleProcessor
{
public:
    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::DCG; }
    void resetSlot (int slot) override;
    void applyTarget (int, int, bool, float) noexcept override {}  // owns no targets
    void process (SlotIo& io) noexcept override;

    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;

    // Stores dcLevel and sets the working level to it, limited to -1..1.
    void setLevel (int slot, float dcLevel) noexcept;

private:
    struct Record
    {
        Relaxed<float> dcLevel { 0.5f };  // stored parameter
        Relaxed<float> level { 0.5f };    // working copy, -1..1
    };
    std::array<Record, kNumSlots> records;
};
} // namespace sonavor
