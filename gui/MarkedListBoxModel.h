// A list of texts for the screen's list boxes, each row optionally marked; the selected
// row and marked rows are drawn red with black text, the others white on black.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>
#include <vector>

namespace sonavor
{
// Message thread.
class MarkedListBoxModel : public juce::ListBoxModel
{
public:
    void setItems (const juce::StringArray& texts);
    const juce::StringArray& getItems() const noexcept { return items; }
    // Marks rows 0..marks.size()-1; true when any mark changed.
    bool setMarks (const std::vector<bool>& marks);
    bool isMarked (int row) const noexcept { return row >= 0 && row < (int) marked.size() && marked[(size_t) row]; }
    // A number shown at the right end of rows 0..counts.size()-1 (0: none); true when any
    // changed. The network page's list of what a module receives shows how many routes
    // reach each target.
    bool setCounts (std::span<const int> counts);
    int getCount (int row) const noexcept { return row >= 0 && row < (int) counts.size() ? counts[(size_t) row] : 0; }

    // Rows whose item is `item` are shown with the text `shown` (the item itself is what
    // the list holds and selects by).
    void setShownText (const juce::String& item, const juce::String& shown) { aliasItem = item; aliasText = shown; }

    int getNumRows() override { return items.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

    // The colours of the screen's lists on a list box, with the row height.
    static void styleListBox (juce::ListBox& box, int rowHeight);

private:
    juce::StringArray items;
    std::vector<bool> marked;
    juce::String aliasItem, aliasText;
    std::vector<int> counts;
};
// A list box that shows only whole rows: when its inside is not a multiple of the row
// height, the strip that would hold a half-cut last row stays empty under the rows.
class WholeRowListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    void resized() override;
};
} // namespace sonavor
