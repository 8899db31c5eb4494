// The files and plug-ins of the module pages: the sample list of the SAM, GRA and WTO
// pages and the scale list of the MTQ page (both open their sub-folders, never climbing
// above samples/ or scales/), rebuilt whenever such a page is shown; the
// loads and unloads of their keys with their messages; the VST page's program list and
// description.
#pragma once

#include "controller/CorvelGUI.h"
#include "media/SampleList.h"
#include "media/SlotMediaLoads.h"

#include <juce_core/juce_core.h>

namespace sonavor
{
class Corvel;

// Message thread only. Loads read their file on the message thread; only the swap into the
// slot takes the slot's lock, so the audio callback plays on meanwhile.
class ModuleMediaPage
{
public:
    // The messages of the pages' loads (shown for 1000 ms).
    static constexpr const char* kFileMissing = "File does not exist!";
    static constexpr const char* kFileFailed = "Failed to load file!";
    static constexpr const char* kFileTooLarge = "File too large to load!";
    static constexpr const char* kScaleMissing = "Scale file does not exist!";
    static constexpr const char* kScaleFailed = "Failed to load scale file!";
    // A file of at least this size shows a message while it is read.
    static constexpr juce::int64 kBusyMessageBytes = juce::int64 { 4 } << 20;

    // The soft buttons of the module pages that load or unload (button page x 8 + button).
    struct Button
    {
        // SAM, per page (sample slot) p: p x 8 + these.
        static constexpr int samLoad = 2, samClear = 4, samPlay = 5;
        static constexpr int graLoad = 0, graClear = 1, graLoadWindow = 4, graClearWindow = 5, graSaveWindow = 6;
        static constexpr int wtoLoad = 0, mtqLoad = 0;
        static constexpr int vstLoad = 0, vstProgram = 1, vstUnload = 2;
    };

    ModuleMediaPage (Corvel& controller, CorvelGUI& screen, const juce::File& samplesDirectory, const juce::File& scalesDirectory);

    SampleList& getSampleList() noexcept { return samples; }
    SampleList& getScaleList() noexcept { return scales; }

    // The tick: when the module page of a slot with a list comes into view (a page switch,
    // another slot under the cursor, a new module type), its list is rebuilt from the
    // folder, so files copied meanwhile appear, and shown.
    void tick();
    // Rebuilds and shows the list of the page in view, and the VST page's details.
    void refresh();

    // A row of the current module page's list was selected (open false) or double-clicked
    // (open true: the page's load, into the sample slot of the legend page for SAM).
    void rowChosen (int moduleType, int row, bool open);
    // A module page push key (0..3 in the order of the panel mapping) on legend page
    // legendPage; false when it has nothing to do here.
    bool pushKey (int position, int legendPage);
    // A module page soft button; false when it has nothing to do here.
    bool action (int action);

    // The pages' operations on the current slot.
    void loadSamplerLayer (int layer);
    void unloadSamplerLayer (int layer);
    void loadGrainSource();
    void loadGrainWindow();
    void saveDefaultWindow();
    void loadWavetable();
    void loadSelectedScale();
    void loadSelectedPlugin();
    void selectPluginProgram();
    void unloadPlugin();
    // Push key 3 on the sampler: the sample view's zoom of the layer between 1 and 200.
    void switchSamplerZoom (int layer);
    // The VST page's program list and description of the current slot.
    void showPluginDetails();

private:
    enum class Holder { samplerLayer, grainSource, grainWindow, wavetable };

    int currentSlot() const;
    int currentType() const;
    // The "Sel" column of the page (the sample slot's own for SAM).
    int selColumn (int legendPage) const;
    void showList (int moduleType);
    // The selected row when it is a file row. A folder row opens that folder instead and
    // gives null, as does an empty list; a folder row that cannot be opened (the parent
    // row of samples/ or scales/, or a folder gone meanwhile) shows nowhereMessage, if any.
    const SampleList::Row* chosenFile (SampleList& list, const juce::String& nowhereMessage);
    void loadSample (Holder holder, int layer);
    void mediaChanged (const juce::String& what);

    Corvel& corvel;
    CorvelGUI& gui;
    juce::File samplesDirectory, scalesDirectory;
    SampleList samples, scales;
    bool wasShowing = false;
    int shownSlot = -1, shownType = -1;
};
} // namespace sonavor
