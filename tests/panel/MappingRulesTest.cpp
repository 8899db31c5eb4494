// The two rules of the control mapping that stand on their own: the value rule of every
// encoder-driven value, and the grid cursor with its window.
#include "panel/GridCursor.h"
#include "panel/PanelButtons.h"
#include "panel/ValueRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sonavor::test
{
TEST (ValueRule, StepsSnapsAndClampsOrWraps)
{
    struct Case
    {
        const char* what;
        float current, increment, step, minimum, maximum;
        bool isFinal, wrap;
        float expected;
    };
    const Case cases[] = {
        { "a step of increment x step", 0.2f, 0.5f, 0.01f, 0.0f, 1.0f, false, false, 0.205f },
        { "no snap while turning", 0.497f, 0.0f, 0.01f, 0.0f, 1.0f, false, false, 0.497f },
        { "the final step snaps to the step", 0.497f, 0.0f, 0.01f, 0.0f, 1.0f, true, false, 0.5f },
        { "snap to the nearest multiple, down", 0.4949f, 0.0f, 0.01f, 0.0f, 1.0f, true, true, 0.49f },
        { "snap of a negative value", -0.3351f, 0.0f, 0.005f, -1.0f, 1.0f, true, false, -0.335f },
        { "snap of a large step", 447.0f, 0.0f, 20.0f, 0.0f, 20000.0f, true, false, 440.0f },
        { "clamp at the maximum", 1.0f, 0.2f, 0.01f, 0.0f, 1.0f, false, false, 1.0f },
        { "clamp at the minimum", 0.0f, -0.2f, 0.01f, 0.0f, 1.0f, false, false, 0.0f },
        { "wrap from the maximum to the minimum", 64.0f, 0.04f, 0.01f, 0.25f, 64.0f, false, true, 0.25f },
        { "wrap from the minimum to the maximum", 0.25f, -0.04f, 0.01f, 0.25f, 64.0f, false, true, 64.0f },
        { "the maximum itself does not wrap", 63.996f, 0.0f, 0.01f, 0.25f, 64.0f, true, true, 64.0f },
        { "step 0 never moves or snaps", 0.123f, 3.0f, 0.0f, 0.0f, 0.0f, true, false, 0.0f },
        { "step 0 inside a wider range", 0.123f, 3.0f, 0.0f, 0.0f, 1.0f, true, true, 0.123f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (valueRule (c.current, c.increment, c.step, c.minimum, c.maximum, c.isFinal, c.wrap), c.expected)
            << c.what;

    // A value that is not a number stays one: the caller decides what replaces it.
    EXPECT_TRUE (std::isnan (valueRule (std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.01f, -1.0f, 1.0f, true, false)));
}

TEST (GridCursor, RightAndLeftScrollTheWindowFourColumnsAtATimeAndWrapAtTheEnds)
{
    // Right from column 0 to 63: the window moves on when the cursor would leave it.
    GridCursor cursor;
    for (int step = 1; step < GridCursor::kColumns; ++step)
    {
        cursor.moveRight();
        ASSERT_EQ (cursor.column, step);
        EXPECT_EQ (cursor.window, std::max (0, step / 4 - 1)) << "column " << step;
        EXPECT_GE (cursor.column, cursor.firstVisibleColumn());
        EXPECT_LT (cursor.column, cursor.firstVisibleColumn() + GridCursor::kVisibleColumns);
    }
    EXPECT_EQ (cursor.window, GridCursor::kLastWindow);
    cursor.moveRight();
    EXPECT_EQ (cursor.column, 0);
    EXPECT_EQ (cursor.window, 0);

    // Left from column 0: the last column and the last window (columns 56-63).
    cursor.moveLeft();
    EXPECT_EQ (cursor.column, 63);
    EXPECT_EQ (cursor.window, 14);
    EXPECT_EQ (cursor.firstVisibleColumn(), 56);
    for (int column = 62; column >= 0; --column)
    {
        cursor.moveLeft();
        ASSERT_EQ (cursor.column, column);
        EXPECT_EQ (cursor.window, std::min (14, column / 4)) << "column " << column;
    }

    // Rows stop at 0 and 1; the window does not move.
    GridCursor rows { 9, 0, 1 };
    rows.moveUp();
    EXPECT_EQ (rows.row, 0);
    rows.moveDown();
    rows.moveDown();
    EXPECT_EQ (rows.row, 1);
    EXPECT_EQ (rows.window, 1);
    EXPECT_EQ (rows.column, 9);
}

TEST (GridCursor, AJumpScrollsOnlyAsFarAsItMust)
{
    struct Case
    {
        int fromColumn, fromWindow, toColumn, column, window;
    };
    const Case cases[] = {
        { 0, 0, 7, 7, 0 },   { 7, 0, 8, 8, 1 },   { 8, 1, 3, 3, 0 },    { 0, 0, 63, 63, 14 },
        { 63, 14, 0, 0, 0 }, { 20, 3, 13, 13, 3 }, { 20, 4, 99, 63, 14 }, { 5, 0, -4, 0, 0 },
    };
    for (const auto& c : cases)
    {
        GridCursor cursor { c.fromColumn, 0, c.fromWindow };
        cursor.moveToColumn (c.toColumn);
        EXPECT_EQ (cursor.column, c.column) << c.fromColumn << " -> " << c.toColumn;
        EXPECT_EQ (cursor.window, c.window) << c.fromColumn << " -> " << c.toColumn;
    }
}

TEST (PanelButtons, TheOtherBoardReadsItsKeysInvertedOnTheSameLayout)
{
    using namespace PanelButtons;
    EXPECT_EQ (kNavigationKeys, 131139u);
    EXPECT_EQ (kPushKeys[0] | kPushKeys[1], 5u);
    EXPECT_EQ (heldKeys (kLeft | kShift1, 1), kLeft | kShift1);
    // Variant 0: every key released reads as all bits set; a held key as a clear bit.
    EXPECT_EQ (heldKeys (kAllMatrixKeys, 0), 0u);
    EXPECT_EQ (heldKeys (kAllMatrixKeys & ~kSoftButtons[7], 0), kSoftButtons[7]);
    // Bits beyond the matrix never read as held.
    EXPECT_EQ (heldKeys (0, 0), kAllMatrixKeys);
}
} // namespace sonavor::test
