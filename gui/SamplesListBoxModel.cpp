// Reports of the module pages' lists, and their selection by "Sel".
#include "gui/SamplesListBoxModel.h"

#include <cmath>

namespace sonavor
{
void SamplesListBoxModel::selectedRowsChanged (int lastRowSelected)
{
    if (listener != nullptr && lastRowSelected >= 0)
        listener->samplesListRowChosen (lastRowSelected, false);
}

void SamplesListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (listener != nullptr && row >= 0)
        listener->samplesListRowChosen (row, true);
}

int selectRowBySel (juce::ListBox& list, float value)
{
    const int rows = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
    const float v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    const int row = rows > 0 ? juce::jmin (rows - 1, (int) ((float) rows * v)) : -1;
    if (row < 0)
        list.deselectAllRows();
    else if (list.getSelectedRow() != row || list.getNumSelectedRows() != 1)
        list.selectRow (row, false, true);
    return row;
}
} // namespace sonavor
