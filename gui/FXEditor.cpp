// The preset and global page's layout and the preset name view.
#include "gui/FXEditor.h"

#include "devices/MidiPorts.h"
#include "gui/ScreenFonts.h"

namespace sonavor
{
void PresetNameView::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void PresetNameView::setCursor (int newCursor)
{
    if (newCursor == cursor)
        return;
    cursor = newCursor;
    repaint();
}

juce::Font PresetNameView::nameFont() const
{
    auto font = ScreenFonts::monospaced (getHeight() * 0.35f);
    const float limit = (float) (maxTextWidth > 0 ? juce::jmin (maxTextWidth, getWidth()) : getWidth());
    const float width = font.getStringWidthFloat (juce::String::repeatedString ("M", 16));
    if (width > limit && width > 0.0f)
        font.setHeight (font.getHeight() * limit / width);
    return font;
}

void PresetNameView::paint (juce::Graphics& g)
{
    const auto font = nameFont();
    g.setFont (font);
    const float charWidth = font.getStringWidthFloat ("M");
    const float y = (getHeight() - font.getHeight()) * 0.5f;
    if (cursor >= 0 && cursor < juce::jmax (1, text.length()))
    {
        g.setColour (juce::Colours::red);
        g.fillRect (cursor * charWidth, y, charWidth, font.getHeight());
    }
    g.setColour (juce::Colours::grey);
    g.drawSingleLineText (text, 0, (int) (y + font.getAscent()));
}

FXEditor::FXEditor()
{
    setName ("FXEditor");
    setSize (1600, 300);
    setOpaque (true);
    MarkedListBoxModel::styleListBox (presetsListBox, 300 / 8);
    addAndMakeVisible (presetsListBox);
    nameCaption.setFont (ScreenFonts::chalet (28.0f));
    addAndMakeVisible (nameCaption);
    historyLabel.setFont (ScreenFonts::chalet (28.0f));
    addAndMakeVisible (historyLabel);
    gm.setName ("_gm");
    addAndMakeVisible (gm);
    // The stored "no device" name speaks of audio; on the MIDI lists it reads as MIDI.
    for (auto* model : { &midiOutModel, &midiInModel })
        model->setShownText (MidiPorts::kNoDeviceName, "<< no MIDI device >>");
    for (auto* list : { &globalMidiOutListBox, &globalMidiInListBox })
    {
        MarkedListBoxModel::styleListBox (*list, 35);
        gm.addAndMakeVisible (list);
    }
    // The name reaches into the MIDI panel's area; it stays readable in front of it, the
    // more so while it is being edited.
    addAndMakeVisible (presetName);
}

void FXEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void FXEditor::resized()
{
    presetsListBox.setBounds (16, 0, 300, 300);
    presetsListBox.setRowHeight (presetsListBox.getHeight() / 8);
    nameCaption.setBounds (400, 0, 300, 40);
    presetName.setBounds (400, 0, 1000, 330);
    gm.setBounds (824, 0, 600, 300);
    // A full name stops short of the MIDI lists beside it.
    presetName.setMaxTextWidth (gm.getX() - presetName.getX() - 8);
    historyLabel.setBounds (400, 296, 424, 40);
    globalMidiOutListBox.setBounds (8, 8, 288, 284);
    globalMidiInListBox.setBounds (304, 8, 288, 284);
}
} // namespace sonavor
