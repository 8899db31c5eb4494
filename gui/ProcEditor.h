// The module page: one editor per module type (27 types and the empty slot), exactly
// one of them shown, each laid over the whole page.
#pragma once

#include "gui/ModuleEditors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace sonavor
{
// Message thread, like every component.
class ProcEditor : public juce::Component
{
public:
    static constexpr int kEditors = 28;

    ProcEditor();

    // Hides every editor, then shows the one of the type; a type outside 0..27 shows none.
    void showModuleEditor (int type);
    int getShownType() const noexcept { return shownType; }
    ModuleEditor& getEditor (int type) { return *editors[(size_t) juce::jlimit (0, kEditors - 1, type)]; }
    // True for the types whose editor shows views of its own (lists, scopes, curves).
    static bool hasContent (int type) noexcept;
    // The legend's page, passed on to the editors when the legend pages.
    void setPage (int newPage);
    int getPage() const noexcept { return page; }
    // The legend's value of parameter index of the module shown, for its editor (the
    // editor of the shown type; nothing while none is shown).
    void parameterChanged (int index, float value, const juce::String& text = {});

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::array<std::unique_ptr<ModuleEditor>, kEditors> editors;
    int shownType = -1;
    int page = 0;
};
} // namespace sonavor
