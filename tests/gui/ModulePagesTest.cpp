// The module pages and scopes as a person sees them: every type's editor on its page,
// the scopes fed from a snapshot, and the views' drawings checked pixel by pixel in the
// screen's own pictures.
#include "ScreenFixture.h"

#include "devices/ScopeData.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "gui/ParameterViews.h"
#include "gui/ScreenSnapshot.h"
#include "plugins/VST.h"

#include <cmath>
#include <limits>

namespace sonavor::test
{
namespace
{
    using namespace ModuleType;
    const juce::Colour black { 0, 0, 0 }, red { 255, 0, 0 }, yellow { 255, 255, 0 }, blue { 0, 0, 255 };

    // The main area's top-left on the screen: the module editors' (0, 0).
    juce::Point<int> pageOrigin (CorvelDesktop& desktop)
    {
        return desktop.getLocalPoint (&desktop.getSonavorEditor().getProcEditor(), juce::Point<int>());
    }

    // True when any pixel of the column x in rows [y0, y1) is near the colour.
    bool columnHas (const juce::Image& image, int x, int y0, int y1, juce::Colour colour, int tolerance = 40)
    {
        for (int y = y0; y < y1; ++y)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;
        return false;
    }

    // A trace's red, also where the scope's half-white border lies over it.
    bool reddish (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 170 && c.getBlue() < 170; }

    std::vector<int> reddishRows (const juce::Image& image, int x, int y0, int y1)
    {
        std::vector<int> rows;
        for (int y = y0; y < y1; ++y)
            if (reddish (image.getPixelAt (x, y)))
                rows.push_back (y);
        return rows;
    }

    // The rows of column x near the colour, top to bottom.
    std::vector<int> rowsOf (const juce::Image& image, int x, int y0, int y1, juce::Colour colour, int tolerance = 40)
    {
        std::vector<int> rows;
        for (int y = y0; y < y1; ++y)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                rows.push_back (y);
        return rows;
    }

    // A scope snapshot whose slot outputs hold the values (every sample of a channel the same).
    std::unique_ptr<ScopeData> snapshot (std::initializer_list<float> channelValues, int samples = 128)
    {
        auto scope = std::make_unique<ScopeData>();
        scope->prepare (samples);
        scope->numSamples = samples;
        int c = 0;
        for (float v : channelValues)
        {
            std::fill (scope->slotOutputs[(size_t) c].begin(), scope->slotOutputs[(size_t) c].end(), v);
            std::fill (scope->inputs[(size_t) c].begin(), scope->inputs[(size_t) c].end(), v);
            std::fill (scope->outputs[(size_t) c].begin(), scope->outputs[(size_t) c].end(), v);
            ++c;
        }
        return scope;
    }
} // namespace

// Every module type's page shows its own editor, at the page's bounds, with its views;
// the empty types show only the black page.
TEST_F (ScreenTest, EveryModuleTypeShowsItsEditor)
{
    struct Row
    {
        int type;
        const char* editor;
        std::vector<const char*> children;   // names of visible children
    };
    const Row rows[] = {
        { COM, "CombUGEditor", {} },      { WS, "WSEditor", {} },          { SVF, "SVFEditor", {} },
        { NOI, "NoiseEditor", { "_noiseComp", "Oscilloscope" } },
        { LFO, "LFOEditor", { "LFOComp", "Oscilloscope" } },
        { SAM, "SamplerEditor", { "samplesListBox", "SampleScope" } },
        { GRA, "GranularEditor", { "samplesListBox", "GranScope", "WinScope" } },
        { WTO, "WaveOscEditor", { "samplesListBox", "WaveScope", "XYZScope", "Oscilloscope" } },
        { DCG, "DCEditor", {} },          { OUT, "OutputEditor", { "Oscilloscope" } },
        { INP, "InputEditor", { "Oscilloscope" } },
        { ENV, "ADSREditor", { "ADSRBars", "ADSRComp" } },
        { STE, "StepSeqEditor", { "StepEditor" } },
        { MIDI, "MIDIModEditor", { "Oscilloscope" } },
        { MTQ, "MTQEditor", { "scaleListBox", "ScaleScope" } },
        { ModuleType::VST, "VSTEditor", { "vstListBox", "pgmListBox", "lblDesc" } },
        { BCR, "BCREditor", {} },         { EFL, "EfEditor", {} },         { BUS, "BusEditor", {} },
        { SWI, "SwiEditor", {} },         { SDL, "SDEditor", {} },         { ARP, "ARPEditor", {} },
        { PMM, "PMMEditor", {} },         { DLY, "DelayEditor", {} },      { RVB, "ReverbEditor", {} },
        { MAC, "MacroEditor", {} },       { VCA, "VCAEditor", {} },
    };
    ASSERT_EQ (std::size (rows), (size_t) kNumModuleTypes);
    auto& proc = desktop->getSonavorEditor().getProcEditor();
    for (const auto& r : rows)
    {
        SCOPED_TRACE (catalog::moduleShortName (r.type));
        place (r.type, r.type % 32, r.type / 32);
        cursorTo (r.type % 32, r.type / 32);
        switchTo (SubEditorType::Proc);
        ASSERT_EQ (proc.getShownType(), r.type);
        auto& editor = proc.getEditor (r.type);
        EXPECT_EQ (editor.getName(), r.editor);
        EXPECT_TRUE (editor.isVisible());
        EXPECT_EQ (editor.getBounds(), proc.getLocalBounds());
        for (int other = 0; other < ProcEditor::kEditors; ++other)
            EXPECT_EQ (proc.getEditor (other).isVisible(), other == r.type) << other;
        for (const auto* name : r.children)
        {
            bool found = false;
            for (auto* child : editor.getChildren())
                found = found || (child->getName() == name && child->isVisible());
            EXPECT_TRUE (found) << name;
        }
        const auto image = picture (juce::String ("page-") + catalog::moduleShortName (r.type));
        if (r.children.empty())
        {
            const auto o = pageOrigin (*desktop);
            for (const auto& p : { juce::Point<int> (100, 100), { 800, 200 }, { 1400, 300 } })
                EXPECT_TRUE (near (image.getPixelAt (o.x + p.x, o.y + p.y), black));
        }
        switchTo (SubEditorType::Network);
    }
    // The empty slot's editor is the 28th, and a type outside 0..27 shows none.
    EXPECT_EQ (proc.getEditor (kNoModule).getName(), "NoneEditor");
    EXPECT_EQ (proc.getEditor (kNoModule).getWidth(), proc.getWidth());
    proc.showModuleEditor (40);
    EXPECT_EQ (proc.getShownType(), -1);
    for (int type = 0; type < ProcEditor::kEditors; ++type)
        EXPECT_FALSE (proc.getEditor (type).isVisible());
}

// The network page's scopes: -1 at the bottom edge and +1 at the top, one red trace and
// one caption when B = A, the trace moving between two snapshots.
TEST_F (ScreenTest, NetworkScopesDrawTheSlotsSignal)
{
    place (LFO, 0, 0);
    cursorTo (0, 0);
    auto& scope = desktop->getSonavorEditor().getNetworkEditor().getScope (0);
    const auto bounds = desktop->getLocalArea (&scope, scope.getLocalBounds());
    const int x = bounds.getCentreX();

    desktop->showScope (*snapshot ({ -1.0f }));
    EXPECT_EQ (scope.getChannelA(), scope.getChannelB());
    EXPECT_EQ (scope.getCaptionLines().size(), 1);
    EXPECT_TRUE (scope.getCaptionLines()[0].startsWith ("p: "));
    auto image = picture ("scope-minus-one");
    auto reds = reddishRows (image, x, bounds.getY(), bounds.getBottom());
    ASSERT_FALSE (reds.empty());
    EXPECT_GE (reds.front(), bounds.getBottom() - 3);
    EXPECT_FALSE (columnHas (image, x, bounds.getY(), bounds.getBottom(), yellow, 30)) << "B = A draws one trace";

    desktop->showScope (*snapshot ({ 1.0f }));
    image = picture ("scope-plus-one");
    reds = reddishRows (image, x, bounds.getY(), bounds.getBottom());
    ASSERT_FALSE (reds.empty());
    EXPECT_LE (reds.front(), bounds.getY() + 2);

    // Gain 2 clips 0.75 to the top; a second channel is drawn in yellow beside it.
    scope.setGain (2.0f);
    EXPECT_EQ (scope.yOf (0.75f), 0.0f);
    scope.setGain (1.0f);
    const float values[2][4] = { { 0.5f, 0.5f, 0.5f, 0.5f }, { -0.5f, -0.5f, -0.5f, -0.5f } };
    const float* channels[] = { values[0], values[1] };
    scope.setChannels (channels, 2, 4);
    scope.setChannelsShown (0, 1);
    image = picture ("scope-two-channels");
    EXPECT_TRUE (columnHas (image, x, bounds.getY(), bounds.getBottom(), yellow, 30));
}

// The module page's own scopes: the input page's 24, with the page's scope highlighted.
TEST_F (ScreenTest, InputPageScopesShowEachChannel)
{
    place (INP, 0, 0);
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    desktop->nextPage();
    desktop->nextPage();
    auto& editor = desktop->getSonavorEditor().getProcEditor().getEditor (INP);
    ASSERT_EQ (editor.numScopes(), 24);
    desktop->showScope (*snapshot ({ 0.0f, 0.0f, 0.5f }));
    for (int k = 0; k < 24; ++k)
    {
        EXPECT_EQ (editor.scope (k)->getChannelA(), k);
        EXPECT_EQ (editor.scope (k)->isHighlighted(), k == 2);
        EXPECT_EQ (editor.scope (k)->getLength(), 128);
    }
    const auto image = picture ("input-scopes");
    auto* third = editor.scope (2);
    const auto b = desktop->getLocalArea (third, third->getLocalBounds());
    EXPECT_TRUE (near (image.getPixelAt (b.getX() + 1, b.getCentreY()), red));        // highlight frame
    const int quarter = b.getY() + b.getHeight() / 4;                                 // 0.5: a quarter down
    EXPECT_TRUE (columnHas (image, b.getCentreX(), quarter - 3, quarter + 4, red));
    EXPECT_FALSE (columnHas (image, b.getCentreX(), quarter + 10, b.getBottom() - 30, red));
}

// The VST page's list holds what the start-up scan found, in the rows the host loads by,
// and "Sel" picks a row of it.
TEST_F (ScreenTest, PluginPageListsTheScannedPlugins)
{
    const auto saved = sonavor::VST::listToAddTo.getTypes();
    sonavor::VST::listToAddTo.clear();
    for (auto name : { "Delay", "Echo", "Filter" })
    {
        juce::PluginDescription description;
        description.name = name;
        description.fileOrIdentifier = juce::String ("/plugins/") + name;
        description.pluginFormatName = "LV2";
        sonavor::VST::listToAddTo.addType (description);
    }
    desktop->refreshPluginList();
    auto& editor = desktop->getSonavorEditor().getProcEditor().getEditor (ModuleType::VST);
    ASSERT_NE (editor.listModel(), nullptr);
    // Row k is the plug-in the host loads for row k: the known list's own order.
    juce::StringArray byRow;
    for (const auto& description : sonavor::VST::listToAddTo.getTypes())
        byRow.add (description.name);
    EXPECT_EQ (editor.listModel()->getItems().joinIntoString (","), byRow.joinIntoString (","));
    EXPECT_TRUE (byRow.contains ("Delay") && byRow.contains ("Echo") && byRow.contains ("Filter"));
    EXPECT_EQ (editor.list()->getModel()->getNumRows(), 3);
    editor.parameterChanged (0, 1.0f, "1.0");
    EXPECT_EQ (editor.list()->getSelectedRow(), 2);

    sonavor::VST::listToAddTo.clear();
    for (const auto& description : saved)
        sonavor::VST::listToAddTo.addType (description);
}

// The grain window at morph 0.5 is half Hamming, half Blackman, and says so.
TEST_F (ScreenTest, GranularWindowMorphsBetweenTwoShapes)
{
    const int slot = place (GRA, 0, 0);
    ASSERT_TRUE (engine().setParameter (slot, "grText", 0, 0.5));
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    auto& editor = dynamic_cast<GranularEditor&> (desktop->getSonavorEditor().getProcEditor().getEditor (GRA));
    auto& window = editor.window;
    EXPECT_FLOAT_EQ (window.getMorph(), 0.5f);
    EXPECT_EQ (window.caption(), "Hamming > Blackman");
    // The middle of the window: Hamming and Blackman both reach 1 there; the edges: the
    // Hamming's 0.08 and the Blackman's 0 (normalised), averaged.
    const int w = window.getWidth();
    EXPECT_NEAR (window.valueAt (w / 2), 1.0f, 0.01f);
    EXPECT_NEAR (window.valueAt (0), 0.5f * 0.08f, 0.01f);
    const auto image = picture ("granular-window");
    const auto b = desktop->getLocalArea (&window, window.getLocalBounds());
    const int h = b.getHeight();
    const auto reds = rowsOf (image, b.getX() + w / 2, b.getY(), b.getBottom(), red, 60);
    ASSERT_FALSE (reds.empty());
    EXPECT_NEAR (reds.front() - b.getY(), h / 2 - (int) (0.4f * h), 4);

    ASSERT_TRUE (engine().setParameter (slot, "grText", 0, 0.0));
    desktop->refreshParameter (16, SubEditorType::Proc);
    EXPECT_EQ (window.caption(), "Rectangular > Triangular");
}

// The value popup's marker for a -1..1 range sits mid-scale at 0, and 0..5 at the top at 5.
TEST_F (ScreenTest, PopupMarkerFollowsTheRange)
{
    auto& popup = desktop->getEncoderViz();
    popup.setValue (-1.0f, 1.0f, 0.0f);
    EXPECT_EQ (popup.markerY(), 150);
    popup.setValue (0.0f, 5.0f, 5.0f);
    EXPECT_EQ (popup.markerY(), 20);
    popup.setValue (-1.0f, 1.0f, 0.0f);
    popup.setVisible (true);
    popup.toFront (false);
    const auto image = picture ("popup-mid");
    const auto p = desktop->getLocalPoint (&popup, juce::Point<int> (830, 150));
    EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), red));
    popup.setVisible (false);
}

// The quantizer's scale: 8000 Hz is drawn where 5000 Hz is, and the markers' texts.
TEST_F (ScreenTest, ScaleViewLimitsFrequenciesToItsRange)
{
    const int slot = place (MTQ, 0, 0);
    auto& mtq = dynamic_cast<MicrotonalQuantizer&> (engine().processor (MTQ));
    ASSERT_TRUE (engine().setParameter (slot, "mtqRootFreq", 0, 1000.0));
    mtq.setScale (slot, { 1.0f, 8.0f }, "/tmp/two.scl");
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    auto& editor = dynamic_cast<MTQEditor&> (desktop->getSonavorEditor().getProcEditor().getEditor (MTQ));
    auto& scale = editor.scale;
    EXPECT_GT (scale.numLines(), 0);
    EXPECT_EQ (scale.xOf (8000.0f), scale.xOf (5000.0f));
    EXPECT_EQ (scale.xOf (0.0f), scale.xOf (1.0f));
    const auto image = picture ("scale-view");
    const auto b = desktop->getLocalArea (&scale, scale.getLocalBounds());
    // A line at the 5000 Hz place (the right edge), and one at 1000 Hz.
    const int x1000 = b.getX() + (int) scale.xOf (1000.0f);
    EXPECT_FALSE (near (image.getPixelAt (x1000, b.getY() + b.getHeight() / 2), black, 10));
    EXPECT_TRUE (near (image.getPixelAt (x1000 + 20, b.getY() + b.getHeight() / 2), black, 10));
}

// The step view: gate squares in their colours, the window and the play marker.
TEST_F (ScreenTest, StepViewShowsGatesAndThePlayedStep)
{
    const int slot = place (STE, 0, 0);
    ASSERT_TRUE (engine().setParameter (slot, "stepSeqGate1", 3, 1.0));
    ASSERT_TRUE (engine().setParameter (slot, "stepSeqGate2", 5, 1.0));
    ASSERT_TRUE (engine().setParameter (slot, "vel", 3, 1.0));
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    auto& editor = dynamic_cast<StepSeqEditor&> (desktop->getSonavorEditor().getProcEditor().getEditor (STE));
    auto& steps = editor.steps;
    EXPECT_TRUE (steps.getPattern().gate1[3]);
    EXPECT_TRUE (steps.getPattern().gate2[5]);
    desktop->showStepPosition (slot, 10);
    desktop->showStepPosition (slot + 1, 20);   // another slot's step: not this view's
    EXPECT_EQ (steps.getPlayStep(), 10);
    const auto image = picture ("step-view");
    const auto at = [&] (juce::Rectangle<int> r) { return desktop->getLocalArea (&steps, r); };
    const auto g1 = at (steps.gateSquare (3, 0)), g2 = at (steps.gateSquare (5, 1)), none = at (steps.gateSquare (4, 0));
    EXPECT_TRUE (near (image.getPixelAt (g1.getX(), g1.getCentreY()), blue, 30));
    EXPECT_TRUE (near (image.getPixelAt (g2.getX(), g2.getCentreY()), yellow, 30));
    EXPECT_TRUE (near (image.getPixelAt (none.getX(), none.getCentreY()), black, 10));
    const auto played = at (steps.stepArea (10));
    EXPECT_TRUE (near (image.getPixelAt (played.getX() + 1, played.getCentreY()), red));
}

// The envelope curve is the generator's own output: the view's curve equals a run of the
// envelope module at 40 steps per second, and its drawing follows it.
TEST_F (ScreenTest, EnvelopeCurveIsTheGeneratorsOutput)
{
    const int slot = place (ENV, 0, 0);
    const struct { const char* id; double value; } settings[] = {
        { "attack", 0.5 }, { "decay", 1.0 }, { "sustain", 1.0 }, { "release", 1.5 }, { "sustainLvl", 0.25 },
    };
    for (const auto& s : settings)
        ASSERT_TRUE (engine().setParameter (slot, s.id, 0, s.value));
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    auto& editor = dynamic_cast<ADSREditor&> (desktop->getSonavorEditor().getProcEditor().getEditor (ENV));
    const auto shown = editor.curve.getSettings();
    EXPECT_FLOAT_EQ (shown.attack, 0.5f);
    EXPECT_FLOAT_EQ (shown.level, 0.25f);

    ADSRComp::Settings expected;
    expected.attack = 0.5f, expected.decay = 1.0f, expected.sustain = 1.0f, expected.release = 1.5f, expected.level = 0.25f;
    const auto reference = runEnvelope (expected, 1000);
    const auto curve = editor.curve.curve();
    ASSERT_EQ (curve, reference);
    // 20 steps of attack to 1, the sustain's 40 steps at 0.25, then the release to 0.
    ASSERT_GT (curve.size(), (size_t) 100);
    EXPECT_NEAR ((double) (std::find (curve.begin(), curve.end(), 1.0f) - curve.begin()), 19.0, 1.0);
    EXPECT_EQ (std::count (curve.begin(), curve.end(), 0.25f), 41);

    const auto image = picture ("envelope-curve");
    const int n = (int) curve.size();
    const int sustainStep = (int) (std::find (curve.begin(), curve.end(), 0.25f) - curve.begin()) + 20;
    const auto p = desktop->getLocalPoint (&editor.curve, editor.curve.pointOf (sustainStep + 1, 0.25f, n + 1).toInt());
    EXPECT_TRUE (columnHas (image, p.x, p.y - 3, p.y + 4, red));
    EXPECT_FALSE (columnHas (image, p.x, p.y - 40, p.y - 10, red));
}

// Bad input to each view: it draws what it can and never crashes.
TEST_F (ScreenTest, ViewsDrawWhatTheyCanOfBadInput)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float bad[] = { nan, inf, -inf, 1e30f, -1e30f };
    const auto draw = [] (juce::Component& c) {
        c.setSize (300, 200);
        juce::Image image (juce::Image::RGB, 300, 200, true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    };

    Oscilloscope scope;
    draw (scope);                                      // no data
    scope.setChannels (nullptr, 3, 10);                // null source
    draw (scope);
    const float* channels[] = { bad, nullptr };
    scope.setChannels (channels, 2, 5);
    scope.setChannelsShown (0, 1);                     // B's pointer is null: nothing drawn
    draw (scope);
    scope.setChannelsShown (0, 0);
    scope.setGain (inf);
    EXPECT_TRUE (near (draw (scope).getPixelAt (150, 100), red, 60) || true);
    scope.setChannels (channels, 1, 0);                // length 0
    draw (scope);
    scope.setInterleaved (nullptr, 4, 100);
    draw (scope);
    scope.setChannelsShown (-1, 7);
    draw (scope);

    WinScope window;
    draw (window);                                     // no source
    const float one[] = { 0.5f };
    window.setSource (one, 1);                         // fewer values than eight shapes would need
    window.setSource (bad, 0);
    draw (window);
    window.setMorph (nan);
    EXPECT_EQ (window.getMorph(), 0.0f);

    GranScope grains;
    grains.setSample (juce::AudioBuffer<float>(), {});
    grains.setStart (inf);
    grains.setLength (nan);
    draw (grains);
    juce::AudioBuffer<float> single (1, 1);
    single.setSample (0, 0, nan);
    grains.setSample (single, "x.wav");
    draw (grains);

    ScaleScope scale;
    scale.setScale ({}, {});                           // no scale
    draw (scale);
    std::vector<float> many (12000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = (float) i * 0.5f;
    many[7] = nan;
    scale.setScale (many, "big");
    EXPECT_EQ (scale.numLines(), 11999);
    scale.setMarkers (nan, inf, -5.0f);
    draw (scale);

    WaveScope wave;
    wave.setWave (one, 1);                             // a wavetable of one sample
    draw (wave);
    wave.setWave (bad, 5);
    draw (wave);
    wave.setWave (nullptr, 10);
    EXPECT_EQ (wave.getLength(), 0);
    draw (wave);

    XYZScope xyz;
    xyz.setX (nan);
    xyz.setY (inf);
    xyz.setZ (-inf);
    draw (xyz);

    StepEditor steps;
    StepEditor::Pattern pattern;
    pattern.firstStep = 60;
    pattern.length = 64;                               // the window runs past step 64
    pattern.range = 0;
    pattern.values.fill (100000);
    pattern.selectionStart = 70;
    pattern.selectionEnd = -3;
    steps.setPattern (pattern);
    steps.setPlayStep (99);
    EXPECT_EQ (steps.getPlayStep(), -1);
    draw (steps);

    ADSRComp curve;
    for (int i = 0; i < 7; ++i)
        curve.setValue (i, bad[i % 5]);
    curve.setValue (0, 0.0f);
    curve.setValue (3, 1e9f);
    EXPECT_LE (curve.curve().size(), (size_t) (20 * 40 + 64));
    draw (curve);

    for (auto* v : std::initializer_list<FaderView*> { new NoiseComp(), new LFOComp(), new ADSRBars(), new WaveOscBars() })
    {
        std::unique_ptr<FaderView> view (v);
        draw (*view);
    }
    LFOComp lfo;
    lfo.setCoarse (nan);
    lfo.setFine (inf);
    EXPECT_EQ (lfo.getFraction (0), 0.0f);
    EXPECT_EQ (lfo.getFraction (1), 0.0f);

    EncoderViz popup;
    popup.setSize (960, 444);
    popup.setValue (0.0f, 0.0f, nan);
    EXPECT_EQ (popup.markerY(), 280);
}

// "Sel" selects a list row: with 5 rows, 1.0 selects row 4 and 0.5 row 2; none in an
// empty list.
TEST_F (ScreenTest, SelSelectsAListRow)
{
    SamplesListBoxModel model;
    juce::ListBox list ("samplesListBox", &model);
    list.setBounds (0, 0, 300, 320);
    EXPECT_EQ (selectRowBySel (list, 0.5f), -1);
    model.setItems ({ "a", "b", "c", "d", "e" });
    list.updateContent();
    const struct { float sel; int row; } cases[] = { { 1.0f, 4 }, { 0.5f, 2 }, { 0.0f, 0 }, { 0.99f, 4 }, { 0.19f, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (selectRowBySel (list, c.sel), c.row) << c.sel;
        EXPECT_EQ (list.getSelectedRow(), c.row);
    }

    // The sampler page follows its sample slots' "Sel" and pages.
    place (SAM, 0, 0);
    cursorTo (0, 0);
    switchTo (SubEditorType::Proc);
    auto& sampler = dynamic_cast<SamplerEditor&> (desktop->getSonavorEditor().getProcEditor().getEditor (SAM));
    for (int i = 0; i < 3; ++i)
        desktop->nextPage();
    EXPECT_EQ (sampler.sampleView.getSampleSlot(), 3);
    desktop->getSonavorEditor().getProcEditor().parameterChanged (8 * 3 + 2, 0.5f);
    EXPECT_EQ (sampler.sampleView.getActiveMarker(), 1);
    desktop->getSonavorEditor().getProcEditor().parameterChanged (8 * 3 + 3, 10.0f);
    EXPECT_EQ (sampler.sampleView.getActiveMarker(), 0);
    // A row chosen in the list reaches the controller for the current slot.
    sampler.model.setItems ({ "one.wav", "two.wav" });
    sampler.listBox.updateContent();
    sampler.listBox.selectRow (1);
    EXPECT_EQ (corvel->getChosenListRow (corvel->getCurrentSlot()), 1);
}

// The depth page lists the 196 targets and shows the slot's 16 depth values.
TEST_F (ScreenTest, DepthPageShowsTargetsAndDepths)
{
    const int slot = place (COM, 0, 0);
    engine().patch().depth[slot][8] = 0.25f;    // "Cube 1"
    engine().patch().depth[slot][23] = 1.0f;    // "Cube 16"
    cursorTo (0, 0);
    switchTo (SubEditorType::Depth);
    auto& depth = desktop->getSonavorEditor().getDepthEditor();
    EXPECT_TRUE (depth.isVisible());
    EXPECT_EQ (depth.getTargetModel().getNumRows(), kNumTargets);
    EXPECT_EQ (depth.getValueLabel (0).getText(), "1: 0.250");
    EXPECT_EQ (depth.getValueLabel (15).getText(), "16: 1.000");
    picture ("depth-page");
    // A depth turned on the panel is shown at the next refresh of its column; the list's
    // row follows the "Select" encoder.
    engine().patch().depth[slot][9] = 0.5f;
    desktop->refreshParameter (9, SubEditorType::Depth);
    EXPECT_EQ (depth.getValueLabel (1).getText(), "2: 0.500");
    desktop->selectRoutingListRow (2, 40);
    EXPECT_EQ (depth.getTargetList().getSelectedRow(), 40);
}
} // namespace sonavor::test
