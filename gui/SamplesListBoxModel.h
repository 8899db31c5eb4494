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

private:
    SamplesListBoxModelListener* listener = nullptr;
};

// Selects the row that a "Sel" value 0..1 points at in the list: row = rows x value,
// limited to rows - 1, truncated; an empty list (or a value that is not finite) selects
// nothing. Returns the row (-1 for none).
int selectRowBySel (juce::ListBox& list, float value);
} // namespace sonavor
