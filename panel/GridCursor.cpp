// The grid cursor's moves and its window.
#include "panel/GridCursor.h"

#include <algorithm>

namespace sonavor
{
void GridCursor::moveRight() noexcept
{
    ++column;
    // Column 8 in window 0 gives 8 >= 4 x 2, so window 1 now shows columns 4-11.
    if (column >= kWindowStep * (window + 2))
        ++window;
    // Past column 63 the window also reaches 15, as 64 >= 4 x 16; either test restarts at the
    // beginning.
    if (column >= kColumns || window > kLastWindow)
    {
        column = 0;
        window = 0;
    }
}

void GridCursor::moveLeft() noexcept
{
    --column;
    if (column < 0)
    {
        column = kColumns - 1;
        window = kLastWindow;
    }
    if (column < kWindowStep * window)
        --window;
    if (window < 0)
    {
        column = kColumns - 1;
        window = kLastWindow;
    }
}

void GridCursor::moveUp() noexcept { row = std::max (0, row - 1); }
void GridCursor::moveDown() noexcept { row = std::min (kRows - 1, row + 1); }

void GridCursor::moveToColumn (int newColumn) noexcept
{
    column = std::clamp (newColumn, 0, kColumns - 1);
    window = std::clamp (window, 0, kLastWindow);
    // From window 0, column 20 lies past column 7, so window becomes 20 / 4 - 1 = 4, showing
    // 16-23.
    if (column < firstVisibleColumn())
        window = column / kWindowStep;
    else if (column >= firstVisibleColumn() + kVisibleColumns)
        window = std::min (kLastWindow, column / kWindowStep - 1);
}
} // namespace sonavor
