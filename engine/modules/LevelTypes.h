// The descriptions of the level family's types (OUT, INP, ENV, EFL, SWI, VCA), beside their processors in
// LevelModules: everything the catalog, the legend, the module page, the editors and
// the patch tools know of each type.
#pragma once

#include "engine/ModuleDescription.h"

namespace sonavor::describe
{
    using namespace ModuleType;
    using enum TargetRule;
    using enum ValueKind;
    using H = EditorHandler;

    // Twenty-four input channels, matching the 24 OUT targets In1 to In24 and the 24 INP outputs.
    // Those rows and names, and INP's legendPages 24 and columnCount 192, are literals, so they do
    // not follow a change to this constant.
    inline constexpr int kInputChannels = 24;
    // Four follower channels, matching the EFL targets In1 to In4 and the outputs E1 to E4 and G1
    // to G4. Those are written out and would need editing along with this constant.
    inline constexpr int kFollowerChannels = 4;
    // Four VCA channels, matching the audio targets A1 to A4, the control targets C1 to C4 and the
    // outputs OUT1 to OUT4, with SUM as a fifth output.
    inline constexpr int kVcaChannels = 4;

    //==============================================================================
    // OUT: Output
    inline constexpr TargetEntry kOutTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  37, { "OUT: In1",        OUT,     1,    -1,   1, signal,       1 } },
        {  52, { "OUT: In2",        OUT,     1,    -1,   1, signal,       1 } },
        {  53, { "OUT: In3",        OUT,     1,    -1,   1, signal,       1 } },
        {  54, { "OUT: In4",        OUT,     1,    -1,   1, signal,       1 } },
        {  55, { "OUT: In5",        OUT,     1,    -1,   1, signal,       1 } },
        {  56, { "OUT: In6",        OUT,     1,    -1,   1, signal,       1 } },
        {  57, { "OUT: In7",        OUT,     1,    -1,   1, signal,       1 } },
        {  58, { "OUT: In8",        OUT,     1,    -1,   1, signal,       1 } },
        { 161, { "OUT: In9",        OUT,     1,    -1,   1, signal,       1 } },
        { 162, { "OUT: In10",       OUT,     1,    -1,   1, signal,       1 } },
        { 163, { "OUT: In11",       OUT,     1,    -1,   1, signal,       1 } },
        { 164, { "OUT: In12",       OUT,     1,    -1,   1, signal,       1 } },
        { 165, { "OUT: In13",       OUT,     1,    -1,   1, signal,       1 } },
        { 166, { "OUT: In14",       OUT,     1,    -1,   1, signal,       1 } },
        { 167, { "OUT: In15",       OUT,     1,    -1,   1, signal,       1 } },
        { 168, { "OUT: In16",       OUT,     1,    -1,   1, signal,       1 } },
        { 169, { "OUT: In17",       OUT,     1,    -1,   1, signal,       1 } },
        { 170, { "OUT: In18",       OUT,     1,    -1,   1, signal,       1 } },
        { 171, { "OUT: In19",       OUT,     1,    -1,   1, signal,       1 } },
        { 172, { "OUT: In20",       OUT,     1,    -1,   1, signal,       1 } },
        { 173, { "OUT: In21",       OUT,     1,    -1,   1, signal,       1 } },
        { 174, { "OUT: In22",       OUT,     1,    -1,   1, signal,       1 } },
        { 175, { "OUT: In23",       OUT,     1,    -1,   1, signal,       1 } },
        { 176, { "OUT: In24",       OUT,     1,    -1,   1, signal,       1 } },
    };
    // One flag array of 24 by 24 entries, one per input row and device channel, 576 in all. It has
    // no label, column or toggle here.
    inline constexpr StoredParameter kOutParameters[] = {
        // input row x device channel, set on the routing page
        { "outCh8", flag, kInputChannels, kInputChannels, nullptr, 0, 0 },
    };
    // OUT lists targets but no outputs. Its target ids are not contiguous (37, then 52 to 58, then
    // 161 to 176), so a target must be found by its id, never by its row in kOutTargets.
    inline constexpr ModuleDescription kOutDescription {
        .type = ModuleType::OUT,
        .shortName = "OUT",
        .longName = "Output",
        .colour = { 255, 255, 0 },
        .targets = kOutTargets,
        .parameters = kOutParameters,
        .editor = { ModuleEditorKind::outputScopes, "OutputEditor", 1600, 350 },
    };

    //==============================================================================
    // INP: INP
    inline constexpr const char* kInpOutputs[] = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
        "16", "17", "18", "19", "20", "21", "22", "23", "24"
    };
    // Gain (0 to 3) and bias (-1 to 1) hold one float per channel. Routing holds two integers per
    // channel, 48 in all, each from 0 to 24. All three pass 8 to across or pages, the same 8
    // behind columnCount 192 = 24 x 8.
    inline constexpr StoredParameter kInpParameters[] = {
        { "inGain", floatValue, kInputChannels, 1, "Gain", 0, 3,
          {}, column (0, 0.005f).across (kInputChannels, 8) },
        { "inBias", floatValue, kInputChannels, 1, "Bias", -1, 1,
          {}, column (1, 0.005f).across (kInputChannels, 8) },
        { "inRouteTo", intValue, kInputChannels, 2, "Target A", 0, 24,
          {}, column (4, 0.1f, kText).across (2, 1).pages (kInputChannels, 8, 2) }, // entry 1 is "Target B"
    };
    // INP has outputs but no targets, so no modulation reaches it. Its 24 legend pages and 192
    // columns are literals that must be kept in step with kInputChannels and the 8 used in
    // kInpParameters.
    inline constexpr ModuleDescription kInpDescription {
        .type = ModuleType::INP,
        .shortName = "INP",
        .longName = "INP",
        .colour = { 127, 127, 255 },
        .outputs = kInpOutputs,
        .parameters = kInpParameters,
        .legendPages = 24,
        .columnCount = 192,
        .editor = { ModuleEditorKind::inputScopes, "InputEditor", 1600, 350 },
    };

    //==============================================================================
    // ENV: envelope generator
    inline constexpr const char* kEnvOutputs[] = { "Out" };
    // Gate is an event target and Amp a level target. The other seven are offset targets whose max
    // and min repeat the ranges of the matching kEnvParameters entries: 0.001 to 5 for the four
    // times, 0.001 to 1 for the sustain level, and 10 to 150 for the two targets. A range changed
    // in one table must be changed in the other.
    inline constexpr TargetEntry kEnvTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  38, { "ENV: Gate",       ENV,     1,    -1,   1, event,        4 } },
        {  39, { "ENV: Amp",        ENV,     1,    -1,   1, level,        4 } },
        { 152, { "ENV: Attack",     ENV,     5, 0.001,   1, offset,       4 } },
        { 153, { "ENV: Decay",      ENV,     5, 0.001,   1, offset,       4 } },
        { 154, { "ENV: Sustain",    ENV,     5, 0.001,   1, offset,       4 } },
        { 155, { "ENV: Release",    ENV,     5, 0.001,   1, offset,       4 } },
        { 156, { "ENV: SustainLvl", ENV,     1, 0.001,   1, offset,       4 } },
        { 157, { "ENV: TargetA",    ENV,   150,    10,   1, offset,       4 } },
        { 158, { "ENV: TargetDR",   ENV,   150,    10,   1, offset,       4 } },
    };
    // Seven floats take columns 0 to 6 and open a popup through the envelope handler. The times
    // step by 0.01 and the two target values by 0.5. The three flags and the group number have no
    // column and are shown as toggles at positions 0, 1, 2 and 4. The group toggle goes through
    // across (4, 1, 0) and sends ModuleCommand::setGroup.
    inline constexpr StoredParameter kEnvParameters[] = {
        { "attack", floatValue, 1, 1, "Ack", 0.001, 5,
          {}, column (0, 0.01f, kPopup, H::envelope) },
        { "decay", floatValue, 1, 1, "Dcy", 0.001, 5,
          {}, column (1, 0.01f, kPopup, H::envelope) },
        { "sustain", floatValue, 1, 1, "Sus", 0.001, 5,
          {}, column (2, 0.01f, kPopup, H::envelope) },
        { "release", floatValue, 1, 1, "Rel", 0.001, 5,
          {}, column (3, 0.01f, kPopup, H::envelope) },
        { "sustainLvl", floatValue, 1, 1, "SLvl", 0.001, 1,
          {}, column (4, 0.01f, kPopup, H::envelope) },
        { "targetA", floatValue, 1, 1, "TA", 10, 150,
          {}, column (5, 0.5f, kPopup, H::envelope) },
        { "targetDR", floatValue, 1, 1, "TDR", 10, 150,
          {}, column (6, 0.5f, kPopup, H::envelope) },
        { "loop", flag, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (0, "Loop") },
        { "invert", flag, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (1, "Invert") },
        { "sustainHold", flag, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (2, "Hold") },
        { "envGroup", intValue, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (4, "Gr1", ModuleCommand::setGroup).across (4, 1, 0) },
    };
    // ENV sets no legendPages or columnCount, unlike INP, EFL and VCA. Its editor entry gives 1600
    // and 340 where OUT and INP give 1600 and 350.
    inline constexpr ModuleDescription kEnvDescription {
        .type = ModuleType::ENV,
        .shortName = "ENV",
        .longName = "envelope generator",
        .colour = { 0, 0, 255 },
        .outputs = kEnvOutputs,
        .targets = kEnvTargets,
        .parameters = kEnvParameters,
        .editor = { ModuleEditorKind::envelope, "ADSREditor", 1600, 340 },
    };

    //==============================================================================
    // EFL: env follower
    inline constexpr const char* kEflOutputs[] = { "E1", "E2", "E3", "E4", "G1", "G2", "G3", "G4" };
    // The follower inputs use the direct rule with interval 1, whereas the OUT, SWI and VCA inputs
    // use the signal rule.
    inline constexpr TargetEntry kEflTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  70, { "EFL: In1",        EFL,     1,    -1,   1, direct,       1 } },
        {  71, { "EFL: In2",        EFL,     1,    -1,   1, direct,       1 } },
        {  72, { "EFL: In3",        EFL,     1,    -1,   1, direct,       1 } },
        {  73, { "EFL: In4",        EFL,     1,    -1,   1, direct,       1 } },
    };
    // Attack and release run from 0.5 to 500 ms in steps of 0.5. The threshold runs from -1 to 1
    // in steps of 0.01 and is the only parameter in these tables given held (-1, 1). Each is
    // spread over the four channels by across (kFollowerChannels, 4).
    inline constexpr StoredParameter kEflParameters[] = {
        // times in ms; kept in double because the coefficients are computed from them
        { "efAttack", doubleValue, kFollowerChannels, 1, "Att1", 0.5, 500,
          {}, column (0, 0.5f, kPopup).across (kFollowerChannels, 4) },
        { "efRelease", doubleValue, kFollowerChannels, 1, "Rel1", 0.5, 500,
          {}, column (1, 0.5f, kPopup).across (kFollowerChannels, 4) },
        { "efThresh", floatValue, kFollowerChannels, 1, "Trh1", -1, 1,
          held (-1, 1), column (2, 0.01f, kPopup).across (kFollowerChannels, 4) },
    };
    // Eight outputs, two per channel: E1 to E4, then G1 to G4. The legend settings (2 pages, 16
    // columns, gap up to 1 in steps of 0.01) match VCA's. The editor is of the empty kind and
    // gives a name but no size.
    inline constexpr ModuleDescription kEflDescription {
        .type = ModuleType::EFL,
        .shortName = "EFL",
        .longName = "env follower",
        .colour = { 255, 0, 152 },
        .outputs = kEflOutputs,
        .targets = kEflTargets,
        .parameters = kEflParameters,
        .legendPages = 2,
        .columnCount = 16,
        .gapMaximum = 1, .gapStep = 0.01f,
        .editor = { ModuleEditorKind::empty, "EfEditor" },
    };

    //==============================================================================
    // SWI: switcher
    inline constexpr const char* kSwiOutputs[] = { "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8" };
    // The switcher's only two inputs: Sel, an event target with interval 4, and Sig, a signal
    // target with interval 1.
    inline constexpr TargetEntry kSwiTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  82, { "SWI: Sel",        SWI,     1,    -1,   1, event,        4 } },
        {  83, { "SWI: Sig",        SWI,     1,    -1,   1, signal,       1 } },
    };
    // SWI has eight outputs but lists no parameters, so none of its state is in the parameter
    // tables.
    inline constexpr ModuleDescription kSwiDescription {
        .type = ModuleType::SWI,
        .shortName = "SWI",
        .longName = "switcher",
        .colour = { 255, 152, 255 },
        .outputs = kSwiOutputs,
        .targets = kSwiTargets,
        .editor = { ModuleEditorKind::empty, "SwiEditor" },
    };

    //==============================================================================
    // VCA: vca
    inline constexpr const char* kVcaOutputs[] = { "OUT1", "OUT2", "OUT3", "OUT4", "SUM" };
    // A1 to A4 take ids 177 to 180 and C1 to C4 take 181 to 184, continuing from OUT's last id,
    // 176.
    inline constexpr TargetEntry kVcaTargets[] = {
        // id    name              owner   max    min scale rule         interval
        { 177, { "VCA: A1",         VCA,     1,    -1,   1, signal,       1 } },
        { 178, { "VCA: A2",         VCA,     1,    -1,   1, signal,       1 } },
        { 179, { "VCA: A3",         VCA,     1,    -1,   1, signal,       1 } },
        { 180, { "VCA: A4",         VCA,     1,    -1,   1, signal,       1 } },
        { 181, { "VCA: C1",         VCA,     1,    -1,   1, signal,       1 } },
        { 182, { "VCA: C2",         VCA,     1,    -1,   1, signal,       1 } },
        { 183, { "VCA: C3",         VCA,     1,    -1,   1, signal,       1 } },
        { 184, { "VCA: C4",         VCA,     1,    -1,   1, signal,       1 } },
    };
    // Each float holds one value from 0 to 1 per channel, in steps of 0.001, and its label names
    // channel 1. The start columns 0, 4 and 8 are kVcaChannels apart, so changing the channel
    // count means moving them.
    inline constexpr StoredParameter kVcaParameters[] = {
        { "vaAudioAtt", floatValue, kVcaChannels, 1, "A1 Att", 0, 1,
          {}, column (0, 0.001f, kPopup).across (kVcaChannels, 1) },
        { "vaGain", floatValue, kVcaChannels, 1, "Gain1", 0, 1,
          {}, column (4, 0.001f, kPopup).across (kVcaChannels, 1) },
        { "vaControlAtt", floatValue, kVcaChannels, 1, "C1 Att", 0, 1,
          {}, column (8, 0.001f, kPopup).across (kVcaChannels, 1) },
    };
    // Five outputs: one per channel plus SUM. The legend settings match EFL's.
    inline constexpr ModuleDescription kVcaDescription {
        .type = ModuleType::VCA,
        .shortName = "VCA",
        .longName = "vca",
        .colour = { 255, 27, 77 },
        .outputs = kVcaOutputs,
        .targets = kVcaTargets,
        .parameters = kVcaParameters,
        .legendPages = 2,
        .columnCount = 16,
        .gapMaximum = 1, .gapStep = 0.01f,
        .editor = { ModuleEditorKind::empty, "VCAEditor" },
    };
} // namespace sonavor::describe
