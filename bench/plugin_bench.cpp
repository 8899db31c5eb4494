// Plug-in module benchmarks: the host's own work around the plug-in's processing call
// (routing the eight inputs, the try-lock, the MIDI buffer, the channel view), measured
// with an instance whose processing does nothing, and the whole block with real LV2
// plug-ins from Debian's packages (swh-lv2's DC blocker, mda's stereo detune). Figures are
// shares of the real-time budget of one 128-sample block at 48 kHz (2.667 ms).
#include "bench/BenchmarkMain.h"
#include "engine/EngineHarness.h"
#include "plugins/PluginHost.h"
#include "plugins/PluginScanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace sonavor::bench
{
namespace
{
    constexpr int kBlock = 128;
    constexpr double kRate = 48000.0;
    // 128 / 48000 s gives about 2.667 ms, the time one block lasts at this rate.
    constexpr double kBudgetSeconds = kBlock / kRate;

    // An instance with eight inputs and outputs that leaves the buffer as it is.
    class NullPlugin final : public juce::AudioPluginInstance
    {
    public:
        // Eight discrete channels each way, so the host routes all eight inputs into the instance
        // and reads eight outputs back.
        NullPlugin()
            : juce::AudioPluginInstance (BusesProperties()
                                             .withInput ("in", juce::AudioChannelSet::discreteChannels (8))
                                             .withOutput ("out", juce::AudioChannelSet::discreteChannels (8)))
        {
        }
        void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "null"; }
        const juce::String getName() const override { return "null"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // Touching only channel 0's read pointer keeps the call from being optimised away
            // while leaving every sample as it is, so the measured time is the host's own.
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    // Members are built in declaration order: the context before the module that takes it, and the
    // module before the host that takes the module.
    struct Fixture
    {
        Fixture()
        {
            // Modulation targets 59 to 66, eight of them, each filled with a 128-sample sine of
            // amplitude 0.5 whose phase is offset by t.
            for (int t = 59; t < 67; ++t)
            {
                slot.modulate (t, 0.0f);
                auto& m = slot.modulation (t);
                for (int j = 0; j < kBlock; ++j)
                    m[(size_t) j] = 0.5f * std::sin (0.05f * (float) (j + t));
            }
            // Rate and block size are set before any run, so the first timed block does not
            // prepare the module.
            module.setSampleRate (0, (float) kRate);
            module.prepare (0, kBlock);
        }

        std::unique_ptr<test::StandaloneContext> context = std::make_unique<test::StandaloneContext>();
        PluginModule module { context->context };
        PluginHost host { module };
        test::SlotFixture slot { kBlock, 0 };
    };

    // A plugins folder with the two LV2 bundles, scanned once.
    void scanBenchPlugins()
    {
        // The static initialiser runs on the first call only; later benchmarks reuse the folder
        // and the scan, and the fresh folder name keeps earlier runs' folders out.
        static const auto folder = [] {
            auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sonavor-bench", "", false);
            base.getChildFile ("plugins").createDirectory();
            for (const char* bundle : { "dc_remove-swh.lv2", "mda.lv2" })
                juce::File ("/usr/lib/lv2").getChildFile (bundle).createSymbolicLink (base.getChildFile ("plugins").getChildFile (bundle), true);
            scanForPlugins (PluginScanSettings::inDirectory (base, {}));
            return base;
        }();
        (void) folder;
    }

    void report (benchmark::State& state)
    {
        // kIsRate divides iterations × budget by the elapsed time and kInvert flips it, leaving
        // time per block over the budget: 0.27 ms per block gives about 0.10.
        state.counters["budget_share"] = benchmark::Counter (
            (double) state.iterations() * kBudgetSeconds,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void hostWorkAroundTheCall (benchmark::State& state)
    {
        Fixture f;
        // The null instance goes in at index 0, so each timed run costs only the work around its
        // processing call.
        f.module.swapInstance (0, std::make_unique<NullPlugin>(), "null");
        for (auto _ : state)
            f.slot.run (f.module);
        report (state);
    }
    BENCHMARK (hostWorkAroundTheCall);

    void realPluginBlock (benchmark::State& state, const char* identifier)
    {
        scanBenchPlugins();
        Fixture f;
        // A bundle missing from /usr/lib/lv2 fails the load; the run is then skipped before its
        // loop.
        if (! f.host.loadPluginByIdentifier (0, identifier))
        {
            state.SkipWithError ("plug-in not installed (swh-lv2, mda-lv2)");
            return;
        }
        for (auto _ : state)
            f.slot.run (f.module);
        report (state);
    }
    // Each capture is a separate run, named realPluginBlock/swh_dc_remove and so on, with the URI
    // passed as the identifier.
    BENCHMARK_CAPTURE (realPluginBlock, swh_dc_remove, "http://plugin.org.uk/swh-plugins/dcRemove");
    BENCHMARK_CAPTURE (realPluginBlock, mda_detune, "http://drobilla.net/plugins/mda/Detune");
} // namespace
} // namespace sonavor::bench

int main (int argc, char** argv)
{
    // The JUCE framework stays initialised for every run and is shut down when main returns.
    const juce::ScopedJuceInitialiser_GUI framework;
    return sonavor::bench::runBenchmarks (argc, argv);
}
