// The recorder and sample file page: the sample list, the active recorder's trace with the
// selection and crop marks, its status text and the name being edited.
#pragma once

#include "controller/CorvelGUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
// The trace of one recorder channel: each peak-history entry a vertical bar from its
// minimum to its maximum; the crop range shaded and the selection's ends marked.
class RecorderTrace : public juce::Component
{
public:
    void show (const RecorderPageView& view);
    void paint (juce::Graphics&) override;

private:
    RecorderPageView shown;
};

// Message thread, like every component.
class RecEditor : public juce::Component, private juce::ListBoxModel
{
public:
    RecEditor();
    ~RecEditor() override;

    void show (const RecorderPageView& view);
    const RecorderPageView& getShown() const noexcept { return shown; }
    juce::ListBox& getSampleList() noexcept { return list; }
    RecorderTrace& getTrace() noexcept { return trace; }
    juce::String getStatusText() const { return status.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int getNumRows() override { return shown.rows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

    RecorderPageView shown;
    juce::ListBox list { "sampleListBox", this };
    RecorderTrace trace;
    juce::Label caption, status, name;
};
} // namespace sonavor
