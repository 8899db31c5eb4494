// The descriptions of the filter family's types (COM, WS, SVF, BCR), beside their processors in
// FilterModules: everything the catalog, the legend, the module page, the editors and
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
    // COM: Comb
    inline constexpr const char* kComOutputs[] = { "Out" };
    // Comb targets take ids 0 to 3, and the family's ids run on through WS (4 to 6) and SVF (7 to
    // 11); BCR's come later, at 67 to 69. Feedback and Input span -1 to 1, Damp and Delay 0 to 1,
    // and Input is the only COM target with the signal rule and interval 1.
    inline constexpr TargetEntry kComTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {   0, { "COM: Damp",       COM,     1,     0, 0.5, offset,       4 } },
        {   1, { "COM: Delay",      COM,     1,     0, 0.5, offset,       4 } },
        {   2, { "COM: Feedback",   COM,     1,    -1, 0.5, offset,       4 } },
        {   3, { "COM: Input",      COM,     1,    -1,   1, signal,       1 } },
    };
    // Each stored value keeps its id, kind, label, range, held range and a column with a step of
    // 0.01. Feedback sits in column 1, between Damp (0) and Delay (2), an order that differs from
    // the target list above.
    inline constexpr StoredParameter kComParameters[] = {
        { "damp", floatValue, 1, 1, "Damp", 0, 1,
          held (0, 1), column (0, 0.01f, kPopup) },
        { "feedback", floatValue, 1, 1, "Fb", -1, 1,
          held (-1, 1), column (1, 0.01f, kPopup) },
        { "delay", floatValue, 1, 1, "Delay", 0, 1,
          held (0, 1), column (2, 0.01f, kPopup) },
    };
    // Ties the Comb output, targets and stored values to the COM type, with one output named Out
    // and an empty editor kind that names CombUGEditor.
    inline constexpr ModuleDescription kComDescription {
        .type = ModuleType::COM,
        .shortName = "COM",
        .longName = "Comb",
        .colour = { 255, 0, 127 },
        .outputs = kComOutputs,
        .targets = kComTargets,
        .parameters = kComParameters,
        .editor = { ModuleEditorKind::empty, "CombUGEditor" },
    };

    //==============================================================================
    // WS: Waveshaper
    inline constexpr const char* kWsOutputs[] = { "Out" };
    // Drive reaches 5 at scale 0.5, Amp follows the level rule over -1 to 1, and Input again takes
    // the signal rule with interval 1.
    inline constexpr TargetEntry kWsTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {   4, { "WS: Drive",       WS,     5,     0, 0.5, offset,       4 } },
        {   5, { "WS: Amp",         WS,     1,    -1,   1, level,        4 } },
        {   6, { "WS: Input",       WS,     1,    -1,   1, signal,       1 } },
    };
    // Drive and wet carry an empty held range, so here only their label ranges (0 to 5, 0 to 1)
    // bound them. wsMode has no label and no column, so it is stored and held at 0 to 1 but
    // appears in no editor column.
    inline constexpr StoredParameter kWsParameters[] = {
        { "drive", floatValue, 1, 1, "Drive", 0, 5,
          {}, column (0, 0.01f, kPopup) },
        { "wet", floatValue, 1, 1, "W/D", 0, 1,
          {}, column (1, 0.01f, kPopup) }, // the dry level is 1 - wet
        { "wsMode", floatValue, 1, 1, nullptr, 0, 0,
          held (0, 1) },
    };
    // Same shape as the Comb description: one Out output and an empty editor kind, here naming
    // WSEditor.
    inline constexpr ModuleDescription kWsDescription {
        .type = ModuleType::WS,
        .shortName = "WS",
        .longName = "Waveshaper",
        .colour = { 127, 255, 127 },
        .outputs = kWsOutputs,
        .targets = kWsTargets,
        .parameters = kWsParameters,
        .editor = { ModuleEditorKind::empty, "WSEditor" },
    };

    //==============================================================================
    // SVF: SVF
    inline constexpr const char* kSvfOutputs[] = { "High", "Band", "Low", "Peak", "Notch" };
    // Cutoff spans 0.1 to 5000 under the signal rule and Reso stops at 0.99. Amp uses
    // levelClamped, where the WS Amp target uses level.
    inline constexpr TargetEntry kSvfTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {   7, { "SVF: Pitch",      SVF,     1,    -1,   1, pitch,        4 } },
        {   8, { "SVF: Cutoff",     SVF,  5000,   0.1, 0.5, signal,       4 } },
        {   9, { "SVF: Reso",       SVF,  0.99,     0, 0.5, offset,       4 } },
        {  10, { "SVF: Amp",        SVF,     1,    -1,   1, levelClamped, 4 } },
        {  11, { "SVF: Input",      SVF,     1,    -1,   1, signal,       1 } },
    };
    // freq shows 0.1 to 5000 but is held at 0 to 20000; it steps by 20 and accepts both popup and
    // text entry. freqFine has no label, range, held range or column, so it is only stored.
    inline constexpr StoredParameter kSvfParameters[] = {
        { "freq", floatValue, 1, 1, "Coff", 0.1, 5000,
          held (0, 20000), column (0, 20.0f, kPopup | kText) },
        { "freqFine", floatValue, 1, 1, nullptr, 0, 0 },
        { "reso", floatValue, 1, 1, "Reso", 0, 0.99,
          held (0, 1), column (1, 0.01f, kPopup) },
        { "svfMode", floatValue, 1, 1, nullptr, 0, 0,
          held (0, 1) },
    };
    // The long name repeats the short name, and this is the only type in the family with more than
    // one output: five, from High to Notch.
    inline constexpr ModuleDescription kSvfDescription {
        .type = ModuleType::SVF,
        .shortName = "SVF",
        .longName = "SVF",
        .colour = { 255, 255, 255 },
        .outputs = kSvfOutputs,
        .targets = kSvfTargets,
        .parameters = kSvfParameters,
        .editor = { ModuleEditorKind::empty, "SVFEditor" },
    };

    //==============================================================================
    // BCR: bitcrusher
    inline constexpr const char* kBcrOutputs[] = { "Out" };
    // BCR lists Input first, ahead of Bits and Rate. Bits spans 1 to 32 at scale 1.
    inline constexpr TargetEntry kBcrTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  67, { "BCR: Input",      BCR,     1,    -1,   1, signal,       1 } },
        {  68, { "BCR: Bits",       BCR,    32,     1,   1, offset,       4 } },
        {  69, { "BCR: Rate",       BCR,     1,     0,   1, offset,       4 } },
    };
    // bcrBits is the family's only intValue parameter; its column moves in steps of 0.25 within 1
    // to 32. bcrRate is a float from 0 to 1.
    inline constexpr StoredParameter kBcrParameters[] = {
        { "bcrBits", intValue, 1, 1, "Bits", 1, 32,
          held (1, 32), column (0, 0.25f, kPopup) },
        { "bcrRate", floatValue, 1, 1, "Rate", 0, 1,
          held (0, 1), column (1, 0.01f, kPopup) },
    };
    // Pairs the three BCR targets and two stored values with one Out output and an empty editor
    // kind naming BCREditor.
    inline constexpr ModuleDescription kBcrDescription {
        .type = ModuleType::BCR,
        .shortName = "BCR",
        .longName = "bitcrusher",
        .colour = { 255, 0, 152 },
        .outputs = kBcrOutputs,
        .targets = kBcrTargets,
        .parameters = kBcrParameters,
        .editor = { ModuleEditorKind::empty, "BCREditor" },
    };
} // namespace sonavor::describe
