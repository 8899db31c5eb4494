// The modulation depth page: the list of the 196 modulation targets and the 16 depth
// values of the current slot.
#pragma once

#include "gui/MarkedListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sonavor
{
// Message thread, like every component.
class DepthEditor final : public juce::Component
{
public:
    static constexpr int kValues = 16;
    // The slot's depth entries shown: the depth page's columns "Cube 1" .. "Cube 16".
    static constexpr int kFirstIndex = 8;

    DepthEditor();
    // The slot's 16 depth values (non-finite ones show as 0).
    void setDepths (const std::array<float, kValues>& values);
    juce::ListBox& getTargetList() noexcept { return targetList; }
    MarkedListBoxModel& getTargetModel() noexcept { return targetModel; }
    const juce::Label& getValueLabel (int k) const { return values[(size_t) juce::jlimit (0, kValues - 1, k)]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    MarkedListBoxModel targetModel;
    juce::ListBox targetList { "depthTargetListBox", &targetModel };
    std::array<juce::Label, kValues> values;
};
} // namespace sonavor
