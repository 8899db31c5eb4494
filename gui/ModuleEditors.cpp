// The module editors' children at their places and their parameter handlers.
#include "gui/ModuleEditors.h"

#include "engine/Catalog.h"
#include "gui/LegendTables.h"

namespace sonavor
{
// The editor takes no clicks itself, but its children still can.
ModuleEditor::ModuleEditor() { setInterceptsMouseClicks (false, true); }

EditorHandler ModuleEditor::handlerOf (int index) const
{
    // The handler comes from the column table of describedType, so it changes with the type the
    // editor was built for.
    const auto& columns = catalog::moduleColumns (describedType);
    // An index outside the table yields none, which every parameterChanged below ignores.
    return index >= 0 && index < (int) columns.size() ? columns[(size_t) index].handler : EditorHandler::none;
}

//==============================================================================
NoiseEditor::NoiseEditor()
{
    addAndMakeVisible (noise);
    addAndMakeVisible (oscilloscope);
}

void NoiseEditor::parameterChanged (int index, float value, const juce::String& text)
{
    switch (handlerOf (index))
    {
        case EditorHandler::coarse: noise.setCoarse (value); break;
        case EditorHandler::fine: noise.setFine (value); break;
        // The text goes along with the value, so the noise view gets the type as the legend writes
        // it.
        case EditorHandler::waveType: noise.setType (value, text); break;
        default: break;
    }
}

void NoiseEditor::resized()
{
    // Fixed pixel places: the scope starts 8 pixels right of the 800-wide view.
    noise.setBounds (8, 0, 800, 328);
    oscilloscope.setBounds (816, 0, 681, 328);
}

LFOEditor::LFOEditor()
{
    addAndMakeVisible (lfo);
    addAndMakeVisible (oscilloscope);
}

void LFOEditor::parameterChanged (int index, float value, const juce::String&)
{
    switch (handlerOf (index))
    {
        case EditorHandler::coarse: lfo.setCoarse (value); break;
        case EditorHandler::fine: lfo.setFine (value); break;
        default: break;
    }
}

void LFOEditor::resized()
{
    lfo.setBounds (0, 0, 800, 328);
    oscilloscope.setBounds (808, 0, 681, 328);
}

//==============================================================================
ListEditor::ListEditor (const juce::String& listName) : listBox (listName, &model)
{
    // Rows fill an eighth of the list's height each (set again when it is laid out).
    MarkedListBoxModel::styleListBox (listBox, 40);
    // The list's model is the editor's own model member, passed by address at construction.
    addAndMakeVisible (listBox);
}

namespace
{
    void placeList (juce::ListBox& list, juce::Rectangle<int> bounds)
    {
        list.setBounds (bounds);
        // Row height is an eighth of the bounds: 320 high gives rows of 40, so exactly eight rows
        // show; very small heights still give at least 1.
        list.setRowHeight (juce::jmax (1, (int) (bounds.getHeight() * 0.125)));
    }
} // namespace

SamplerEditor::SamplerEditor() : ListEditor ("samplesListBox")
{
    addAndMakeVisible (sampleView);
}

void SamplerEditor::parameterChanged (int index, float value, const juce::String&)
{
    switch (handlerOf (index))
    {
        case EditorHandler::listRow:
            // The legend feeds every page's columns at once; another page's "Sel" would
            // move the list away from the row the shown page points at.
            if (index / LegendTables::kColumns == shownPage)
                selectRowBySel (listBox, value);
            break;
        // Start and length each make their own marker active so the view emphasises the one being
        // set; zoom only selects the start marker.
        case EditorHandler::start: sampleView.setActiveMarker (0); sampleView.setStart (value); break;
        case EditorHandler::length: sampleView.setActiveMarker (1); sampleView.setLength (value); break;
        case EditorHandler::zoom: sampleView.setActiveMarker (0); break;
        default: break;
    }
}

void SamplerEditor::resized()
{
    placeList (listBox, { 8, 4, 504, 320 });
    sampleView.setBounds (520, 4, 1000, 320);
}

GranularEditor::GranularEditor() : ListEditor ("samplesListBox")
{
    addAndMakeVisible (grains);
    addAndMakeVisible (window);
}

void GranularEditor::parameterChanged (int index, float value, const juce::String&)
{
    switch (handlerOf (index))
    {
        // Unlike the sampler, this list follows every listRow column whatever the page.
        case EditorHandler::listRow: selectRowBySel (listBox, value); break;
        case EditorHandler::start: grains.setStart (value); break;
        case EditorHandler::length: grains.setLength (value); break;
        case EditorHandler::windowMorph: window.setMorph (value); break;
        default: break;
    }
}

void GranularEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // For a width of 1600: list 0..400, grains 400..1200, window 1200..1600.
    placeList (listBox, { 0, 0, w / 4, h });
    grains.setBounds (w / 4, 0, w / 2, h);
    window.setBounds (w / 4 + w / 2, 0, w / 4, h);
}

WaveOscEditor::WaveOscEditor() : ListEditor ("samplesListBox")
{
    addAndMakeVisible (wave);
    addAndMakeVisible (xyz);
    addAndMakeVisible (oscilloscope);
    // The bars stand behind the list until the controller shows them.
    addChildComponent (bars);
    // Raised without taking keyboard focus.
    listBox.toFront (false);
}

void WaveOscEditor::parameterChanged (int index, float value, const juce::String&)
{
    switch (handlerOf (index))
    {
        case EditorHandler::listRow: selectRowBySel (listBox, value); break;
        case EditorHandler::coarse: bars.setCoarse (value); break;
        case EditorHandler::fine: bars.setFine (value); break;
        case EditorHandler::numWaves: bars.setNumWaves (value); break;
        // X, Y and Z go to both the bars and the XYZ view, so the two stay in step.
        case EditorHandler::x: bars.setX (value); xyz.setX (value); break;
        case EditorHandler::y: bars.setY (value); xyz.setY (value); break;
        case EditorHandler::z: bars.setZ (value); xyz.setZ (value); break;
        case EditorHandler::numOscillators: bars.setNumOscillators (value); break;
        case EditorHandler::spread: bars.setSpread (value); break;
        default: break;
    }
}

void WaveOscEditor::resized()
{
    wave.setBounds (904, 0, 616, 160);
    xyz.setBounds (280, 0, 600, 320);
    placeList (listBox, { 4, 0, 248, 320 });
    oscilloscope.setBounds (904, 168, 616, 152);
    // The bars overlap the list and the XYZ view and cover them once made visible.
    bars.setBounds (16, 8, 800, 320);
}

//==============================================================================
ADSREditor::ADSREditor()
{
    addAndMakeVisible (bars);
    addAndMakeVisible (curve);
}

void ADSREditor::parameterChanged (int index, float value, const juce::String&)
{
    // Only envelope columns pass, and the raw legend index goes on to both views.
    if (handlerOf (index) != EditorHandler::envelope)
        return;
    // Curve and bars get the same index and value, so the two views stay alike.
    curve.setValue (index, value);
    bars.setValue (index, value);
}

void ADSREditor::resized()
{
    bars.setBounds (32, 8, 888, 320);
    curve.setBounds (928, 8, 598, 320);
}

StepSeqEditor::StepSeqEditor() { addAndMakeVisible (steps); }

void StepSeqEditor::resized() { steps.setBounds (8, 8, 1500, 320); }

MIDIModEditor::MIDIModEditor()
{
    for (auto& s : scopes)
        addAndMakeVisible (s);
}

void MIDIModEditor::resized()
{
    // One x per scope: the first at 8, the rest 283 apart, which leaves 3 pixels between 280-wide
    // scopes.
    const int xs[] = { 8, 459, 742, 1025, 1308 };
    for (size_t i = 0; i < scopes.size(); ++i)
        scopes[i].setBounds (xs[i], 8, 280, 220);
}

MTQEditor::MTQEditor() : ListEditor ("scaleListBox") { addAndMakeVisible (scale); }

void MTQEditor::parameterChanged (int index, float value, const juce::String&)
{
    if (handlerOf (index) == EditorHandler::listRow)
        selectRowBySel (listBox, value);
}

void MTQEditor::resized()
{
    placeList (listBox, { 8, 4, 504, 320 });
    scale.setBounds (520, 4, 1000, 320);
}

VSTEditor::VSTEditor() : ListEditor ("vstListBox"), pgmListBox ("pgmListBox", &programModel)
{
    // The program list gets the same colours; placeList later sets its row height from its bounds.
    MarkedListBoxModel::styleListBox (pgmListBox, 40);
    addAndMakeVisible (pgmListBox);
    lblDesc.setName ("lblDesc");
    lblDesc.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (lblDesc);
}

void VSTEditor::parameterChanged (int index, float value, const juce::String&)
{
    // The main list follows listRow columns and the program list follows secondListRow columns.
    if (handlerOf (index) == EditorHandler::listRow)
        selectRowBySel (listBox, value);
    else if (handlerOf (index) == EditorHandler::secondListRow)
        selectRowBySel (pgmListBox, value);
}

void VSTEditor::resized()
{
    placeList (listBox, { 8, 4, 504, 320 });
    placeList (pgmListBox, { 514, 4, 504, 320 });
    lblDesc.setBounds (1032, 4, 480, 320);
}

ChannelScopesEditor::ChannelScopesEditor (bool highlight) : highlightPage (highlight)
{
    for (int k = 0; k < (int) scopes.size(); ++k)
    {
        auto& s = scopes[(size_t) k];
        // Each scope shows channel k alone.
        s.setChannelsShown (k, k);
        s.setShowCaptionLines (false);
        addAndMakeVisible (s);
    }
    // Starts with scope 0 highlighted when this editor highlights pages.
    setPage (0);
}

void ChannelScopesEditor::setPage (int page)
{
    for (int k = 0; k < (int) scopes.size(); ++k)
        scopes[(size_t) k].setHighlighted (highlightPage && k == page);
}

void ChannelScopesEditor::resized()
{
    // For 1536 by 320: cells 128 by 160, so scope 13 lands in column 1 of the second row at (128,
    // 160).
    const int w = getWidth() / 12, h = getHeight() / 2;
    for (int k = 0; k < (int) scopes.size(); ++k)
        scopes[(size_t) k].setBounds ((k % 12) * w, (k / 12) * h, w, h);
}

//==============================================================================
std::unique_ptr<ModuleEditor> makeModuleEditor (int type)
{
    // The description's kind picks the class, and its name and size are applied after
    // construction.
    const auto& description = catalog::moduleDescription (type).editor;
    std::unique_ptr<ModuleEditor> editor;
    switch (description.kind)
    {
        case ModuleEditorKind::noise: editor = std::make_unique<NoiseEditor>(); break;
        case ModuleEditorKind::lfo: editor = std::make_unique<LFOEditor>(); break;
        case ModuleEditorKind::sampler: editor = std::make_unique<SamplerEditor>(); break;
        case ModuleEditorKind::granular: editor = std::make_unique<GranularEditor>(); break;
        case ModuleEditorKind::wavetable: editor = std::make_unique<WaveOscEditor>(); break;
        case ModuleEditorKind::envelope: editor = std::make_unique<ADSREditor>(); break;
        case ModuleEditorKind::stepSequencer: editor = std::make_unique<StepSeqEditor>(); break;
        case ModuleEditorKind::midi: editor = std::make_unique<MIDIModEditor>(); break;
        case ModuleEditorKind::quantizer: editor = std::make_unique<MTQEditor>(); break;
        case ModuleEditorKind::plugin: editor = std::make_unique<VSTEditor>(); break;
        case ModuleEditorKind::inputScopes: editor = std::make_unique<ChannelScopesEditor> (true); break;
        case ModuleEditorKind::outputScopes: editor = std::make_unique<ChannelScopesEditor> (false); break;
        case ModuleEditorKind::empty: editor = std::make_unique<EmptyEditor>(); break;
    }
    // The type is held to 0..kNoModule before handlerOf looks up its columns.
    editor->describedType = juce::jlimit (0, (int) kNoModule, type);
    editor->setName (description.name);
    // Setting the size runs resized, which places the children.
    editor->setSize (description.width, description.height);
    return editor;
}
} // namespace sonavor
