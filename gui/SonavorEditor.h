// The main area: the editor pages, exactly one visible at a time.
#pragma once

#include "controller/SubEditorType.h"
#include "gui/FXEditor.h"
#include "gui/LumitraxLookAndFeel.h"
#include "gui/NetworkEditor.h"
#include "gui/NotYetPanel.h"
#include "gui/ProcEditor.h"
#include "gui/RecEditor.h"

namespace sonavor
{
// Message thread, like every component.
class SonavorEditor : public juce::Component
{
public:
    SonavorEditor();
    ~SonavorEditor() override;

    // Shows the page of the type: 0, 4, 5 and 6 their own pages, every other value the
    // network page. Message thread.
    void showPage (SubEditorType type);
    SubEditorType getCurrentPage() const noexcept { return current; }
    void hideAllPages();

    NetworkEditor& getNetworkEditor() noexcept { return networkEditor; }
    FXEditor& getFXEditor() noexcept { return fxEditor; }
    ProcEditor& getProcEditor() noexcept { return procEditor; }
    NotYetPanel& getDepthEditor() noexcept { return depthEditor; }
    RecEditor& getRecEditor() noexcept { return recEditor; }
    // The page component shown for the type (the network page for 1, 2, 3, 8 and 9).
    juce::Component& pageFor (SubEditorType type);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    LumitraxLookAndFeel3 look;
    FXEditor fxEditor;
    NotYetPanel depthEditor { "Depth page" };
    ProcEditor procEditor;
    RecEditor recEditor;
    NetworkEditor networkEditor;
    SubEditorType current = SubEditorType::Network;
};
} // namespace sonavor
