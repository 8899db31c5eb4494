// The main screen's module views: the editors fed with the module's values when the
// legend fills or a value changes, the scopes fed from the controller's snapshots, the
// step view's pattern and position and the depth page's values.
#include "gui/CorvelDesktop.h"

#include "devices/ScopeData.h"
#include "engine/Sonavor.h"
#include "engine/modules/GrainWindows.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "engine/modules/SamplerModules.h"

#include <cmath>

namespace sonavor
{
namespace
{
    using namespace ModuleType;

    // A pitch control value as a frequency (Hz): the reference of control value 0.02325
    // scaled by 2^((v - 0.02325) x 5.301665).
    double frequencyOf (float v) { return 130.81279 * std::pow (2.0, ((double) v - 0.02325) * 5.301665); }

    // Builds the one caption line a scope shows for the WTO, LFO and MIDI types; any other type
    // gets an empty array, so its scopes show no caption.
    juce::StringArray captionFor (int type, Sonavor& engine, int slot, const ScopeData& scope)
    {
        // A parameter the engine does not report reads as 0 here, so a caption still prints
        // numbers when the id is absent.
        const auto param = [&] (const char* id) { return engine.getParameter (slot, id, 0).value_or (0.0); };
        // The latest sample of the slot's first output channel, or 0 when the snapshot holds no
        // samples.
        const float lastOut = scope.numSamples > 0 ? scope.slotOutputs[0][(size_t) scope.numSamples - 1] : 0.0f;
        // The first sample of the pitch modulation, used only when the snapshot carries modulation
        // and holds samples; otherwise the caption shows 0.
        const float pitch = scope.hasTargetModulation && scope.numSamples > 0 ? scope.targetModulation[0] : 0.0f;
        switch (type)
        {
            case WTO: return { juce::String::formatted ("p: %4.4f f: %4.4f", (double) pitch, param ("freq") + param ("freqFine")) };
            case LFO: return { juce::String::formatted ("p: %4.10f f: %4.10f", (double) pitch, param ("freq") + param ("freqFine")) };
            // A non-finite output (NaN or infinity) shows as 0 Hz rather than being passed through
            // the exponential.
            case MIDI: return { juce::String::formatted ("Freq: %4.4f", std::isfinite (lastOut) ? frequencyOf (lastOut) : 0.0) };
            default: return {};
        }
    }
} // namespace

void CorvelDesktop::showScope (const ScopeData& scope)
{
    if (listener == nullptr)
        return;
    auto& engine = listener->getEngine();
    const int slot = listener->getCurrentSlot();
    const int type = isSlot (slot) ? engine.getType (slot) : kNoModule;
    // Clamps the count into 0..allocatedSamples, so a negative count becomes 0 and no scope is
    // told to read past the buffers' allocated size.
    const int n = juce::jlimit (0, scope.allocatedSamples, scope.numSamples);
    std::array<const float*, kNumIoChannels> outputs {}, inputs {}, mains {};
    for (int c = 0; c < kNumIoChannels; ++c)
    {
        outputs[(size_t) c] = scope.slotOutputs[(size_t) c].data();
        inputs[(size_t) c] = scope.inputs[(size_t) c].data();
        mains[(size_t) c] = scope.outputs[(size_t) c].data();
    }
    const auto caption = isSlot (slot) ? captionFor (type, engine, slot, scope) : juce::StringArray();

    // The channel of the second scope: the first output the slot sends on (0 when none).
    int channel = 0;
    // The break leaves only the inner loop, so the scan goes on downward and the last hit wins:
    // the lowest output index with any nonzero target becomes the channel.
    if (isSlot (slot))
        for (int m = kMaxOutputs - 1; m >= 0; --m)
            for (int t = 0; t < kNumTargets; ++t)
                if (engine.patch().modTarget[slot][m][t] != 0)
                {
                    channel = m;
                    break;
                }
    // An output index beyond the I/O channels cannot be drawn; the scopes fed on this channel then
    // get a count of 0.
    const bool channelShown = channel >= 0 && channel < kNumIoChannels;

    // Only the channel a scope draws is copied into it.
    std::array<const float*, kNumIoChannels> one {};
    // Hidden scopes are skipped. All other channel pointers stay null, and nothing is placed when
    // the index is outside the count or the count exceeds the array. The same index is both the
    // first and last shown channel.
    const auto feed = [&] (Oscilloscope& s, const float* const* channels, int count, int a, const juce::StringArray& lines) {
        if (! s.isShowing())
            return;
        one.fill (nullptr);
        if (a >= 0 && a < count && count <= kNumIoChannels)
            one[(size_t) a] = channels[a];
        s.setChannels (one.data(), count, n);
        s.setChannelsShown (a, a);
        s.setCaptionLines (lines);
    };

    auto& network = sonavorEditor.getNetworkEditor();
    const float* first = outputs[0];
    // The first network scope always draws channel 0 of the slot's outputs, passed as a
    // one-channel array; with no slot its count is 0.
    feed (network.getScope (0), &first, isSlot (slot) ? 1 : 0, 0, caption);
    feed (network.getScope (1), outputs.data(), isSlot (slot) && channelShown ? kNumIoChannels : 0, channel, caption);

    auto& proc = sonavorEditor.getProcEditor();
    // The module editor is fed only while it is showing and shows the current slot's type;
    // otherwise only the network scopes were updated.
    if (! proc.isShowing() || proc.getShownType() != type)
        return;
    auto& editor = proc.getEditor (type);
    switch (type)
    {
        case LFO:
        case WTO:
        case NOI:
            if (auto* s = editor.scope (0))
                feed (*s, outputs.data(), channelShown ? kNumIoChannels : 0, type == NOI ? 0 : channel, caption);
            // The wavetable view shows the waveform as the oscillator plays it.
            if (auto* wave = dynamic_cast<WaveOscEditor*> (&editor))
                wave->wave.setWave (outputs[0], n);
            break;
        // Scope 0 shows channel 0 with the frequency caption; scope i from 1 on shows channel i -
        // 1, so scopes 0 and 1 both draw channel 0.
        case MIDI:
            for (int i = 0; i < editor.numScopes(); ++i)
                if (auto* s = editor.scope (i))
                    feed (*s, outputs.data(), kNumIoChannels, i == 0 ? 0 : i - 1, i == 0 ? caption : juce::StringArray());
            break;
        // Scope i draws channel i of the input snapshot for INP or of the main outputs for OUT,
        // without a caption.
        case INP:
        case OUT:
            for (int i = 0; i < editor.numScopes(); ++i)
                if (auto* s = editor.scope (i))
                    feed (*s, (type == INP ? inputs : mains).data(), kNumIoChannels, i, {});
            break;
        default:
            break;
    }
}

void CorvelDesktop::feedModuleEditor()
{
    auto& proc = sonavorEditor.getProcEditor();
    const int type = legend.getModuleType();
    // Only the module page of the legend is fed; other editors or a non-module type leave the
    // views untouched.
    if (legend.getEditor() != SubEditorType::Proc || ! isModuleType (type))
        return;
    const auto& entries = LegendTables::moduleParameters (type);
    // Pushes every legend column's value and its text to the editor, bounded by both the type's
    // parameter table and the legend's column count.
    for (int i = 0; i < (int) entries.size() && i < LegendModel::kSlots; ++i)
        proc.parameterChanged (i, legend.param (i).value, legend.valueTextOf (i));
    // The file and waveform views below need the engine and a real slot; the parameter values
    // above are pushed even without them.
    if (listener == nullptr || ! isSlot (legendSlot))
        return;
    auto& engine = listener->getEngine();
    auto& editor = proc.getEditor (type);
    // A holder without a file shows "-" for its name.
    const auto nameOf = [] (const std::string& path, bool withExtension) {
        if (path.empty())
            return juce::String ("-");
        const juce::File file (juce::String::fromUTF8 (path.c_str()));
        return withExtension ? file.getFileName() : file.getFileNameWithoutExtension();
    };
    switch (type)
    {
        case SAM:
            if (auto* sampler = dynamic_cast<SamplerEditor*> (&editor))
            {
                auto& module = dynamic_cast<Sampler&> (engine.processor (SAM));
                // The legend's page selects the sample layer, clamped into the sampler's layer
                // range.
                const int layer = juce::jlimit (0, Sampler::kNumLayers - 1, legend.getPage());
                // The view draws a point every few pixels: a thousand points are plenty.
                sampler->sampleView.setSample (module.layerWaveform (legendSlot, layer, 1024),
                                               nameOf (module.getTextParameter (legendSlot, "sample", layer).value_or (""), false));
            }
            break;
        case GRA:
            if (auto* granular = dynamic_cast<GranularEditor*> (&editor))
            {
                auto& module = dynamic_cast<Granular&> (engine.processor (GRA));
                // The built-in shapes exist once a slot is granular; a loaded window is
                // named by its file, its shapes are shown from the built-in table.
                const auto& windows = GrainWindows::builtIn();
                const auto windowFile = module.getTextParameter (legendSlot, "grWin", 0).value_or ("");
                // Without a file the built-in window is in use: its caption names the shapes.
                granular->window.setSource (windows.data(), GrainWindows::kShapeFrames,
                                            windowFile.empty() ? juce::String() : nameOf (windowFile, true));
                // At most two source channels are drawn.
                const int frames = module.sourceLength (legendSlot), channels = juce::jmin (2, module.sourceChannels (legendSlot));
                // The view draws a point every 4 px: a thousand points of the source are plenty.
                const int points = juce::jmin (frames, 1024);
                // jmax guards against negative lengths reported by the module, giving an empty
                // buffer instead.
                juce::AudioBuffer<float> waveform (juce::jmax (0, channels), juce::jmax (0, points));
                for (int c = 0; c < channels; ++c)
                    for (int j = 0; j < points; ++j)
                        waveform.setSample (c, j, module.sourceSample (legendSlot, c, (int) ((juce::int64) j * frames / points)));
                const auto sourceFile = module.getTextParameter (legendSlot, "grSample", 0).value_or ("");
                granular->grains.setSample (waveform, nameOf (sourceFile, true));
            }
            break;
        case MTQ:
            if (auto* mtq = dynamic_cast<MTQEditor*> (&editor))
            {
                auto& module = dynamic_cast<MicrotonalQuantizer&> (engine.processor (MTQ));
                const auto path = module.getTextParameter (legendSlot, "mtqScale", 0).value_or ("");
                // The scale caption is the file name without its folder or extension; the markers
                // then show the input, quantized and root frequencies.
                mtq->scale.setScale (module.frequencyTable (legendSlot), juce::File (path).getFileNameWithoutExtension());
                mtq->scale.setMarkers (module.inputHz (legendSlot), module.quantizedHz (legendSlot), module.rootHz (legendSlot));
            }
            break;
        case STE:
            // The step sequencer's view is filled from the engine by refreshPattern.
            refreshPattern();
            break;
        default:
            break;
    }
}

void CorvelDesktop::refreshPattern()
{
    // The cast yields null when the STE editor is not a step sequencer view, and the method then
    // does nothing.
    auto* editor = dynamic_cast<StepSeqEditor*> (&sonavorEditor.getProcEditor().getEditor (STE));
    if (editor == nullptr || listener == nullptr || ! isSlot (legendSlot))
        return;
    auto& engine = listener->getEngine();
    // The view is filled only when the legend's slot really holds a step sequencer.
    if (engine.getType (legendSlot) != STE)
        return;
    const auto param = [&] (const char* id, int index = 0) { return engine.getParameter (legendSlot, id, index).value_or (0.0); };
    // Starting from the view's current pattern keeps the fields not set below, such as the key
    // selection.
    StepEditor::Pattern pattern = editor->steps.getPattern();
    // Each of the 64 patterns holds 64 consecutive entries: pattern 2, step 5 reads index 2 x 64 +
    // 5 = 133.
    const int p = juce::jlimit (0, 63, (int) param ("velPatt"));
    for (int k = 0; k < StepEditor::kSteps; ++k)
    {
        pattern.values[(size_t) k] = (int) param ("vel", p * 64 + k);
        pattern.gate1[(size_t) k] = param ("stepSeqGate1", p * 64 + k) != 0.0;
        pattern.gate2[(size_t) k] = param ("stepSeqGate2", p * 64 + k) != 0.0;
    }
    // The level range is at least 1 even when the parameter is 0 or missing.
    pattern.range = juce::jmax (1, (int) param ("stepLvls"));
    pattern.firstStep = (int) param ("stepSeqFrom");
    pattern.length = (int) param ("seqLen");
    pattern.bipolar = true;
    pattern.title = juce::String::formatted ("Pattern %d", p);
    editor->steps.setPattern (pattern);
}

// The changed step's index is not used: the whole pattern is read again.
void CorvelDesktop::refreshStep (int) { refreshPattern(); }

void CorvelDesktop::showStepPosition (int slot, int step)
{
    // Positions from slots other than the one the legend shows are ignored.
    if (slot != legendSlot)
        return;
    if (auto* editor = dynamic_cast<StepSeqEditor*> (&sonavorEditor.getProcEditor().getEditor (STE)))
        editor->steps.setPlayStep (step);
}

void CorvelDesktop::showStepKeys (int firstStep, int endStep)
{
    auto* editor = dynamic_cast<StepSeqEditor*> (&sonavorEditor.getProcEditor().getEditor (STE));
    if (editor == nullptr)
        return;
    auto pattern = editor->steps.getPattern();
    // The end is exclusive: keys 4 and 8 select steps 4..7. A negative start or an empty range
    // clears the selection with -1 on both ends.
    pattern.selectionStart = firstStep >= 0 && endStep > firstStep ? firstStep : -1;
    pattern.selectionEnd = firstStep >= 0 && endStep > firstStep ? endStep - 1 : -1;
    editor->steps.setPattern (pattern);
}

void CorvelDesktop::showModuleList (int moduleType, const juce::StringArray& rows, const std::vector<bool>& isDirectory,
                                    int selectedRow)
{
    if (! isModuleType (moduleType))
        return;
    auto& editor = sonavorEditor.getProcEditor().getEditor (moduleType);
    auto* model = editor.listModel();
    auto* box = editor.list();
    if (model == nullptr || box == nullptr)
        return;
    // The model takes the rows and their directory flags before updateContent, so the box rebuilds
    // from the new items.
    model->setItems (rows);
    model->setDirectoryRows (isDirectory);
    box->updateContent();
    // The selected row is scrolled into view and the others deselected; an index outside the rows,
    // such as -1, deselects everything.
    if (juce::isPositiveAndBelow (selectedRow, rows.size()))
        box->selectRow (selectedRow, false, true);
    else
        box->deselectAllRows();
    box->repaint();
}

void CorvelDesktop::showPluginDetails (const juce::StringArray& programs, const juce::String& description)
{
    auto* editor = dynamic_cast<VSTEditor*> (&sonavorEditor.getProcEditor().getEditor (VST));
    if (editor == nullptr)
        return;
    editor->programModel.setItems (programs);
    editor->pgmListBox.updateContent();
    editor->pgmListBox.repaint();
    // Setting the description sends no change notification.
    editor->lblDesc.setText (description, juce::dontSendNotification);
    // The program the "Sel" of the second column points at.
    if (legend.getEditor() == SubEditorType::Proc && legend.getModuleType() == VST)
        selectRowBySel (editor->pgmListBox, legend.param (1).value);
}

void CorvelDesktop::showBusyMessage (const juce::String& text)
{
    // An empty text hides the bubble instead of showing an empty message.
    if (text.isEmpty())
    {
        bubble.hide();
        return;
    }
    showMessage (text, 0);
    // The read that follows holds the message thread: draw the bubble now.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void CorvelDesktop::connectModuleLists()
{
    auto& proc = sonavorEditor.getProcEditor();
    for (int type = 0; type < kNumModuleTypes; ++type)
        if (auto* model = proc.getEditor (type).listModel())
        {
            // One reporter per module type, holding this desktop and the type, so a row chosen in
            // any list reaches the listener tagged with its module type.
            auto& reporter = listReporters[(size_t) type];
            reporter.desktop = this;
            reporter.moduleType = type;
            model->setListener (&reporter);
        }
}

void CorvelDesktop::ListRowReporter::samplesListRowChosen (int row, bool open)
{
    // With no listener attached the choice is dropped.
    if (desktop->listener != nullptr)
        desktop->listener->moduleListRowChosen (moduleType, row, open);
}

void CorvelDesktop::feedDepthPage()
{
    // Starts at zeros, so without a listener or a valid slot the page shows 0 in every value.
    std::array<float, DepthEditor::kValues> depths {};
    if (listener != nullptr && isSlot (legendSlot))
        for (int k = 0; k < DepthEditor::kValues; ++k)
            depths[(size_t) k] = listener->getEngine().patch().depth[legendSlot][DepthEditor::kFirstIndex + k];
    sonavorEditor.getDepthEditor().setDepths (depths);
}
} // namespace sonavor
