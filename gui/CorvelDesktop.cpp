// The main screen's construction, layout, page switching, legend display and the
// controller's calls.
#include "gui/CorvelDesktop.h"

#include "engine/Sonavor.h"
#include "engine/modules/StepSequencer.h"
#include "plugins/VST.h"
#include "gui/ScreenFonts.h"
#include "gui/ScreenSnapshot.h"
#include "gui/SlotLoadMeter.h"

namespace sonavor
{
namespace
{
    // Shown when a Proc or Depth page is asked for while the grid holds no valid selection.
    constexpr const char* kSwitchRefused = "Before switching editors select a module in the network grid using the cursor keys.";
    // Both prompts are shown at the legend strip with duration 0, so the bubble stays until
    // hideConfirmation hides it.
    constexpr const char* kFactoryResetPrompt = "You're about to replace your presets with the factory presets. Press 'Fact Reset' "
                                                "button again to confirm or press any button to cancel";
    constexpr const char* kErasePrompt = "You're about to erase all modules on your grid. Press the 'Erase' button again to "
                                         "confirm or press any button to cancel";

    // The colour is built from the three channels only, so it is fully opaque.
    juce::Colour colourOf (Rgb rgb) { return juce::Colour (rgb.r, rgb.g, rgb.b); }
} // namespace

// Any variant other than 0 is stored as 1, so the legend's page stepping only ever gets 0 or 1.
CorvelDesktop::CorvelDesktop (int variant) : hardwareVariant (variant == 0 ? 0 : 1)
{
    setName ("CorvelDesktop");
    setLookAndFeel (&look);
    setOpaque (true);
    // A grid cell shows a module only once slotTypes holds a module type for its slot, so every
    // slot starts out empty.
    slotTypes.fill (kNoModule);

    procInfo.setFont (ScreenFonts::chalet (30.0f));
    procInfo.setJustificationType (juce::Justification::centredLeft);
    procInfo.setColour (juce::Label::textColourId, juce::Colours::white);
    for (auto* label : { &verInfo, &presetNumber, &presetNameLabel })
    {
        label->setFont (ScreenFonts::plain (28.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::grey);
    }
    presets.setName ("Presets");
    presets.addAndMakeVisible (presetNumber);
    presets.addAndMakeVisible (presetNameLabel);
    presetNumber.setText ("00", juce::dontSendNotification);

    // Half-transparent white banners over each half of the screen; they let clicks through and
    // stay hidden until setOverlay gives them text.
    for (auto* overlay : { &leftOverlay, &rightOverlay })
    {
        overlay->setFont (ScreenFonts::plain (50.0f));
        overlay->setColour (juce::Label::backgroundColourId, juce::Colours::white);
        overlay->setColour (juce::Label::textColourId, juce::Colours::black);
        overlay->setJustificationType (juce::Justification::centred);
        overlay->setMinimumHorizontalScale (0.3f);
        overlay->setAlpha (0.6f);
        overlay->setInterceptsMouseClicks (false, false);
    }

    addAndMakeVisible (procInfo);
    addAndMakeVisible (dspInfo);
    addAndMakeVisible (verInfo);
    addAndMakeVisible (presets);
    addAndMakeVisible (sonavorEditor);
    addAndMakeVisible (menuZuna);
    addAndMakeVisible (legendZuna);
    addAndMakeVisible (keyPad);
    // These start hidden and are shown on demand: the overlays by setOverlay, the popup by
    // encoderMoved, the chooser by showUgTypeEditor, the bubble by showAt.
    addChildComponent (leftOverlay);
    addChildComponent (rightOverlay);
    addChildComponent (encoderViz);
    addChildComponent (ugTypeEditor);
    addChildComponent (bubble);
    // The device strip's reports (a device that cannot be created or was lost) reach the
    // panel as timed messages.
    addChildComponent (audioSettingsBar);
    // Device strip messages use the default message box and stay for one second.
    audioSettingsBar.onMessage = [this] (const juce::String& text) { showMessage (text, 1000); };

    // Every legend button reports to this desktop; buttonClicked finds the column by comparing the
    // button's address. The destructor removes the same listeners.
    for (int c = 0; c < LegendModel::kColumns; ++c)
        legendZuna.paramNrToButton (c).addListener (this);

    auto& network = sonavorEditor.getNetworkEditor();
    // The routing lists stay hidden until a module type is selected (setSelectedModuleType shows
    // them again).
    network.showLists (false);
    connectModuleLists();

    // The size is set before the page and legend are filled, so every child has its bounds before
    // the first legend text goes in.
    setSize (kWidth, kHeight);
    menuZuna.selectPage ((int) SubEditorType::Network);
    fillLegend (kNoModule);
}

CorvelDesktop::~CorvelDesktop()
{
    // The popup timer stops and the plugin window is detached first; the look and feel is cleared
    // last, before the member it points to is destroyed.
    stopTimer();
    closePluginWindow();
    for (int c = 0; c < LegendModel::kColumns; ++c)
        legendZuna.paramNrToButton (c).removeListener (this);
    setLookAndFeel (nullptr);
}

void CorvelDesktop::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void CorvelDesktop::showPluginWindow (juce::Component& window)
{
    // Only one plugin window is shown at a time: a different window closes the current one, while
    // showing the same window again only moves it.
    if (pluginWindow != nullptr && pluginWindow != &window)
        closePluginWindow();
    pluginWindow = &window;
    addAndMakeVisible (window);
    const auto area = getLocalBounds();
    // The window keeps its size, shrunk if needed to fit the desktop, and is centred on it.
    window.setBounds (window.getBounds().withPosition (0, 0).constrainedWithin (area).withCentre (area.getCentre()));
    window.toFront (false);
}

void CorvelDesktop::closePluginWindow()
{
    // Only a window still held is hidden and detached; the pointer is cleared either way.
    if (auto* window = pluginWindow.getComponent())
    {
        window->setVisible (false);
        removeChildComponent (window);
    }
    pluginWindow = nullptr;
}

void CorvelDesktop::resized()
{
    const int W = getWidth(), H = getHeight();
    // Proportional layout: at 1280×800, for example, f = 60 and g = 320, giving four top boxes of
    // 320×60 with the device strip as a second 60-pixel row below them.
    const int f = (int) (H * 0.075), g = (int) (W * 0.25);
    procInfo.setBounds (0, 0, g, f);
    dspInfo.setBounds (g, 0, g, f);
    verInfo.setBounds (2 * g, 0, g, f);
    presets.setBounds (3 * g, 0, g, f);
    presetNumber.setBounds (0, 0, 60, f);
    // The name label takes what is left of the preset box after the 60-pixel number; jmax keeps
    // the width from going negative on a narrow screen.
    presetNameLabel.setBounds (60, 0, juce::jmax (0, g - 60), f);
    audioSettingsBar.setBounds (0, f, W, f);

    const int half = (int) (W * 0.5);
    leftOverlay.setBounds (0, 0, half, H);
    rightOverlay.setBounds (half, 0, W - half, H);

    encoderViz.setBounds (0, f, (int) (W * 0.6), H - f);
    ugTypeEditor.setBounds (0, 0, W, H);

    // s is the menu strip's width, l the height of the legend row and m the menu's height; at
    // 1280×800 that gives s = 56, l = 168 and m = 336, with the menu sitting just above the legend
    // row.
    const int s = (int) (W * 0.044), l = (int) (H * 0.21), m = (int) (H * 0.42);
    menuZuna.setBounds (W - s, H - l - m, s, m);
    sonavorEditor.setBounds (0, f + 2, W - s - 2, H - f - l - 4);

    // o is one key's width: the key pad is three keys wide at the bottom right and the legend
    // fills the rest. At a width of 1280, o = 80 and the pad is 240 wide.
    const int o = (int) (W * 0.0625);
    keyPad.setBounds (W - 3 * o, H - l, 3 * o, l);
    keyPad.setKeyWidth (o);
    legendZuna.setBounds (0, H - l, W - 3 * o, l);
    legendZuna.setButtonWidth (o);
}

//==============================================================================
// Listener and queries

void CorvelDesktop::setListener (CorvelGUIListener* newListener)
{
    listener = newListener;
    // The legend then follows the controller's current slot; with no listener, legendSlot keeps
    // its old value.
    if (listener != nullptr)
        legendSlot = listener->getCurrentSlot();
}

int CorvelDesktop::getCursorColumn() { return sonavorEditor.getNetworkEditor().getGrid().getCursorColumn(); }
int CorvelDesktop::getCursorRow() { return sonavorEditor.getNetworkEditor().getGrid().getCursorRow(); }

juce::String CorvelDesktop::getPresetNameText() { return sonavorEditor.getFXEditor().getPresetName().getText(); }

int CorvelDesktop::stepModuleType (int type, int direction)
{
    // An invalid type steps to the first type going forward and to the last going back; otherwise
    // the value wraps, so adding kNumModuleTypes − 1 steps back one (0 goes to the last type).
    if (! isModuleType (type))
        return direction >= 0 ? 0 : kNumModuleTypes - 1;
    return (type + (direction >= 0 ? 1 : kNumModuleTypes - 1)) % kNumModuleTypes;
}

//==============================================================================
// Legend

float CorvelDesktop::valueOf (int index, const ParamInfo& entry)
{
    // With no controller every legend value reads 0.
    if (listener == nullptr)
        return 0.0f;
    auto& engine = listener->getEngine();
    // The recorder page takes its values from the controller by index, before any other page is
    // considered.
    if (legend.getEditor() == SubEditorType::Rec)
        return listener->recordPageValue (index);
    switch (legend.getEditor())
    {
        case SubEditorType::Proc:
        {
            // Module pages need a valid slot. Entries with no source show the module's screen
            // value only when they have a step, otherwise 0.
            if (! isSlot (legendSlot))
                return 0.0f;
            if (entry.source.isEmpty())
                return entry.step > 0.0f ? listener->getModuleScreenValue (legendSlot, index) : 0.0f;
            const auto id = entry.source.toStdString();
            // Pattern entries read the element at the pattern's current step instead of a fixed
            // index; a missing parameter reads 0.
            const int sourceIndex = entry.stepOfPattern ? currentPatternElement (engine, legendSlot, entry.sourceIndex)
                                                        : entry.sourceIndex;
            return (float) engine.getParameter (legendSlot, id, sourceIndex).value_or (0.0);
        }
        case SubEditorType::Network:
        {
            auto& grid = sonavorEditor.getNetworkEditor().getGrid();
            // On the Network page, entries 0 and 1 show the grid cursor's column and row.
            return index == 0 ? (float) grid.getCursorColumn() : index == 1 ? (float) grid.getCursorRow() : 0.0f;
        }
        case SubEditorType::FX:
            // On the FX page, entries 8 to 15 show macros 0 to 7.
            return index >= 8 && index < 16 ? engine.getMacroLevel (index - 8) : 0.0f;
        default:
            return 0.0f;
    }
}

bool CorvelDesktop::stateOf (int index, const ButtonInfo& entry)
{
    if (listener == nullptr)
        return false;
    auto& engine = listener->getEngine();
    const auto& patch = engine.patch();
    if (legend.getEditor() == SubEditorType::Rec)
        return listener->pageCommandLight (SubEditorType::Rec, index);
    switch (legend.getEditor())
    {
        case SubEditorType::Proc:
        {
            // A button with no state source is always off.
            if (! isSlot (legendSlot) || entry.stateSource.isEmpty())
                return false;
            const double v = engine.getParameter (legendSlot, entry.stateSource.toStdString(), entry.stateIndex).value_or (0.0);
            // A radio button lights when the truncated value equals its radioValue (2.7 counts as
            // 2); any other button lights on a non-zero value.
            return entry.radioValue > 0 ? (int) v == entry.radioValue : v != 0.0;
        }
        case SubEditorType::FX:
            switch (index)
            {
                // FX buttons map by index: 4 is the rename mode, 16 to 18 and 25 are patch flags,
                // and 24 is the brightness flag of the legend's slot.
                case 4: return renaming;
                case 16: return patch.rotMinMax != 0;
                case 17: return patch.loadEn != 0;
                case 18: return patch.rateEn != 0;
                case 24: return isSlot (legendSlot) && patch.modBrightness[legendSlot] != 0;
                case 25: return patch.flashEn != 0;
                default: return false;
            }
        default:
            return false;
    }
}

LegendModel::Sources CorvelDesktop::legendSources()
{
    // The legend model pulls its values and button states back through valueOf and stateOf, so
    // both read whatever page the legend is on.
    return { [this] (int i, const ParamInfo& s) { return valueOf (i, s); },
             [this] (int i, const ButtonInfo& s) { return stateOf (i, s); } };
}

void CorvelDesktop::fillLegend (int type)
{
    // The model is filled first, so the key pad captions, the page's labels and the module editor
    // all read the new entries; the Depth page is fed as well.
    legend.fill (sonavorEditor.getCurrentPage(), type, legendSources());
    keyPad.setCaptions (LegendTables::keyPadCaptions (sonavorEditor.getCurrentPage()));
    showLegendPage();
    feedModuleEditor();
    if (sonavorEditor.getCurrentPage() == SubEditorType::Depth)
        feedDepthPage();
}

void CorvelDesktop::showColumnValue (int column)
{
    const auto text = legend.valueText (column);
    legendZuna.paramNrToLabel (column).setText (text, juce::dontSendNotification);
    // A column with the encoder popup open also updates the popup's text.
    if (column == popupColumn)
        encoderViz.setValueText (text);
}

void CorvelDesktop::showLegendPage()
{
    for (int c = 0; c < LegendModel::kColumns; ++c)
    {
        legendZuna.nameLabel (c).setText (legend.column (c).name, juce::dontSendNotification);
        showColumnValue (c);
        const auto& b = legend.buttonColumn (c);
        auto& button = legendZuna.paramNrToButton (c);
        button.setButtonText (b.caption);
        button.setClickingTogglesState (b.toggle);
        // Only toggle buttons show a lit state; action buttons always show as off.
        button.setToggleState (b.toggle && b.state, juce::dontSendNotification);
    }
}

void CorvelDesktop::setPage (int p)
{
    legend.setPage (p);
    // The Proc and FX editors follow the legend's page, which setPage may have changed.
    if (sonavorEditor.getCurrentPage() == SubEditorType::Proc)
    {
        sonavorEditor.getProcEditor().setPage (legend.getPage());
        // The sampler's view shows the sample slot of the page.
        if (legend.getModuleType() == ModuleType::SAM)
            feedModuleEditor();
    }
    else if (sonavorEditor.getCurrentPage() == SubEditorType::FX)
        sonavorEditor.getFXEditor().setPage (legend.getPage());
    showLegendPage();
}

void CorvelDesktop::nextPage()
{
    // Stepping depends on the hardware variant; setPage then applies the new page to the editors
    // and labels.
    legend.nextPage (hardwareVariant);
    setPage (legend.getPage());
}

void CorvelDesktop::previousPage()
{
    legend.previousPage (hardwareVariant);
    setPage (legend.getPage());
}

const ParamInfo* CorvelDesktop::entryOf (SubEditorType page, int index) const
{
    // Module pages use the selected module's table, other pages their own; an index outside the
    // table gives null.
    const auto& entries = page == SubEditorType::Proc ? LegendTables::moduleParameters (legend.getModuleType())
                                                    : LegendTables::pageParameters (page);
    return index >= 0 && index < (int) entries.size() ? &entries[(size_t) index] : nullptr;
}

void CorvelDesktop::refreshParameter (int index, SubEditorType page)
{
    // Depth changes refresh the Depth page before the index check, so even an index outside the
    // legend does so.
    if (page == SubEditorType::Depth && legend.getEditor() == SubEditorType::Depth)
        feedDepthPage();
    if (page != legend.getEditor() || index < 0 || index >= LegendModel::kSlots)
        return;
    const auto* entry = entryOf (page, index);
    if (entry == nullptr)
        return;
    const float value = valueOf (index, *entry);
    legend.param (index).value = value;
    if (page == SubEditorType::Proc)
    {
        sonavorEditor.getProcEditor().parameterChanged (index, value, legend.valueTextOf (index));
        // The quantizer's root ("Crse", "Fine") rebuilds its table: the scale view shows the new one.
        if (legend.getModuleType() == ModuleType::MTQ && (index == 1 || index == 2))
            refreshModuleMedia();
    }
    // The legend holds every page's entries: index = page × kColumns + column. With 8 columns a
    // page, index 11 on page 1 is column 3; on page 0 it is off-screen and nothing more is drawn.
    const int column = index - legend.getPage() * LegendModel::kColumns;
    if (column < 0 || column >= LegendModel::kColumns)
        return;
    showColumnValue (column);
    encoderMoved (index, value);
}

void CorvelDesktop::encoderMoved (int index, float value)
{
    const auto page = legend.getEditor();
    // The popup exists only on Proc and FX pages, for entries flagged as popup and on the visible
    // page; anything else closes it.
    const bool popupPage = page == SubEditorType::Proc || page == SubEditorType::FX;
    const int column = index - legend.getPage() * LegendModel::kColumns;
    if (! popupPage || ! legend.param (index).popup || column < 0 || column >= LegendModel::kColumns)
    {
        closePopup();
        return;
    }
    legend.param (index).value = value;
    // Only one value label is hidden at a time: the one hidden for the previous column reappears
    // before this column's label is hidden.
    if (hiddenValueLabel != nullptr && popupColumn != column)
        hiddenValueLabel->setVisible (true);
    auto& label = legendZuna.paramNrToLabel (column);
    label.setVisible (false);
    hiddenValueLabel = &label;
    popupColumn = column;
    const auto& slot = legend.param (index);
    encoderViz.setColumn (column);
    encoderViz.setValue (slot.minimum, slot.maximum, value);
    encoderViz.setValueText (legend.valueText (column));
    encoderViz.setVisible (true);
    encoderViz.toFront (false);
    // Each move restarts the countdown, so the popup closes kPopupMs after the last move.
    startTimer (kPopupMs);
}

void CorvelDesktop::closePopup()
{
    stopTimer();
    encoderViz.setVisible (false);
    // Both labels that may have been hidden are shown again before the popup state is reset to
    // none.
    if (hiddenValueLabel != nullptr)
        hiddenValueLabel->setVisible (true);
    if (popupColumn >= 0)
        legendZuna.paramNrToLabel (popupColumn).setVisible (true);
    hiddenValueLabel = nullptr;
    popupColumn = -1;
}

void CorvelDesktop::timerCallback() { closePopup(); }

//==============================================================================
// Pages

void CorvelDesktop::switchEditor (int slot, const std::array<int, kNumSlots>& moduleTypes, SubEditorType type)
{
    // A slot outside the grid counts as having no module.
    const int t = isSlot (slot) ? moduleTypes[(size_t) slot] : kNoModule;
    // Every switch starts at page 0 with no popup and an empty right overlay, which also puts away
    // an info dump.
    legend.setPage (0);
    closePopup();
    setOverlay (rightOverlay, {});

    // Sets the legend's slot, the menu button and the page first, so fillLegend reads the new page
    // and slot.
    const auto show = [&] (SubEditorType page, int button) {
        legendSlot = slot;
        menuZuna.selectPage (button);
        sonavorEditor.showPage (page);
        if (page == SubEditorType::Proc)
        {
            sonavorEditor.getProcEditor().showModuleEditor (t);
            sonavorEditor.getProcEditor().setPage (0);
        }
        if (page == SubEditorType::FX)
            sonavorEditor.getFXEditor().setPage (0);
        fillLegend (t);
    };

    switch (type)
    {
        case SubEditorType::FX:
        case SubEditorType::Rec:
            procInfo.setVisible (false);
            show (type, (int) type);
            break;
        case SubEditorType::Depth:
        case SubEditorType::Proc:
            // Without a selection nothing switches: the current editor's legend is redrawn,
            // already on page 0, and the refusal is shown for one second.
            if (! validSelection())
            {
                showLegendPage();
                showMessage (kMessageWidth, kHeight, kSwitchRefused, 1000);
                return;
            }
            setSelectedModuleType (t);
            procInfo.setVisible (true);
            show (type, (int) type);
            break;
        // Any other type falls back to the Network page.
        default:
            procInfo.setVisible (true);
            show (SubEditorType::Network, (int) SubEditorType::Network);
            break;
    }
}

void CorvelDesktop::setSelectedModuleType (int type)
{
    // Anything that isn't a module type is stored as no module, which clears the label, hides the
    // lists and clears the grid marks.
    selectedType = isModuleType (type) ? type : kNoModule;
    if (listener != nullptr)
        legendSlot = listener->getCurrentSlot();
    auto& network = sonavorEditor.getNetworkEditor();
    if (selectedType == kNoModule)
    {
        procInfo.setText ({}, juce::dontSendNotification);
        network.showLists (false);
        network.getGrid().clearMarks();
        return;
    }
    procInfo.setColour (juce::Label::textColourId, colourOf (catalog::moduleColour (selectedType)));
    procInfo.setText (catalog::moduleLongName (selectedType), juce::dontSendNotification);
    network.showLists (true);
}

//==============================================================================
// Buttons

void CorvelDesktop::buttonClicked (juce::Button* button)
{
    // With no controller, button presses are ignored.
    if (listener == nullptr)
        return;
    for (int c = 0; c < LegendModel::kColumns; ++c)
        if (button == &legendZuna.paramNrToButton (c))
        {
            // The action number counts across pages, so the same screen column gives a different
            // action on each page.
            const int action = legend.getPage() * LegendModel::kColumns + c;
            legend.button (action).state = button->getToggleState();
            // A touch and a panel key reach the same command of the table of page commands.
            listener->pageCommand (legend.getEditor(), action, button->getToggleState());
            return;
        }
}

void CorvelDesktop::showButtonPress (int action)
{
    // An action button of the page on screen lights as the key pad's keys do, so a press
    // from the panel shows where a touch would have been; toggles show their state instead.
    const int column = action - legend.getPage() * LegendModel::kColumns;
    // Actions not on the visible page have no button to flash.
    if (column < 0 || column >= LegendModel::kColumns)
        return;
    legendZuna.flashButton (column);
}

void CorvelDesktop::pressSoftButton (int button)
{
    if (button < 0 || button >= LegendModel::kColumns)
        return;
    // As a touch would: a toggle changes its state, then the press is reported.
    auto& b = legendZuna.paramNrToButton (button);
    // The state changes without a notification, so buttonClicked reads the new state once and
    // reports exactly one press.
    if (b.getClickingTogglesState())
        b.setToggleState (! b.getToggleState(), juce::dontSendNotification);
    buttonClicked (&b);
}

void CorvelDesktop::showToggle (int action, bool state)
{
    // The model keeps the state even when its button is on another page, so the button shows it
    // once that page is displayed.
    legend.button (action).state = state;
    const int column = action - legend.getPage() * LegendModel::kColumns;
    if (column >= 0 && column < LegendModel::kColumns)
        legendZuna.paramNrToButton (column).setToggleState (state, juce::dontSendNotification);
}

//==============================================================================
// Grid view

void CorvelDesktop::refreshGridCell (int column, int row)
{
    // Cells outside the grid are ignored.
    if (column < 0 || column >= TogglePatcher::kColumns || row < 0 || row >= TogglePatcher::kRows)
        return;
    TogglePatcher::Cell cell;
    if (listener != nullptr)
    {
        auto& engine = listener->getEngine();
        const int slot = engine.patch().cell (column, row);
        // A cell shows a module only when its slot's cached type is a module; otherwise it stays
        // the default cell drawn in the no-module colour.
        if (isSlot (slot) && isModuleType (slotTypes[(size_t) slot]))
        {
            cell.slot = slot;
            cell.type = slotTypes[(size_t) slot];
            // Colours from the controller win once any have arrived; until then each type shows
            // its catalogue colour.
            cell.colour = colourOf (haveSlotColours ? slotColours[(size_t) slot] : catalog::moduleColour (cell.type));
            cell.label = listener->getGridCellLabel (cell.type, slot);
            const int current = listener->getCurrentSlot();
            // Marked when the current slot is connected to this one; the current slot's own cell
            // is never marked.
            cell.mark = isSlot (current) && current != slot && engine.patch().isConnected (current, slot) ? 1 : 0;
            // -1 tells the cell that no load figures have arrived yet.
            cell.load = haveSlotLoads ? SlotLoadMeter::shownShare (slotLoads[(size_t) slot]) : -1.0f;
        }
    }
    if (cell.type == kNoModule)
        cell.colour = colourOf (catalog::moduleColour (kNoModule));
    sonavorEditor.getNetworkEditor().getGrid().setCell (column, row, cell);
}

void CorvelDesktop::refreshGrid()
{
    for (int row = 0; row < TogglePatcher::kRows; ++row)
        for (int column = 0; column < TogglePatcher::kColumns; ++column)
            refreshGridCell (column, row);
}

void CorvelDesktop::refreshSlotCell (int slot)
{
    if (listener == nullptr || ! isSlot (slot))
        return;
    const auto& patch = listener->getEngine().patch();
    // The cell is found from the slot's position on the grid.
    refreshGridCell (patch.gridColumn (slot), patch.gridRow (slot));
}

void CorvelDesktop::setSlotModuleType (int slot, int type)
{
    if (! isSlot (slot))
        return;
    slotTypes[(size_t) slot] = isModuleType (type) ? type : kNoModule;
    refreshSlotCell (slot);
}

void CorvelDesktop::showSlotColours (const std::array<Rgb, kNumSlots>& colours)
{
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const auto& a = slotColours[(size_t) slot];
        const auto& b = colours[(size_t) slot];
        // Only slots whose colour differs from the stored one are stored and redrawn.
        if (haveSlotColours && a.r == b.r && a.g == b.g && a.b == b.b)
            continue;
        slotColours[(size_t) slot] = b;
        haveSlotColours = true;
        refreshSlotCell (slot);
    }
    haveSlotColours = true;
}

void CorvelDesktop::clearConnectionMarks() { sonavorEditor.getNetworkEditor().getGrid().clearMarks(); }

void CorvelDesktop::refreshRoutingViews()
{
    refreshGrid();
    if (listener == nullptr)
        return;
    const int slot = listener->getCurrentSlot();
    const auto& patch = listener->getEngine().patch();
    // A target is received when the slot's parameter is modulated and sent when any of its outputs
    // targets it; with no valid slot both lists end up unmarked.
    std::vector<bool> received ((size_t) kNumTargets, false), sent ((size_t) kNumTargets, false);
    if (isSlot (slot))
        for (int t = 0; t < kNumTargets; ++t)
        {
            received[(size_t) t] = patch.modParam[slot][t] != 0;
            for (int m = 0; m < kMaxOutputs && ! sent[(size_t) t]; ++m)
                sent[(size_t) t] = patch.modTarget[slot][m][t] != 0;
        }
    auto& network = sonavorEditor.getNetworkEditor();
    // Lists repaint only when setMarks reports a change.
    if (network.getParamModel().setMarks (received))
        network.getParamList().repaint();
    if (network.getTargetModel().setMarks (sent))
        network.getTargetList().repaint();
}

void CorvelDesktop::toggleInOutDisplay()
{
    auto& network = sonavorEditor.getNetworkEditor();
    // The input list's visibility decides it: both lists are shown if it was hidden, otherwise
    // both are hidden.
    network.showLists (! network.getParamList().isVisible());
}

void CorvelDesktop::toggleInputList()
{
    auto& list = sonavorEditor.getNetworkEditor().getParamList();
    list.setVisible (! list.isVisible());
}

void CorvelDesktop::toggleOutputList()
{
    auto& list = sonavorEditor.getNetworkEditor().getTargetList();
    list.setVisible (! list.isVisible());
}

void CorvelDesktop::setGridCursor (int column, int row)
{
    auto& grid = sonavorEditor.getNetworkEditor().getGrid();
    grid.setCursor (column, row);
    // On the Network page, legend entries 0 and 1 show the cursor, so they are refreshed right
    // after it moves.
    if (legend.getEditor() == SubEditorType::Network)
        for (int index : { 0, 1 })
            refreshParameter (index, SubEditorType::Network);
}

void CorvelDesktop::setGridWindow (int window) { sonavorEditor.getNetworkEditor().getGrid().setWindow (window); }

int CorvelDesktop::getGridWindow() { return sonavorEditor.getNetworkEditor().getGrid().getWindow(); }

void CorvelDesktop::showConnectionHalf (int half) { sonavorEditor.getNetworkEditor().getGrid().setConnectionHalf (half); }

void CorvelDesktop::selectRoutingListRow (int list, int row)
{
    auto& network = sonavorEditor.getNetworkEditor();
    // List 2 is the Depth page's target list, 0 the network's parameter list and any other value
    // its target list.
    auto& box = list == 2 ? sonavorEditor.getDepthEditor().getTargetList() : list == 0 ? network.getParamList() : network.getTargetList();
    // Rows outside the target range are ignored.
    if (row >= 0 && row < kNumTargets)
        box.selectRow (row);
}

void CorvelDesktop::toggleRoutingListMark (int list)
{
    auto& network = sonavorEditor.getNetworkEditor();
    auto& box = list == 0 ? network.getParamList() : network.getTargetList();
    const int row = box.getSelectedRow();
    if (listener == nullptr || row < 0 || row >= kNumTargets)
        return;
    const int slot = listener->getCurrentSlot();
    if (! isSlot (slot))
        return;
    const auto& patch = listener->getEngine().patch();
    if (list == 0)
    {
        // The controller gets the slot's whole set of marks with only the selected row flipped,
        // together with the row that changed.
        auto marks = std::make_unique<bool[]> ((size_t) kNumTargets);
        for (int t = 0; t < kNumTargets; ++t)
            marks[(size_t) t] = patch.modParam[slot][t] != 0;
        marks[(size_t) row] = ! marks[(size_t) row];
        listener->modulatedParametersChanged ({ marks.get(), (size_t) kNumTargets }, row);
    }
    else
    {
        // The list shows a target as marked when any output sends to it: unmarking stops
        // every output, marking starts output 0.
        const auto count = (size_t) (kMaxOutputs * kNumTargets);
        auto marks = std::make_unique<bool[]> (count);
        bool sent = false;
        for (int m = 0; m < kMaxOutputs; ++m)
            for (int t = 0; t < kNumTargets; ++t)
            {
                // Output m's marks sit at m × kNumTargets + t: with T targets, output 2's target 5
                // is at 2T + 5.
                marks[(size_t) (m * kNumTargets + t)] = patch.modTarget[slot][m][t] != 0;
                sent = sent || (t == row && patch.modTarget[slot][m][t] != 0);
            }
        for (int m = 0; m < kMaxOutputs; ++m)
            marks[(size_t) (m * kNumTargets + row)] = ! sent && m == 0;
        listener->modulationTargetsChanged ({ marks.get(), count }, row);
    }
    // The lists and grid are redrawn from the patch, so they show whatever the controller applied.
    refreshRoutingViews();
}

std::optional<EncoderTarget> CorvelDesktop::getModuleEncoderTarget (int moduleType, int index)
{
    const auto& entries = LegendTables::moduleParameters (moduleType);
    // An index outside the module's table gives no target.
    if (index < 0 || index >= (int) entries.size())
        return {};
    const auto& entry = entries[(size_t) index];
    return EncoderTarget { entry.minimum, entry.maximum, entry.step, entry.source.toStdString(), entry.sourceIndex,
                           entry.stepOfPattern };
}

void CorvelDesktop::clearGridView()
{
    // Cached types are forgotten and every cell is drawn empty without reading the engine.
    slotTypes.fill (kNoModule);
    auto& grid = sonavorEditor.getNetworkEditor().getGrid();
    for (int row = 0; row < TogglePatcher::kRows; ++row)
        for (int column = 0; column < TogglePatcher::kColumns; ++column)
            grid.setCell (column, row, {});
}

void CorvelDesktop::placeModuleTile (int slot, int column, int row)
{
    // The type is read from the engine only when there is a controller; the cell is redrawn in any
    // case.
    if (listener != nullptr && isSlot (slot))
        slotTypes[(size_t) slot] = listener->getEngine().getType (slot);
    refreshGridCell (column, row);
}

void CorvelDesktop::slotViewChanged (int slot)
{
    if (listener != nullptr && isSlot (slot))
        slotTypes[(size_t) slot] = listener->getEngine().getType (slot);
    refreshSlotCell (slot);
}

void CorvelDesktop::patchViewChanged()
{
    // All cached types are read again; the Proc and Depth pages refill their legend for the module
    // type they show.
    if (listener != nullptr)
        for (int slot = 0; slot < kNumSlots; ++slot)
            slotTypes[(size_t) slot] = listener->getEngine().getType (slot);
    refreshRoutingViews();
    if (legend.getEditor() == SubEditorType::Proc || legend.getEditor() == SubEditorType::Depth)
        fillLegend (legend.getModuleType());
}

//==============================================================================
// Presets, MIDI, top bar

void CorvelDesktop::showPresetList (const juce::StringArray& names)
{
    juce::StringArray rows;
    for (int i = 0; i < names.size(); ++i)
        rows.add (juce::String::formatted ("%03d ", i) + names[i]);
    auto& fx = sonavorEditor.getFXEditor();
    fx.getPresetModel().setItems (rows);
    fx.getPresetList().updateContent();
    fx.getPresetList().repaint();
}

void CorvelDesktop::presetListChanged()
{
    if (listener != nullptr)
        showPresetList (listener->getPresetNames());
}

void CorvelDesktop::selectPresetRow (int slot)
{
    auto& list = sonavorEditor.getFXEditor().getPresetList();
    // Selecting a row replaces any earlier selection.
    list.selectRow (slot, false, true);
}

void CorvelDesktop::showPresetName (const juce::String& name)
{
    // The name is padded with spaces to 16 characters; a longer name is kept whole.
    const auto padded = name.paddedRight (' ', 16);
    presetNameLabel.setText (padded, juce::dontSendNotification);
    sonavorEditor.getFXEditor().getPresetName().setText (padded);
}

void CorvelDesktop::showPresetNumber (int slot)
{
    // Slot 5 shows as "05", and 123 keeps all three digits.
    presetNumber.setText (juce::String::formatted ("%02d", slot), juce::dontSendNotification);
}

void CorvelDesktop::setPresetNameText (const juce::String& text) { sonavorEditor.getFXEditor().getPresetName().setText (text); }

void CorvelDesktop::showPresetNameEditor (bool visible, int cursor)
{
    renaming = visible;
    // A cursor of -1 hides it while not renaming.
    sonavorEditor.getFXEditor().getPresetName().setCursor (visible ? cursor : -1);
    // On the FX page, button 4 lights while renaming, as stateOf reports.
    if (legend.getEditor() == SubEditorType::FX)
        showToggle (4, visible);
}

namespace
{
    // A device list with its "no device" entry first; the selection follows the name.
    void showDeviceList (MarkedListBoxModel& model, juce::ListBox& list, const juce::StringArray& names)
    {
        // The previous choice is found by name; with nothing selected it reads as empty, is not
        // found, and the "no device" row is selected.
        const auto selected = model.getItems()[list.getSelectedRow()];
        juce::StringArray rows { MidiPorts::kNoDeviceName };
        rows.addArray (names);
        model.setItems (rows);
        list.updateContent();
        list.selectRow (juce::jmax (0, rows.indexOf (selected)), false, true);
        list.repaint();
    }

    void selectDevice (MarkedListBoxModel& model, juce::ListBox& list, const juce::String& name)
    {
        auto rows = model.getItems();
        if (rows.isEmpty())
            rows.add (MidiPorts::kNoDeviceName);
        // A saved name not in the list is appended so that it can still be shown as chosen.
        if (name.isNotEmpty() && ! rows.contains (name))
            rows.add (name);   // a saved choice whose device is not plugged in
        if (rows != model.getItems())
        {
            model.setItems (rows);
            list.updateContent();
        }
        // An empty name selects the "no device" row.
        list.selectRow (name.isEmpty() ? 0 : rows.indexOf (name), false, true);
    }

    void markOpen (MarkedListBoxModel& model, juce::ListBox& list, int listId, bool isOpen)
    {
        // Only the given row's mark changes; every other row keeps its mark.
        std::vector<bool> marks ((size_t) model.getItems().size(), false);
        for (int row = 0; row < (int) marks.size(); ++row)
            marks[(size_t) row] = row == listId ? isOpen : model.isMarked (row);
        if (model.setMarks (marks))
            list.repaint();
    }
} // namespace

void CorvelDesktop::refreshPluginList()
{
    auto& editor = sonavorEditor.getProcEditor().getEditor (ModuleType::VST);
    auto* model = editor.listModel();
    auto* box = editor.list();
    // A VST editor without a list has nothing to fill.
    if (model == nullptr || box == nullptr)
        return;
    juce::StringArray names;
    for (const auto& description : VST::listToAddTo.getTypes())
        names.add (description.name);
    model->setItems (names);
    box->updateContent();
    box->repaint();
}

void CorvelDesktop::clearMidiDeviceLists()
{
    auto& fx = sonavorEditor.getFXEditor();
    showDeviceList (fx.getMidiInModel(), fx.getMidiInList(), {});
    showDeviceList (fx.getMidiOutModel(), fx.getMidiOutList(), {});
}

void CorvelDesktop::setMidiInputList (const juce::StringArray& names)
{
    auto& fx = sonavorEditor.getFXEditor();
    showDeviceList (fx.getMidiInModel(), fx.getMidiInList(), names);
}

void CorvelDesktop::setMidiOutputList (const juce::StringArray& names)
{
    auto& fx = sonavorEditor.getFXEditor();
    showDeviceList (fx.getMidiOutModel(), fx.getMidiOutList(), names);
}

void CorvelDesktop::selectGlobalMidiInput (const juce::String& name)
{
    // A selection is a choice: the controller opens the device (or none for entry 0).
    auto& fx = sonavorEditor.getFXEditor();
    selectDevice (fx.getMidiInModel(), fx.getMidiInList(), name);
    // The controller gets the selected row (0 is "no device") and the name.
    if (listener != nullptr)
        listener->globalMidiInputChosen (fx.getMidiInList().getSelectedRow(), name);
}

void CorvelDesktop::selectGlobalMidiOutput (const juce::String& name)
{
    auto& fx = sonavorEditor.getFXEditor();
    selectDevice (fx.getMidiOutModel(), fx.getMidiOutList(), name);
    if (listener != nullptr)
        listener->globalMidiOutputChosen (fx.getMidiOutList().getSelectedRow(), name);
}

void CorvelDesktop::showGlobalMidiInputOpen (int listId, bool isOpen)
{
    auto& fx = sonavorEditor.getFXEditor();
    markOpen (fx.getMidiInModel(), fx.getMidiInList(), listId, isOpen);
}

void CorvelDesktop::showGlobalMidiOutputOpen (int listId, bool isOpen)
{
    auto& fx = sonavorEditor.getFXEditor();
    markOpen (fx.getMidiOutModel(), fx.getMidiOutList(), listId, isOpen);
}

void CorvelDesktop::showGlobalMidiSettings (const GlobalSettings& settings)
{
    // Only shown: the controller reopens the saved ports that are present itself.
    auto& fx = sonavorEditor.getFXEditor();
    selectDevice (fx.getMidiInModel(), fx.getMidiInList(), settings.midiInGlobal);
    selectDevice (fx.getMidiOutModel(), fx.getMidiOutList(), settings.midiOutGlobal);
}

void CorvelDesktop::showWarningBox (const juce::String& text)
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    // Without an application instance the title falls back to a fixed name.
    const auto title = app != nullptr ? app->getApplicationName() : juce::String ("Sonavor");
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}

void CorvelDesktop::showSlotCpuLoads (const std::array<float, kNumSlots>& shares)
{
    // Checked before the loads change: the info text includes the load figures, so afterwards the
    // check would no longer match what is on screen.
    const bool info = isInfoShowing();
    slotLoads = shares;
    haveSlotLoads = true;
    // Only slots holding a module are redrawn.
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (isModuleType (slotTypes[(size_t) slot]))
            refreshSlotCell (slot);
    if (info)
        setOverlay (rightOverlay, infoOverlayText());
}

void CorvelDesktop::showRouteCounters (std::span<const int> counters)
{
    auto& network = sonavorEditor.getNetworkEditor();
    if (network.getParamModel().setCounts (counters))
        network.getParamList().repaint();
}

void CorvelDesktop::showEditHistory (int undoSteps, int redoSteps)
{
    // One step is singular; 0 and any other count take the plural.
    const auto steps = [] (int n) { return juce::String (n) + (n == 1 ? " step" : " steps"); };
    sonavorEditor.getFXEditor().getHistoryLabel().setText ("Undo: " + steps (undoSteps) + "   Redo: " + steps (redoSteps),
                                                           juce::dontSendNotification);
}

void CorvelDesktop::showCpuLoad (float load)
{
    // NaN and infinity read as 0, and the value is clamped: 1.37 shows 100%, 0.456 shows 46%.
    const float fraction = std::isfinite (load) ? juce::jlimit (0.0f, 1.0f, load) : 0.0f;
    dspInfo.getCpuBar().setValue (fraction, juce::String::formatted ("CPU %d%%", juce::roundToInt (fraction * 100.0f)));
}

//==============================================================================
// Messages, overlays, chooser, screenshot

juce::AttributedString CorvelDesktop::messageText (const juce::String& text) const
{
    // Messages are centred, word-wrapped, white text in a monospaced face.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, ScreenFonts::monospaced (30.0f), juce::Colours::white);
    s.setWordWrap (juce::AttributedString::byWord);
    return s;
}

void CorvelDesktop::showMessage (int width, int height, const juce::String& text, int durationMs)
{
    // The rectangle starts at the desktop's top-left corner.
    bubble.showAt (juce::Rectangle<int> (0, 0, width, height), messageText (text), durationMs);
}

void CorvelDesktop::showMessageAt (juce::Component& target, const juce::String& text, int durationMs)
{
    bubble.showAt (target, messageText (text), durationMs);
}

void CorvelDesktop::showMessage (const juce::String& text, int durationMs)
{
    showMessage (kMessageWidth, kHeight, text, durationMs);
}

void CorvelDesktop::confirmFactoryReset() { showMessageAt (legendZuna, kFactoryResetPrompt, 0); }
void CorvelDesktop::confirmEraseGrid() { showMessageAt (legendZuna, kErasePrompt, 0); }

void CorvelDesktop::hideConfirmation()
{
    bubble.hide();
}

void CorvelDesktop::setOverlay (juce::Label& overlay, const juce::String& text)
{
    overlay.setText (text, juce::dontSendNotification);
    // Empty text hides the overlay; any other text shows it above its siblings.
    overlay.setVisible (text.isNotEmpty());
    if (text.isNotEmpty())
        overlay.toFront (false);
}

void CorvelDesktop::setLeftOverlayText (const juce::String& text) { setOverlay (leftOverlay, text); }
void CorvelDesktop::setRightOverlayText (const juce::String& text)
{
    // The default face, justification and alpha are restored here, in case showInfoText replaced
    // them.
    rightOverlay.setFont (ScreenFonts::plain (50.0f));
    rightOverlay.setJustificationType (juce::Justification::centred);
    rightOverlay.setAlpha (0.6f);
    setOverlay (rightOverlay, text);
}

void CorvelDesktop::showInfoText (const juce::String& text)
{
    // The module's diagnostic dump is long: it takes the right overlay in a smaller face
    // until the next page switch; asking again for the same text puts it away.
    const auto shown = text.trim();
    // The trimmed text is compared, so the same dump with different surrounding whitespace still
    // toggles it off.
    if (isInfoShowing() && infoText == shown)
    {
        setOverlay (rightOverlay, {});
        return;
    }
    infoText = shown;
    rightOverlay.setFont (ScreenFonts::monospaced (16.0f));
    rightOverlay.setJustificationType (juce::Justification::topLeft);
    rightOverlay.setAlpha (1.0f);   // small text needs a solid ground to be read
    setOverlay (rightOverlay, infoOverlayText());
}

juce::String CorvelDesktop::infoOverlayText() const
{
    // The heaviest slots first: the dump below can run past the overlay's last line.
    return SlotLoadMeter::heaviestSlotsText (slotLoads, slotTypes) + "\n" + infoText;
}

bool CorvelDesktop::isInfoShowing() const
{
    // True only while the overlay shows exactly the current info text with the current loads; any
    // other text placed there ends it.
    return infoText.isNotEmpty() && rightOverlay.isVisible() && rightOverlay.getText() == infoOverlayText();
}

void CorvelDesktop::showUgTypeEditor (bool visible)
{
    ugTypeEditor.setVisible (visible);
    if (visible)
        ugTypeEditor.toFront (false);
}

void CorvelDesktop::moveChooserCursor (int columnStep, int rowStep)
{
    auto& table = ugTypeEditor.getTable();
    // Only non-zero steps move the chooser's cursor.
    if (columnStep != 0)
        table.moveColumn (columnStep);
    if (rowStep != 0)
        table.moveRow (rowStep);
}

void CorvelDesktop::selectChooserType (int type) { ugTypeEditor.getTable().selectType (type); }

bool CorvelDesktop::saveScreenshotTo (const juce::File& file) { return ScreenSnapshot::writePng (*this, file); }

// Any failure to write the file is ignored.
void CorvelDesktop::saveScreenshot() { saveScreenshotTo (juce::File (kScreenshotPath)); }
//==============================================================================
// Recorder page

void CorvelDesktop::showRecorderPage (const RecorderPageView& view)
{
    auto& rec = sonavorEditor.getRecEditor();
    rec.show (view);
    // With no file the rate is set to 0.
    legend.setRecorderFileRate (view.hasFile ? view.fileSampleRate : 0.0);
}
} // namespace sonavor
