// The descriptions of the sampler family's types (SAM, GRA), beside their processors in
// SamplerModules: everything the catalog, the legend, the module page, the editors and
// the patch tools know of each type.
#pragma once

#include "engine/ModuleDescription.h"

namespace sonavor::describe
{
    using namespace ModuleType;
    using enum TargetRule;
    using enum ValueKind;
    using H = EditorHandler;

    // Number of SAM layers, equal to Sampler::kNumLayers; it sets the count of each per-layer
    // stored parameter and of the Load, Clear and Play buttons, so the two values have to change
    // together or layer indices 0..7 in setParameter would no longer line up with the page.
    inline constexpr int kLayers = 8;

    //==============================================================================
    // SAM: Sampler
    inline constexpr const char* kSamOutputs[] = { "Out1", "Out2", "Out3", "Out4", "Out5", "Out6", "Out7", "Out8" };
    // The ids are not one contiguous run: layer 1 holds 18..23 (Pitch, Start, Gate, Length, Freq,
    // Amp), gates 2..8 hold 44..50, and layers 2..8 take runs of five from 86 (Pitch, Start,
    // Length, Freq, Amp). For example, Freq5 is 86 + 5 × 3 + 3 = 104. A layer's role therefore
    // cannot be found by adding one offset to its id.
    inline constexpr TargetEntry kSamTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  18, { "SAM: Pitch1",     SAM,     1,    -1,   1, pitch,        4 } },
        {  19, { "SAM: Start1",     SAM,     1,     0, 0.5, event,        4 } },
        {  20, { "SAM: Gate1",      SAM,     1,    -1,   1, event,        4 } },
        {  21, { "SAM: Length1",    SAM,     1,     0, 0.5, event,        4 } },
        {  22, { "SAM: Freq1",      SAM,  5000,     0, 0.5, signal,       4 } },
        {  23, { "SAM: Amp1",       SAM,     1,    -1,   1, level,        4 } },
        {  44, { "SAM: Gate 2",     SAM,     1,    -1,   1, event,        4 } },
        {  45, { "SAM: Gate 3",     SAM,     1,    -1,   1, event,        4 } },
        {  46, { "SAM: Gate 4",     SAM,     1,    -1,   1, event,        4 } },
        {  47, { "SAM: Gate 5",     SAM,     1,    -1,   1, event,        4 } },
        {  48, { "SAM: Gate 6",     SAM,     1,    -1,   1, event,        4 } },
        {  49, { "SAM: Gate 7",     SAM,     1,    -1,   1, event,        4 } },
        {  50, { "SAM: Gate 8",     SAM,     1,    -1,   1, event,        4 } },
        {  86, { "SAM: Pitch2",     SAM,     1,    -1,   1, pitch,        4 } },
        {  87, { "SAM: Start2",     SAM,     1,     0,   1, event,        4 } },
        {  88, { "SAM: Length2",    SAM,     1,     0,   1, event,        4 } },
        {  89, { "SAM: Freq2",      SAM,  5000,     0,   1, signal,       4 } },
        {  90, { "SAM: Amp2",       SAM,     1,    -1,   1, level,        4 } },
        {  91, { "SAM: Pitch3",     SAM,     1,    -1,   1, pitch,        4 } },
        {  92, { "SAM: Start3",     SAM,     1,     0,   1, event,        4 } },
        {  93, { "SAM: Length3",    SAM,     1,     0,   1, event,        4 } },
        {  94, { "SAM: Freq3",      SAM,  5000,     0,   1, signal,       4 } },
        {  95, { "SAM: Amp3",       SAM,     1,    -1,   1, level,        4 } },
        {  96, { "SAM: Pitch4",     SAM,     1,    -1,   1, pitch,        4 } },
        {  97, { "SAM: Start4",     SAM,     1,     0,   1, event,        4 } },
        {  98, { "SAM: Length4",    SAM,     1,     0,   1, event,        4 } },
        {  99, { "SAM: Freq4",      SAM,  5000,     0,   1, signal,       4 } },
        { 100, { "SAM: Amp4",       SAM,     1,    -1,   1, level,        4 } },
        { 101, { "SAM: Pitch5",     SAM,     1,    -1,   1, pitch,        4 } },
        { 102, { "SAM: Start5",     SAM,     1,     0,   1, event,        4 } },
        { 103, { "SAM: Length5",    SAM,     1,     0,   1, event,        4 } },
        { 104, { "SAM: Freq5",      SAM,  5000,     0,   1, signal,       4 } },
        { 105, { "SAM: Amp5",       SAM,     1,    -1,   1, level,        4 } },
        { 106, { "SAM: Pitch6",     SAM,     1,    -1,   1, pitch,        4 } },
        { 107, { "SAM: Start6",     SAM,     1,     0,   1, event,        4 } },
        { 108, { "SAM: Length6",    SAM,     1,     0,   1, event,        4 } },
        { 109, { "SAM: Freq6",      SAM,  5000,     0,   1, signal,       4 } },
        { 110, { "SAM: Amp6",       SAM,     1,    -1,   1, level,        4 } },
        { 111, { "SAM: Pitch7",     SAM,     1,    -1,   1, pitch,        4 } },
        { 112, { "SAM: Start7",     SAM,     1,     0,   1, event,        4 } },
        { 113, { "SAM: Length7",    SAM,     1,     0,   1, event,        4 } },
        { 114, { "SAM: Freq7",      SAM,  5000,     0,   1, signal,       4 } },
        { 115, { "SAM: Amp7",       SAM,     1,    -1,   1, level,        4 } },
        { 116, { "SAM: Pitch8",     SAM,     1,    -1,   1, pitch,        4 } },
        { 117, { "SAM: Start8",     SAM,     1,     0,   1, event,        4 } },
        { 118, { "SAM: Length8",    SAM,     1,     0,   1, event,        4 } },
        { 119, { "SAM: Freq8",      SAM,  5000,     0,   1, signal,       4 } },
        { 120, { "SAM: Amp8",       SAM,     1,    -1,   1, level,        4 } },
    };
    // Every entry but samplerMultiChMode holds kLayers values, one per layer. The held ranges
    // match the clamps in Sampler::setParameter: Start and Length are held to -1..1 although their
    // shown range is 0..1. Page columns 1, 2, 4, 5 and 6 and toggles 0 (Auto), 1 (Loop) and 3
    // (MCh) are spread across eight layers. Loop sends samplerLoop, because switching it on
    // restarts the layer.
    inline constexpr StoredParameter kSamParameters[] = {
        { "sample", text, kLayers, 1, nullptr, 0, 0 },
        { "msampStart", floatValue, kLayers, 1, "Start", 0, 1,
          held (-1, 1), column (1, 0.001f, 0, H::start).across (8, 8) },
        { "msampLength", floatValue, kLayers, 1, "Lgth", 0, 1,
          held (-1, 1), column (2, 0.001f, 0, H::length).across (8, 8) },
        { "msampXfade", floatValue, kLayers, 1, "Xfd", 0, 1,
          held (0, 1), column (4, 0.001f).across (8, 8) },
        { "msampFreq", floatValue, kLayers, 1, "Freq", 0, 20000,
          held (0, 20000), column (5, 1.0f, kPopup | kText).across (8, 8) },
        { "msampTune", floatValue, kLayers, 1, "Tune", 0, 20000,
          held (0, 20000), column (6, 1.0f, kPopup | kText).across (8, 8) },
        { "msampLoop", flag, kLayers, 1, nullptr, 0, 0,
          {}, {}, toggle (1, "Loop", ModuleCommand::samplerLoop).across (kLayers, 8) },
        { "msampAuto", flag, kLayers, 1, nullptr, 0, 0,
          {}, {}, toggle (0, "Auto").across (kLayers, 8) },
        { "samplerMultiChMode", intValue, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (3, "MCh").across (kLayers, 8, 0) },
    };
    // These columns are page-only, with no stored value behind them: Sel (0..1) picks the row and
    // Zoom (1..200) scales the sample view. Their column indices 0 and 3 fill the two places the
    // parameter columns leave free.
    inline constexpr PageColumn kSamColumns[] = {
        { "Sel", 0, 1, column (0, 0.01f, 0, H::listRow).across (kLayers, 8, 0) },
        { "Zoom", 1, 200, column (3, 1.0f, 0, H::zoom).across (kLayers, 8, 0) },
    };
    // Button positions 2, 4 and 5 sit between the Auto, Loop and MCh toggles at 0, 1 and 3. Each
    // button carries kLayers, so it acts on the selected layer. Clear and Play map to clearLayer
    // and play, and Load feeds exchangeLayer through the file loader.
    inline constexpr PageButton kSamButtons[] = {
        { 2, "Load", false, ModuleCommand::loadFile, kLayers },
        { 4, "Clear", false, ModuleCommand::clearFile, kLayers },
        { 5, "Play", false, ModuleCommand::playFile, kLayers },
    };
    // columnCount and buttonCount are 64, which is 8 × 8, the span covered by the .across(8, 8)
    // entries. GRA leaves both at their defaults. The editor size matches GRA's, so both share the
    // same editor area.
    inline constexpr ModuleDescription kSamDescription {
        .type = ModuleType::SAM,
        .shortName = "SAM",
        .longName = "Sampler",
        .colour = { 255, 127, 255 },
        .outputs = kSamOutputs,
        .targets = kSamTargets,
        .parameters = kSamParameters,
        .legendPages = 8,
        .columns = kSamColumns,
        .columnCount = 64,
        .buttons = kSamButtons,
        .buttonCount = 64,
        .editor = { ModuleEditorKind::sampler, "SamplerEditor", 1136, 240 },
    };

    //==============================================================================
    // GRA: Granular
    inline constexpr const char* kGraOutputs[] = { "Out1", "Out2" };
    // Offset targets feed Granular's Offsets, which are added to the stored value and clamped.
    // GrDur 1..200, NrGr 1..1000 and Text 0..0.999 repeat the held ranges of grGrainDur,
    // grNrGrains and grText. In1 and In2 carry the live inputs recorded while RGate is open. In1,
    // In2 and Trig are the only targets with interval 1. Trig's edges start grains once it is
    // modulated.
    inline constexpr TargetEntry kGraTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  24, { "GRA: Pitch",      GRA,     1,    -1,   1, pitch,        4 } },
        {  25, { "GRA: Start",      GRA,     1,     0,   1, offset,       4 } },
        {  26, { "GRA: Len",        GRA,     1,     0,   1, offset,       4 } },
        {  27, { "GRA: Freq",       GRA,  5000,     0, 0.5, signal,       4 } },
        {  28, { "GRA: Amp",        GRA,     1,    -1,   1, level,        4 } },
        { 132, { "GRA: In1",        GRA,     1,    -1,   1, signal,       1 } },
        { 133, { "GRA: RGate",      GRA,     1,    -1,   1, levelClamped, 4 } },
        { 134, { "GRA: GrF",        GRA,  5000,     0,   1, offset,       4 } },
        { 135, { "GRA: GrDur",      GRA,   200,     1,   1, offset,       4 } },
        { 136, { "GRA: NrGr",       GRA,  1000,     1,   1, offset,       4 } },
        { 137, { "GRA: Rand",       GRA,     1,     0,   1, offset,       4 } },
        { 138, { "GRA: Dub",        GRA,     1,     0,   1, offset,       4 } },
        { 139, { "GRA: Blend",      GRA,     1,     0,   1, offset,       4 } },
        { 140, { "GRA: Pan",        GRA,     1,    -1,   1, offset,       4 } },
        { 141, { "GRA: In2",        GRA,     1,    -1,   1, signal,       1 } },
        { 142, { "GRA: PRnd",       GRA,     1,     0,   1, offset,       4 } },
        { 159, { "GRA: Text",       GRA, 0.999,     0,   1, offset,       4 } },
        { 160, { "GRA: Trig",       GRA,     1,    -1,   1, event,        1 } },
    };
    // grSpread and grSpeed have no name, column or range, because Settings stores them and nothing
    // reads them. freqFine, grfreqFine, tune and grLevel have no held range. Columns 1..16 are
    // each used once, column 0 is Sel, and toggle 2 is grLive. A non-zero grLive installs a fresh
    // ten-second live buffer, and zero frees the source.
    inline constexpr StoredParameter kGraParameters[] = {
        { "grSample", text, 1, 1, nullptr, 0, 0 },
        { "grWin", text, 1, 1, nullptr, 0, 0 },
        { "freq", floatValue, 1, 1, "Crse", 0, 20000,
          held (0, 20000), column (9, 20.0f, kText) },
        { "freqFine", floatValue, 1, 1, "Fine", -50, 50,
          {}, column (10, 0.005f, kText) },
        { "tune", floatValue, 1, 1, "Tune", -1200, 1200,
          {}, column (8, 5.0f) },
        { "start", floatValue, 1, 1, "Start", 0, 1,
          held (-1, 1), column (1, 0.001f, 0, H::start) },
        { "length", floatValue, 1, 1, "Lgth", 0, 1,
          held (-1, 1), column (2, 0.001f, 0, H::length) },
        { "grfreq", floatValue, 1, 1, "GrCo", 0, 20000,
          held (0, 20000), column (4, 20.0f, kText) },
        { "grfreqFine", floatValue, 1, 1, "GrFi", -50, 50,
          {}, column (5, 0.005f, kText) },
        { "grLevel", floatValue, 1, 1, "Lvl", 0, 1,
          {}, column (3, 0.01f) },
        { "grGrainDur", floatValue, 1, 1, "GrDur", 1, 200,
          held (1, 200), column (6, 1.0f) },
        { "grNrGrains", floatValue, 1, 1, "NrGr", 1, 1000,
          held (1, 1000), column (7, 5.0f) },
        { "grSpread", floatValue, 1, 1, nullptr, 0, 0 },
        { "grSpeed", floatValue, 1, 1, nullptr, 0, 0 },
        { "grRandom", floatValue, 1, 1, "Rand", 0, 1,
          held (0, 1), column (11, 0.01f) },
        { "grDub", floatValue, 1, 1, "Dub", 0, 1,
          held (0, 1), column (12, 0.01f) },
        { "grBlend", floatValue, 1, 1, "Blend", 0, 1,
          held (0, 1), column (13, 0.01f) },
        { "grPan", floatValue, 1, 1, "Pan", -1, 1,
          held (-1, 1), column (14, 0.01f) },
        { "grPanRand", floatValue, 1, 1, "PRnd", 0, 1,
          held (0, 1), column (15, 0.01f) },
        { "grText", floatValue, 1, 1, "Text", 0, 0.999,
          held (0, 0.999), column (16, 0.001f, 0, H::windowMorph) },
        { "grLive", intValue, 1, 1, nullptr, 0, 0,
          {}, {}, toggle (2, "Live", ModuleCommand::granularLive) },
    };
    // GRA has one set of grains per slot, so its single Sel column at 0 is not spread with .across
    // as SAM's is.
    inline constexpr PageColumn kGraColumns[] = {
        { "Sel", 0, 1, column (0, 0.01f, 0, H::listRow) },
    };
    // Positions 0, 1 and 3..6 leave 2 for the Live toggle. Rec is the only button here or in SAM
    // whose third field is true; it maps to toggleRecord. LdW and ClrW map to exchangeWindow and
    // clearWindow, and clearWindow brings back the shared built-in window. None of these buttons
    // carries a layer count.
    inline constexpr PageButton kGraButtons[] = {
        { 0, "Load", false, ModuleCommand::loadFile },
        { 1, "Clear", false, ModuleCommand::clearFile },
        { 3, "Rec", true, ModuleCommand::granularRecord },
        { 4, "LdW", false, ModuleCommand::loadWindow },
        { 5, "ClrW", false, ModuleCommand::clearWindow },
        { 6, "SvW", false, ModuleCommand::saveWindow },
    };
    // The two outputs are the left and right sums of the panned grains. With no columnCount or
    // buttonCount, the defaults apply, unlike SAM's 64. GRA uses three legend pages against SAM's
    // eight.
    inline constexpr ModuleDescription kGraDescription {
        .type = ModuleType::GRA,
        .shortName = "GRA",
        .longName = "Granular",
        .colour = { 255, 255, 127 },
        .outputs = kGraOutputs,
        .targets = kGraTargets,
        .parameters = kGraParameters,
        .legendPages = 3,
        .columns = kGraColumns,
        .buttons = kGraButtons,
        .editor = { ModuleEditorKind::granular, "GranularEditor", 1136, 240 },
    };
} // namespace sonavor::describe
