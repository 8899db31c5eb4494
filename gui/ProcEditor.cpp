// The module page's editors. The types whose editors show lists, scopes and curves get a
// placeholder until those views exist; the others show only the page's black background.
#include "gui/ProcEditor.h"

#include "engine/Catalog.h"
#include "engine/EngineConstants.h"
#include "gui/NotYetPanel.h"

namespace sonavor
{
namespace
{
    constexpr const char* kEditorNames[ProcEditor::kEditors] = {
        "CombUGEditor", "WSEditor", "SVFEditor", "NoiseEditor", "LFOEditor", "SamplerEditor", "GranularEditor",
        "WaveOscEditor", "DCEditor", "OutputEditor", "InputEditor", "ADSREditor", "StepSeqEditor", "MIDIModEditor",
        "MTQEditor", "VSTEditor", "BCREditor", "EfEditor", "BusEditor", "SwiEditor", "SDEditor", "ARPEditor",
        "PMMEditor", "DelayEditor", "ReverbEditor", "MacroEditor", "VCAEditor", "NoneEditor",
    };
} // namespace

bool ProcEditor::hasContent (int type) noexcept
{
    using namespace ModuleType;
    switch (type)
    {
        case NOI: case LFO: case SAM: case GRA: case WTO: case ENV: case STE: case MIDI: case MTQ: case VST:
        case INP: case OUT:
            return true;
        default:
            return false;
    }
}

ProcEditor::ProcEditor()
{
    setName ("ProcEditor");
    setOpaque (true);
    for (int type = 0; type < kEditors; ++type)
    {
        std::unique_ptr<juce::Component> editor;
        if (hasContent (type))
            editor = std::make_unique<NotYetPanel> (juce::String (catalog::moduleLongName (type)) + " editor");
        else
        {
            editor = std::make_unique<juce::Component>();
            editor->setInterceptsMouseClicks (false, false);
        }
        editor->setName (kEditorNames[type]);
        addChildComponent (*editor);
        editors[(size_t) type] = std::move (editor);
    }
    setSize (1600, 353);
}

void ProcEditor::showModuleEditor (int type)
{
    for (auto& editor : editors)
        editor->setVisible (false);
    shownType = type >= 0 && type < kEditors ? type : -1;
    if (shownType >= 0)
        editors[(size_t) shownType]->setVisible (true);
}

void ProcEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void ProcEditor::resized()
{
    for (auto& editor : editors)
        editor->setBounds (getLocalBounds());
}
} // namespace sonavor
