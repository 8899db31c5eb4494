// Row drawing and styling of the screen's lists.
#include "gui/MarkedListBoxModel.h"

#include "gui/ScreenFonts.h"

namespace sonavor
{
void MarkedListBoxModel::setItems (const juce::StringArray& texts)
{
    items = texts;
    marked.assign ((size_t) items.size(), false);
}

bool MarkedListBoxModel::setMarks (const std::vector<bool>& marks)
{
    bool changed = false;
    for (size_t i = 0; i < marked.size(); ++i)
    {
        const bool mark = i < marks.size() && marks[i];
        changed = changed || marked[i] != mark;
        marked[i] = mark;
    }
    return changed;
}

void MarkedListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= items.size())
        return;
    const bool highlighted = selected || isMarked (row);
    g.fillAll (highlighted ? juce::Colours::red : juce::Colours::black);
    g.setColour (highlighted ? juce::Colours::black : juce::Colours::white);
    g.setFont (ScreenFonts::plain (height * 0.6f));
    const auto& text = aliasItem.isNotEmpty() && items[row] == aliasItem ? aliasText : items[row];
    g.drawText (text, 6, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void MarkedListBoxModel::styleListBox (juce::ListBox& box, int rowHeight)
{
    box.setRowHeight (juce::jmax (1, rowHeight));
    box.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    box.setColour (juce::ListBox::outlineColourId, juce::Colours::red);
    box.setColour (juce::ListBox::textColourId, juce::Colours::white);
    box.setOutlineThickness (1);
    box.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::red);
}
} // namespace sonavor
