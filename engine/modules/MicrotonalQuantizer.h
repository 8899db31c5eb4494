// MTQ: snaps a pitch control value to the nearest frequency of a scale built around a root.
#pragma once

#include "engine/ModuleProcessor.h"
#include "engine/modules/ScaleTable.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace sonavor
{
class MicrotonalQuantizer final : public ModuleProcessor
{
public:
    static constexpr int kPitchTarget = 51;           // "MTQ: Pitch"
    static constexpr float kReferenceHz = 130.81279f; // the frequency of control value 0.02325
    static constexpr float kDefaultRootHz = kReferenceHz;

    using ModuleProcessor::ModuleProcessor;

    int type() const noexcept override { return ModuleType::MTQ; }
    void exchangePatchState (ModuleProcessor& other) noexcept override
    {
        records.swap (static_cast<MicrotonalQuantizer&> (other).records);
    }
    void resetSlot (int slot) override;
    // Frees the tables and the ratio list of a slot that stops being a quantizer (message thread).
    void releaseResources (int slot) override;
    void applyTarget (int slot, int target, bool force, float x) noexcept override;
    void process (SlotIo& io) noexcept override;

    // mtqRootFreq (Hz, editor 1..5000) and mtqRootFreqFine (Hz, -50..50); the root is their
    // sum limited to 1..5000 Hz, and a changed root rebuilds the table (message or loader thread).
    bool setParameter (int slot, std::string_view id, int index, double value) override;
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override;
    // mtqScale: the path of the loaded scale file. Setting it only records the path; the
    // scale-file loader parses the file and hands the ratios to setScale.
    bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) override;
    std::optional<std::string> getTextParameter (int slot, std::string_view id, int index) const override;

    // Takes a parsed scale (ratios to the root, any order), builds its frequency table off
    // the audio thread and exchanges it with the live one under the slot's lock. Message or
    // loader thread; allocates.
    void setScale (int slot, ScaleRatios ratios, const std::string& path);
    // A failed load: no scale, an empty live table, so every input quantizes to -1.
    void clearScale (int slot);

    // For the editor and the scale view (message thread).
    bool isTableFull (int slot) const noexcept { return records[(size_t) slot].tableFull.get() != 0; }
    float rootHz (int slot) const noexcept { return records[(size_t) slot].rootHz.get(); }
    float inputHz (int slot) const noexcept { return records[(size_t) slot].lastInputHz.get(); }
    float quantizedHz (int slot) const noexcept { return records[(size_t) slot].quantizedHz.get(); }
    int chosenEntry (int slot) const noexcept { return records[(size_t) slot].chosenEntry.get(); }
    // Copies the live table (Hz, ascending) under the slot's lock. Allocates: message thread.
    std::vector<float> frequencyTable (int slot) const;

private:
    struct alignas (64) Record
    {
        juce::SpinLock tableLock;        // the live table: audio lookups against the exchange
        std::vector<float> liveTable;    // read by the audio thread under tableLock
        std::vector<float> buildingTable;  // loader side only
        ScaleRatios ratios;                // loader side only
        std::string scalePath;             // loader side only

        Relaxed<float> rootCoarseHz { kDefaultRootHz };  // stored mtqRootFreq
        Relaxed<float> rootFineHz { 0.0f };              // stored mtqRootFreqFine
        Relaxed<float> rootHz { kDefaultRootHz };        // their sum, 1..5000
        Relaxed<float> lastInputHz { 0.0f };  // 0 forces the next input to be quantized
        Relaxed<float> quantizedHz { 0.0f };
        Relaxed<float> output { 0.0f };       // "Out"
        Relaxed<int> chosenEntry { -1 };
        Relaxed<std::uint8_t> tableFull { 0 };
    };

    void quantize (Record& r, float x) noexcept;
    void updateRoot (int slot);
    void rebuildTable (Record& r);

    SlotRecords<Record> records;
    juce::CriticalSection loaderLock;  // the loader-side fields, between editing and preset loading
};
} // namespace sonavor
