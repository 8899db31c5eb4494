// The module type chooser's table: 8 category columns of up to 5 module types and a
// cursor over them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
// Message thread, like every component.
class UgTableComp : public juce::Component
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kFirstRow = 1, kLastRow = 5;
    static constexpr int kHeaderHeight = 100;

    UgTableComp();

    // Cursor moves, wrapping: column 7 -> 0 and 0 -> 7, row 5 -> 1 and 1 -> 5.
    void moveColumn (int direction);
    void moveRow (int direction);
    // x rounded; a column above 7 becomes 0 and a negative one 7; a row above 5 becomes 1
    // and one below 1 becomes 5.
    void setColumn (double x);
    void setRow (double x);
    int getColumn() const noexcept { return column; }
    int getRow() const noexcept { return row; }

    // Cursor on the type's cell; for 27 (empty) on column 0, row 1.
    void selectType (int type);
    // The type under the cursor, -1 on an empty cell.
    int typeAtCursor() const;
    // Text of a cell: the category caption in row 0, a short name or "NO" in rows 1..5.
    juce::String cellText (int column, int row) const;
    // The cell's rectangle for rows 1..5.
    juce::Rectangle<int> cellBounds (int column, int row) const;

    void paint (juce::Graphics&) override;

private:
    int column = 0, row = 1;
};

// The full-screen chooser holding the table.
// Message thread, like every component.
class UgTypeEditor : public juce::Component
{
public:
    UgTypeEditor();
    UgTableComp& getTable() noexcept { return table; }
    void resized() override { table.setBounds (getLocalBounds()); }

private:
    UgTableComp table;
};
} // namespace sonavor
