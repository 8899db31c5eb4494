// The list model of the sample, scale and plug-in lists on the module pages: rows of
// texts in the screen's list colours, whose selection and double-click are reported.
#pragma once

#include "gui/MarkedListBoxModel.h"

namespace sonavor
{
// Told of a row chosen in a module page's list. Message thread.
class SamplesListBoxModelListener
{
public:
    virtual ~SamplesListBoxModelListener() = default;
    // open: true for a double-click (load the row's file), false for a selection.
    virtual void samplesListRowChosen (int row, bool open) = 0;
};

// Message thread.
class SamplesListBoxModel final : public MarkedListBoxModel
{
public:
    void setListener (SamplesListBoxModelListener* l) noexcept { listener = l; }
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    // Which rows are directories: drawn grey, the files red, each at three quarters of the
    // row height (the selected row as every list draws it). Without it (the plug-in list)
    // the rows are drawn as in every list.
    void setDirectoryRows (std::vector<bool> directories) { directoryRows = std::move (directories); }
    bool isDirectoryRow (int row) const noexcept { return row >= 0 && row < (int) directoryRows.size() && directoryRows[(size_t) row]; }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

private:
    SamplesListBoxModelListener* listener = nullptr;
    std::vector<bool> directoryRows;
};

// Selects the row that a "Sel" value 0..1 points at in the list: row = rows x value,
// limited to rows - 1, truncated; an empty list (or a value that is not finite) selects
// nothing. Returns the row (-1 for none).
int selectRowBySel (juce::ListBox& list, float value);
} // namespace sonavor
