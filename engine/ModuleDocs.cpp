// The module documentation: per type a sentence, each parameter's unit and effect, each
// output's meaning and range, each target's effect and one example.
#include "engine/ModuleDocs.h"

#include "engine/Catalog.h"

#include <cctype>
#include <iterator>

namespace sonavor::catalog
{
namespace
{
    using namespace ModuleType;

    //==============================================================================
    constexpr ParameterDoc kComParameters[] = {
        { "damp", "0..1", "low-pass in the feedback loop: 0 bright repeats, 1 dull ones" },
        { "feedback", "-1..1", "share of the delayed signal fed back into the line: 0 a single echo, near +-1 a long ringing tone" },
        { "delay", "0..1 of the 1 ms line", "delay time: 0 is one sample, 1 the whole line (about 1 ms, 52 samples at 48 kHz); sets the ringing pitch" },
    };
    // outputDoc matches each entry's name against outputName by pattern, so a plain name such as
    // "Out" must equal the output's name exactly.
    constexpr OutputDoc kComOutputs[] = { { "Out", "the delayed signal only (the dry input reaches it only through the line)", "about the input's range; not limited" } };
    // targetDoc searches only the owning type's list and compares each name with targetName. An
    // entry whose text differs from the catalog's name is never found, and its order in the list
    // does not matter.
    constexpr TargetDoc kComTargets[] = {
        { "COM: Damp", "added to damp, held to 0..1" },
        { "COM: Delay", "added to delay, held to 0..1" },
        { "COM: Feedback", "added to feedback, held to -1..1" },
        { "COM: Input", "the audio to be filtered" },
    };

    // The text states the curve d - 0.15 d^2 - 0.15 d^3. For d = 1 (input 0.5 at drive 2, as in
    // the example below) that gives 1 - 0.15 - 0.15 = 0.7.
    constexpr ParameterDoc kWsParameters[] = {
        { "drive", "x input (0..5)", "gain before the curve d - 0.15 d^2 - 0.15 d^3: higher drives it harder" },
        { "wet", "0..1", "mix: 0 the dry input alone, 1 the shaped signal alone (dry level is 1 - wet)" },
        { "wsMode", "0..1 (one mode)", "kept for older patches: any value selects the one shaping curve" },
    };
    // By the formula in the text, wet 0.7 mixes 0.3 of the dry input with 0.7 of the shaped
    // signal.
    constexpr OutputDoc kWsOutputs[] = { { "Out", "dry x (1 - wet) + shaped x wet, times the Amp level", "about -1..1 for inputs in -1..1; not limited" } };
    constexpr TargetDoc kWsTargets[] = {
        { "WS: Drive", "added to drive" },
        { "WS: Amp", "output level; 1 when nothing is routed" },
        { "WS: Input", "the audio to be shaped" },
    };

    // The stated range of freq reaches 5000 Hz, while the holding limit is half the sample rate,
    // which is 24 kHz at 48 kHz.
    constexpr ParameterDoc kSvfParameters[] = {
        { "freq", "Hz (0.1..5000)", "cutoff frequency, held to 1 Hz .. half the sample rate" },
        { "freqFine", "Hz (-50..50)", "added to freq" },
        { "reso", "0..0.99", "resonance: 0 soft, near 1 a ringing peak at the cutoff" },
        { "svfMode", "0..1 (unused)", "kept for older patches: every response has its own output (High, Band, Low, Peak, Notch)" },
    };
    // Each response is its own named output, so each gets an exact-name entry and none needs a
    // pattern.
    constexpr OutputDoc kSvfOutputs[] = {
        { "High", "high-pass response", "-1..1" },
        { "Band", "band-pass response", "-1..1" },
        { "Low", "low-pass response", "-1..1" },
        { "Peak", "high minus low", "-1..1" },
        { "Notch", "high plus low (band removed)", "-1..1" },
    };
    constexpr TargetDoc kSvfTargets[] = {
        { "SVF: Pitch", "cutoff, by the pitch rule" },
        { "SVF: Cutoff", "Hz added to the cutoff" },
        { "SVF: Reso", "added to reso, held to 0..1" },
        { "SVF: Amp", "output level, held to -1..1; 1 when nothing is routed" },
        { "SVF: Input", "the audio to be filtered" },
    };

    // By the stated formula, freq 4 gives a new value every 0.5 / 4 = 0.125 s, the 8 times a
    // second of the example below. The 440 fallback gives one every 0.5 / 440 s, about 1.14 ms.
    constexpr ParameterDoc kNoiParameters[] = {
        { "freq", "Hz (0..20000)", "in sample-and-hold mode, the rate: a new value every 0.5 / rate seconds (freq + freqFine of 0 uses 440)" },
        { "freqFine", "Hz (-50..50)", "added to freq" },
        { "noiseWaveform", "0..1", "below 0.5: sample and hold (\"Toggle\") at the rate; from 0.5: white noise, a new value every sample" },
    };
    constexpr OutputDoc kNoiOutputs[] = { { "Out", "noise times the Amp level", "-0.5..0.5 at level 1" } };
    // The pitch and freq entries together describe two ways of moving one rate: by the pitch rule,
    // or by Hz added to it.
    constexpr TargetDoc kNoiTargets[] = {
        { "NOI: Pitch", "rate, by the pitch rule" },
        { "NOI: Freq", "Hz added to the rate" },
        { "NOI: Amp", "output level; 1 when nothing is routed" },
    };

    // loGroup ties up to four groups of LFOs. Group 0 means no sharing.
    constexpr ParameterDoc kLfoParameters[] = {
        { "freq", "Hz (0..20000)", "frequency, up to half the sample rate: slow modulation or an audio oscillator" },
        { "freqFine", "Hz (-50..50)", "added to freq" },
        { "lfoWaveform", "0..1 (unused)", "kept for older patches: every waveform has its own output (Sn, Sw, Sq, Tr and inverted)" },
        { "loRatio", "x frequency (0.25..64)", "while LFO: Pitch is routed, multiplies the pitched frequency" },
        { "loDetune", "semitones (-15..15)", "while LFO: Pitch is routed, detunes the pitched frequency" },
        { "loGroup", "0..4", "0 none; 1..4: setting loRatio or loDetune on one LFO of a group sets it on every LFO of that group" },
    };
    // These are eight exact names. The inverted outputs carry a leading '-', so they never match
    // the plain entries.
    constexpr OutputDoc kLfoOutputs[] = {
        { "Sn", "sine", "-1..1 (times Amp)" },   { "Sw", "falling saw, 1 to -1", "-1..1 (times Amp)" },
        { "Sq", "square, +1 for the first half of the cycle", "-1..1 (times Amp)" }, { "Tr", "triangle", "-1..1 (times Amp)" },
        { "-Sn", "sine, inverted", "-1..1" },    { "-Sw", "saw, inverted (rising)", "-1..1" },
        { "-Sq", "square, inverted", "-1..1" },  { "-Tr", "triangle, inverted", "-1..1" },
    };
    // Phase is described over -1..1: -1 adds no phase and 0 adds half a cycle, so 1 adds a whole
    // cycle.
    constexpr TargetDoc kLfoTargets[] = {
        { "LFO: Pitch", "frequency, by the pitch rule; then loRatio and loDetune apply" },
        { "LFO: Freq", "Hz added to the frequency (frequency modulation)" },
        { "LFO: Amp", "output level; 1 when nothing is routed" },
        { "LFO: Phase", "phase added every sample: -1 adds nothing, 0 adds half a cycle (phase modulation)" },
        { "LFO: Sync", "a rise from below 0 to 0 or above restarts the cycle (hard sync)" },
    };

    // Values such as sample are per layer: each layer of eight has its own file, start, length and
    // so on.
    constexpr ParameterDoc kSamParameters[] = {
        { "sample", "file path (8 layers)", "the WAV file of each layer; relative paths are looked up in the samples folder" },
        { "msampStart", "-1..1 (fraction of the file)", "where the layer starts: 0 the beginning, 0.5 the middle" },
        { "msampLength", "-1..1 (fraction of the file)", "how much of the file from the start is played: 1 all of it" },
        { "msampXfade", "0..1 (fraction of the segment)", "crossfade length at the loop point" },
        { "msampFreq", "Hz", "playback frequency: the file plays at its own speed when this equals msampTune" },
        { "msampTune", "Hz", "the frequency at which the file plays at its own speed (0 counts as 440)" },
        { "msampLoop", "flag 0/1", "1 loops the segment, 0 plays it once per gate" },
        { "msampAuto", "flag 0/1", "1 plays at 440 Hz whatever msampFreq says" },
        { "samplerMultiChMode", "0 or 1", "0: each layer plays its file's first channel on its own output; 1: every channel of every layer, mixed by channel on Out1, Out2 and on" },
    };
    // "Out#" covers Out1..Out8 and, through the pattern's optional space, "Out 3" as well.
    constexpr OutputDoc kSamOutputs[] = { { "Out#", "layer # (its file's first channel) times its Amp level; in multichannel mode, channel # of all layers", "the file's range (about -1..1); not limited" } };
    // Each '#' pattern covers the per-layer targets: "SAM: Gate#" matches "SAM: Gate1" or "SAM:
    // Gate 1", but never the bare "SAM: Gate".
    constexpr TargetDoc kSamTargets[] = {
        { "SAM: Pitch#", "playback frequency of layer #, by the pitch rule" },
        { "SAM: Start#", "added to the layer's start, held to -1..1" },
        { "SAM: Gate#", "a rise above 0.25 restarts the layer from its start" },
        { "SAM: Length#", "added to the layer's length, held to -1..1" },
        { "SAM: Freq#", "Hz added to the layer's playback frequency" },
        { "SAM: Amp#", "the layer's level; 1 when nothing is routed" },
    };

    // By the tune text, 1200 cents raises the reference from 440 to 440 x 2^(1200 / 1200) = 880
    // Hz. A grain at freq 440 then plays at 440 / 880, half speed, which is an octave down.
    constexpr ParameterDoc kGraParameters[] = {
        { "grSample", "file path", "the sound the grains are read from" },
        { "grWin", "file path", "a window file of eight shapes; empty: the built-in trapezoid .. sine shapes" },
        { "freq", "Hz (0..20000)", "grain playback frequency: 440 plays the source at its own speed (with tune 0)" },
        { "freqFine", "Hz (-50..50)", "added to freq" },
        { "tune", "cents (-1200..1200)", "moves the reference frequency at which grains play at their own speed: 1200 makes it 880 Hz, so the grains sound an octave lower" },
        { "start", "-1..1 (fraction of the source)", "where in the source the grains start" },
        { "length", "-1..1 (fraction of the source)", "the span grains are scattered over, from start" },
        { "grfreq", "grains a second (Hz, 0..20000)", "how often a grain starts (0: one a second)" },
        { "grfreqFine", "Hz (-50..50)", "added to grfreq" },
        { "grLevel", "0..1", "output level" },
        { "grGrainDur", "ms (1..200)", "length of one grain" },
        { "grNrGrains", "voices (1..1000)", "how many grains can sound at once" },
        { "grSpread", "0..1 (unused)", "stored for older patches; not used by the sound" },
        { "grSpeed", "(unused)", "stored for older patches; not used by the sound" },
        { "grRandom", "0..1", "randomness: grain lengths vary by up to +-25 % at 1; the spacing varies by +-12.5 % at 0 and is regular at 1" },
        { "grDub", "0..1", "live recording: share of the old recording kept (0 replaces it)" },
        { "grBlend", "0..1", "live mode: 1 the grains alone, 0 the live input alone" },
        { "grPan", "-1..1", "stereo position of the grains: -1 left, 1 right" },
        { "grPanRand", "0..1", "random spread of each grain's position around grPan" },
        { "grText", "0..0.999", "grain window shape, morphing through the eight shapes (0 trapezoid .. 0.999 sine)" },
        { "grLive", "0 or 1", "0: grains from grSample; 1: grains from a ten-second recording of In1 and In2 (opened by RGate)" },
    };
    // There are two fixed names for the stereo pair; "Out#" is not used here, so only "Out1" and
    // "Out2" get docs.
    constexpr OutputDoc kGraOutputs[] = {
        { "Out1", "left", "-1..1" },
        { "Out2", "right", "-1..1" },
    };
    // The held ranges given for GrDur and NrGr repeat the parameter ranges of grGrainDur and
    // grNrGrains. RGate's and Trig's thresholds are both 0.25.
    constexpr TargetDoc kGraTargets[] = {
        { "GRA: Pitch", "grain playback frequency, by the pitch rule" },
        { "GRA: Start", "added to start, held to -1..1" },
        { "GRA: Len", "added to length, held to -1..1" },
        { "GRA: Freq", "Hz added to the playback frequency" },
        { "GRA: Amp", "output level; 1 when nothing is routed" },
        { "GRA: In1", "live input, left" },
        { "GRA: In2", "live input, right" },
        { "GRA: RGate", "live mode: records while at 0.25 or above" },
        { "GRA: GrF", "grains a second added to grfreq" },
        { "GRA: GrDur", "ms added to grGrainDur, held to 1..200" },
        { "GRA: NrGr", "voices added to grNrGrains, held to 1..1000" },
        { "GRA: Rand", "added to grRandom" },
        { "GRA: Dub", "added to grDub" },
        { "GRA: Blend", "added to grBlend" },
        { "GRA: Pan", "added to grPan" },
        { "GRA: PRnd", "added to grPanRand" },
        { "GRA: Text", "added to grText" },
        { "GRA: Trig", "while routed, grains start only on its rises through 0.25" },
    };

    // Worked numbers from the texts: nrWaves 64 gives a cube of 4 waves a side, because 4^3 = 64.
    // Spread 2 with four oscillators, taking k = 0..3, gives 1, 2, 4 and 8 times freq.
    constexpr ParameterDoc kWtoParameters[] = {
        { "waveTable", "file path", "a WAV file of nrWaves single-cycle waves one after another" },
        { "freq", "Hz (0..20000)", "frequency of the first oscillator" },
        { "freqFine", "Hz (-50..50)", "added to freq" },
        { "wavetableX", "0..1", "position along the first axis of the cube of waves" },
        { "wavetableY", "0..1", "position along the second axis" },
        { "wavetableZ", "0..1", "position along the third axis" },
        { "wavetableSpread", "x frequency (1..2)", "oscillator k runs at freq x spread^k: 1 unison, 2 octaves" },
        { "nrWaves", "waves (1..256)", "how many waves the file holds; the cube has cube-root(nrWaves) waves a side" },
        { "wavetableNrOscs", "oscillators (1..4)", "how many stacked oscillators sound" },
    };
    constexpr OutputDoc kWtoOutputs[] = { { "Out", "the oscillators' mean times Amp", "-1..1" } };
    // X, Y and Z are each held to 0..1, the range of the matching wavetableX/Y/Z parameter.
    constexpr TargetDoc kWtoTargets[] = {
        { "WTO: Pitch", "frequency, by the pitch rule" },
        { "WTO: Spread", "added to wavetableSpread, held to 1..2" },
        { "WTO: X", "added to wavetableX, held to 0..1" },
        { "WTO: Y", "added to wavetableY, held to 0..1" },
        { "WTO: Z", "added to wavetableZ, held to 0..1" },
        { "WTO: Freq", "Hz added to the frequency" },
        { "WTO: Amp", "output level; 1 when nothing is routed" },
        { "WTO: Sync", "a rise from below 0 to 0 or above restarts every oscillator" },
    };

    // DCG has no targets table; its kDocs entry passes T(), so targetDoc has nothing to return for
    // it.
    constexpr ParameterDoc kDcgParameters[] = { { "dcLevel", "-1..1", "the constant the module outputs" } };
    constexpr OutputDoc kDcgOutputs[] = { { "Out", "dcLevel, every sample", "-1..1" } };

    // The single OUT entry documents a preset-only value of 24 x 24 flags.
    constexpr ParameterDoc kOutParameters[] = {
        { "outCh8", "24 x 24 flags (unused)", "kept for presets only: OUT: In# always goes to device output #" },
    };
    // "OUT: In#" covers the 24 device outputs. The OUT entry in kDocs passes O(), so outputDoc
    // returns nothing for OUT.
    constexpr TargetDoc kOutTargets[] = { { "OUT: In#", "the signal sent to the device's output # (every OUT adds into it)" } };

    // Each input has two route numbers, A and B. A route of 0 feeds nowhere, and 1..24 names an
    // output.
    constexpr ParameterDoc kInpParameters[] = {
        { "inGain", "x (0..3), per input", "gain of each device input" },
        { "inBias", "-1..1, per input", "added to each device input (once per route)" },
        { "inRouteTo", "output number (0..24), two per input", "routes A and B of each input: 0 nowhere, 1..24 the output it feeds (A defaults to the input's own number)" },
    };
    // The pattern "#" alone matches a name made only of a number ("1".."24", or with one leading
    // space), the form INP's output names must take to find this entry.
    constexpr OutputDoc kInpOutputs[] = { { "#", "the device inputs routed to output # (gain, bias)", "-1..1 (limited)" } };

    // The three flags and envGroup come after the eight times, levels and curves. parameterDoc
    // finds entries by id, so their order does not matter.
    constexpr ParameterDoc kEnvParameters[] = {
        { "attack", "s (0.001..5)", "attack time, rising towards 1" },
        { "decay", "s (0.001..5)", "decay time, falling towards sustainLvl" },
        { "sustain", "s (0.001..5)", "time spent at the sustain level before the release starts (unless sustainHold)" },
        { "release", "s (0.001..5)", "release time, falling towards 0" },
        { "sustainLvl", "0.001..1", "sustain level" },
        { "targetA", "10..150", "attack curve: 10 a sharp exponential, 150 nearly straight" },
        { "targetDR", "10..150", "decay and release curve, as targetA" },
        { "loop", "flag 0/1", "1: after the release the attack starts again (the default, so an envelope without a gate cycles by itself)" },
        { "invert", "flag 0/1", "1 outputs 1 - level" },
        { "sustainHold", "flag 0/1", "1 holds the sustain level until the gate falls" },
        { "envGroup", "0..4", "0 none; 1..4: a parameter set on one envelope of a group is set on all of it" },
    };
    // By the text, inverting maps a level of 0.3 to 0.7 before Amp scales it.
    constexpr OutputDoc kEnvOutputs[] = { { "Out", "the envelope level (1 - level when inverted) times Amp", "0..1" } };
    // Gate uses a threshold of 0.5, unlike the 0.25 rises of the sequencer and sampler entries.
    constexpr TargetDoc kEnvTargets[] = {
        { "ENV: Gate", "a rise to 0.5 or above starts the attack from the current level; a fall below 0.5 starts the release" },
        { "ENV: Amp", "output level; 1 when nothing is routed" },
        { "ENV: Attack", "s added to attack" },
        { "ENV: Decay", "s added to decay" },
        { "ENV: Sustain", "s added to sustain" },
        { "ENV: Release", "s added to release" },
        { "ENV: SustainLvl", "added to sustainLvl" },
        { "ENV: TargetA", "added to targetA" },
        { "ENV: TargetDR", "added to targetDR" },
    };

    // Worked numbers from the texts: tempo 120 with divisor 1 gives 120 x 16 / 60 = 32 steps a
    // second, and with divisor 4 it gives 8. vel index pattern x 64 + step puts pattern 2, step 5
    // at 133. stepLvls 128 with value 1 gives 2 / 128 = 0.015625; 0.015718 / 0.015625 is about
    // 1.006.
    constexpr ParameterDoc kSteParameters[] = {
        { "tempo", "beats a minute, 16 clock pulses a beat", "with stepSeqDivFactor sets the rate: steps a second = tempo x 16 / 60 / stepSeqDivFactor (120 and 1: 32 steps a second; 120 and 4: sixteenth notes at 120 BPM); 0 or below stops the internal clock" },
        { "stepSeqDivFactor", "divisor (0.05..128)", "divides the tempo (see tempo)" },
        { "duration", "0..1 of a step", "how long a gate stays open: below 1 gates are separate, at 1 the gates of neighbouring steps merge into one; takes effect at the next change of tempo or stepSeqDivFactor (a preset load sets them in that order)" },
        { "velPatt", "pattern (0..63)", "the pattern played" },
        { "seqLen", "steps (1..64)", "how many steps the pattern has" },
        { "stepSeqFrom", "step (0..63)", "the first step of the range played" },
        { "stepLvls", "levels (2..1024)", "step values are divided by it: S = 2 x value / stepLvls (128: a value of 64 gives 1.0)" },
        { "run", "flag 0/1", "1 runs the internal clock" },
        { "midiSync", "flag 0/1", "1: sequencers with this flag share their tempo" },
        { "clockSync", "flag 0/1", "stored with the patch; the clock inputs work without it" },
        { "vel", "step values, 64 patterns x 64 steps", "one flat list: index = pattern x 64 + step (pattern 0 is 0..63); S = 2 x trunc(value) / stepLvls, so with stepLvls 128 one unit is 0.015625, just under a semitone of pitch (a send scaling of 1.006 makes it exact)" },
        { "stepSeqGate1", "flags, 64 patterns x 64 steps", "gate G1 of each step, same layout as vel" },
        { "stepSeqGate2", "flags, 64 patterns x 64 steps", "gate G2 of each step, same layout as vel" },
    };
    // By the stepLvls formula, values within +-stepLvls/2 give S within -1..1: with 128 levels, 64
    // gives 1.0.
    constexpr OutputDoc kSteOutputs[] = {
        { "S", "the current step's value", "-1..1 for values within +-stepLvls/2" },
        { "G1", "gate 1 of the current step, open for duration of the step", "0 or 1" },
        { "G2", "gate 2 of the current step", "0 or 1" },
        { "L1", "the value of the last step whose gate 1 was set (held between gates)", "as S" },
        { "L2", "the value of the last step whose gate 2 was set", "as S" },
        { "Clk", "the internal clock, a square wave at the step rate", "-1 or 1" },
    };
    // DivIn moves the tempo 5 % of the gap per rise. From 100 towards 120, one rise gives 101.
    constexpr TargetDoc kSteTargets[] = {
        { "STE: StLen", "added to duration (held to 0..1)" },
        { "STE: Tem", "added to tempo; recomputes the rate" },
        { "STE: Clock", "external clock: each rise through 0.25 moves one step" },
        { "STE: Begin", "a rise jumps to the first step" },
        { "STE: End", "a rise jumps to the last step" },
        { "STE: Pos", "jumps to a step by value: -1 the first, 1 the last" },
        { "STE: P", "added to velPatt (64 or more selects pattern 0)" },
        { "STE: PLen", "added to seqLen, held to 1..64" },
        { "STE: DivF", "added to stepSeqDivFactor, held to 0.05..128; recomputes the rate" },
        { "STE: From", "added to stepSeqFrom" },
        { "STE: Dir", "0 or above steps forward, below 0 backward" },
        { "STE: Start", "a rise starts the internal clock" },
        { "STE: Stop", "a rise stops the internal clock" },
        { "STE: DivIn", "tempo following: each rise moves the tempo 5 % towards that of a clock of 16 pulses a beat" },
    };

    // mmCH holds one flag per MIDI channel, sixteen in all. mmCC holds the eight controller
    // numbers behind CC-A .. CC-H.
    constexpr ParameterDoc kMidiParameters[] = {
        { "mmCH", "16 flags", "1 listens to MIDI channel 1..16" },
        { "mmCC", "controller numbers (0..127), 8 of them", "the controllers shown on CC-A .. CC-H" },
        { "midiModFactor", "(unused)", "stored in presets; not used" },
    };
    // "CC-?" matches exactly one character after "CC-", covering CC-A .. CC-H with one entry. By
    // the Pitch formula, note 81 gives 12 x 0.015718 + 0.02325 = 0.21187, one octave (0.18862)
    // above A4.
    constexpr OutputDoc kMidiOutputs[] = {
        { "Pitch", "the note as a pitch value: (note - 69) x 0.015718 + 0.02325, so A4 (69) leaves a Pitch target at its base frequency", "about -1..1" },
        { "VelOn", "note-on velocity", "0..1" },
        { "Gate", "1 while a note is held", "0 or 1" },
        { "VelOff", "release velocity", "0..1" },
        { "ATouch", "pressure (aftertouch)", "0..1" },
        { "CC-?", "the value of the controller mmCC names", "0..1" },
        { "Bend", "pitch wheel", "-1..1" },
        { "Clock", "a one-sample pulse per MIDI clock", "0 or 1" },
        { "Start", "a one-sample pulse on MIDI start", "0 or 1" },
        { "Stop", "a one-sample pulse on MIDI stop", "0 or 1" },
        { "Cont", "a one-sample pulse on MIDI continue", "0 or 1" },
    };
    // MIDI's only target, In, is documented as a meter and not as a sound input.
    constexpr TargetDoc kMidiTargets[] = { { "MIDI: In", "a frequency meter: counts zero crossings over a quarter second; shown on the module page" } };

    // The root is stated in Hz: mtqRootFreq plus mtqRootFreqFine.
    constexpr ParameterDoc kMtqParameters[] = {
        { "mtqScale", "file path (.scl)", "the Scala scale the input is quantized to" },
        { "mtqRootFreq", "Hz (1..5000)", "the scale's root" },
        { "mtqRootFreqFine", "Hz (-50..50)", "added to mtqRootFreq" },
    };
    // On the stated scale, an octave above 130.81279 Hz (261.63 Hz) is 0.02325 + 0.18862 =
    // 0.21187.
    constexpr OutputDoc kMtqOutputs[] = { { "Out", "the nearest scale note as a pitch value (130.81279 Hz is 0.02325); -1 without a scale", "-1..1" } };
    constexpr TargetDoc kMtqTargets[] = { { "MTQ: Pitch", "the pitch value to quantize (130.81279 Hz at 0.02325, 0.18862 an octave)" } };

    // vstFileOrId holds either an identifier or a file path, per its unit text.
    constexpr ParameterDoc kVstParameters[] = {
        { "vstFileOrId", "LV2 URI or VST3 file", "the plug-in this slot hosts" },
        { "vstProgramNum", "program number", "the plug-in's program chosen" },
    };
    // "Out#" and "In#" cover the plug-in's numbered channels, eight each per the kDocs sentence.
    constexpr OutputDoc kVstOutputs[] = { { "Out#", "the plug-in's audio output #", "the plug-in's range" } };
    constexpr TargetDoc kVstTargets[] = { { "VST: In#", "the plug-in's audio input #" } };

    // Worked numbers from the texts: 4 bits gives 2^(4 - 1) = 8 steps a unit, and 1 bit gives 2^0
    // = 1. A rate of 0.25 takes a new value every fourth sample.
    constexpr ParameterDoc kBcrParameters[] = {
        { "bcrBits", "bits (1..32)", "resolution: 2^(bits - 1) steps per unit (1 bit silences inputs inside -1..1)" },
        { "bcrRate", "0..1 of the sample rate", "how often a new value is taken: 1 every sample, 0.5 every other" },
    };
    constexpr OutputDoc kBcrOutputs[] = { { "Out", "the held, quantized input", "the input's range" } };
    // Bits and Rate are held to the same ranges as bcrBits and bcrRate.
    constexpr TargetDoc kBcrTargets[] = {
        { "BCR: Input", "the audio to be crushed" },
        { "BCR: Bits", "added to bcrBits, held to 1..32" },
        { "BCR: Rate", "added to bcrRate, held to 0..1" },
    };

    // These are per-channel values, one for each of the four channels the kDocs sentence names.
    constexpr ParameterDoc kEflParameters[] = {
        { "efAttack", "ms (0.5..500), per channel", "time the follower takes to rise 99 % of a step" },
        { "efRelease", "ms (0.5..500), per channel", "time the follower takes to fall 99 % of a step" },
        { "efThresh", "-1..1, per channel", "the level whose upward crossing fires G#" },
    };
    // "E#" and "G#" differ in their first letter, so an output name matches at most one of them.
    constexpr OutputDoc kEflOutputs[] = {
        { "E#", "the envelope of input # (follows |x|), updated once a block", "0..1 for inputs in -1..1" },
        { "G#", "a one-sample pulse when input # crosses efThresh upwards", "0 or 1" },
    };
    constexpr TargetDoc kEflTargets[] = { { "EFL: In#", "the signal followed on channel #" } };

    // Bus numbers 1..64 match kNumBuses. buDest and buSrc may name the same bus or different ones.
    constexpr ParameterDoc kBusParameters[] = {
        { "buDest", "bus number (1..64)", "the shared bus this module writes" },
        { "buSrc", "bus number (1..64)", "the shared bus this module reads" },
    };
    // Each bus has kBusChannels (8) channels, which the "#" output names and "BUS: In#" targets
    // number.
    constexpr OutputDoc kBusOutputs[] = { { "#", "channel # of bus buSrc (what every BUS writing it summed)", "-1..1 per writer; summed" } };
    constexpr TargetDoc kBusTargets[] = { { "BUS: In#", "summed into channel # of bus buDest" } };

    // SWI has no parameters table. Its kDocs entry passes {}, so parameterDoc finds nothing for
    // SWI.
    constexpr OutputDoc kSwiOutputs[] = { { "S#", "the signal when Sel chose output #; 0 otherwise", "the signal's range" } };
    // The Sel mapping goes in quarter steps: output k is chosen from -1 + 0.25 x (k - 1), so S5 is
    // at 0 and S8 at 0.75.
    constexpr TargetDoc kSwiTargets[] = {
        { "SWI: Sel", "chooses the output: -1 S1, -0.75 S2, ... 0 S5, 0.75 and above S8 (S5 stays chosen when the last route goes)" },
        { "SWI: Sig", "the signal to be switched" },
    };

    // Worked numbers: 0.25 x 4 s = 1 s, 0.125 gives 0.5 s, and the top of the range, 0.99, gives
    // 3.96 s.
    constexpr ParameterDoc kSdlParameters[] = {
        { "sdDelay", "0..0.99 of 4 s", "delay time: 0.25 is one second; a change fades the line out for a quarter second, then starts clean" },
    };
    constexpr OutputDoc kSdlOutputs[] = { { "Out", "the delayed input (no dry signal, no feedback)", "the input's range" } };
    constexpr TargetDoc kSdlTargets[] = {
        { "SDL: In", "the audio to be delayed" },
        { "SDL: Dly", "added to sdDelay (fraction of 4 s)" },
    };

    // 0.015718 a semitone times 4 is 0.062872, the 0.0629 of the example below. Twelve semitones
    // gives 0.18862.
    constexpr ParameterDoc kArpParameters[] = {
        { "arpStep", "pitch value per step (-1..1)", "added at every step: 0.015718 is one semitone, 0.18862 an octave" },
        { "arpRatio", "x clock (0.01..16)", "steps per clock of Clk In: 2 doubles the clock" },
        { "arpLength", "steps (1..48)", "after this many steps the output returns to the input" },
        { "arpRandom", "flag 0/1", "1 reverses each step at random" },
    };
    // With arpLength 3, the output runs In, In + step, In + 2 steps, then returns to In.
    constexpr OutputDoc kArpOutputs[] = {
        { "Out", "In, In + step, In + 2 steps, ... (wrapped into -1..1) as a pitch value", "-1..1" },
        { "Gate", "a one-sample pulse at every step", "0 or 1" },
        { "Cl Multi", "the multiplied clock, a square wave at the step rate", "-1 or 1" },
    };
    // Clk In's period is divided by arpRatio, so ratio 2 on a clock of 0.5 s gives a step every
    // 0.25 s.
    constexpr TargetDoc kArpTargets[] = {
        { "ARP: In", "the pitch value the arpeggio starts from" },
        { "ARP: Clk In", "clock: the time between rises through 0.25 sets the step period (divided by arpRatio); read every 4 samples" },
        { "ARP: Rst Gate", "a rise returns the output to the input and restarts the count" },
    };

    // These ranges are the ones the PMM: Pwr and PMM: Tns targets are held to.
    constexpr ParameterDoc kPmmParameters[] = {
        { "pmmPower", "0..10", "how hard a strike excites the membrane (loudness)" },
        { "pmmTension", "0.01..0.4", "the membrane's tension, which sets its pitch and ring" },
    };
    constexpr OutputDoc kPmmOutputs[] = { { "Out", "the membrane's sound", "grows with pmmPower; not limited" } };
    constexpr TargetDoc kPmmTargets[] = {
        { "PMM: Gte", "a rise through 0.25 strikes the membrane (from rest)" },
        { "PMM: Pwr", "added to pmmPower, held to 0..10" },
        { "PMM: Tns", "added to pmmTension, held to 0.01..0.4" },
    };

    // Worked numbers from the texts. Drive: 0 gives 0, 0.5 gives (20 - 1) / 19 = 1, and 1 gives
    // (400 - 1) / 19 = 21. Feedback: 0 gives 1 - 1 = 0, 0.5 gives 1, and 1 gives 2. Len 0.125
    // gives 0.5 s left and 0.25 s right.
    constexpr ParameterDoc kDlyParameters[] = {
        { "dyDelayMix", "0..1", "mix: 1 the dry input alone, 0 the delayed signal alone (0 = wet)" },
        { "dyDelayLen", "0..3", "delay time: left Len x 4 s (reaching the line's 4 s at 1), right Len x 2 s (4 s at 2): 0.25 is 1 s left, 0.5 s right" },
        { "dyDelayDrv", "0..1", "gain into the lines, (20^(2 x drv) - 1) / 19: 0 nothing, 0.5 unity, 1 about 21 (saturating)" },
        { "dyDelayFb", "0..1", "feedback 1 + (2 x fb - 1)^3: 0 a single echo, 0.5 repeats that barely fade, 1 growing into saturation" },
    };
    // With mix 0.6 the left output is 0.6 of the dry input plus 0.4 of the delayed signal.
    constexpr OutputDoc kDlyOutputs[] = {
        { "L", "left: dry x mix + delayed x (1 - mix)", "the delayed part saturates at +-1; not limited" },
        { "R", "right, as L", "as L" },
    };
    constexpr TargetDoc kDlyTargets[] = {
        { "DLY: L", "left input" },
        { "DLY: R", "right input" },
        { "DLY: Len", "added to dyDelayLen, held to 0..3" },
        { "DLY: Mix", "added to dyDelayMix, held to 0..1" },
        { "DLY: Drv", "added to dyDelayDrv, held to 0..1" },
        { "DLY: Fb", "added to dyDelayFb, held to 0..1" },
    };

    // Pre-delay 0.5 gives (20^0.5 - 1) / 19 = (4.472 - 1) / 19, about 0.183 s, and 1 gives 19 / 19
    // = 1 s. As with DLY, the mix runs dry at 1 and wet at 0.
    constexpr ParameterDoc kRvbParameters[] = {
        { "rvReverbMix", "0..1", "mix: 1 the dry input alone, 0 the reverb alone (0 = wet)" },
        { "rvReverbDecay", "0..1", "ambience: the size of the space and the length of the tail" },
        { "rvReverbPre", "0..1", "pre-delay, (20^a - 1) / 19 of a second: 0 none, 0.5 about 0.18 s, 1 one second" },
        { "rvReverbWidth", "0..1", "image: 1 keeps the sides apart, 0 sums them to the middle" },
    };
    constexpr OutputDoc kRvbOutputs[] = {
        { "L", "left: dry x mix + reverb x (1 - mix)", "about -1..1" },
        { "R", "right, as L", "about -1..1" },
    };
    // The RVB target names (Amb, Spd, Img) differ from the parameter names, so each entry states
    // the parameter it adds to.
    constexpr TargetDoc kRvbTargets[] = {
        { "RVB: L", "left input" },
        { "RVB: R", "right input" },
        { "RVB: Mix", "added to rvReverbMix, held to 0..1" },
        { "RVB: Amb", "added to rvReverbDecay, held to 0..1" },
        { "RVB: Spd", "added to rvReverbPre, held to 0..1" },
        { "RVB: Img", "added to rvReverbWidth, held to 0..1" },
    };

    // MAC has only outputs: {} and T() in kDocs leave parameterDoc and targetDoc with nothing for
    // it. "M#" covers M1..M8, one per macro.
    constexpr OutputDoc kMacOutputs[] = { { "M#", "macro level # of the global page, the same for every MAC", "-1..1" } };

    // Each value is per channel, for the four channels of OUT1..OUT4.
    constexpr ParameterDoc kVcaParameters[] = {
        { "vaAudioAtt", "0..1, per channel", "attenuation of audio input A#" },
        { "vaGain", "0..1, per channel", "base level of channel #, added to the control" },
        { "vaControlAtt", "0..1, per channel", "attenuation of control input C#" },
    };
    // Example from the OUT# formula: gain 0.8 plus C 0.5 at C-att 1 is 1.3, held to 1, so A passes
    // at its attenuated level.
    constexpr OutputDoc kVcaOutputs[] = {
        { "OUT#", "A# x A-att, times (gain + C# x C-att) held to 0..1", "-1..1" },
        { "SUM", "the four channels summed", "-1..1" },
    };
    constexpr TargetDoc kVcaTargets[] = {
        { "VCA: A#", "audio input of channel #" },
        { "VCA: C#", "control input of channel #" },
    };

    //==============================================================================
    using P = std::span<const ParameterDoc>;
    using O = std::span<const OutputDoc>;
    using T = std::span<const TargetDoc>;

    // Indexed by module type.
    constexpr ModuleDoc kDocs[] = {
        { "Comb filter: a short delay line with damped feedback; rings at the pitch its delay sets.", P (kComParameters), O (kComOutputs), T (kComTargets),
          "delay 0.5, feedback 0.9, damp 0.2 with a noise burst into COM: Input rings like a plucked string near 1.8 kHz (26.5 samples) at 48 kHz." },
        { "Waveshaper: drives its input into a soft cubic curve for warmth or grit.", P (kWsParameters), O (kWsOutputs), T (kWsTargets),
          "drive 2, wet 0.7 on a sine of 0.5 adds odd and even harmonics." },
        { "State-variable filter: five responses of one resonant filter at once.", P (kSvfParameters), O (kSvfOutputs), T (kSvfTargets),
          "freq 800, reso 0.5, a saw into SVF: Input, Low to the output: a warm filtered tone (the README's first patch)." },
        { "Noise source: white noise, or random steps held at a rate (sample and hold).", P (kNoiParameters), O (kNoiOutputs), T (kNoiTargets),
          "noiseWaveform 0, freq 4 into SVF: Cutoff: the cutoff jumps to a new random value 8 times a second." },
        { "Oscillator from below 1 Hz to audio rate, with sine, saw, square, triangle and their inversions at once.", P (kLfoParameters), O (kLfoOutputs), T (kLfoTargets),
          "freq 220, Sw at scaling 0.4 into SVF: Input: a 220 Hz saw; freq 0.5, Sn into SVF: Cutoff: a slow sweep." },
        { "Sampler: eight layers, each playing a WAV file once per gate or in a crossfaded loop, at a pitch.", P (kSamParameters), O (kSamOutputs), T (kSamTargets),
          "sample [\"drums/kick.wav\", ...], msampLength 1, a clock into SAM: Gate1: the kick plays from its start at every clock." },
        { "Granular engine: up to 1000 short windowed grains read from one sound (or a live recording), spread in stereo.", P (kGraParameters), O (kGraOutputs), T (kGraTargets),
          "grSample a voice, grfreq 30, grGrainDur 80, length 0.2, grRandom 0.5: a slowly shifting cloud." },
        { "Wavetable oscillator: up to four stacked oscillators reading a cube of single-cycle waves, morphed by X, Y and Z.", P (kWtoParameters), O (kWtoOutputs), T (kWtoTargets),
          "nrWaves 64, freq 110, an LFO at 0.2 Hz into WTO: X: the timbre drifts through the table." },
        { "Constant level: a fixed value to offset or scale other modules.", P (kDcgParameters), O (kDcgOutputs), T(),
          "dcLevel 0.5 into OUT: In1 gives a steady 0.5 on output 1 (a test level)." },
        { "Output: what reaches In1 .. In24 goes to the device's outputs 1 .. 24.", P (kOutParameters), O(), T (kOutTargets),
          "receives OUT: In1 and OUT: In2, and a filter sends Low to both: the sound in both ears." },
        { "Input: the device's 24 inputs, each with gain, bias and up to two routes to its outputs.", P (kInpParameters), O (kInpOutputs), T(),
          "inGain 1 on input 1, output 1 into DLY: L: the left input through the delay." },
        { "Envelope: attack, decay, sustain and release, started by a gate or free-running in a loop.", P (kEnvParameters), O (kEnvOutputs), T (kEnvTargets),
          "attack 0.003, decay 0.2, sustainLvl 0.3, loop 0, sustainHold 1, G1 of a sequencer into ENV: Gate, Out into VCA: C1: a plucked note per step." },
        { "Step sequencer: 64 patterns of 64 steps, each with a value and two gates, clocked inside or from outside.", P (kSteParameters), O (kSteOutputs), T (kSteTargets),
          "tempo 120, stepSeqDivFactor 4 (8 steps a second), seqLen 16, duration 0.5; L1 into LFO: Pitch and G1 into ENV: Gate. A new sequencer's first clock moves from step 0 to step 1, so step 1 sounds first and step 0 after the last." },
        { "MIDI voice: one note of the MIDI input as pitch, gate, velocities, pressure, bend, eight controllers and clock events.", P (kMidiParameters), O (kMidiOutputs), T (kMidiTargets),
          "mmCH channel 1 on, Pitch into LFO: Pitch (an LFO at 440 Hz) and Gate into ENV: Gate: a playable voice." },
        { "Microtonal quantizer: snaps a pitch value to the nearest note of a Scala scale.", P (kMtqParameters), O (kMtqOutputs), T (kMtqTargets),
          "mtqScale a 19-tone scale, mtqRootFreq 130.81, an LFO's triangle into MTQ: Pitch, Out into LFO: Pitch of an oscillator at 130.81 Hz: a 19-tone run." },
        { "Plug-in host: runs an LV2 or VST3 plug-in on eight inputs and eight outputs.", P (kVstParameters), O (kVstOutputs), T (kVstTargets),
          "vstFileOrId an LV2 URI, a saw into VST: In1, Out1 into OUT: In1." },
        { "Bitcrusher: fewer bits and a lower sample rate for digital grit.", P (kBcrParameters), O (kBcrOutputs), T (kBcrTargets),
          "bcrBits 4, bcrRate 0.25 on a sine: 8 steps a unit, a new value every fourth sample." },
        { "Envelope follower: four channels of level (E) and threshold pulses (G).", P (kEflParameters), O (kEflOutputs), T (kEflTargets),
          "efAttack 5, efRelease 200, a drum loop into EFL: In1, E1 into SVF: Cutoff: the filter opens with each hit." },
        { "Shared bus: eight channels summed from every BUS that writes a bus number and read by every BUS that reads it, without connections.", P (kBusParameters), O (kBusOutputs), T (kBusTargets),
          "two BUS modules with buDest 1 take voices in; a third with buSrc 1 sends 1 into a reverb: a mixer over the whole grid." },
        { "Switcher: sends one signal to one of eight outputs, chosen by a control.", {}, O (kSwiOutputs), T (kSwiTargets),
          "a sequencer's S into SWI: Sel and a sound into SWI: Sig: each step sends the sound elsewhere." },
        { "Simple delay: one mono line of up to four seconds, without feedback.", P (kSdlParameters), O (kSdlOutputs), T (kSdlTargets),
          "sdDelay 0.125: the input half a second later." },
        { "Arpeggiator: from an input pitch, steps up (or down) on every clock and returns after a number of steps.", P (kArpParameters), O (kArpOutputs), T (kArpTargets),
          "arpStep 0.0629 (4 semitones), arpLength 3, arpRatio 2, a clock into ARP: Clk In: a major-third arpeggio at twice the clock." },
        { "Membrane: a struck drum skin (an 8 x 8 waveguide mesh).", P (kPmmParameters), O (kPmmOutputs), T (kPmmTargets),
          "pmmPower 2, pmmTension 0.1, G1 of a sequencer into PMM: Gte: a tom on every gated step." },
        { "Stereo delay: two saturating delay lines of up to four seconds with filtered feedback.", P (kDlyParameters), O (kDlyOutputs), T (kDlyTargets),
          "dyDelayLen 0.125 (0.5 s left, 0.25 s right), dyDelayFb 0.35, dyDelayDrv 0.5, dyDelayMix 0.6." },
        { "Reverb: a stereo room from small to vast.", P (kRvbParameters), O (kRvbOutputs), T (kRvbTargets),
          "rvReverbDecay 0.8, rvReverbMix 0.7, rvReverbPre 0.2, rvReverbWidth 1, a voice into RVB: L and RVB: R." },
        { "Macro: the eight macro levels of the global page as outputs, the same in every MAC.", {}, O (kMacOutputs), T(),
          "M1 into SVF: Cutoff: macro 1 on the global page turns the cutoff." },
        { "Four-channel VCA: each audio input times a control level, and their sum.", P (kVcaParameters), O (kVcaOutputs), T (kVcaTargets),
          "vaAudioAtt 1, vaGain 0, vaControlAtt 1 on channel 1, an oscillator into VCA: A1, an envelope into VCA: C1: OUT1 is the note shaped by the envelope." },
    };
    // kDocs is read as kDocs[type], so its entries must follow the ModuleType numbering. This
    // check proves only the count, 27.
    static_assert (std::size (kDocs) == kNumModuleTypes);

    // The shared empty doc returned for kNoModule and for any number outside 0..26: empty texts
    // and empty spans, so every lookup on it finds nothing.
    constexpr ModuleDoc kNoDoc { "", {}, {}, {}, "" };

    // '#' matches a number (after an optional space: "SAM: Gate 2"), '?' one character.
    bool matches (const char* pattern, std::string_view name) noexcept
    {
        // i is the position in name; the pattern is walked by its pointer until its terminating
        // zero.
        size_t i = 0;
        for (; *pattern != 0; ++pattern)
        {
            // A '#' consumes a whole run of digits, so "Out#" matches both "Out1" and "Out12".
            if (*pattern == '#')
            {
                // Only one space is skipped, and only directly before the digits: "SAM: Gate 2"
                // matches "SAM: Gate#", but "SAM: Gate  2" does not.
                if (i < name.size() && name[i] == ' ')
                    ++i;
                const size_t digits = i;
                // Digits are taken greedily, up to the last digit of the run.
                while (i < name.size() && std::isdigit ((unsigned char) name[i]))
                    ++i;
                // At least one digit is required, so "Out#" never matches "Out" or "Out A".
                if (i == digits)
                    return false;
            }
            else if (i >= name.size() || (*pattern != '?' && *pattern != name[i]))
                return false;
            else
                ++i;
        }
        // The whole name must be used up. "Out" does not match "Out1", and "CC-?" does not match
        // "CC-AB".
        return i == name.size();
    }
} // namespace

// The returned reference stays valid for the program's lifetime, either the type's entry or
// kNoDoc.
const ModuleDoc& moduleDoc (int type) noexcept
{
    // NO (27) fails isModuleType, so the empty slot gets kNoDoc.
    return isModuleType (type) ? kDocs[type] : kNoDoc;
}

// The id is compared exactly and the first equal entry wins; for a type without parameters the
// loop runs zero times.
const ParameterDoc* parameterDoc (int type, std::string_view id) noexcept
{
    for (const auto& p : moduleDoc (type).parameters)
        if (id == p.id)
            return &p;
    return nullptr;
}

// The output is found by its catalog name, not by its position in the table, so one "Out#" entry
// serves every numbered output.
const OutputDoc* outputDoc (int type, int output) noexcept
{
    const char* name = outputName (type, output);
    // An output without a catalog name has no doc, whatever the table holds.
    if (name == nullptr)
        return nullptr;
    // The first matching pattern wins, so a narrower entry would have to come before a wider
    // pattern that also matches its name.
    for (const auto& o : moduleDoc (type).outputs)
        if (matches (o.name, name))
            return &o;
    return nullptr;
}

// Target 196, the "None" entry, and negative ids have no doc.
const TargetDoc* targetDoc (int target) noexcept
{
    if (target < 0 || target >= kNumTargets)
        return nullptr;
    // Only the owner's list is searched, so a target documented under another type's table is not
    // found.
    for (const auto& t : moduleDoc (targetOwner (target)).targets)
        if (matches (t.name, targetName (target)))
            return &t;
    return nullptr;
}
} // namespace sonavor::catalog
