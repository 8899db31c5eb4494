// The depth page's list and values.
#include "gui/DepthEditor.h"

#include "engine/Catalog.h"
#include "gui/ScreenFonts.h"

#include <cmath>

namespace sonavor
{
DepthEditor::DepthEditor()
{
    setName ("DepthEditor");
    setOpaque (true);
    juce::StringArray names;
    // One list row per modulation target, in target order.
    for (int t = 0; t < kNumTargets; ++t)
        names.add (catalog::targetName (t));
    targetModel.setItems (names);
    MarkedListBoxModel::styleListBox (targetList, 35);
    addAndMakeVisible (targetList);
    for (auto& label : values)
    {
        label.setFont (ScreenFonts::monospaced (28.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::outlineColourId, juce::Colour (95, 95, 95));
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }
    // An all-zero array fills every value label with "k: 0.000" before any slot is shown.
    setDepths ({});
    setSize (1600, 340);
}

void DepthEditor::setDepths (const std::array<float, kValues>& depths)
{
    for (int k = 0; k < kValues; ++k)
    {
        // NaN or infinity shows as 0 rather than as text such as "nan".
        const float v = std::isfinite (depths[(size_t) k]) ? depths[(size_t) k] : 0.0f;
        values[(size_t) k].setText (juce::String::formatted ("%d: %.3f", k + 1, (double) v), juce::dontSendNotification);
    }
}

void DepthEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void DepthEditor::resized()
{
    // Eight whole rows of 35 px, so that no row is cut.
    targetList.setBounds (8, 8, 420, 8 * 35 + 2);
    const int x0 = 448, w = 250, h = 70;
    for (int k = 0; k < kValues; ++k)
        values[(size_t) k].setBounds (x0 + (k % 4) * (w + 8), 8 + (k / 4) * (h + 8), w, h);
}
} // namespace sonavor
