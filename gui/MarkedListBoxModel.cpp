// Row drawing and styling of the screen's lists.
#include "gui/MarkedListBoxModel.h"

#include "gui/ScreenFonts.h"

#include <algorithm>

namespace sonavor
{
void MarkedListBoxModel::setItems (const juce::StringArray& texts)
{
    items = texts;
    // Items replace the whole list, and marks and counts are resized to one per row and cleared,
    // so earlier marks and numbers never carry over to the new texts.
    marked.assign ((size_t) items.size(), false);
    counts.assign ((size_t) items.size(), 0);
}

bool MarkedListBoxModel::setMarks (const std::vector<bool>& marks)
{
    bool changed = false;
    for (size_t i = 0; i < marked.size(); ++i)
    {
        // Rows past the end of marks are unmarked and extra entries in marks are ignored, so an
        // empty vector clears every mark.
        const bool mark = i < marks.size() && marks[i];
        // The comparison is made before the assignment, and once a row differs the result stays
        // true for the rest of the loop.
        changed = changed || marked[i] != mark;
        marked[i] = mark;
    }
    return changed;
}

bool MarkedListBoxModel::setCounts (std::span<const int> newCounts)
{
    const auto rows = (size_t) items.size();
    // Keeps counts one per row before comparing, so a later index into it stays in range.
    if (counts.size() != rows)
        counts.assign (rows, 0);
    bool changed = false;
    for (size_t i = 0; i < rows; ++i)
    {
        // Negative numbers are raised to 0, and 0 means no box is drawn for the row.
        const int count = i < newCounts.size() ? std::max (newCounts[i], 0) : 0;
        changed = changed || counts[i] != count;
        counts[i] = count;
    }
    return changed;
}

void MarkedListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the items, which the list box can ask for past the last row, paint nothing.
    if (row < 0 || row >= items.size())
        return;
    // A marked row looks exactly like the selected one.
    const bool highlighted = selected || isMarked (row);
    g.fillAll (highlighted ? juce::Colours::red : juce::Colours::black);
    int textWidth = width - 8;
    if (const int count = getCount (row); count > 0)
    {
        // A square at the right end, its number white on black: on a red row it reads as a
        // black box, on a black row a red outline sets it off.
        const int side = height - 6;
        // For a row 40 high: side 34, box from x = width - 38 with 3 pixels above and below it.
        const juce::Rectangle<int> box (width - side - 4, 3, side, side);
        g.setColour (juce::Colours::black);
        g.fillRect (box);
        g.setColour (highlighted ? juce::Colours::black : juce::Colours::red);
        g.drawRect (box, 2);
        g.setColour (juce::Colours::white);
        g.setFont (ScreenFonts::plain (side * 0.8f));
        g.drawFittedText (juce::String (count), box, juce::Justification::centred, 1, 0.5f);
        // The row text then ends 10 pixels left of the box instead of running under it.
        textWidth = box.getX() - 10;
    }
    g.setColour (highlighted ? juce::Colours::black : juce::Colours::white);
    g.setFont (ScreenFonts::plain (height * 0.6f));
    // The alias applies only once a non-empty item was given, and every row equal to it shows the
    // alias.
    const auto& text = aliasItem.isNotEmpty() && items[row] == aliasItem ? aliasText : items[row];
    g.drawText (text, 6, 0, textWidth, height, juce::Justification::centredLeft, true);
}

void MarkedListBoxModel::styleListBox (juce::ListBox& box, int rowHeight)
{
    // A row height of 0 or less becomes 1.
    box.setRowHeight (juce::jmax (1, rowHeight));
    box.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    box.setColour (juce::ListBox::outlineColourId, juce::Colours::red);
    box.setColour (juce::ListBox::textColourId, juce::Colours::white);
    box.setOutlineThickness (1);
    box.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::red);
}

void WholeRowListBox::resized()
{
    juce::ListBox::resized();
    auto* view = getViewport();
    // For a viewport 330 high with 40-pixel rows: 8 rows, so the viewport is cut to 320 and the
    // 10-pixel strip below stays empty.
    const int rows = view->getHeight() / juce::jmax (1, getRowHeight());
    // When not even one row fits, the viewport keeps its size.
    if (rows >= 1)
        view->setSize (view->getWidth(), rows * getRowHeight());
}
} // namespace sonavor
