// The module pages' file lists, their loads and unloads, and the VST page's details.
#include "controller/ModuleMediaPage.h"

#include "controller/Corvel.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "engine/modules/SamplerModules.h"
#include "media/ScaleFileLoader.h"
#include "plugins/VST.h"

namespace sonavor
{
namespace
{
    constexpr int kMessageMs = Corvel::kMessageMs;
    // The sampler's "Zoom" column (per sample slot page) and its two settings.
    constexpr int kZoomColumn = 3;
    constexpr float kZoomOut = 1.0f, kZoomIn = 200.0f;

    // These three types list files from the samples folder. MTQ lists scales, and VST shows the
    // plug-in list instead.
    bool listsSamples (int type) { return type == ModuleType::SAM || type == ModuleType::GRA || type == ModuleType::WTO; }
    bool hasList (int type) { return listsSamples (type) || type == ModuleType::MTQ || type == ModuleType::VST; }
} // namespace

// Both lists are read from their root folders at construction, so they have rows before the page
// is first shown.
ModuleMediaPage::ModuleMediaPage (Corvel& controller, CorvelGUI& screen, const juce::File& samplesDir, const juce::File& scalesDir)
    : corvel (controller),
      gui (screen),
      samplesDirectory (samplesDir),
      scalesDirectory (scalesDir),
      samples (samplesDir),
      scales (scalesDir, { ".scl", ".SCL" })
{
    samples.refresh (samplesDirectory);
    scales.refresh (scalesDirectory);
}

int ModuleMediaPage::currentSlot() const { return corvel.getCurrentSlot(); }

// With no slot selected, the type is kNoModule, which matches none of the media cases below.
int ModuleMediaPage::currentType() const
{
    const int slot = currentSlot();
    return isSlot (slot) ? corvel.getEngine().getType (slot) : kNoModule;
}

int ModuleMediaPage::selColumn (int legendPage) const
{
    // Each sampler layer uses eight columns, and the legend page is clamped to the layers. For
    // example, legend page 2 reads column 16, and any page past the last layer reads the last
    // layer's column. Other types read column 0.
    return currentType() == ModuleType::SAM ? juce::jlimit (0, Sampler::kNumLayers - 1, legendPage) * 8 : 0;
}

void ModuleMediaPage::tick()
{
    const bool showing = gui.getCurrentEditorType() == SubEditorType::Proc;
    const int slot = currentSlot(), type = currentType();
    // A refresh happens only when the module page comes into view, or when the slot or type
    // changes while it is shown. Staying on the same module does not rescan.
    const bool cameIntoView = showing && (! wasShowing || slot != shownSlot || type != shownType);
    wasShowing = showing;
    shownSlot = slot;
    shownType = type;
    if (cameIntoView && hasList (type))
        refresh();
}

void ModuleMediaPage::refresh()
{
    const int type = currentType();
    if (listsSamples (type))
    {
        // The list is re-read at the folder it is currently in, falling back to its root.
        samples.refresh (samples.getDirectoryOrRoot());
        showList (type);
    }
    else if (type == ModuleType::MTQ)
    {
        scales.refresh (scales.getDirectoryOrRoot());
        showList (type);
    }
    else if (type == ModuleType::VST)
    {
        gui.refreshPluginList();
        showPluginDetails();
    }
}

void ModuleMediaPage::showList (int type)
{
    // MTQ uses the scale list; every other caller here lists samples.
    auto& list = type == ModuleType::MTQ ? scales : samples;
    juce::StringArray rows;
    std::vector<bool> directories;
    for (const auto& row : list.getRows())
    {
        rows.add (row.text);
        directories.push_back (row.kind != SampleList::RowKind::file);
    }
    // The list shows the row the page's "Sel" points at, as the encoder would select it.
    const int slot = currentSlot();
    // The selected row follows the module's "Sel" value, mapped onto the current row count, so the
    // screen and the encoder agree.
    const int row = PanelMapping::rowOf (corvel.getModuleScreenValue (slot, selColumn (gui.getCurrentEncoderPage())), list.getNumRows());
    list.selectRow (row);
    gui.showModuleList (type, rows, directories, row);
}

void ModuleMediaPage::rowChosen (int moduleType, int row, bool open)
{
    // A choice made for a list whose module has since changed type is ignored.
    if (moduleType != currentType())
        return;
    if (listsSamples (moduleType))
        samples.selectRow (row);
    else if (moduleType == ModuleType::MTQ)
        scales.selectRow (row);
    // Opening a row acts like pressing the first key on the current legend page.
    if (open)
        pushKey (0, gui.getCurrentEncoderPage());
}

bool ModuleMediaPage::pushKey (int position, int legendPage)
{
    const int type = currentType();
    // Position 0 loads for whichever type is showing. Position 1 selects a VST program, position 3
    // switches the sampler's zoom, and anything else is left to the caller.
    if (position == 0)
    {
        switch (type)
        {
            case ModuleType::SAM: loadSamplerLayer (legendPage); return true;
            case ModuleType::GRA: loadGrainSource(); return true;
            case ModuleType::WTO: loadWavetable(); return true;
            case ModuleType::MTQ: loadSelectedScale(); return true;
            case ModuleType::VST: loadSelectedPlugin(); return true;
            default: return false;
        }
    }
    if (position == 1 && type == ModuleType::VST)
    {
        selectPluginProgram();
        return true;
    }
    if (position == 3 && type == ModuleType::SAM)
    {
        switchSamplerZoom (legendPage);
        return true;
    }
    return false;
}

bool ModuleMediaPage::action (int action)
{
    const int type = currentType();
    // Actions are counted eight per legend page. For example, action 19 gives page 2 and button 3.
    // Only the sampler uses the split, with page as the layer; the other types compare the whole
    // action with their Button constants.
    const int page = action / 8, button = action % 8;
    switch (type)
    {
        case ModuleType::SAM:
            // A page beyond the sampler's layers belongs to no layer, so the action is not
            // handled.
            if (page >= Sampler::kNumLayers)
                return false;
            if (button == Button::samLoad)
                loadSamplerLayer (page);
            else if (button == Button::samClear)
                unloadSamplerLayer (page);
            else if (button == Button::samPlay)
                static_cast<Sampler&> (corvel.getEngine().processor (ModuleType::SAM)).play (currentSlot(), page);
            else
                return false;
            return true;
        case ModuleType::GRA:
            switch (action)
            {
                case Button::graLoad: loadGrainSource(); return true;
                case Button::graClear:
                    sonavor::unloadGrainSource (corvel.getEngine(), currentSlot());
                    // The words passed to mediaChanged name the edit for slotMediaChanged.
                    mediaChanged ("clear the grain source of " + corvel.slotDescription (currentSlot()));
                    return true;
                case Button::graLoadWindow: loadGrainWindow(); return true;
                case Button::graClearWindow:
                    sonavor::resetGrainWindow (corvel.getEngine(), currentSlot());
                    mediaChanged ("clear the grain window of " + corvel.slotDescription (currentSlot()));
                    return true;
                case Button::graSaveWindow: saveDefaultWindow(); return true;
                default: return false;
            }
        case ModuleType::WTO:
            if (action != Button::wtoLoad)
                return false;
            loadWavetable();
            return true;
        case ModuleType::MTQ:
            if (action != Button::mtqLoad)
                return false;
            loadSelectedScale();
            return true;
        case ModuleType::VST:
            switch (action)
            {
                case Button::vstLoad: loadSelectedPlugin(); return true;
                case Button::vstProgram: selectPluginProgram(); return true;
                case Button::vstUnload: unloadPlugin(); return true;
                default: return false;
            }
        default: return false;
    }
}

//==============================================================================
// Samples

const SampleList::Row* ModuleMediaPage::chosenFile (SampleList& list, const juce::String& nowhereMessage)
{
    // It returns null with no selected row. A folder row also returns null: it either opens and
    // relists, or shows nowhereMessage if one is given.
    const auto* row = list.selectedRow();
    if (row == nullptr)
        return nullptr;
    if (row->kind != SampleList::RowKind::file)
    {
        // The parent row of the list's own folder (samples/ or scales/) leads nowhere.
        if (list.openSelectedDirectory())
            showList (currentType());
        else if (nowhereMessage.isNotEmpty())
            gui.showMessage (nowhereMessage, kMessageMs);
        return nullptr;
    }
    return row;
}

void ModuleMediaPage::loadSamplerLayer (int layer)
{
    if (currentType() == ModuleType::SAM && layer >= 0 && layer < Sampler::kNumLayers)
        loadSample (Holder::samplerLayer, layer);
}

void ModuleMediaPage::unloadSamplerLayer (int layer)
{
    if (currentType() != ModuleType::SAM || layer < 0 || layer >= Sampler::kNumLayers)
        return;
    sonavor::unloadSamplerLayer (corvel.getEngine(), currentSlot(), layer);
    mediaChanged ("clear sample " + juce::String (layer + 1) + " of " + corvel.slotDescription (currentSlot()));
}

void ModuleMediaPage::loadGrainSource()
{
    if (currentType() != ModuleType::GRA)
        return;
    // The grains stop playing from a live recording before a file takes its place.
    auto& granular = static_cast<Granular&> (corvel.getEngine().processor (ModuleType::GRA));
    if (granular.isLive (currentSlot()))
        granular.toggleLive (currentSlot());
    loadSample (Holder::grainSource, 0);
}

void ModuleMediaPage::loadGrainWindow()
{
    if (currentType() == ModuleType::GRA)
        loadSample (Holder::grainWindow, 0);
}

void ModuleMediaPage::loadWavetable()
{
    if (currentType() == ModuleType::WTO)
        loadSample (Holder::wavetable, 0);
}

void ModuleMediaPage::loadSample (Holder holder, int layer)
{
    const int slot = currentSlot();
    // Samples pass an empty message, so a folder row that opens nothing fails silently.
    const auto* row = chosenFile (samples, {});
    if (row == nullptr)
        return;
    const auto file = row->file;
    auto& engine = corvel.getEngine();
    // Each holder has its own loader. The trailing default result is only reached for a holder
    // value outside the listed ones.
    const auto load = [&] {
        switch (holder)
        {
            case Holder::samplerLayer: return sonavor::loadSamplerLayer (engine, slot, layer, file);
            case Holder::grainSource: return sonavor::loadGrainSource (engine, slot, file);
            case Holder::grainWindow: return sonavor::loadGrainWindow (engine, slot, file);
            case Holder::wavetable: return sonavor::loadWavetable (engine, slot, file);
        }
        return SlotMediaLoad {};
    };
    // After a sampler-layer load, that layer's Zoom column goes back to kZoomOut, and then the
    // change is reported.
    const auto finish = [&] (const juce::String& what) {
        // The sampler's view of the layer starts from the whole sample again.
        if (holder == Holder::samplerLayer)
            corvel.getPanelMapping().setScreenValue (slot, layer * 8 + kZoomColumn, kZoomOut);
        mediaChanged (what);
    };

    // Calling load on a vanished file empties the holder. The file missing from disk is also
    // dropped from the list, which is rebuilt.
    if (! file.existsAsFile())
    {
        // The holder empties as a failed load leaves it; the list had a file that is gone.
        load();
        gui.showMessage (kFileMissing, kMessageMs);
        finish ("clear " + corvel.slotDescription (slot));
        samples.refreshKeepingSelection();
        showList (currentType());
        return;
    }
    // A file that is outside the samples folder is refused before any read, and the holder stays
    // as it was.
    if (! SampleList::isInside (file, samplesDirectory))
    {
        // Only files inside the samples folder are read (a link may point anywhere).
        gui.showMessage (kFileFailed, kMessageMs);
        return;
    }

    // Files at or above kBusyMessageBytes show a busy message around the load, and it is cleared
    // once the load returns.
    const bool large = file.getSize() >= kBusyMessageBytes;
    if (large)
        gui.showBusyMessage ("Loading " + file.getFileName() + " ...");
    const auto result = load();
    if (large)
        gui.showBusyMessage ({});

    // A file that is too large skips finish, so no media change is reported and the zoom is not
    // reset.
    if (result.isTooLarge())
    {
        gui.showMessage (kFileTooLarge, kMessageMs);
        return;   // the holder is as it was
    }
    // Any other failure shows a message and still runs finish, named as a "clear" since the holder
    // was emptied.
    if (! result)
        gui.showMessage (kFileFailed, kMessageMs);
    // For example, a file kick.wav gives "load kick into " followed by the slot's description.
    finish ((result ? "load " + file.getFileNameWithoutExtension() + " into " : juce::String ("clear ")) + corvel.slotDescription (slot));
}

void ModuleMediaPage::saveDefaultWindow()
{
    juce::File written;
    // The built-in window is written into the folder the sample list is showing, and written
    // receives the file that was created.
    const auto result = writeDefaultWindow (samples.getDirectoryOrRoot(), written);
    if (result.failed())
    {
        juce::Logger::writeToLog ("Sonavor: the built-in grain window was not saved: " + result.getErrorMessage());
        gui.showMessage ("Failed to save the window!", kMessageMs);
        return;
    }
    gui.showMessage ("Window saved as " + written.getFileName(), kMessageMs);
    // Re-reading the list keeps the selection, so the new window file appears without moving the
    // cursor.
    samples.refreshKeepingSelection();
    showList (currentType());
}

void ModuleMediaPage::switchSamplerZoom (int layer)
{
    const int slot = currentSlot();
    if (currentType() != ModuleType::SAM || layer < 0 || layer >= Sampler::kNumLayers)
        return;
    const int index = layer * 8 + kZoomColumn;
    auto& mapping = corvel.getPanelMapping();
    // The zoom flips between its two settings: a value of 1 or less becomes 200, and anything
    // higher becomes 1.
    mapping.setScreenValue (slot, index, mapping.getScreenValue (slot, index) <= kZoomOut ? kZoomIn : kZoomOut);
    // The column index is passed on so the changed parameter is picked up.
    corvel.markParameterChanged (index);
}

void ModuleMediaPage::mediaChanged (const juce::String& what)
{
    // The controller is told first and the screen's media view afterwards, for every load or clear
    // on this page.
    corvel.slotMediaChanged (what);
    gui.refreshModuleMedia();
}

//==============================================================================
// Scales

void ModuleMediaPage::loadSelectedScale()
{
    const int slot = currentSlot();
    if (currentType() != ModuleType::MTQ)
        return;
    // A folder row that opens nothing is no scale file; the scale stays.
    const auto* row = chosenFile (scales, kScaleMissing);
    if (row == nullptr)
        return;
    const auto file = row->file;
    if (! file.existsAsFile())
    {
        gui.showMessage (kScaleMissing, kMessageMs);   // gone since the list was built; the scale stays
        return;
    }
    if (! SampleList::isInside (file, scalesDirectory))
    {
        gui.showMessage (kScaleFailed, kMessageMs);
        return;
    }
    auto& quantizer = static_cast<MicrotonalQuantizer&> (corvel.getEngine().processor (ModuleType::MTQ));
    // A failed load is still reported as a media change, named as clearing the slot's scale.
    const bool loaded = loadScale (quantizer, slot, file);
    if (! loaded)
        gui.showMessage (kScaleFailed, kMessageMs);
    mediaChanged ((loaded ? "load scale " + file.getFileNameWithoutExtension() + " into " : juce::String ("clear the scale of "))
                  + corvel.slotDescription (slot));
}

//==============================================================================
// Plug-ins

void ModuleMediaPage::loadSelectedPlugin()
{
    const int slot = currentSlot();
    if (currentType() != ModuleType::VST)
        return;
    const int numPlugins = VST::listToAddTo.getNumTypes();
    int row = corvel.getChosenListRow (slot);
    if (row < 0 || row >= numPlugins)
        row = PanelMapping::rowOf (corvel.getModuleScreenValue (slot, 0), numPlugins);
    // A negative row loads nothing and reports no change.
    if (row < 0)
        return;
    corvel.getPluginHost().loadSelectedPlugin (slot, row);
    corvel.slotMediaChanged ("load a plug-in into " + corvel.slotDescription (slot));
}

void ModuleMediaPage::selectPluginProgram()
{
    const int slot = currentSlot();
    if (currentType() != ModuleType::VST)
        return;
    auto& host = corvel.getPluginHost();
    // Column 1's value is mapped onto the slot's current program names; a negative result selects
    // nothing.
    const int program = PanelMapping::rowOf (corvel.getModuleScreenValue (slot, 1), host.getProgramNames (slot).size());
    if (program < 0)
        return;
    host.selectPluginProgram (slot, program);
    // The number in the step's name is the zero-based program index.
    corvel.slotMediaChanged ("select program " + juce::String (program) + " of " + corvel.slotDescription (slot));
}

void ModuleMediaPage::unloadPlugin()
{
    const int slot = currentSlot();
    if (currentType() != ModuleType::VST)
        return;
    corvel.getPluginHost().unloadPlugin (slot);
    corvel.slotMediaChanged ("unload the plug-in of " + corvel.slotDescription (slot));
}

void ModuleMediaPage::showPluginDetails()
{
    const int slot = currentSlot();
    if (currentType() != ModuleType::VST)
        return;
    auto& host = corvel.getPluginHost();
    // Both the program names and the description come from the host for the current slot.
    gui.showPluginDetails (host.getProgramNames (slot), host.getDescriptionText (slot));
}
} // namespace sonavor
