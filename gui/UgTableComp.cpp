// The chooser's cursor rules and drawing; the table comes from the catalog's picker.
#include "gui/UgTableComp.h"

#include "engine/Catalog.h"
#include "gui/LumitraxLookAndFeel.h"
#include "gui/ScreenFonts.h"

#include <cmath>

namespace sonavor
{
UgTableComp::UgTableComp()
{
    setName ("ugTableComp");
    setOpaque (true);
}

void UgTableComp::moveColumn (int direction)
{
    // Adding kColumns - 1 instead of subtracting keeps the remainder non-negative: column 0 moving
    // back gives (0 + 7) % 8 = 7. A direction of 0 counts as forward.
    column = (column + (direction >= 0 ? 1 : kColumns - 1)) % kColumns;
    repaint();
}

void UgTableComp::moveRow (int direction)
{
    // A direction of 0 moves down too; the header row 0 is never reachable.
    row += direction >= 0 ? 1 : -1;
    if (row > kLastRow)
        row = kFirstRow;
    if (row < kFirstRow)
        row = kLastRow;
    repaint();
}

void UgTableComp::setColumn (double x)
{
    // A non-finite x goes to column 0. Out-of-range values wrap to the far end instead of
    // clamping: 7.6 rounds to 8 and becomes 0, -0.6 rounds to -1 and becomes 7.
    const double rounded = std::isfinite (x) ? std::round (x) : 0.0;
    column = rounded > kColumns - 1 ? 0 : rounded < 0 ? kColumns - 1 : (int) rounded;
    repaint();
}

void UgTableComp::setRow (double x)
{
    // A non-finite x goes to row 1, the first row of types.
    const double rounded = std::isfinite (x) ? std::round (x) : (double) kFirstRow;
    row = rounded > kLastRow ? kFirstRow : rounded < kFirstRow ? kLastRow : (int) rounded;
    repaint();
}

juce::String UgTableComp::cellText (int c, int r) const
{
    // Row 0 is accepted here for the column captions, unlike the cursor's rows 1..5.
    if (c < 0 || c >= kColumns || r < 0 || r > kLastRow)
        return {};
    if (r == 0)
        return catalog::pickerColumnTitle (c);
    // Table row r is the picker's row r - 1.
    return catalog::moduleShortName (catalog::pickerType (c, r - 1));
}

// Matching compares short names, so the first cell in column order with the type's name wins; a
// type that isModuleType rejects, or whose name appears nowhere, leaves the cursor at column 0,
// row 1.
void UgTableComp::selectType (int type)
{
    column = 0;
    row = kFirstRow;
    if (isModuleType (type))
        for (int c = 0; c < kColumns; ++c)
            for (int r = kFirstRow; r <= kLastRow; ++r)
                if (cellText (c, r) == catalog::moduleShortName (type))
                {
                    column = c;
                    row = r;
                    repaint();
                    return;
                }
    repaint();
}

int UgTableComp::typeAtCursor() const
{
    const auto text = cellText (column, row);
    // Reverse lookup by name: the lowest type whose short name equals the cell text; text that
    // matches no type's short name gives -1.
    for (int type = 0; type < kNumModuleTypes; ++type)
        if (text == catalog::moduleShortName (type))
            return type;
    return -1;
}

juce::Rectangle<int> UgTableComp::cellBounds (int c, int r) const
{
    // Integer sizes: 1600 x 480 gives 200-pixel columns and (480 - 100) / 5 = 76-pixel rows, with
    // row 1 placed at y 0.
    const int w = getWidth() / kColumns, h = (getHeight() - kHeaderHeight) / (kLastRow - kFirstRow + 1);
    return { c * w, (r - 1) * h, w, h };
}

void UgTableComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setFont (ScreenFonts::monospaced (0.4f * kHeaderHeight));
    for (int r = kFirstRow; r <= kLastRow; ++r)
        for (int c = 0; c < kColumns; ++c)
        {
            const auto cell = cellBounds (c, r);
            const auto text = cellText (c, r);
            // "NO" cells get only the outline: no fill and no text, even under the cursor.
            const bool empty = text == "NO";
            const bool isCursor = c == column && r == row;
            if (isCursor && ! empty)
            {
                // The cursor cell is filled in the type's catalog colour and its text drawn black
                // on it.
                const auto colour = catalog::moduleColour (typeAtCursor());
                g.setColour (juce::Colour (colour.r, colour.g, colour.b));
                g.fillRect (cell);
            }
            g.setColour (LumitraxLookAndFeel::outlineGrey);
            g.drawRect (cell, 2);
            if (! empty)
            {
                g.setColour (isCursor ? juce::Colours::black : juce::Colours::white);
                g.drawFittedText (text, cell.reduced (4), juce::Justification::centred, 1, 0.7f);
            }
        }
    g.setColour (juce::Colours::red);
    // The cursor frame is drawn after all cells so no neighbour's outline covers it, also on an
    // empty cell.
    g.drawRect (cellBounds (column, row), 5);
}

UgTypeEditor::UgTypeEditor()
{
    setName ("UgTypeEditor");
    addAndMakeVisible (table);
    setSize (1600, 480);
}
} // namespace sonavor
