// The recorder and sample file page.
#include "gui/RecEditor.h"

#include "gui/ScreenFonts.h"

namespace sonavor
{
void RecorderTrace::show (const RecorderPageView& view)
{
    // paint reads only this copy, so the trace changes only when show is called again.
    shown = view;
    repaint();
}

void RecorderTrace::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (juce::Colours::black);
    if (shown.hasFile)
    {
        g.setColour (juce::Colours::red.withAlpha (0.2f));
        g.fillRect (W * shown.cropStart, 0.0f, W * (shown.cropEnd - shown.cropStart), H);
    }
    const int n = (int) shown.peaks.size();
    if (n > 0)
    {
        g.setColour (juce::Colours::red);
        // Each peak gets W / n pixels. The bar is one pixel narrower to leave a gap, but never
        // less than one pixel wide.
        const float step = W / (float) n;
        for (int i = 0; i < n; ++i)
        {
            const auto [lo, hi] = shown.peaks[(size_t) i];
            // Maps a value from -1..1 onto the height, with +1 at the top and -1 at the bottom.
            // With H = 250, hi 0.5 gives top 62.5 and lo -0.5 gives bottom 187.5.
            const float top = H * (1.0f - juce::jlimit (-1.0f, 1.0f, hi)) * 0.5f;
            const float bottom = H * (1.0f - juce::jlimit (-1.0f, 1.0f, lo)) * 0.5f;
            g.fillRect (step * (float) i, top, std::max (1.0f, step - 1.0f), std::max (1.0f, bottom - top));
        }
    }
    if (shown.hasFile)
    {
        g.setColour (juce::Colours::yellow);
        g.fillRect (W * shown.selectionStart, 0.0f, 2.0f, H);
        // The end mark is kept at W - 2 or less, so a selectionEnd of 1.0 stays inside the view.
        g.fillRect (std::min (W - 2.0f, W * shown.selectionEnd), 0.0f, 2.0f, H);
    }
    g.setColour (juce::Colours::grey);
    g.setFont (ScreenFonts::monospaced (20.0f));
    // The channel is shown counted from 1, so channel 0 reads "CH1".
    g.drawText (shown.recorderName + juce::String::formatted ("  CH%d%s", shown.channel + 1, shown.armed ? " (ARMED)" : ""),
                3, 3, getWidth() - 6, 24, juce::Justification::topLeft);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRect (getLocalBounds(), 1);
}

RecEditor::RecEditor()
{
    setName ("RecEditor");
    list.setRowHeight (35);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::red);
    list.setOutlineThickness (1);
    addAndMakeVisible (list);
    addAndMakeVisible (trace);
    for (auto* label : { &status, &name })
    {
        label->setFont (ScreenFonts::monospaced (24.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::grey);
        addAndMakeVisible (*label);
    }
    status.setName ("recorderStatus");
}

RecEditor::~RecEditor() { list.setModel (nullptr); }

void RecEditor::show (const RecorderPageView& view)
{
    // The list content is rebuilt only when the row texts differ from the last view; the selection
    // and repaint below happen on every call.
    const bool rowsChanged = view.rows != shown.rows;
    shown = view;
    if (rowsChanged)
        list.updateContent();
    // The selected row replaces any other selection, and the list scrolls to show it.
    list.selectRow (view.selectedRow, false, true);
    list.repaint();
    trace.show (view);
    status.setText (view.status, juce::dontSendNotification);
    juce::String nameText = view.fileName;
    // The character at the cursor is bracketed: "kick" with cursor 1 shows "k[i]ck", and a cursor
    // at the end shows "kick[]".
    if (view.nameCursor >= 0)
        nameText = view.fileName.substring (0, view.nameCursor) + "[" + view.fileName.substring (view.nameCursor, view.nameCursor + 1)
                   + "]" + view.fileName.substring (view.nameCursor + 1);
    name.setText (nameText, juce::dontSendNotification);
}

void RecEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void RecEditor::resized()
{
    list.setBounds (8, 8, 300, 290);
    trace.setBounds (320, 8, 700, 250);
    name.setBounds (320, 262, 700, 30);
    status.setBounds (320, 296, getWidth() - 330, 34);
}

void RecEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the current texts are drawn as nothing.
    if (! juce::isPositiveAndBelow (row, shown.rows.size()))
        return;
    if (selected)
        g.fillAll (juce::Colours::white.withAlpha (0.15f));
    // rowIsDirectory may be shorter than rows; rows it does not cover are drawn red, as files.
    const bool directory = row < (int) shown.rowIsDirectory.size() && shown.rowIsDirectory[(size_t) row];
    g.setColour (directory ? juce::Colours::grey : juce::Colours::red);
    g.setFont (ScreenFonts::monospaced (22.0f));
    g.drawText (shown.rows[row], 6, 0, width - 12, height, juce::Justification::centredLeft);
}
} // namespace sonavor
