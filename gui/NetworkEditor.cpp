// The network page's children at their places.
#include "gui/NetworkEditor.h"

#include "engine/Catalog.h"

namespace sonavor
{
NetworkEditor::NetworkEditor()
{
    setName ("NetworkEditor");
    setSize (1600, 424);
    setOpaque (true);
    // Both list models get the same names: every target index from 0 through kTargetNone
    // inclusive, so kTargetNone's own name is the last row.
    juce::StringArray names;
    for (int t = 0; t <= kTargetNone; ++t)
        names.add (catalog::targetName (t));
    paramModel.setItems (names);
    targetModel.setItems (names);
    // The lists are added but left hidden; they appear only through showLists.
    for (auto* list : { &modParamListBox, &modTargetListBox })
    {
        MarkedListBoxModel::styleListBox (*list, 35);
        addChildComponent (list);
    }
    addAndMakeVisible (grid);
    addAndMakeVisible (scopeA);
    addAndMakeVisible (scopeB);
}

void NetworkEditor::showLists (bool visible)
{
    modParamListBox.setVisible (visible);
    modTargetListBox.setVisible (visible);
}

void NetworkEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void NetworkEditor::resized()
{
    // Fixed places for the 1600 x 424 size set in the constructor: the grid on the left, the two
    // lists side by side on the right, and the scopes below them.
    grid.setBounds (8, 24, 904, 312);
    modParamListBox.setBounds (920, 8, 280, 192);
    modTargetListBox.setBounds (1208, 8, 280, 192);
    scopeA.setBounds (920, 205, 280, 125);
    scopeB.setBounds (1209, 205, 280, 125);
}
} // namespace sonavor
