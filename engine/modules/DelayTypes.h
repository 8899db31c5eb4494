// The descriptions of the delay family's types (SDL, DLY, RVB, PMM), beside their processors in
// DelayModules: everything the catalog, the legend, the module page, the editors and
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
    // SDL: simple delay
    inline constexpr const char* kSdlOutputs[] = { "Out" };
    // SDL's two targets have ids 84 and 85. The signal input spans -1..1 at interval 1, and the
    // delay is an offset spanning 0..0.99 at interval 4.
    inline constexpr TargetEntry kSdlTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  84, { "SDL: In",         SDL,     1,    -1,   1, signal,       1 } },
        {  85, { "SDL: Dly",        SDL,  0.99,     0,   1, offset,       4 } },
    };
    // The single stored delay uses the same 0..0.99 bounds as "SDL: Dly". It sits in column 0 with
    // a finer step of 0.005 and a popup.
    inline constexpr StoredParameter kSdlParameters[] = {
        { "sdDelay", floatValue, 1, 1, "Delay", 0, 0.99,
          {}, column (0, 0.005f, kPopup) },
    };
    // SDL is the only type here that sets settersOnMessageThread. Its colour differs from the
    // other three, which share one. Its editor entry gives no size, like PMM's.
    inline constexpr ModuleDescription kSdlDescription {
        .type = ModuleType::SDL,
        .shortName = "SDL",
        .longName = "simple delay",
        .colour = { 152, 255, 152 },
        .outputs = kSdlOutputs,
        .targets = kSdlTargets,
        .parameters = kSdlParameters,
        // Its setter takes the delay line's lock.
        .settersOnMessageThread = true,
        .editor = { ModuleEditorKind::empty, "SDEditor" },
    };

    //==============================================================================
    // DLY: delay
    inline constexpr const char* kDlyOutputs[] = { "L", "R" };
    // DLY's ids are split into two groups: 127..129 for the inputs and length, and 149..151 for
    // mix, drive and feedback. Both channels are signals at interval 1. "DLY: Len" reaches 3 where
    // every other offset here stops at 1.
    inline constexpr TargetEntry kDlyTargets[] = {
        // id    name              owner   max    min scale rule         interval
        { 127, { "DLY: L",          DLY,     1,    -1,   1, signal,       1 } },
        { 128, { "DLY: R",          DLY,     1,    -1,   1, signal,       1 } },
        { 129, { "DLY: Len",        DLY,     3,     0,   1, offset,       4 } },
        { 149, { "DLY: Mix",        DLY,     1,     0,   1, offset,       4 } },
        { 150, { "DLY: Drv",        DLY,     1,     0,   1, offset,       4 } },
        { 151, { "DLY: Fb",         DLY,     1,     0,   1, offset,       4 } },
    };
    // Column order is Mix, Len, Drv, Fb, which differs from the target order Len, Mix, Drv, Fb.
    // Each parameter's range matches its target's min and max, including 0..3 for the length.
    // Unlike the other three types, none of these uses kPopup.
    inline constexpr StoredParameter kDlyParameters[] = {
        { "dyDelayMix", floatValue, 1, 1, "D Mix", 0, 1,
          {}, column (0, 0.01f) },
        { "dyDelayLen", floatValue, 1, 1, "D Len", 0, 3,
          {}, column (1, 0.01f) },
        { "dyDelayDrv", floatValue, 1, 1, "D Drv", 0, 1,
          {}, column (2, 0.01f) },
        { "dyDelayFb", floatValue, 1, 1, "D Fb", 0, 1,
          {}, column (3, 0.01f) },
    };
    // DLY and RVB both give their editors a size of 1600 by 350.
    inline constexpr ModuleDescription kDlyDescription {
        .type = ModuleType::DLY,
        .shortName = "DLY",
        .longName = "delay",
        .colour = { 127, 208, 255 },
        .outputs = kDlyOutputs,
        .targets = kDlyTargets,
        .parameters = kDlyParameters,
        .editor = { ModuleEditorKind::empty, "DelayEditor", 1600, 350 },
    };

    //==============================================================================
    // RVB: reverb
    inline constexpr const char* kRvbOutputs[] = { "L", "R" };
    // RVB takes ids 130..131 for its stereo signal inputs and 145..148 for its four 0..1 offsets.
    // This places them just before DLY's 149..151.
    inline constexpr TargetEntry kRvbTargets[] = {
        // id    name              owner   max    min scale rule         interval
        { 130, { "RVB: L",          RVB,     1,    -1,   1, signal,       1 } },
        { 131, { "RVB: R",          RVB,     1,    -1,   1, signal,       1 } },
        { 145, { "RVB: Mix",        RVB,     1,     0,   1, offset,       4 } },
        { 146, { "RVB: Amb",        RVB,     1,     0,   1, offset,       4 } },
        { 147, { "RVB: Spd",        RVB,     1,     0,   1, offset,       4 } },
        { 148, { "RVB: Img",        RVB,     1,     0,   1, offset,       4 } },
    };
    // The stored ids (decay, pre, width) differ from their labels Amb, Spd and Img, which match
    // the target names. Mix has a step of 0.005, while the rest use 0.01.
    inline constexpr StoredParameter kRvbParameters[] = {
        { "rvReverbMix", floatValue, 1, 1, "Mix", 0, 1,
          {}, column (0, 0.005f, kPopup) },
        { "rvReverbDecay", floatValue, 1, 1, "Amb", 0, 1,
          {}, column (1, 0.01f, kPopup) },
        { "rvReverbPre", floatValue, 1, 1, "Spd", 0, 1,
          {}, column (2, 0.01f, kPopup) },
        { "rvReverbWidth", floatValue, 1, 1, "Img", 0, 1,
          {}, column (3, 0.01f, kPopup) },
    };
    // RVB shares DLY's colour and editor size, and likewise has two outputs, L and R.
    inline constexpr ModuleDescription kRvbDescription {
        .type = ModuleType::RVB,
        .shortName = "RVB",
        .longName = "reverb",
        .colour = { 127, 208, 255 },
        .outputs = kRvbOutputs,
        .targets = kRvbTargets,
        .parameters = kRvbParameters,
        .editor = { ModuleEditorKind::empty, "ReverbEditor", 1600, 350 },
    };

    //==============================================================================
    // PMM: physical modelling membrane
    inline constexpr const char* kPmmOutputs[] = { "Out" };
    // "PMM: Gte" is the only target in this file with the event rule. Power spans 0..10, and
    // tension is held above zero, at 0.01..0.4.
    inline constexpr TargetEntry kPmmTargets[] = {
        // id    name              owner   max    min scale rule         interval
        { 124, { "PMM: Gte",        PMM,     1,    -1,   1, event,        4 } },
        { 125, { "PMM: Pwr",        PMM,    10,     0,   1, offset,       4 } },
        { 126, { "PMM: Tns",        PMM,   0.4,  0.01,   1, offset,       4 } },
    };
    // These are the only parameters in the file with a held range, and each one repeats the bounds
    // of its target. Tension's 0.001 step gives 390 steps across 0.01..0.4.
    inline constexpr StoredParameter kPmmParameters[] = {
        { "pmmPower", floatValue, 1, 1, "Power", 0, 10,
          held (0, 10), column (0, 0.01f, kPopup) },
        { "pmmTension", floatValue, 1, 1, "Tension", 0.01, 0.4,
          held (0.01, 0.4), column (1, 0.001f, kPopup) },
    };
    // PMM has a single output, and its editor gives no size.
    inline constexpr ModuleDescription kPmmDescription {
        .type = ModuleType::PMM,
        .shortName = "PMM",
        .longName = "physical modelling membrane",
        .colour = { 127, 208, 255 },
        .outputs = kPmmOutputs,
        .targets = kPmmTargets,
        .parameters = kPmmParameters,
        .editor = { ModuleEditorKind::empty, "PMMEditor" },
    };
} // namespace sonavor::describe
