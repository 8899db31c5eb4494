// The module page's buttons: the per-type toggles, and the step sequencer's tap tempo (from
// a test clock), reset, restart, pattern copy and paste, gate buttons and edited values.
#include "ControllerFixture.h"

#include "engine/modules/SamplerModules.h"
#include "engine/modules/StepSequencer.h"

namespace sonavor::test
{
namespace
{
    enum StepAction { tap = 3, reset = 4, begin = 5, copy = 6, paste = 7 };

    // Reads index 0 of the slot's "tempo" parameter, dereferencing the optional that getParameter
    // returns without a check.
    double tempoOf (Corvel& c, int slot) { return *c.getEngine().getParameter (slot, "tempo", 0); }
} // namespace

TEST_F (ControllerTest, ModuleToggleButtonsSetTheirModulesFlags)
{
    auto& c = start();
    auto& engine = c.getEngine();
    struct Case
    {
        int type, action;
        bool state;
        const char* parameter;
        int index;
        double value;
    };
    // Sampler rows are encoded as row * 8 + button, so 5 * 8 + 1 lands on "msampLoop" at index 5,
    // while a plain 3 reaches the sampler-wide multichannel flag.
    const Case cases[] = {
        { ModuleType::LFO, 2, true, "loGroup", 0, 3.0 },
        { ModuleType::LFO, 2, false, "loGroup", 0, 0.0 },
        { ModuleType::SAM, 3 * 8 + 0, true, "msampAuto", 3, 1.0 },
        { ModuleType::SAM, 5 * 8 + 1, true, "msampLoop", 5, 1.0 },
        { ModuleType::SAM, 3, true, "samplerMultiChMode", 0, 1.0 },
        { ModuleType::ENV, 1, true, "invert", 0, 1.0 },
        { ModuleType::ENV, 2, true, "sustainHold", 0, 1.0 },
        { ModuleType::ENV, 6, true, "envGroup", 0, 3.0 },
        { ModuleType::STE, 0, true, "run", 0, 1.0 },
        { ModuleType::STE, 1, true, "clockSync", 0, 1.0 },
        { ModuleType::MIDI, 9, false, "mmCH", 9, 0.0 },
        { ModuleType::ARP, 0, true, "arpRandom", 0, 1.0 },
    };
    int column = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (catalog::moduleShortName (k.type)) + " " + juce::String (k.action));
        // Each case places its module in a fresh column, and the toggle that follows acts on it
        // with no slot argument.
        const int slot = place (k.type, column++);
        // A case that expects "off" first switches the flag on, so the tested toggle is a real
        // change that can set the modified flag.
        if (! k.state)
            c.modulePageToggle (k.action, true);
        // Clearing the flag here means the check below proves that the tested toggle alone marked
        // the patch modified.
        c.setModified (false);
        c.modulePageToggle (k.action, k.state);
        EXPECT_EQ (engine.getParameter (slot, k.parameter, k.index), k.value);
        EXPECT_TRUE (c.isModified());
    }

    // Granular "Live": a fresh ten-second buffer; off frees it and stops recording.
    const int gra = place (ModuleType::GRA, column++);
    // The sample rate is set before "Live" so the buffer length checks out: ten seconds at 48000
    // Hz is 480000 frames, in two channels.
    engine.setBufferSize (128, 48000.0);
    auto& granular = static_cast<Granular&> (engine.processor (ModuleType::GRA));
    c.modulePageToggle (2, true);
    EXPECT_TRUE (granular.isLive (gra));
    EXPECT_EQ (granular.sourceLength (gra), 480000);
    EXPECT_EQ (granular.sourceChannels (gra), 2);
    c.modulePageToggle (3, true);
    EXPECT_TRUE (granular.isRecording (gra));
    c.modulePageToggle (2, false);
    EXPECT_FALSE (granular.isLive (gra));
    EXPECT_FALSE (granular.isRecording (gra));
    EXPECT_EQ (granular.sourceLength (gra), 0);
}

TEST_F (ControllerTest, TapTempoFollowsTheTapsLeastSquaresAndIsLimited)
{
    auto& c = start();
    std::uint32_t now = 1000;
    // The controller reads tap times from this lambda, so each case advances `now` by exact
    // intervals instead of waiting.
    c.setMillisecondClock ([&] { return now; });
    const int ste = place (ModuleType::STE, 0);

    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> intervalsMs;   // before each tap after the first
        double tempo;
    };
    const Case cases[] = {
        { "a single tap keeps the last tap tempo", {}, 120.0 },
        { "500 ms apart", { 500, 500, 500 }, 120.0 },
        { "uneven taps", { 400, 600 }, 120.0 },
        { "250 ms apart", { 250, 250 }, 240.0 },
        { "two taps at once", { 0 }, 240.0 },
        { "two seconds apart", { 2000 }, 30.0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // Reset before each case so the taps start a new series instead of joining the previous
        // case's.
        c.modulePageAction (reset);
        c.modulePageAction (tap);
        for (const auto interval : k.intervalsMs)
        {
            now += interval;
            c.modulePageAction (tap);
        }
        // Least squares over tap times 0, 400 and 1000 ms gives a slope of 500 ms per beat, which
        // is 120 BPM, the same as even 500 ms taps.
        EXPECT_NEAR (tempoOf (c, ste), k.tempo, 1e-3);
        // A ten-second gap keeps the next case's first tap apart from this case's series.
        now += 10000;
    }
    // Reset sets 120 but keeps the last tap tempo for a lone tap.
    c.modulePageAction (reset);
    EXPECT_NEAR (tempoOf (c, ste), 120.0, 1e-6);
    c.modulePageAction (tap);
    EXPECT_NEAR (tempoOf (c, ste), 30.0, 1e-3);

    // A seventeenth tap starts a new series.
    c.modulePageAction (reset);
    // Sixteen taps one second apart fill a series at 60 BPM; the next tap, five seconds later,
    // starts a new series.
    for (int i = 0; i < 16; ++i)
    {
        c.modulePageAction (tap);
        now += 1000;
    }
    EXPECT_NEAR (tempoOf (c, ste), 60.0, 1e-3);
    now += 5000;
    c.modulePageAction (tap);     // alone in its series: the last tap tempo
    now += 250;
    c.modulePageAction (tap);
    EXPECT_NEAR (tempoOf (c, ste), 240.0, 1e-3);
}

TEST_F (ControllerTest, PatternCopyPasteGatesAndEditedValuesGoToTheActivePattern)
{
    auto& c = start();
    auto& engine = c.getEngine();
    const int a = place (ModuleType::STE, 0);
    const int b = place (ModuleType::STE, 1);
    // Sequencer b plays pattern 2, so the paste below writes indices 2 * 64 onward and leaves
    // pattern 0 alone.
    ASSERT_TRUE (engine.setParameter (b, "velPatt", 0, 2));

    c.selectSlot (a);
    std::array<float, 64> values {};
    for (int k = 0; k < 64; ++k)
        values[(size_t) k] = (float) k + 0.75f;
    // Each value has 0.75 added, yet step 5 reads back 5.0, so edited values are stored with the
    // fraction dropped.
    c.stepPatternEdited (values);
    EXPECT_EQ (engine.getParameter (a, "vel", 5), 5.0);
    EXPECT_GT (gui.patternRefreshes, 0);

    // Page 2, button 1: step 5's first gate; button 5: its second gate.
    c.modulePageAction (2 * 8 + 1);
    c.modulePageAction (2 * 8 + 5);
    EXPECT_EQ (engine.getParameter (a, "stepSeqGate1", 5), 1.0);
    EXPECT_EQ (engine.getParameter (a, "stepSeqGate2", 5), 1.0);
    EXPECT_EQ (gui.refreshedSteps, (std::vector<int> { 5, 5 }));

    c.selectSlot (b);
    // Pasting before any copy leaves b unchanged and reports the empty clipboard instead.
    c.modulePageAction (paste);
    EXPECT_EQ (gui.lastMessage(), "Nothing to paste: copy a pattern first");
    c.selectSlot (a);
    c.modulePageAction (copy);
    c.selectSlot (b);
    c.modulePageAction (paste);
    EXPECT_EQ (engine.getParameter (b, "vel", 2 * 64 + 9), 9.0);
    EXPECT_EQ (engine.getParameter (b, "stepSeqGate1", 2 * 64 + 5), 1.0);
    EXPECT_EQ (engine.getParameter (b, "vel", 9), 0.0);   // pattern 0 untouched

    // "Begin" restarts every sequencer.
    c.modulePageAction (begin);
    auto& sequencer = static_cast<StepSequencer&> (engine.processor (ModuleType::STE));
    // After "Begin", sequencer a stands on the step that its "stepSeqFrom" parameter names.
    EXPECT_EQ (sequencer.display (a).currentStep, (int) *engine.getParameter (a, "stepSeqFrom", 0));
}
} // namespace sonavor::test
