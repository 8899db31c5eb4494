// The module page's editors, one per module type: the empty ones that leave the page to
// the legend, and those with lists, scopes and views of the module's values.
#pragma once

#include "engine/ModuleDescription.h"
#include "gui/ModuleViews.h"
#include "gui/Oscilloscope.h"
#include "gui/ParameterViews.h"
#include "gui/SamplesListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace sonavor
{
// One module type's editor. Everything it shows is handed to it; it holds no patch data.
// Message thread, like every component.
class ModuleEditor : public juce::Component
{
public:
    // Name and size come from the type's description (makeModuleEditor sets them).
    ModuleEditor();

    // The legend's value of parameter index (page x 8 + column) of the module shown;
    // text is the value as the legend writes it. Indices without a handler are ignored.
    virtual void parameterChanged (int index, float value, const juce::String& text) {}
    // The legend's page.
    virtual void setPage (int page) {}
    // The oscilloscopes the controller feeds (in the order the editor lays them out).
    virtual int numScopes() const { return 0; }
    virtual Oscilloscope* scope (int) { return nullptr; }
    // The editor's list ("samplesListBox", "scaleListBox", "vstListBox"), if it has one.
    virtual juce::ListBox* list() { return nullptr; }
    virtual SamplesListBoxModel* listModel() { return nullptr; }

    // The type whose description this editor shows, and what it does with a column's value.
    int describedType = kNoModule;
    EditorHandler handlerOf (int index) const;
};

// The page of a type without views of its own: only the module page's black background.
class EmptyEditor final : public ModuleEditor
{
};

class NoiseEditor final : public ModuleEditor
{
public:
    NoiseEditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    void setPage (int page) override { noise.setPage (page); }
    int numScopes() const override { return 1; }
    Oscilloscope* scope (int i) override { return i == 0 ? &oscilloscope : nullptr; }
    void resized() override;
    NoiseComp noise;
    Oscilloscope oscilloscope;
};

class LFOEditor final : public ModuleEditor
{
public:
    LFOEditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    void setPage (int page) override { lfo.setPage (page); }
    int numScopes() const override { return 1; }
    Oscilloscope* scope (int i) override { return i == 0 ? &oscilloscope : nullptr; }
    void resized() override;
    LFOComp lfo;
    Oscilloscope oscilloscope;
};

// The editors with a list of files; their list's row chosen reaches listener.
class ListEditor : public ModuleEditor
{
public:
    explicit ListEditor (const juce::String& listName);
    juce::ListBox* list() override { return &listBox; }
    SamplesListBoxModel* listModel() override { return &model; }
    SamplesListBoxModel model;
    juce::ListBox listBox;
};

class SamplerEditor final : public ListEditor
{
public:
    SamplerEditor();
    // Every sample slot's page has a "Sel" of its own; the list follows the shown page's.
    void parameterChanged (int index, float value, const juce::String& text) override;
    void setPage (int page) override
    {
        shownPage = page;
        sampleView.setSampleSlot (page);
    }
    void resized() override;
    SampleScope sampleView;

private:
    int shownPage = 0;
};

class GranularEditor final : public ListEditor
{
public:
    GranularEditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    void resized() override;
    GranScope grains;
    WinScope window;
};

class WaveOscEditor final : public ListEditor
{
public:
    WaveOscEditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    int numScopes() const override { return 1; }
    Oscilloscope* scope (int i) override { return i == 0 ? &oscilloscope : nullptr; }
    void resized() override;
    WaveScope wave;
    XYZScope xyz;
    Oscilloscope oscilloscope;
    WaveOscBars bars;
};

class ADSREditor final : public ModuleEditor
{
public:
    ADSREditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    void setPage (int page) override { bars.setPage (page); }
    void resized() override;
    ADSRBars bars;
    ADSRComp curve;
};

class StepSeqEditor final : public ModuleEditor
{
public:
    StepSeqEditor();
    void resized() override;
    StepEditor steps;
};

// MIDI module: five scopes; the first shows the slot's signal, the others its outputs.
class MIDIModEditor final : public ModuleEditor
{
public:
    MIDIModEditor();
    int numScopes() const override { return (int) scopes.size(); }
    Oscilloscope* scope (int i) override { return i >= 0 && i < numScopes() ? &scopes[(size_t) i] : nullptr; }
    void resized() override;
    std::array<Oscilloscope, 5> scopes;
};

class MTQEditor final : public ListEditor
{
public:
    MTQEditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    void resized() override;
    ScaleScope scale;
};

class VSTEditor final : public ListEditor
{
public:
    VSTEditor();
    void parameterChanged (int index, float value, const juce::String& text) override;
    void resized() override;
    MarkedListBoxModel programModel;
    juce::ListBox pgmListBox;
    juce::Label lblDesc;
};

// INP and OUT: 24 scopes, two rows of 12; the scope of the legend's page is highlighted.
class ChannelScopesEditor final : public ModuleEditor
{
public:
    explicit ChannelScopesEditor (bool highlightPage);
    void setPage (int page) override;
    int numScopes() const override { return (int) scopes.size(); }
    Oscilloscope* scope (int i) override { return i >= 0 && i < numScopes() ? &scopes[(size_t) i] : nullptr; }
    void resized() override;
    std::array<Oscilloscope, 24> scopes;

private:
    const bool highlightPage;
};

// Builds the editor a module type 0..27 (27: the empty slot) describes, named and sized as described.
std::unique_ptr<ModuleEditor> makeModuleEditor (int type);
} // namespace sonavor
