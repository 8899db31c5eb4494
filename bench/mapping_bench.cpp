// The panel mapping's share of an audio block: four encoders turning fast on the module
// page, their steps dispatched by the value rule into the current module's parameters.
// Figures are shares of the real-time budget of one 128-sample block at 48 kHz (2.667 ms).
#include "bench/BenchmarkMain.h"
#include "controller/RecordingGUI.h"
#include "midi/MidiFixtures.h"
#include "tools/virtual-panel/VirtualPanelNodes.h"

#include "controller/Corvel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace sonavor::bench
{
namespace
{
constexpr double kBudgetSeconds = 128.0 / 48000.0;

void reportBudgetShare (benchmark::State& state)
{
    state.counters["budget_share_%"] = benchmark::Counter (kBudgetSeconds / 100.0,
                                                           benchmark::Counter::kIsIterationInvariantRate
                                                               | benchmark::Counter::kInvert);
}

// The controller on a temporary store and system root with the panel's FIFOs, its screen
// a recording stand-in on the module page of an LFO.
struct MappingRig
{
    juce::File folder = juce::File::createTempFile ("mapping-bench");
    virtualpanel::VirtualPanelNodes nodes;
    test::ScriptedMidiBackend midi;
    test::RecordingGUI gui;
    std::unique_ptr<Corvel> corvel;
    int slot = -1;
    std::int64_t stampUs = 0;

    explicit MappingRig (SubEditorType page)
    {
        folder.createDirectory();
        folder.getChildFile ("proc").createDirectory();
        folder.getChildFile ("proc/stat").replaceWithText ("cpu  100 0 100 800 0 0 0 0 0 0\n");
        juce::String error;
        if (! nodes.create (SystemRoot (folder), error))
            throw std::runtime_error (error.toStdString());
        CorvelEnvironment environment;
        environment.baseDirectory = folder;
        environment.systemRoot = SystemRoot (folder);
        environment.midiBackend = &midi;
        corvel = std::make_unique<Corvel> (gui, environment);
        corvel->stopTimer();
        corvel->getCpuStats().stopTimer();
        corvel->timerCallback();   // the start-up preset first, then the patch
        corvel->moduleTypeChosen (ModuleType::LFO);
        slot = corvel->getCurrentSlot();
        gui.editorType = page;
        gui.encoderPage = page == SubEditorType::FX ? 1 : 0;
        corvel->timerCallback();
    }
    ~MappingRig()
    {
        corvel.reset();
        folder.deleteRecursively();
    }

    // One detent per encoder since the last block, 0.7 ms apart: the fastest turning.
    void turnAll()
    {
        for (int encoder = 0; encoder < kNumEncoders; ++encoder)
        {
            stampUs += 700;
            nodes.writeDetent (encoder, encoder % 2 == 0 ? 1 : -1, { (time_t) (stampUs / 1000000), (suseconds_t) (stampUs % 1000000) });
        }
    }
};
} // namespace

// The audio callback's whole encoder step: read, accelerate and dispatch four encoders.
static void BM_EncodersTurningFastIntoTheModulePage (benchmark::State& state)
{
    MappingRig rig (SubEditorType::Proc);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.turnAll();
        state.ResumeTiming();
        rig.corvel->processEncoders();
    }
    const auto freq = rig.corvel->getEngine().getParameter (rig.slot, "freq", 0);
    if (! freq || *freq == 440.0)
        state.SkipWithError ("the turns did not reach the LFO");
    reportBudgetShare (state);
}
BENCHMARK (BM_EncodersTurningFastIntoTheModulePage);

// The dispatch alone: four steps of fast turning per block, on the module page (engine
// parameters under a try-lock) and on the global page (macro levels).
static void BM_DispatchOfFourSteps (benchmark::State& state)
{
    MappingRig rig (state.range (0) == 0 ? SubEditorType::Proc : SubEditorType::FX);
    auto& mapping = rig.corvel->getPanelMapping();
    float increment = 0.2f;
    for (auto _ : state)
    {
        for (int encoder = 0; encoder < kNumEncoders; ++encoder)
            mapping.encoderMoved (encoder, encoder % 2 == 0 ? increment : -increment, false);
        increment = -increment;
    }
    if (rig.corvel->getEngine().getType (rig.slot) != ModuleType::LFO)
        state.SkipWithError ("no LFO to dispatch to");
    reportBudgetShare (state);
    state.SetLabel (state.range (0) == 0 ? "module page" : "global page macros");
}
BENCHMARK (BM_DispatchOfFourSteps)->Arg (0)->Arg (1);
} // namespace sonavor::bench

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    return sonavor::bench::runBenchmarks (argc, argv);
}
