// Reports of the module pages' lists, and their selection by "Sel".
#include "gui/SamplesListBoxModel.h"

#include "gui/ScreenFonts.h"

#include <cmath>

namespace sonavor
{
void SamplesListBoxModel::selectedRowsChanged (int lastRowSelected)
{
    // A selection is reported with open false. A cleared selection (-1) is not reported.
    if (listener != nullptr && lastRowSelected >= 0)
        listener->samplesListRowChosen (lastRowSelected, false);
}

void SamplesListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (listener != nullptr && row >= 0)
        listener->samplesListRowChosen (row, true);
}

void SamplesListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The base drawing is used when no directory flags are set (the plug-in list), for the
    // selected row, and for rows outside the items.
    if (directoryRows.empty() || selected || row < 0 || row >= getItems().size())
    {
        MarkedListBoxModel::paintListBoxItem (row, g, width, height, selected);
        return;
    }
    g.fillAll (juce::Colours::black);
    g.setColour (isDirectoryRow (row) ? juce::Colours::grey : juce::Colours::red);
    g.setFont (ScreenFonts::plain (height * 0.75f));
    g.drawText (getItems()[row], 6, 0, width - 8, height, juce::Justification::centredLeft, true);
}

int selectRowBySel (juce::ListBox& list, float value)
{
    const int rows = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
    // A value that is not finite counts as 0, so on a non-empty list it selects row 0.
    const float v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    // With 10 rows, 0.35 gives row 3 and 1.0 gives 10, which is limited to row 9.
    const int row = rows > 0 ? juce::jmin (rows - 1, (int) ((float) rows * v)) : -1;
    // An existing sole selection of the same row is left as it is; an empty list clears the
    // selection.
    if (row < 0)
        list.deselectAllRows();
    else if (list.getSelectedRow() != row || list.getNumSelectedRows() != 1)
        list.selectRow (row, false, true);
    return row;
}
} // namespace sonavor
