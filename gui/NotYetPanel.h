// A place in the layout whose view is not built yet: a black area with a grey outline
// and a caption saying so, so that nobody mistakes it for a finished view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonavor
{
// Message thread, like every component.
class NotYetPanel : public juce::Component
{
public:
    // title: what will be here, e.g. "Oscilloscope".
    explicit NotYetPanel (const juce::String& title);
    void setTitle (const juce::String& newTitle);
    juce::String getCaption() const { return title + ": not yet"; }
    void paint (juce::Graphics&) override;

private:
    juce::String title;
};
} // namespace sonavor
