// The network grid view: 2 rows of 64 cells, of which a window of 8 columns shows, each
// cell a module tile in its module's colour or an empty place, and the grid cursor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sonavor
{
// Message thread, like every component.
class TogglePatcher : public juce::Component
{
public:
    static constexpr int kColumns = 64;
    static constexpr int kRows = 2;
    static constexpr int kVisibleColumns = 8;

    struct Cell
    {
        int type = 27;        // module type, 27 = empty
        int slot = -1;        // the module's slot, -1 = none
        int mark = 0;         // connection mark: 0 none, 1 connected to the current module
        juce::Colour colour;  // the tile's colour at full strength
        juce::String label;   // the controller's label of the module
        float load = -1.0f;   // the slot's share of the block budget; below 0: no figure
    };

    TogglePatcher();

    // Message thread. Cells outside the grid are ignored.
    void setCell (int column, int row, const Cell& cell);
    const Cell& getCell (int column, int row) const;
    void setMark (int column, int row, int mark);
    void clearMarks();

    // Moves the cursor (limited to the grid); the window scrolls to keep it visible.
    void setCursor (int column, int row);
    int getCursorColumn() const noexcept { return cursorColumn; }
    int getCursorRow() const noexcept { return cursorRow; }
    int getScrollColumn() const noexcept { return scrollColumn; }
    // The window as the panel scrolls it, 4 columns at a time: it shows columns 4 x window
    // to 4 x window + 7 (window 0..14). The cursor is expected inside.
    void setWindow (int window);
    int getWindow() const noexcept { return scrollColumn / 4; }
    // Marks the 2 x 4 cells the soft buttons address in connection mode: 1 the left half
    // of the window, 2 the right half, 0 none.
    void setConnectionHalf (int half);
    int getConnectionHalf() const noexcept { return connectionHalf; }

    // Geometry of the visible cell (i, row), i = 0..7 within the window; local pixels.
    juce::Rectangle<int> cellBounds (int visibleColumn, int row) const;
    // The load meter's band along the bottom of that cell, inside the cursor frame and the
    // connection outline.
    juce::Rectangle<int> meterBounds (int visibleColumn, int row) const;

    void paint (juce::Graphics&) override;

private:
    float cellSize() const;
    float gapSize() const;

    std::array<std::array<Cell, kColumns>, kRows> cells;
    int cursorColumn = 0, cursorRow = 0, scrollColumn = 0;
    int connectionHalf = 0;
};
} // namespace sonavor
