// Page switching in the main area.
#include "gui/SonavorEditor.h"

namespace sonavor
{
// The five pages are added as hidden children, so nothing shows until the showPage call at the end
// picks one.
SonavorEditor::SonavorEditor()
{
    setName ("SonavorEditor");
    setLookAndFeel (&look);
    recEditor.setName ("RecEditor");
    for (auto* page : std::initializer_list<juce::Component*> { &fxEditor, &depthEditor, &procEditor, &recEditor, &networkEditor })
        addChildComponent (page);
    setSize (1600, 440);
    // showPage works on the children, so it must come after every page has been added.
    showPage (SubEditorType::Network);
}

// The look member is destroyed with the editor, so the component stops referring to it first.
SonavorEditor::~SonavorEditor() { setLookAndFeel (nullptr); }

void SonavorEditor::hideAllPages()
{
    // Hides every child component, so exactly one page is visible once showPage shows its choice.
    for (auto* child : getChildren())
        child->setVisible (false);
}

juce::Component& SonavorEditor::pageFor (SubEditorType type)
{
    switch (type)
    {
        case SubEditorType::FX: return fxEditor;
        case SubEditorType::Depth: return depthEditor;
        case SubEditorType::Proc: return procEditor;
        case SubEditorType::Rec: return recEditor;
        // Network and any value not named above land on the network page.
        default: return networkEditor;
    }
}

void SonavorEditor::showPage (SubEditorType type)
{
    hideAllPages();
    // Any value other than the four named types is stored as Network, so getCurrentPage reports
    // the page actually visible.
    switch (type)
    {
        case SubEditorType::FX:
        case SubEditorType::Depth:
        case SubEditorType::Proc:
        case SubEditorType::Rec:
            current = type;
            break;
        default:
            current = SubEditorType::Network;
            break;
    }
    pageFor (current).setVisible (true);
}

void SonavorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void SonavorEditor::resized()
{
    // Every page covers the whole editor; only visibility tells them apart.
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}
} // namespace sonavor
