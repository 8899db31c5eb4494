// The descriptions of the sequencer family's types (STE, ARP, MTQ, MIDI), beside their processors in
// SequencerModules: everything the catalog, the legend, the module page, the editors and
// the patch tools know of each type.
#pragma once

#include "engine/ModuleDescription.h"

namespace sonavor::describe
{
    using namespace ModuleType;
    using enum TargetRule;
    using enum ValueKind;
    using H = EditorHandler;

    // The number of patterns, and the outer size of the per-pattern arrays below: "vel",
    // "stepSeqGate1" and "stepSeqGate2" each store kPatterns by kSteps values per slot, 64 x 64 =
    // 4096 of each.
    inline constexpr int kPatterns = 64;
    // Steps per pattern, and the inner size of those arrays.
    inline constexpr int kSteps = 64;
    // Pages of the step editor; at four steps a page (the gate buttons' comment below), 16 pages
    // cover the 64 steps.
    inline constexpr int kStepPages = 16;

    //==============================================================================
    // STE: step sequencer
    inline constexpr const char* kSteOutputs[] = { "S", "G1", "G2", "L1", "L2", "Clk" };
    // Columns as in the header row. The ranges of P (0..63), PLen (1..64.5) and From (0..63.5) are
    // the same as those of the stored parameters with those short names. Every entry with the
    // event rule has the range -1..1, scale 1 and interval 1.
    inline constexpr TargetEntry kSteTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  40, { "STE: StLen",      STE,     1,     0, 0.5, offset,       4 } },
        {  41, { "STE: Tem",        STE,   480,  0.01, 0.5, offset,       4 } },
        {  42, { "STE: Clock",      STE,     1,    -1,   1, event,        1 } },
        { 185, { "STE: Begin",      STE,     1,    -1,   1, event,        1 } },
        { 186, { "STE: End",        STE,     1,    -1,   1, event,        1 } },
        { 187, { "STE: Pos",        STE,     1,    -1,   1, event,        1 } },
        { 188, { "STE: P",          STE,    63,     0,   1, offset,       10 } },
        { 189, { "STE: PLen",       STE,  64.5,     1,   1, offset,       1 } },
        { 190, { "STE: DivF",       STE,   128,  0.05,   1, offset,       1 } },
        { 191, { "STE: From",       STE,  63.5,     0,   1, offset,       1 } },
        { 192, { "STE: Dir",        STE,     1,    -1,   1, event,        1 } },
        { 193, { "STE: Start",      STE,     1,    -1,   1, event,        1 } },
        { 194, { "STE: Stop",       STE,     1,    -1,   1, event,        1 } },
        { 195, { "STE: DivIn",      STE,     1,    -1,   1, event,        1 } },
    };
    // A parameter with a short name is shown under that name, and most match a target above. The
    // last three are kPatterns x kSteps arrays: "vel" has a paged column of four across, and the
    // two gate flags have no column or toggle of their own, only the stepGate1 and stepGate2
    // buttons. "midiSync" has no page control.
    inline constexpr StoredParameter kSteParameters[] = {
        { "tempo", floatValue, 1, 1, "Tem", 0.01, 480,
          {}, column (0, 0.05f, kText) },
        { "stepSeqDivFactor", floatValue, 1, 1, "DivF", 0.05, 128,
          held (0.05, 128), column (1, 0.05f) },
        { "duration", floatValue, 1, 1, "StLen", 0, 1,
          held (-1, 1), column (3, 0.01f) },
        { "velPatt", intValue, 1, 1, "P", 0, 63,
          held (0, 63), column (5, 0.5f) },
        { "seqLen", intValue, 1, 1, "PLen", 1, 64.5,
          held (1, 64), column (2, 0.5f) },
        { "stepSeqFrom", intValue, 1, 1, "From", 0, 63.5,
          held (0, 63), column (6, 0.5f) },
        { "stepLvls", intValue, 1, 1, "StLs", 2, 1024,
          {}, column (4, 2.0f) },
        { "run", flag, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (0, "IntClk") },
        { "midiSync", flag, 1, 1, nullptr, 0, 0 },
        { "clockSync", flag, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (1, "IntSyn") },
        { "vel", floatValue, kPatterns, kSteps, "StepV", -512, 512,
          {}, column (8, 1.0f).across (4, 1).pages (kStepPages, 8, 4).patternStep() },
        { "stepSeqGate1", flag, kPatterns, kSteps, nullptr, 0, 0 },
        { "stepSeqGate2", flag, kPatterns, kSteps, nullptr, 0, 0 },
    };
    // A single unnamed column at index 7, after the parameter columns 0..6 and before the step
    // values, which start at column 8.
    inline constexpr PageColumn kSteColumns[] = {
        { "", 0, 1, column (7, 0.01f) },
    };
    // The first field is the button's position. Positions 3..7 run single commands. The two gate
    // entries carry extra fields that repeat each button across the page's steps and the step
    // pages.
    inline constexpr PageButton kSteButtons[] = {
        { 3, "Tap", false, ModuleCommand::tapTempo },
        { 4, "Reset", false, ModuleCommand::resetTempo },
        { 5, "Begin", false, ModuleCommand::restartSequencers },
        { 6, "Copy", false, ModuleCommand::copyPattern },
        { 7, "Paste", false, ModuleCommand::pastePattern },
        // The gate buttons of the step pages: "G1" and "G2" of the page's four steps.
        { 8, "G1", false, ModuleCommand::stepGate1, 4, 1, kStepPages, 8, 0, 1, 4 },
        { 12, "G2", false, ModuleCommand::stepGate2, 4, 1, kStepPages, 8, 0, 1, 4 },
    };
    // Fields left out of a designated initializer take their defaults. Of this family, only STE
    // sets columnCount, buttonCount and a gap step, and only STE and MIDI set legendPages.
    inline constexpr ModuleDescription kSteDescription {
        .type = ModuleType::STE,
        .shortName = "STE",
        .longName = "step sequencer",
        .colour = { 255, 127, 127 },
        .outputs = kSteOutputs,
        .targets = kSteTargets,
        .parameters = kSteParameters,
        .legendPages = 17,
        .columns = kSteColumns,
        .columnCount = 136,
        .gapMaximum = 0, .gapStep = 0.01f,
        .buttons = kSteButtons,
        .buttonCount = 136,
        .editor = { ModuleEditorKind::stepSequencer, "StepSeqEditor", 1600, 350 },
    };

    //==============================================================================
    // ARP: arpeggiator
    inline constexpr const char* kArpOutputs[] = { "Out", "Gate", "Cl Multi" };
    // "In" is a continuous signal, and the clock and reset inputs are events. The reset gate's
    // range starts at 0, not -1.
    inline constexpr TargetEntry kArpTargets[] = {
        // id    name              owner   max    min scale rule         interval
        { 121, { "ARP: In",         ARP,     1,    -1,   1, signal,       4 } },
        { 122, { "ARP: Clk In",     ARP,     1,    -1,   1, event,        4 } },
        { 123, { "ARP: Rst Gate",   ARP,     1,     0,   1, event,        4 } },
    };
    // A parameter's column index, not its place in this list, fixes where it appears, so Length
    // (column 1) sits between Step and Ratio. All three columns use the popup kind.
    inline constexpr StoredParameter kArpParameters[] = {
        { "arpStep", floatValue, 1, 1, "Step", -1, 1,
          {}, column (0, 0.01f, kPopup) },
        { "arpRatio", floatValue, 1, 1, "Ratio", 0.01, 16,
          {}, column (2, 0.01f, kPopup) },
        { "arpLength", intValue, 1, 1, "Length", 1, 48,
          {}, column (1, 1.0f, kPopup) },
        { "arpRandom", flag, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (0, "Rand") },
    };
    // No page columns or buttons, and an editor of the empty kind with no size given.
    inline constexpr ModuleDescription kArpDescription {
        .type = ModuleType::ARP,
        .shortName = "ARP",
        .longName = "arpeggiator",
        .colour = { 152, 217, 152 },
        .outputs = kArpOutputs,
        .targets = kArpTargets,
        .parameters = kArpParameters,
        .editor = { ModuleEditorKind::empty, "ARPEditor" },
    };

    //==============================================================================
    // MTQ: microtonal quantizer
    inline constexpr const char* kMtqOutputs[] = { "Out" };
    // A single signal input: the pitch that is quantized.
    inline constexpr TargetEntry kMtqTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  51, { "MTQ: Pitch",      MTQ,     1,    -1,   1, signal,       4 } },
    };
    // The scale is stored as text and has no page control; it comes in through the Load button.
    // The coarse root's range 1..5000 matches kLowestHz..kHighestHz, the bounds at which
    // buildFrequencyTable ends its downward and upward passes.
    inline constexpr StoredParameter kMtqParameters[] = {
        { "mtqScale", text, 1, 1, nullptr, 0, 0 },
        { "mtqRootFreq", floatValue, 1, 1, "Crse", 1, 5000,
          held (1, 5000), column (1, 20.0f, kText) },
        { "mtqRootFreqFine", floatValue, 1, 1, "Fine", -50, 50,
          {}, column (2, 0.005f, kText) },
    };
    // A list-selection column, edited through the listRow handler rather than a plain value step.
    inline constexpr PageColumn kMtqColumns[] = {
        { "Sel", 0, 1, column (0, 0.01f, 0, H::listRow) },
    };
    // The only button, at position 0, issues loadFile.
    inline constexpr PageButton kMtqButtons[] = {
        { 0, "Load", false, ModuleCommand::loadFile },
    };
    // The frequency table is rebuilt with buildFrequencyTable, which allocates and is limited to
    // the message or loader thread.
    inline constexpr ModuleDescription kMtqDescription {
        .type = ModuleType::MTQ,
        .shortName = "MTQ",
        .longName = "microtonal quantizer",
        .colour = { 200, 255, 127 },
        .outputs = kMtqOutputs,
        .targets = kMtqTargets,
        .parameters = kMtqParameters,
        .columns = kMtqColumns,
        .buttons = kMtqButtons,
        // Its setters rebuild the frequency table under the scale loader's lock.
        .settersOnMessageThread = true,
        .editor = { ModuleEditorKind::quantizer, "MTQEditor", 1136, 240 },
    };

    //==============================================================================
    // MIDI: Midi
    inline constexpr const char* kMidiOutputs[] = {
        "Pitch", "VelOn", "Gate", "VelOff", "ATouch", "CC-A", "CC-B", "CC-C", "CC-D",
        "CC-E", "CC-F", "CC-G", "CC-H", "Bend", "Clock", "Start", "Stop", "Cont"
    };
    // A single event input that carries the incoming MIDI.
    inline constexpr TargetEntry kMidiTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  43, { "MIDI: In",        MIDI,     1,    -1,   1, event,        1 } },
    };
    // Sixteen channel flags laid out as one row of toggles, eight controller numbers 0..127 (one
    // per CC output), and a factor with no range and no page control.
    inline constexpr StoredParameter kMidiParameters[] = {
        { "mmCH", flag, 16, 1, nullptr, 0, 0,
          {}, {}, toggle (0, "CH1").across (16, 1) }, // channels 1..16
        { "mmCC", intValue, 8, 1, "CC-A", 0, 127,
          {}, column (0, 1.0f, kText).across (8, 1) }, // controller numbers of CC-A..CC-H
        { "midiModFactor", floatValue, 1, 1, nullptr, 0, 0 },
    };
    // Two legend pages, enough for eighteen outputs. There are no columns array or buttons; the
    // editor kind supplies the page.
    inline constexpr ModuleDescription kMidiDescription {
        .type = ModuleType::MIDI,
        .shortName = "MIDI",
        .longName = "Midi",
        .colour = { 255, 255, 255 },
        .outputs = kMidiOutputs,
        .targets = kMidiTargets,
        .parameters = kMidiParameters,
        .legendPages = 2,
        .editor = { ModuleEditorKind::midi, "MIDIModEditor", 1600, 240 },
    };
} // namespace sonavor::describe
