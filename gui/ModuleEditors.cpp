// The module editors' children at their places and their parameter handlers.
#include "gui/ModuleEditors.h"

#include "engine/EngineConstants.h"

namespace sonavor
{
ModuleEditor::ModuleEditor (const juce::String& name, int width, int height)
{
    setName (name);
    setInterceptsMouseClicks (false, true);
    setSize (width, height);
}

//==============================================================================
NoiseEditor::NoiseEditor() : ModuleEditor ("NoiseEditor", 1600, 350)
{
    addAndMakeVisible (noise);
    addAndMakeVisible (oscilloscope);
}

void NoiseEditor::parameterChanged (int index, float value, const juce::String& text)
{
    switch (index)
    {
        case 0: noise.setCoarse (value); break;
        case 1: noise.setFine (value); break;
        case 2: noise.setType (value, text); break;
        default: break;
    }
}

void NoiseEditor::resized()
{
    noise.setBounds (8, 0, 800, 328);
    oscilloscope.setBounds (816, 0, 681, 328);
}

LFOEditor::LFOEditor() : ModuleEditor ("LFOEditor", 1600, 350)
{
    addAndMakeVisible (lfo);
    addAndMakeVisible (oscilloscope);
}

void LFOEditor::parameterChanged (int index, float value, const juce::String&)
{
    if (index == 0)
        lfo.setCoarse (value);
    else if (index == 1)
        lfo.setFine (value);
}

void LFOEditor::resized()
{
    lfo.setBounds (0, 0, 800, 328);
    oscilloscope.setBounds (808, 0, 681, 328);
}

//==============================================================================
ListEditor::ListEditor (const juce::String& name, int width, int height, const juce::String& listName)
    : ModuleEditor (name, width, height), listBox (listName, &model)
{
    // Rows fill an eighth of the list's height each (set again when it is laid out).
    MarkedListBoxModel::styleListBox (listBox, 40);
    addAndMakeVisible (listBox);
}

namespace
{
    void placeList (juce::ListBox& list, juce::Rectangle<int> bounds)
    {
        list.setBounds (bounds);
        list.setRowHeight (juce::jmax (1, (int) (bounds.getHeight() * 0.125)));
    }
} // namespace

SamplerEditor::SamplerEditor() : ListEditor ("SamplerEditor", 1136, 240, "samplesListBox")
{
    addAndMakeVisible (sampleView);
}

void SamplerEditor::parameterChanged (int index, float value, const juce::String&)
{
    if (index < 0 || index >= 64)
        return;
    switch (index % 8)
    {
        case 0: selectRowBySel (listBox, value); break;
        case 1: sampleView.setActiveMarker (0); sampleView.setStart (value); break;
        case 2: sampleView.setActiveMarker (1); sampleView.setLength (value); break;
        case 3: sampleView.setActiveMarker (0); break;
        default: break;
    }
}

void SamplerEditor::resized()
{
    placeList (listBox, { 8, 4, 504, 320 });
    sampleView.setBounds (520, 4, 1000, 320);
}

GranularEditor::GranularEditor() : ListEditor ("GranularEditor", 1136, 240, "samplesListBox")
{
    addAndMakeVisible (grains);
    addAndMakeVisible (window);
}

void GranularEditor::parameterChanged (int index, float value, const juce::String&)
{
    switch (index)
    {
        case 0: selectRowBySel (listBox, value); break;
        case 1: grains.setStart (value); break;
        case 2: grains.setLength (value); break;
        case 16: window.setMorph (value); break;   // "Text": the window's morph
        default: break;
    }
}

void GranularEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    placeList (listBox, { 0, 0, w / 4, h });
    grains.setBounds (w / 4, 0, w / 2, h);
    window.setBounds (w / 4 + w / 2, 0, w / 4, h);
}

WaveOscEditor::WaveOscEditor() : ListEditor ("WaveOscEditor", 1600, 353, "samplesListBox")
{
    addAndMakeVisible (wave);
    addAndMakeVisible (xyz);
    addAndMakeVisible (oscilloscope);
    // The bars stand behind the list until the controller shows them.
    addChildComponent (bars);
    listBox.toFront (false);
}

void WaveOscEditor::parameterChanged (int index, float value, const juce::String&)
{
    switch (index)
    {
        case 0: selectRowBySel (listBox, value); break;
        case 1: bars.setCoarse (value); break;
        case 2: bars.setFine (value); break;
        case 3: bars.setNumWaves (value); break;
        case 4: bars.setX (value); xyz.setX (value); break;
        case 5: bars.setY (value); xyz.setY (value); break;
        case 6: bars.setZ (value); xyz.setZ (value); break;
        case 7: bars.setNumOscillators (value); break;
        case 8: bars.setSpread (value); break;
        default: break;
    }
}

void WaveOscEditor::resized()
{
    wave.setBounds (904, 0, 616, 160);
    xyz.setBounds (280, 0, 600, 320);
    placeList (listBox, { 4, 0, 248, 320 });
    oscilloscope.setBounds (904, 168, 616, 152);
    bars.setBounds (16, 8, 800, 320);
}

//==============================================================================
ADSREditor::ADSREditor() : ModuleEditor ("ADSREditor", 1600, 340)
{
    addAndMakeVisible (bars);
    addAndMakeVisible (curve);
}

void ADSREditor::parameterChanged (int index, float value, const juce::String&)
{
    if (index < 0 || index > 6)
        return;
    curve.setValue (index, value);
    bars.setValue (index, value);
}

void ADSREditor::resized()
{
    bars.setBounds (32, 8, 888, 320);
    curve.setBounds (928, 8, 598, 320);
}

StepSeqEditor::StepSeqEditor() : ModuleEditor ("StepSeqEditor", 1600, 350) { addAndMakeVisible (steps); }

void StepSeqEditor::resized() { steps.setBounds (8, 8, 1500, 320); }

MIDIModEditor::MIDIModEditor() : ModuleEditor ("MIDIModEditor", 1600, 240)
{
    for (auto& s : scopes)
        addAndMakeVisible (s);
}

void MIDIModEditor::resized()
{
    const int xs[] = { 8, 459, 742, 1025, 1308 };
    for (size_t i = 0; i < scopes.size(); ++i)
        scopes[i].setBounds (xs[i], 8, 280, 220);
}

MTQEditor::MTQEditor() : ListEditor ("MTQEditor", 1136, 240, "scaleListBox") { addAndMakeVisible (scale); }

void MTQEditor::parameterChanged (int index, float value, const juce::String&)
{
    if (index == 0)
        selectRowBySel (listBox, value);
}

void MTQEditor::resized()
{
    placeList (listBox, { 8, 4, 504, 320 });
    scale.setBounds (520, 4, 1000, 320);
}

VSTEditor::VSTEditor() : ListEditor ("VSTEditor", 1600, 353, "vstListBox"), pgmListBox ("pgmListBox", &programModel)
{
    MarkedListBoxModel::styleListBox (pgmListBox, 40);
    addAndMakeVisible (pgmListBox);
    lblDesc.setName ("lblDesc");
    lblDesc.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (lblDesc);
}

void VSTEditor::parameterChanged (int index, float value, const juce::String&)
{
    if (index == 0)
        selectRowBySel (listBox, value);
    else if (index == 1)
        selectRowBySel (pgmListBox, value);
}

void VSTEditor::resized()
{
    placeList (listBox, { 8, 4, 504, 320 });
    placeList (pgmListBox, { 514, 4, 504, 320 });
    lblDesc.setBounds (1032, 4, 480, 320);
}

ChannelScopesEditor::ChannelScopesEditor (const juce::String& name, bool highlight)
    : ModuleEditor (name, 1600, 350), highlightPage (highlight)
{
    for (int k = 0; k < (int) scopes.size(); ++k)
    {
        auto& s = scopes[(size_t) k];
        s.setChannelsShown (k, k);
        s.setShowCaptionLines (false);
        addAndMakeVisible (s);
    }
    setPage (0);
}

void ChannelScopesEditor::setPage (int page)
{
    for (int k = 0; k < (int) scopes.size(); ++k)
        scopes[(size_t) k].setHighlighted (highlightPage && k == page);
}

void ChannelScopesEditor::resized()
{
    const int w = getWidth() / 12, h = getHeight() / 2;
    for (int k = 0; k < (int) scopes.size(); ++k)
        scopes[(size_t) k].setBounds ((k % 12) * w, (k / 12) * h, w, h);
}

//==============================================================================
std::unique_ptr<ModuleEditor> makeModuleEditor (int type)
{
    using namespace ModuleType;
    const auto empty = [] (const char* name, int w = 784, int h = 200) { return std::make_unique<EmptyEditor> (name, w, h); };
    switch (type)
    {
        case COM: return empty ("CombUGEditor");
        case WS: return empty ("WSEditor");
        case SVF: return empty ("SVFEditor");
        case NOI: return std::make_unique<NoiseEditor>();
        case LFO: return std::make_unique<LFOEditor>();
        case SAM: return std::make_unique<SamplerEditor>();
        case GRA: return std::make_unique<GranularEditor>();
        case WTO: return std::make_unique<WaveOscEditor>();
        case DCG: return empty ("DCEditor");
        case OUT: return std::make_unique<ChannelScopesEditor> ("OutputEditor", false);
        case INP: return std::make_unique<ChannelScopesEditor> ("InputEditor", true);
        case ENV: return std::make_unique<ADSREditor>();
        case STE: return std::make_unique<StepSeqEditor>();
        case MIDI: return std::make_unique<MIDIModEditor>();
        case MTQ: return std::make_unique<MTQEditor>();
        case VST: return std::make_unique<VSTEditor>();
        case BCR: return empty ("BCREditor");
        case EFL: return empty ("EfEditor");
        case BUS: return empty ("BusEditor");
        case SWI: return empty ("SwiEditor");
        case SDL: return empty ("SDEditor");
        case ARP: return empty ("ARPEditor");
        case PMM: return empty ("PMMEditor");
        case DLY: return empty ("DelayEditor", 1600, 350);
        case RVB: return empty ("ReverbEditor", 1600, 350);
        case MAC: return empty ("MacroEditor");
        case VCA: return empty ("VCAEditor");
        default: return empty ("NoneEditor", 784, 330);
    }
}
} // namespace sonavor
