// The descriptions of the source family's types (NOI, LFO, WTO, DCG, MAC), beside their processors in
// SourceModules: everything the catalog, the legend, the module page, the editors and
// the patch tools know of each type.
#pragma once

#include "engine/ModuleDescription.h"

namespace sonavor::describe
{
    using namespace ModuleType;
    using enum TargetRule;
    using enum ValueKind;
    using H = EditorHandler;

    //==============================================================================
    // NOI: noise generator
    inline constexpr const char* kNoiOutputs[] = { "Out" };
    // Each id must stay equal to the matching constant in NoiseGenerator (kPitchTarget 12,
    // kFreqTarget 13, kAmpTarget 14), since the processor switches on those numbers.
    inline constexpr TargetEntry kNoiTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  12, { "NOI: Pitch",      NOI,     1,    -1,   1, pitch,        4 } },
        {  13, { "NOI: Freq",       NOI,  5000,     0, 0.5, signal,       4 } },
        {  14, { "NOI: Amp",        NOI,     1,    -1,   1, level,        4 } },
    };
    // Coarse plus Fine make the base rate. Only Coarse carries a held range (0..20000); Fine's
    // -50..50 is its editing range. Type is read by the processor as sample-and-hold below 0.5 and
    // as white noise from 0.5 up.
    inline constexpr StoredParameter kNoiParameters[] = {
        { "freq", floatValue, 1, 1, "Coarse", 0, 20000,
          held (0, 20000), column (0, 20.0f, kPopup | kText, H::coarse) },
        { "freqFine", floatValue, 1, 1, "Fine", -50, 50,
          {}, column (1, 0.005f, kPopup | kText, H::fine) },
        { "noiseWaveform", floatValue, 1, 1, "Type", 0, 1,
          held (0, 1), column (2, 0.01f, kPopup | kText, H::waveType) }, // shown as "Toggle" or "White"
    };
    // Binds NOI's one output, its three targets and its three parameters into the description used
    // by the catalog, legend, page and editors. It sets no legend pages, columns or buttons of its
    // own.
    inline constexpr ModuleDescription kNoiDescription {
        .type = ModuleType::NOI,
        .shortName = "NOI",
        .longName = "noise generator",
        .colour = { 0, 255, 255 },
        .outputs = kNoiOutputs,
        .targets = kNoiTargets,
        .parameters = kNoiParameters,
        .editor = { ModuleEditorKind::noise, "NoiseEditor", 1600, 350 },
    };

    //==============================================================================
    // LFO: low frequency oscillator
    inline constexpr const char* kLfoOutputs[] = { "Sn", "Sw", "Sq", "Tr", "-Sn", "-Sw", "-Sq", "-Tr" };
    // Ids 15, 16 and 17, and 143 and 144 for Phase and Sync, must match the constants declared in
    // LowFrequencyOscillator. Phase and Sync use the event rule, unlike the pitch, signal and
    // level rules of the first three.
    inline constexpr TargetEntry kLfoTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  15, { "LFO: Pitch",      LFO,     1,    -1,   1, pitch,        4 } },
        {  16, { "LFO: Freq",       LFO, 20000,     0,   1, signal,       1 } },
        {  17, { "LFO: Amp",        LFO,     1,    -1,   1, level,        1 } },
        { 143, { "LFO: Phase",      LFO,     1,    -1,   1, event,        1 } },
        { 144, { "LFO: Sync",       LFO,     1,    -1,   1, event,        1 } },
    };
    // lfoWaveform has no label and no column, only a held 0..1 range, because the oscillator
    // produces every shape at once and merely stores it. loRatio and loDetune sit in columns 2 and
    // 3. loGroup has no column: it is driven by a toggle starting at "Gr1" that issues setGroup.
    inline constexpr StoredParameter kLfoParameters[] = {
        { "freq", floatValue, 1, 1, "Coarse", 0, 20000,
          held (0, 20000), column (0, 20.0f, kPopup | kText, H::coarse) },
        { "freqFine", floatValue, 1, 1, "Fine", -50, 50,
          {}, column (1, 0.005f, kPopup | kText, H::fine) },
        { "lfoWaveform", floatValue, 1, 1, nullptr, 0, 0,
          held (0, 1) },
        { "loRatio", floatValue, 1, 1, "Ratio", 0.25, 64,
          {}, column (2, 0.01f, kPopup) },
        { "loDetune", floatValue, 1, 1, "Detune", -15, 15,
          {}, column (3, 1.0f, kPopup) },
        { "loGroup", intValue, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (0, "Gr1", ModuleCommand::setGroup).across (4, 1, 0) },
    };
    // The eight output names follow the processor's output order (sine, saw, square, triangle,
    // then their negations), so their count must stay equal to kNumOutputs.
    inline constexpr ModuleDescription kLfoDescription {
        .type = ModuleType::LFO,
        .shortName = "LFO",
        .longName = "low frequency oscillator",
        .colour = { 0, 255, 0 },
        .outputs = kLfoOutputs,
        .targets = kLfoTargets,
        .parameters = kLfoParameters,
        .editor = { ModuleEditorKind::lfo, "LFOEditor", 1600, 350 },
    };

    //==============================================================================
    // WTO: wavetable oscillator
    inline constexpr const char* kWtoOutputs[] = { "Out" };
    // Ids 29 through 36 must match the WTO constants. Spread's range 1..2 and the 0..1 ranges of
    // X, Y and Z are the same as those of the stored parameters they offset.
    inline constexpr TargetEntry kWtoTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  29, { "WTO: Pitch",      WTO,     1,    -1,   1, pitch,        4 } },
        {  30, { "WTO: Spread",     WTO,     2,     1, 0.5, offset,       4 } },
        {  31, { "WTO: X",          WTO,     1,     0,   1, offset,       4 } },
        {  32, { "WTO: Y",          WTO,     1,     0,   1, offset,       4 } },
        {  33, { "WTO: Z",          WTO,     1,     0,   1, offset,       4 } },
        {  34, { "WTO: Freq",       WTO,  5000,     0, 0.5, signal,       4 } },
        {  35, { "WTO: Amp",        WTO,     1,    -1,   1, level,        1 } },
        {  36, { "WTO: Sync",       WTO,     1,    -1,   1, event,        4 } },
    };
    // waveTable is a text parameter with no label or range; it holds the table's file path. The
    // columns of the other parameters run from 1 to 8 and leave column 0 to the "Sel" page column.
    // nrWaves has no held range here, while the processor limits it to 1..256.
    inline constexpr StoredParameter kWtoParameters[] = {
        { "waveTable", text, 1, 1, nullptr, 0, 0 },
        { "freq", floatValue, 1, 1, "Crse", 0, 20000,
          held (0, 20000), column (1, 20.0f, kPopup | kText, H::coarse) },
        { "freqFine", floatValue, 1, 1, "Fine", -50, 50,
          {}, column (2, 0.005f, kPopup | kText, H::fine) },
        { "wavetableX", floatValue, 1, 1, "X", 0, 1,
          held (0, 1), column (4, 0.01f, 0, H::x) },
        { "wavetableY", floatValue, 1, 1, "Y", 0, 1,
          held (0, 1), column (5, 0.01f, 0, H::y) },
        { "wavetableZ", floatValue, 1, 1, "Z", 0, 1,
          held (0, 1), column (6, 0.01f, 0, H::z) },
        { "wavetableSpread", floatValue, 1, 1, "Sprd", 1, 2,
          held (1, 2), column (8, 0.001f, 0, H::spread) },
        { "nrWaves", intValue, 1, 1, "NrWav", 1, 256,
          {}, column (3, 0.1f, kPopup, H::numWaves) },
        { "wavetableNrOscs", intValue, 1, 1, "NrOsc", 1, 4,
          held (1, 4), column (7, 0.1f, 0, H::numOscillators) },
    };
    // A page column outside the stored parameters: column 0, edited through the listRow handler.
    inline constexpr PageColumn kWtoColumns[] = {
        { "Sel", 0, 1, column (0, 0.01f, 0, H::listRow) },
    };
    // The Load button issues loadFile. The file itself reaches the processor through
    // loadWavetable, not through the waveTable text parameter.
    inline constexpr PageButton kWtoButtons[] = {
        { 0, "Load", false, ModuleCommand::loadFile },
    };
    // This is the only description in this family with two legend pages and its own page columns
    // and buttons.
    inline constexpr ModuleDescription kWtoDescription {
        .type = ModuleType::WTO,
        .shortName = "WTO",
        .longName = "wavetable oscillator",
        .colour = { 255, 127, 0 },
        .outputs = kWtoOutputs,
        .targets = kWtoTargets,
        .parameters = kWtoParameters,
        .legendPages = 2,
        .columns = kWtoColumns,
        .buttons = kWtoButtons,
        .editor = { ModuleEditorKind::wavetable, "WaveOscEditor", 1600, 353 },
    };

    //==============================================================================
    // DCG: DC Gen
    inline constexpr const char* kDcgOutputs[] = { "Out" };
    // One level, held to -1..1, the same limit DcGenerator::setLevel applies to its working copy.
    inline constexpr StoredParameter kDcgParameters[] = {
        { "dcLevel", floatValue, 1, 1, "Lvl", -1, 1,
          held (-1, 1), column (0, 0.01f) },
    };
    // No targets are listed, matching DcGenerator's applyTarget, which owns none.
    inline constexpr ModuleDescription kDcgDescription {
        .type = ModuleType::DCG,
        .shortName = "DCG",
        .longName = "DC Gen",
        .colour = { 255, 0, 0 },
        .outputs = kDcgOutputs,
        .parameters = kDcgParameters,
        .editor = { ModuleEditorKind::empty, "DCEditor" },
    };

    //==============================================================================
    // MAC: macro
    inline constexpr const char* kMacOutputs[] = { "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8" };
    // No targets and no parameters: the eight outputs M1..M8 only carry the global macro levels.
    inline constexpr ModuleDescription kMacDescription {
        .type = ModuleType::MAC,
        .shortName = "MAC",
        .longName = "macro",
        .colour = { 127, 0, 0 },
        .outputs = kMacOutputs,
        .editor = { ModuleEditorKind::empty, "MacroEditor" },
    };
} // namespace sonavor::describe
