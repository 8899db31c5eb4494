// The preset and global page: the preset list, the current preset's name (editable
// character by character) and the global MIDI port lists.
#pragma once

#include "gui/MarkedListBoxModel.h"

namespace sonavor
{
// The preset name in large grey monospaced letters; while editing, the character under
// the cursor sits on a red box.
// Message thread, like every component.
class PresetNameView : public juce::Component
{
public:
    PresetNameView() { setName ("presetName"); setInterceptsMouseClicks (false, false); }
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    // cursor: character index, -1 while not editing.
    void setCursor (int newCursor);
    int getCursor() const noexcept { return cursor; }
    // The width the 16 characters of a name may take (0: the view's width); the face
    // shrinks below 0.35 x the view's height to keep the name within it.
    void setMaxTextWidth (int width) { maxTextWidth = width; repaint(); }
    juce::Font nameFont() const;
    void paint (juce::Graphics&) override;

private:
    juce::String text;
    int cursor = -1;
    int maxTextWidth = 0;
};

// Message thread, like every component.
class FXEditor : public juce::Component
{
public:
    FXEditor();

    juce::ListBox& getPresetList() noexcept { return presetsListBox; }
    MarkedListBoxModel& getPresetModel() noexcept { return presetModel; }
    PresetNameView& getPresetName() noexcept { return presetName; }
    // How many edits an undo and a redo can step through.
    juce::Label& getHistoryLabel() noexcept { return historyLabel; }
    MarkedListBoxModel& getMidiOutModel() noexcept { return midiOutModel; }
    MarkedListBoxModel& getMidiInModel() noexcept { return midiInModel; }
    juce::ListBox& getMidiOutList() noexcept { return globalMidiOutListBox; }
    juce::ListBox& getMidiInList() noexcept { return globalMidiInListBox; }
    // The legend's page on this page (0..3).
    void setPage (int newPage) { page = newPage; }
    int getPage() const noexcept { return page; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // The global MIDI panel: its two lists over a faint white background.
    class MidiPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white.withAlpha (0.05f)); }
    };

    MarkedListBoxModel presetModel, midiOutModel, midiInModel;
    juce::ListBox presetsListBox { "presetsListBox", &presetModel };
    juce::Label nameCaption { "nameCaption", "Current preset name:" };
    PresetNameView presetName;
    juce::Label historyLabel { "editHistory" };
    MidiPanel gm;
    WholeRowListBox globalMidiOutListBox { "globalMidiOutListBox", &midiOutModel };
    WholeRowListBox globalMidiInListBox { "globalMidiInListBox", &midiInModel };
    int page = 0;
};
} // namespace sonavor
