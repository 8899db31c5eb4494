// The network page: the grid view, the lists of the current module's modulated
// parameters and modulation targets, and its two scopes (the slot under the cursor).
#pragma once

#include "gui/MarkedListBoxModel.h"
#include "gui/Oscilloscope.h"
#include "gui/TogglePatcher.h"

namespace sonavor
{
// Message thread, like every component.
class NetworkEditor : public juce::Component
{
public:
    NetworkEditor();

    TogglePatcher& getGrid() noexcept { return grid; }
    juce::ListBox& getParamList() noexcept { return modParamListBox; }
    juce::ListBox& getTargetList() noexcept { return modTargetListBox; }
    MarkedListBoxModel& getParamModel() noexcept { return paramModel; }
    MarkedListBoxModel& getTargetModel() noexcept { return targetModel; }
    Oscilloscope& getScope (int index) noexcept { return index == 0 ? scopeA : scopeB; }

    // Shows or hides both lists (hidden while no module is under the cursor).
    void showLists (bool visible);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    TogglePatcher grid;
    MarkedListBoxModel paramModel, targetModel;
    WholeRowListBox modParamListBox { "modParamListBox", &paramModel };
    WholeRowListBox modTargetListBox { "modTargetListBox", &targetModel };
    Oscilloscope scopeA, scopeB;
};
} // namespace sonavor
