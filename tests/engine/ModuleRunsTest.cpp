// Modules that compute a block as runs of samples between modulation updates, or read
// their audio inputs as streams, must give exactly what the per-sample rule gives: apply
// each modulated target at its update (in list order, with its countdown), then compute
// one sample. The reference below does that literally, one sample per call of process.
#include "EngineHarness.h"

#include "engine/SampleVector.h"
#include "engine/WideVectors.h"
#include "engine/modules/ModuleRegistry.h"
#include "engine/modules/SourceModules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace sonavor::test
{
namespace
{
    struct Module
    {
        // The initializers run in declaration order: context is built first because
        // createModuleProcessors reads context->context, and processors before processor, which
        // indexes it by the type number. Reordering the three fields would read members that are
        // not yet set.
        explicit Module (int type, int blockSize)
            : context (std::make_unique<StandaloneContext>()), processors (createModuleProcessors (context->context)),
              processor (*processors[(size_t) type])
        {
            // Slot 0 is brought up as reset, sample rate, prepare with the block size, then
            // typeAssigned; the batch tests below set up their further slots with the same calls
            // on the same processor.
            processor.resetSlot (0);
            processor.setSampleRate (0, 48000.0f);
            processor.prepare (0, blockSize);
            processor.typeAssigned (0);
        }
        // Only slot 0 is released here, including for processors the batch tests gave more slots.
        ~Module() { processor.releaseResources (0); }

        std::unique_ptr<StandaloneContext> context;
        ModuleProcessorSet processors;
        // Refers into processors, so it stays valid only while processors lives; both share the
        // Module's lifetime.
        ModuleProcessor& processor;
    };

    // One block through the per-sample rule: the targets applied through applyTarget at
    // their countdowns, then process for that one sample with nothing modulated.
    void runSampleBySample (ModuleProcessor& p, const SlotFixture& block, std::vector<float>& countdowns,
                            std::vector<std::vector<float>>& outputs)
    {
        // One single-sample fixture is reused for every sample: its one output sample per channel
        // is overwritten each time and copied out right after the run.
        SlotFixture one (1);
        for (int j = 0; j < block.numSamples; ++j)
        {
            // A countdown above 1 is lowered by one and the target skipped; at 1 or below it is
            // reloaded from updateIntervals and the target applied. With interval 4 and a
            // countdown of 1, it applies at sample 0, then counts 4, 3, 2 on samples 1 to 3 and
            // applies again at sample 4.
            for (int i = 0; i < block.io.numModulated; ++i)
            {
                const int t = block.io.modulatedTargets[i];
                float& countdown = countdowns[(size_t) t];
                if (countdown > 1.0f)
                {
                    countdown -= 1.0f;
                    continue;
                }
                // The caller's countdowns vector keeps this schedule running across blocks, so an
                // update can fall anywhere in a block, not only on its first sample.
                countdown = block.io.updateIntervals[t];
                // The applied value is the half range times this sample's modulation, e.g. a half
                // range of 2 and a modulation of 0.5 give 1.0.
                p.applyTarget (0, t, false, block.io.halfRanges[t] * block.io.modulation[t][j]);
            }
            one.run (p);
            // Every one of the kMaxOutputs channels is copied, so outputs a module leaves
            // untouched are compared as well.
            for (int c = 0; c < kMaxOutputs; ++c)
                outputs[(size_t) c][(size_t) j] = one.output (c)[0];
        }
    }

    // One module configuration: its type, parameter ids with values set on both modules, and the
    // targets it modulates.
    struct Case
    {
        int type;
        std::vector<std::pair<const char*, double>> parameters;
        std::vector<int> targets;  // modulated, in this order
    };
} // namespace

TEST (ModuleRuns, BlocksMatchTheRuleAppliedSampleBySample)
{
    // Cases with an empty target list check the unmodulated path; the others mix targets read as
    // audio inputs with targets that change coefficients.
    const std::vector<Case> cases {
        { ModuleType::LFO, { { "freq", 700.0 } }, { 15 } },                        // pitch
        { ModuleType::LFO, { { "freq", 50.0 } }, {} },
        { ModuleType::NOI, { { "noiseWaveform", 1.0 } }, { 14, 12 } },             // amp, pitch
        { ModuleType::NOI, { { "freq", 3000.0 } }, { 13 } },                       // sample and hold, freq
        { ModuleType::COM, { { "feedback", 0.7 }, { "delay", 0.3 } }, { 3, 1, 0 } },  // input, delay, damp
        { ModuleType::COM, {}, {} },
        { ModuleType::SVF, { { "reso", 0.8 } }, { 11, 8, 10 } },                   // input, cutoff, amp
        { ModuleType::SVF, {}, { 7, 11, 9 } },                                     // pitch, input, reso
        { ModuleType::SVF, { { "reso", 0.75 } }, { 8 } },                          // cutoff alone
        { ModuleType::SVF, { { "freq", 20000.0 } }, { 11, 8 } },                   // input, cutoff (to the Nyquist limit)
        { ModuleType::ENV, { { "attack", 0.001 }, { "decay", 0.002 }, { "release", 0.001 }, { "loop", 0.0 } }, { 38, 39, 152 } },  // gate, amp, attack
        { ModuleType::ENV, { { "attack", 0.001 }, { "decay", 0.001 }, { "sustainHold", 1.0 }, { "loop", 0.0 } }, { 38 } },
        { ModuleType::VCA, { { "vaGain", 0.2 } }, { 177, 181, 178, 184 } },         // A1, C1, A2, C4
        { ModuleType::RVB, { { "rvReverbMix", 0.3 } }, { 130, 131, 146 } },        // L, R, ambience
        { ModuleType::OUT, {}, { 37, 52, 176 } },                                   // In1, In2, In24
    };
    // Two block sizes move the block boundaries against the update schedule, so runs begin and end
    // at different offsets.
    for (const auto& c : cases)
        for (const int blockSize : { 128, 37 })
        {
            SCOPED_TRACE (catalog::moduleShortName (c.type));
            SCOPED_TRACE (blockSize);
            // Both modules get identical setup, so any difference in output can only come from the
            // block path versus the per-sample path.
            Module blocks (c.type, blockSize), samples (c.type, blockSize);
            for (const auto& [id, value] : c.parameters)
            {
                // Only the block module's result is asserted; the other gets the same call so both
                // start from the same state.
                ASSERT_TRUE (blocks.processor.setParameter (0, id, 0, value)) << id;
                samples.processor.setParameter (0, id, 0, value);
            }
            SlotFixture f (blockSize);
            // A separate copy of the fixture's starting countdowns, advanced only by
            // runSampleBySample, so the reference follows its own schedule from the same start.
            std::vector<float> countdowns (kNumTargets);
            for (int t = 0; t < kNumTargets; ++t)
                countdowns[(size_t) t] = f.io.countdowns[t];
            // Sized to kMaxOutputs by blockSize so each channel compares with f.output as a whole
            // vector.
            std::vector<std::vector<float>> reference (kMaxOutputs, std::vector<float> ((size_t) blockSize));
            // Thirty blocks let filter, delay and envelope state carry over many block boundaries.
            for (int block = 0; block < 30; ++block)
            {
                for (size_t i = 0; i < c.targets.size(); ++i)
                {
                    const int t = c.targets[i];
                    // The target is registered before its samples are written; every sample of the
                    // buffer is then set below.
                    f.modulate (t, 0.0f);
                    for (int j = 0; j < blockSize; ++j)
                    {
                        // Slow sweeps and an audio-rate signal, each target its own.
                        const float n = (float) (block * blockSize + j);
                        // n counts samples across blocks, so the signal continues from block to
                        // block: block 2, sample 5 at size 128 gives n = 261. Each target gets its
                        // own slow rate (0.002 times i + 1) and phase (i), and the peak is at most
                        // 0.75.
                        f.modulation (t)[(size_t) j] = 0.45f * std::sin (0.002f * n * (float) (i + 1)) + 0.3f * std::sin (0.7f * n + (float) i);
                    }
                }
                // The reference reads the same modulation buffers from f as the block module just
                // did.
                f.run (blocks.processor);
                runSampleBySample (samples.processor, f, countdowns, reference);
                for (int ch = 0; ch < kMaxOutputs; ++ch)
                    ASSERT_EQ (f.output (ch), reference[(size_t) ch]) << "output " << ch << ", block " << block;
            }
        }
}
// Slots that a type computes together (the SVF runs four recursions side by side) give
// what each gives alone: lanes whose updates fall on different samples, a lane without
// input, and a slot that has to go sample by sample among them.
TEST (ModuleRuns, BatchedSlotsMatchSlotsAlone)
{
    // Target numbers for the SVF, the same as in the case list above.
    constexpr int kSvfPitch = 7, kSvfCutoff = 8, kSvfReso = 9, kSvfInput = 11;
    // With four recursions per group, 5 slots make a full group plus one, while 3 and 2 leave
    // groups partly filled.
    for (const int blockSize : { 128, 37 })
        for (const int slots : { 5, 3, 2 })
        {
            SCOPED_TRACE (blockSize);
            SCOPED_TRACE (slots);
            // The batched module takes all slots in one processBatch call; the alone module runs
            // each slot through its own fixture.
            Module batched (ModuleType::SVF, blockSize), alone (ModuleType::SVF, blockSize);
            std::vector<std::unique_ptr<SlotFixture>> fb, fa;
            // Each slot gets its own frequency (slot 3: 300 + 2700 = 3000 Hz) and resonance (0.2
            // times s) on both modules.
            for (int s = 0; s < slots; ++s)
            {
                for (auto* m : { &batched, &alone })
                {
                    m->processor.resetSlot (s);
                    m->processor.setSampleRate (s, 48000.0f);
                    m->processor.setParameter (s, "freq", 0, 300.0 + 900.0 * s);
                    m->processor.setParameter (s, "reso", 0, 0.2 * s);
                }
                // Two identical fixtures per slot: fb feeds the batch and fa the slot alone.
                for (auto* list : { &fb, &fa })
                {
                    auto f = std::make_unique<SlotFixture> (blockSize, s);
                    if (s != 2)
                        f->modulate (kSvfInput, 0.0f);
                    // Even slots modulate cutoff and odd slots pitch, and slot 1 also resonance,
                    // so lanes in one group differ in what they update.
                    f->modulate (s % 2 == 0 ? kSvfCutoff : kSvfPitch, 0.0f);
                    if (s == 1)
                        f->modulate (kSvfReso, 0.0f);
                    // Slots 0 to 4 get cutoff countdowns 1, 2, 3, 4, 1.
                    f->io.countdowns[kSvfCutoff] = (float) (1 + s % 4);  // updates on different samples
                    if (s == 4)
                        f->io.countdowns[kSvfInput] = 3.0f;  // the per-sample path
                    list->push_back (std::move (f));
                }
            }
            for (int block = 0; block < 12; ++block)
            {
                std::vector<SlotIo*> ios;
                // Each modulated target gets the same signal on both fixtures, its rate scaled by
                // s + 1 and its phase offset by t.
                for (int s = 0; s < slots; ++s)
                    for (auto* f : { fb[(size_t) s].get(), fa[(size_t) s].get() })
                        for (int i = 0; i < f->io.numModulated; ++i)
                        {
                            const int t = f->io.modulatedTargets[i];
                            for (int j = 0; j < blockSize; ++j)
                                f->modulation (t)[(size_t) j] =
                                    0.5f * std::sin (0.01f * (float) (block * blockSize + j) * (float) (s + 1) + (float) t);
                        }
                // Each batched fixture's outputs are cleared and its io collected in slot order,
                // which is the order processBatch reads them in.
                for (int s = 0; s < slots; ++s)
                {
                    fa[(size_t) s]->run (alone.processor);
                    fb[(size_t) s]->clearOutputs();
                    ios.push_back (&fb[(size_t) s]->io);
                }
                batched.processor.processBatch (ios.data(), slots);
                for (int s = 0; s < slots; ++s)
                    for (int c = 0; c < 5; ++c)
                        ASSERT_EQ (fb[(size_t) s]->output (c), fa[(size_t) s]->output (c)) << "slot " << s << " output " << c << " block " << block;
            }
        }
}

// LFOs stepped side by side give what each gives alone: free-running lanes at very
// different rates (one wrapping every few samples, one barely moving), lanes that leave
// shapes out and complete them afterwards, and slots that must take their own path among
// them (pitch modulated, a phase advance, halted, a negative frequency).
TEST (ModuleRuns, BatchedLfosMatchLfosAlone)
{
    constexpr int kLfoPitch = 15;
    // freq may be negative; read is the bitmask of outputs the block must write; the flags choose
    // pitch modulation, a phase advance at setup, or a halted slot.
    struct Lane
    {
        double freq;
        std::uint32_t read;
        bool pitch = false, advance = false, halted = false;
    };
    // At 48 kHz, 2093 Hz wraps about every 23 samples while 0.3 Hz barely moves; reads such as
    // 0x01, 0x20 or 0x22 leave most shapes for completeOutputs.
    const std::vector<Lane> lanes {
        { 2093.0, 0xFF }, { 55.0, 0x01 }, { 0.3, 0x20 }, { 700.0, 0xFF, true },
        { 90.0, 0x11, false, true }, { 300.0, 0xFF, false, false, true }, { -300.0, 0xFF }, { 440.0, 0x22 },
    };
    for (const int blockSize : { 128, 37 })
        for (const int slots : { 8, 3 })
        {
            SCOPED_TRACE (blockSize);
            SCOPED_TRACE (slots);
            Module batched (ModuleType::LFO, blockSize), alone (ModuleType::LFO, blockSize);
            std::vector<std::unique_ptr<SlotFixture>> fb, fa;
            for (int s = 0; s < slots; ++s)
            {
                // With 8 slots each lane is used once; with 3 slots lanes 1, 3 and 5 are used: 55
                // Hz, the pitch-modulated one and the halted one.
                const auto& lane = lanes[(size_t) (slots == 8 ? s : s * 2 + 1)];
                for (auto* m : { &batched, &alone })
                {
                    m->processor.resetSlot (s);
                    m->processor.setSampleRate (s, 48000.0f);
                    m->processor.prepare (s, blockSize);
                    m->processor.setParameter (s, "freq", 0, lane.freq);
                    // A different fine tuning per slot (0.37 times s) keeps lanes with the same
                    // coarse frequency apart.
                    m->processor.setParameter (s, "freqFine", 0, 0.37 * s);
                    if (lane.advance)
                        m->processor.applyTarget (s, LowFrequencyOscillator::kPhaseTarget, false, 0.01f);
                    // The cast holds only because both modules were created as ModuleType::LFO.
                    static_cast<LowFrequencyOscillator&> (m->processor).setHalted (s, lane.halted);
                }
                for (auto* list : { &fb, &fa })
                {
                    auto f = std::make_unique<SlotFixture> (blockSize, s);
                    if (lane.pitch)
                        f->modulate (kLfoPitch, 0.0f);
                    f->io.readOutputs = lane.read;
                    list->push_back (std::move (f));
                }
            }
            for (int block = 0; block < 40; ++block)
            {
                std::vector<SlotIo*> ios;
                for (int s = 0; s < slots; ++s)
                {
                    // Only fixtures with pitch modulated get a signal, the same on the batched and
                    // the alone one.
                    for (auto* f : { fb[(size_t) s].get(), fa[(size_t) s].get() })
                        if (f->io.isModulated (kLfoPitch))
                            for (int j = 0; j < blockSize; ++j)
                                f->modulation (kLfoPitch)[(size_t) j] = 0.4f * std::sin (0.003f * (float) (block * blockSize + j));
                    // The alone module runs its slot as soon as the signal is written, while the
                    // batched io waits for the single processBatch after the loop.
                    fa[(size_t) s]->run (alone.processor);
                    fb[(size_t) s]->clearOutputs();
                    ios.push_back (&fb[(size_t) s]->io);
                }
                batched.processor.processBatch (ios.data(), slots);
                for (int s = 0; s < slots; ++s)
                {
                    // What the block wrote, then every shape once completed.
                    for (int pass = 0; pass < 2; ++pass)
                    {
                        for (int c = 0; c < LowFrequencyOscillator::kNumOutputs; ++c)
                            if (pass == 1 || (fb[(size_t) s]->io.readOutputs >> c & 1) != 0)
                                ASSERT_EQ (fb[(size_t) s]->output (c), fa[(size_t) s]->output (c))
                                    << "slot " << s << " output " << c << " block " << block << " pass " << pass;
                        batched.processor.completeOutputs (s, fb[(size_t) s]->io.outputs, 0xFF);
                        alone.processor.completeOutputs (s, fa[(size_t) s]->io.outputs, 0xFF);
                    }
                }
            }
        }
}

// The loops compiled for wider vectors (where the processor has them) give the baseline's
// results bit for bit: the oscillator's shapes at several levels, six filters side by side
// with swept cutoffs, a reverb long enough for its tank to feed back, and a whole engine:
// oscillators whose routes add up beyond full scale into one output.
TEST (ModuleRuns, WideVectorLoopsMatchTheBaseline)
{
    if (! wideVectors::available())
        GTEST_SKIP() << "no wider loops on this processor";
    // The destructor turns wide vectors back on when the test leaves, also when an ASSERT returns
    // early, so later tests do not run on the baseline loops.
    struct Restore
    {
        ~Restore() { wideVectors::setEnabled (true); }
    } restore;

    constexpr int kBlock = 128;
    constexpr int kLfoPitch = 15, kLfoAmp = 17, kSvfCutoff = 8, kSvfInput = 11, kRvbLeft = 130, kRvbRight = 131, kRvbAmbience = 146;
    // A sweep at the given rate plus a fixed 0.37 rate offset by the target number, peak at most
    // 0.9, continuous across blocks through n.
    auto sweep = [] (SlotFixture& f, int target, int block, float rate) {
        for (int j = 0; j < f.numSamples; ++j)
        {
            const float n = (float) (block * f.numSamples + j);
            f.modulation (target)[(size_t) j] = 0.6f * std::sin (rate * n) + 0.3f * std::sin (0.37f * n + (float) target);
        }
    };
    // Outputs are kept as bit patterns, so the comparison tells -0 from +0 and one NaN from
    // another.
    auto append = [] (std::vector<std::uint32_t>& bits, const SlotFixture& f, int channels) {
        for (int c = 0; c < channels; ++c)
            for (const float x : f.output (c))
                bits.push_back (std::bit_cast<std::uint32_t> (x));
    };
    // Each renders its blocks on fresh processors and returns every output sample's bits.
    const std::vector<std::pair<const char*, std::function<std::vector<std::uint32_t>()>>> renders {
        { "LFO", [&] {
             std::vector<std::uint32_t> bits;
             // A fresh module for each level, including a negative one, so each level starts from
             // the same state.
             for (const float amp : { 1.0f, 0.55f, -0.8f })
             {
                 Module m (ModuleType::LFO, kBlock);
                 m.processor.setParameter (0, "freq", 0, 900.0);
                 SlotFixture level (kBlock), pitch (kBlock);
                 // The level fixture runs once with the amp target at this level before the 20
                 // pitch-swept blocks.
                 level.modulate (kLfoAmp, amp);
                 level.run (m.processor);
                 pitch.modulate (kLfoPitch, 0.0f);
                 for (int block = 0; block < 20; ++block)
                 {
                     sweep (pitch, kLfoPitch, block, 0.001f);
                     pitch.run (m.processor);
                     append (bits, pitch, 8);
                 }
             }
             return bits;
         } },
        { "SVF", [&] {
             std::vector<std::uint32_t> bits;
             Module m (ModuleType::SVF, kBlock);
             std::vector<std::unique_ptr<SlotFixture>> fixtures;
             std::vector<SlotIo*> ios;
             constexpr int kSlots = 6;  // one batch of the wider loop, two of the baseline
             for (int s = 0; s < kSlots; ++s)
             {
                 m.processor.resetSlot (s);
                 m.processor.setSampleRate (s, 48000.0f);
                 m.processor.setParameter (s, "freq", 0, 400.0 + 700.0 * s);
                 m.processor.setParameter (s, "reso", 0, 0.25 * s);
                 fixtures.push_back (std::make_unique<SlotFixture> (kBlock, s));
                 fixtures.back()->modulate (kSvfInput, 0.0f);
                 fixtures.back()->modulate (kSvfCutoff, 0.0f);
                 // Cutoff countdowns 1, 2, 3, 4, 1, 2 put the updates on different samples across
                 // the six slots.
                 fixtures.back()->io.countdowns[kSvfCutoff] = (float) (1 + s % 4);
                 ios.push_back (&fixtures.back()->io);
             }
             for (int block = 0; block < 20; ++block)
             {
                 for (int s = 0; s < kSlots; ++s)
                 {
                     // Input rates rise with the slot, from 0.05 to 0.3, while every cutoff sweeps
                     // at 0.002.
                     sweep (*fixtures[(size_t) s], kSvfInput, block, 0.05f * (float) (s + 1));
                     sweep (*fixtures[(size_t) s], kSvfCutoff, block, 0.002f);
                     fixtures[(size_t) s]->clearOutputs();
                 }
                 // All six slots go through one processBatch call, so the wide loop and the
                 // baseline split them into groups differently.
                 m.processor.processBatch (ios.data(), kSlots);
                 for (const auto& f : fixtures)
                     append (bits, *f, 5);
             }
             return bits;
         } },
        { "RVB", [&] {
             std::vector<std::uint32_t> bits;
             Module m (ModuleType::RVB, kBlock);
             m.processor.setParameter (0, "rvReverbMix", 0, 0.2);
             SlotFixture f (kBlock);
             for (const int t : { kRvbLeft, kRvbRight, kRvbAmbience })
                 f.modulate (t, 0.0f);
             for (int block = 0; block < 750; ++block)  // 2 s at 48 kHz
             {
                 // The three inputs sweep at very different rates: fast on the left, slow on the
                 // right, and slowest on the ambience.
                 sweep (f, kRvbLeft, block, 0.9f);
                 sweep (f, kRvbRight, block, 0.013f);
                 sweep (f, kRvbAmbience, block, 0.0001f);
                 f.run (m.processor);
                 append (bits, f, 2);
             }
             return bits;
         } },
        { "routes", [&] {
             std::vector<std::uint32_t> bits;
             constexpr int kOutIn1 = 37;
             // A whole engine rather than one processor, so the routing and summing code is
             // covered too.
             EngineHarness h (kBlock);
             for (int s = 0; s < 3; ++s)
             {
                 h.addModule (s, ModuleType::LFO);
                 // Frequencies of 110.3, 220.3 and 330.3 Hz.
                 h.engine.setParameter (s, "freq", 0, 110.0 * (s + 1) + 0.3);
             }
             h.addModule (3, ModuleType::OUT);
             // The route amounts have magnitudes 1 + 0.9 + 0.7 = 2.6 in all, into the one input.
             h.route (0, 0, 3, kOutIn1, 1.0f);   // sine
             h.route (1, 1, 3, kOutIn1, -0.9f);  // saw
             h.route (2, 3, 3, kOutIn1, 0.7f);   // triangle
             for (int block = 0; block < 100; ++block)
             {
                 h.runBlock();
                 for (int c = 0; c < 2; ++c)
                     for (const float x : h.output (c))
                         bits.push_back (std::bit_cast<std::uint32_t> (x));
             }
             return bits;
         } },
    };
    // Each render builds fresh processors, so the wide run does not start from the state the
    // baseline run left.
    for (const auto& [name, render] : renders)
    {
        SCOPED_TRACE (name);
        wideVectors::setEnabled (false);
        // The asserts confirm the switch took effect before each render, since otherwise both
        // renders could use the same loops.
        ASSERT_FALSE (wideVectors::enabled());
        const auto baseline = render();
        wideVectors::setEnabled (true);
        ASSERT_TRUE (wideVectors::enabled());
        const auto wide = render();
        // The sizes are checked first, so the loop below stays within both vectors.
        ASSERT_EQ (wide.size(), baseline.size());
        for (size_t i = 0; i < wide.size(); ++i)
            ASSERT_EQ (wide[i], baseline[i]) << "sample " << i;
    }
}

// The vector limits give what std::clamp gives, and the modulation clamp -1..1 with -1 for
// NaN, bit for bit: signed zeros, infinities, NaN, denormals and the bounds themselves.
TEST (ModuleRuns, VectorLimitsMatchTheScalarOnes)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The values cover both zeros, values just outside and just inside ±1, values near the float
    // limit, infinities, NaN of both signs and denormals.
    const std::vector<float> values { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.0000001f, -1.0000001f, 3.0e38f, -3.0e38f,
                                      inf, -inf, nan, -nan, 1.0e-40f, -1.0e-40f, 0.999999f, -0.999999f };
    // Two ranges are tested; clampNanLow is checked only for -1..1.
    for (const auto& [lo, hi] : { std::pair { -1.0f, 1.0f }, std::pair { 0.0f, 1.0f } })
        for (float v : values)
        {
            // Every lane is filled with the same value, and lane 0 is checked.
            float clamped[samples::kWidth], modulation[samples::kWidth], in[samples::kWidth];
            std::fill (in, in + samples::kWidth, v);
            samples::store (clamped, samples::clamp (samples::load (in), samples::splat (lo), samples::splat (hi)));
            samples::store (modulation, samples::clampNanLow (samples::load (in), samples::splat (lo), samples::splat (hi)));
            // std::clamp returns v unless v is below lo or above hi, so -0 in 0..1 stays -0 and
            // NaN passes through; the vector clamp must give those same bits.
            const float expected = std::clamp (v, lo, hi);
            // v != v holds only for NaN, which the modulation clamp maps to lo.
            const float expectedModulation = v != v ? lo : expected;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (clamped[0]), std::bit_cast<std::uint32_t> (expected)) << v << " in " << lo << ".." << hi;
            if (lo == -1.0f)  // the modulation's bounds
                EXPECT_EQ (std::bit_cast<std::uint32_t> (modulation[0]), std::bit_cast<std::uint32_t> (expectedModulation)) << v;
        }
}
} // namespace sonavor::test
