// The module page's editors: shown one at a time, all laid over the page.
#include "gui/ProcEditor.h"

#include "engine/Catalog.h"

namespace sonavor
{
// A type has content only when it is a module type and the catalog gives its editor a kind other
// than empty.
bool ProcEditor::hasContent (int type) noexcept
{
    return isModuleType (type) && catalog::moduleDescription (type).editor.kind != ModuleEditorKind::empty;
}

ProcEditor::ProcEditor()
{
    setName ("ProcEditor");
    setOpaque (true);
    // All 28 editors are built once and added hidden, so changing the shown module only toggles
    // visibility and never rebuilds an editor.
    for (int type = 0; type < kEditors; ++type)
    {
        editors[(size_t) type] = makeModuleEditor (type);
        addChildComponent (*editors[(size_t) type]);
    }
    setSize (1600, 353);
}

void ProcEditor::showModuleEditor (int type)
{
    for (auto& editor : editors)
        editor->setVisible (false);
    // A type outside 0..27 leaves shownType at -1, and parameterChanged then drops every value
    // until a valid type is shown.
    shownType = type >= 0 && type < kEditors ? type : -1;
    if (shownType >= 0)
    {
        editors[(size_t) shownType]->setPage (page);
        editors[(size_t) shownType]->setVisible (true);
    }
}

void ProcEditor::setPage (int newPage)
{
    page = newPage;
    // Hidden editors get the page too, and showModuleEditor passes it again before showing one.
    for (auto& editor : editors)
        editor->setPage (page);
}

void ProcEditor::parameterChanged (int index, float value, const juce::String& text)
{
    if (shownType >= 0)
        editors[(size_t) shownType]->parameterChanged (index, value, text);
}

void ProcEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void ProcEditor::resized()
{
    for (auto& editor : editors)
    {
        editor->setBounds (0, 0, 1600, 353);
        editor->setBounds (getLocalBounds());
    }
}
} // namespace sonavor
