// The network grid's cursor as the panel moves it: a cell of 2 rows x 64 columns and the
// window of 8 columns that shows it, scrolled 4 columns at a time.
#pragma once

namespace sonavor
{
/** Column 0..63 and row 0..1 of the cursor, and the window index 0..14: the grid view shows
    columns 4 x window to 4 x window + 7. Plain value; any thread. */
struct GridCursor
{
    static constexpr int kColumns = 64;
    static constexpr int kRows = 2;
    static constexpr int kWindowStep = 4;
    static constexpr int kVisibleColumns = 8;
    static constexpr int kLastWindow = (kColumns - kVisibleColumns) / kWindowStep; // 14

    int column = 0;
    int row = 0;
    int window = 0;

    /** One column on, the window following; from column 63 back to column 0 and window 0. */
    void moveRight() noexcept;
    /** One column back, the window following; from column 0 to column 63 and the last window. */
    void moveLeft() noexcept;
    /** One row up or down, stopping at row 0 and row 1; the window stays. */
    void moveUp() noexcept;
    void moveDown() noexcept;
    /** Puts the cursor on column (limited to 0..63) and scrolls the window, 4 columns at a
        time, only as far as it must to show it. */
    void moveToColumn (int newColumn) noexcept;

    /** The first column the window shows. */
    int firstVisibleColumn() const noexcept { return window * kWindowStep; }
};
} // namespace sonavor
