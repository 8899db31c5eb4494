// The grid view's cell geometry and drawing.
#include "gui/TogglePatcher.h"

#include "gui/LumitraxLookAndFeel.h"
#include "gui/ScreenFonts.h"
#include "gui/SlotLoadMeter.h"

namespace sonavor
{
TogglePatcher::TogglePatcher()
{
    // Opaque because paint fills the whole view black before drawing anything.
    setOpaque (true);
    // The Cell defaults make every cell empty (type 27); only the colour is set here.
    for (auto& row : cells)
        for (auto& cell : row)
            cell.colour = juce::Colour (30, 30, 30);
}

void TogglePatcher::setCell (int column, int row, const Cell& cell)
{
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return;
    auto& current = cells[(size_t) row][(size_t) column];
    // An unchanged cell returns without a repaint, so a caller may push every cell on each refresh
    // at little cost.
    if (current.type == cell.type && current.slot == cell.slot && current.mark == cell.mark
        && current.colour == cell.colour && current.label == cell.label && current.load == cell.load)
        return;
    current = cell;
    // Only a cell inside the 8-column window is repainted, with a 4-pixel margin around its
    // bounds.
    const int visible = column - scrollColumn;
    if (visible >= 0 && visible < kVisibleColumns)
        repaint (cellBounds (visible, row).expanded (4));
}

const TogglePatcher::Cell& TogglePatcher::getCell (int column, int row) const
{
    // A shared default Cell (type 27, slot -1, load -1) answers coordinates outside the grid, so
    // callers always get a valid reference.
    static const Cell none;
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return none;
    return cells[(size_t) row][(size_t) column];
}

void TogglePatcher::setMark (int column, int row, int mark)
{
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return;
    // Works on a copy so setCell's comparison sees the old mark and repaints only when the mark
    // differs.
    auto cell = cells[(size_t) row][(size_t) column];
    cell.mark = mark;
    setCell (column, row, cell);
}

void TogglePatcher::clearMarks()
{
    // Goes through setMark, so only cells whose mark was not already 0 cause a repaint.
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            setMark (column, row, 0);
}

void TogglePatcher::setCursor (int column, int row)
{
    // Out-of-range values are clamped rather than ignored: column 70 becomes 63, row -1 becomes 0.
    column = juce::jlimit (0, kColumns - 1, column);
    row = juce::jlimit (0, kRows - 1, row);
    if (column == cursorColumn && row == cursorRow)
        return;
    cursorColumn = column;
    cursorRow = row;
    // Scrolls by the least amount: from scroll 0, cursor to column 9 gives scroll 9 - 8 + 1 = 2
    // (columns 2..9), which is not a multiple of 4, so getWindow then reports 0.
    if (cursorColumn < scrollColumn)
        scrollColumn = cursorColumn;
    else if (cursorColumn >= scrollColumn + kVisibleColumns)
        scrollColumn = cursorColumn - kVisibleColumns + 1;
    // A full repaint, since the old cursor frame and possibly every visible cell moved.
    repaint();
}

void TogglePatcher::setWindow (int window)
{
    // Window 3 shows columns 12..19; window 15 or more clamps to 56 (columns 56..63), a negative
    // one to 0. The cursor is not moved.
    const int first = juce::jlimit (0, kColumns - kVisibleColumns, window * 4);
    if (first == scrollColumn)
        return;
    scrollColumn = first;
    repaint();
}

void TogglePatcher::setConnectionHalf (int half)
{
    // Any value other than 1 or 2 turns the connection frame off.
    half = half == 1 || half == 2 ? half : 0;
    if (half == connectionHalf)
        return;
    connectionHalf = half;
    repaint();
}

float TogglePatcher::cellSize() const
{
    // Cells fill 70 % of whichever dimension is tighter: a 1600 x 440 view gives min(140, 154) =
    // 140 pixels.
    return juce::jmin (getWidth() * 0.7f / kVisibleColumns, getHeight() * 0.7f / kRows);
}

float TogglePatcher::gapSize() const
{
    // The gap comes from the same dimension that limits the cell, sharing the other 30 % among
    // count + 1 gaps: 1600 wide gives 1600 x 0.3 / 9, about 53.3 pixels.
    const bool widthSmaller = getWidth() * 0.7f / kVisibleColumns <= getHeight() * 0.7f / kRows;
    return widthSmaller ? getWidth() * 0.3f / (kVisibleColumns + 1) : getHeight() * 0.3f / (kRows + 1);
}

juce::Rectangle<int> TogglePatcher::cellBounds (int i, int row) const
{
    const float cell = cellSize(), gap = gapSize();
    // Columns have no leading gap (column 0 starts at x 0) while each row has one above it: with
    // cell 140 and gap 53.3, row 1 starts at y 2 x 53.3 + 140, about 247.
    return juce::Rectangle<float> (i * (gap + cell), gap * (row + 1) + row * cell, cell, cell).toNearestInt();
}

juce::Rectangle<int> TogglePatcher::meterBounds (int i, int row) const
{
    // The band is inset 7 pixels from the cell and is 26 % of the cell size tall, e.g. 36 pixels
    // for a 140-pixel cell.
    return cellBounds (i, row).reduced (7).removeFromBottom (juce::roundToInt (cellSize() * 0.26f));
}

void TogglePatcher::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const float cell = cellSize();
    const auto font = ScreenFonts::monospaced (0.4f * cell);
    g.setFont (font);

    for (int row = 0; row < kRows; ++row)
        for (int i = 0; i < kVisibleColumns; ++i)
        {
            const int column = scrollColumn + i;
            // scrollColumn stays within 0..56 through setCursor and setWindow, so scrollColumn + i
            // is always a valid column.
            const auto& c = cells[(size_t) row][(size_t) column];
            const auto r = cellBounds (i, row);
            const bool isCursor = column == cursorColumn && row == cursorRow;
            // An empty place is drawn as a grey outline with a plus sign, never filled.
            if (c.type == 27)
            {
                g.setColour (LumitraxLookAndFeel::outlineGrey);
                g.drawRect (r, 2);
                const auto centre = r.getCentre().toFloat();
                const float half = r.getWidth() * 0.25f;
                g.drawLine (centre.x - half, centre.y, centre.x + half, centre.y, 2.0f);
                g.drawLine (centre.x, centre.y - half, centre.x, centre.y + half, 2.0f);
            }
            else
            {
                // Only the cursor's tile shows the full colour; the others are darkened by 25 %.
                g.setColour (isCursor ? c.colour : c.colour.darker (0.25f));
                g.fillRect (r);
                auto labelArea = r.reduced (2);
                // A negative load means no figure: then the label keeps the whole tile, otherwise
                // it ends where the meter band starts.
                if (c.load >= 0.0f)
                {
                    const auto meter = meterBounds (i, row);
                    SlotLoadMeter::draw (g, meter, c.load);
                    labelArea.setBottom (meter.getY());
                    // The view's font is set again after the meter is drawn, so the label does not
                    // depend on what draw left behind.
                    g.setFont (font);
                }
                g.setColour (juce::Colours::black);
                // The label is trimmed and cut to 4 characters, fitted over up to 3 lines and
                // squeezed to 70 % width at most.
                g.drawFittedText (c.label.trim().substring (0, 4), labelArea, juce::Justification::centred, 3, 0.7f);
                // Any mark of 1 or more gets the same cyan inner frame, inset 5 pixels.
                if (c.mark >= 1)
                {
                    g.setColour (juce::Colour (0, 255, 255));
                    g.drawRect (r.reduced (5), 2);
                }
            }
            // The red cursor frame is drawn last, over empty places as well as tiles.
            if (isCursor)
            {
                g.setColour (juce::Colours::red);
                g.drawRect (r, 4);
            }
        }

    // Connection mode: a cyan frame around the four columns the soft buttons address.
    if (connectionHalf != 0)
    {
        // Half 1 frames visible columns 0..3 and half 2 columns 4..7; the union of the top-left
        // and bottom-right cells covers both rows.
        const int firstVisible = connectionHalf == 2 ? 4 : 0;
        const auto block = cellBounds (firstVisible, 0).getUnion (cellBounds (firstVisible + 3, kRows - 1));
        g.setColour (juce::Colour (0, 255, 255));
        // Grown by 40 % of the gap so the frame runs in the gaps around the cells instead of over
        // them.
        g.drawRect (block.expanded ((int) (gapSize() * 0.4f)), 3);
    }

    // Brackets around the window and the numbers of its first two columns.
    const auto first = cellBounds (0, 0), last = cellBounds (kVisibleColumns - 1, kRows - 1);
    const float gap = gapSize();
    // The brackets extend half a gap above the top row and below the bottom row.
    const float top = first.getY() - gap * 0.5f, bottom = last.getBottom() + gap * 0.5f;
    // The right bracket stands just outside the last column, so an empty cell there keeps
    // its outline; the first column starts at the view's edge, where its bracket sits.
    const float left = (float) first.getX() + 1.0f, right = (float) last.getRight() + 2.0f;
    // Each bracket's horizontal arm is half a gap long.
    const float arm = gap * 0.5f;
    g.setColour (juce::Colours::red);
    for (const float x : { left, right })
        g.drawLine (x, top, x, bottom, 2.0f);
    g.drawLine (left, top, left + arm, top, 2.0f);
    g.drawLine (left, bottom, left + arm, bottom, 2.0f);
    g.drawLine (right - arm, top, right, top, 2.0f);
    g.drawLine (right - arm, bottom, right, bottom, 2.0f);

    g.setFont (font.withHeight (font.getHeight() * 0.7f));
    // Numbers are 1-based and only for the first two visible columns, drawn in red below the
    // bracket: scroll 4 shows 5 and 6.
    for (int i = 0; i < 2; ++i)
    {
        const auto r = cellBounds (i, kRows - 1);
        g.drawText (juce::String (scrollColumn + i + 1), r.getX(), (int) bottom, r.getWidth(), (int) (gap * 1.5f),
                    juce::Justification::centred);
    }
}
} // namespace sonavor
