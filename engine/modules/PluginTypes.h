// The description of the plug-in type (VST): everything the catalog, the legend, the
// module page, the editors and the patch tools know of it. Its processor is the plug-in
// host's (plugins/), or the engine's stand-in that keeps the plug-in reference.
#pragma once

#include "engine/ModuleDescription.h"

namespace sonavor::describe
{
    using namespace ModuleType;
    using enum TargetRule;
    using enum ValueKind;
    using H = EditorHandler;

    //==============================================================================
    // VST: vst
    inline constexpr const char* kVstOutputs[] = { "Out1", "Out2", "Out3", "Out4", "Out5", "Out6", "Out7", "Out8" };
    inline constexpr TargetEntry kVstTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  59, { "VST: In1",        VST,     1,    -1,   1, direct,       1 } },
        {  60, { "VST: In2",        VST,     1,    -1,   1, direct,       1 } },
        {  61, { "VST: In3",        VST,     1,    -1,   1, direct,       1 } },
        {  62, { "VST: In4",        VST,     1,    -1,   1, direct,       1 } },
        {  63, { "VST: In5",        VST,     1,    -1,   1, direct,       1 } },
        {  64, { "VST: In6",        VST,     1,    -1,   1, direct,       1 } },
        {  65, { "VST: In7",        VST,     1,    -1,   1, direct,       1 } },
        {  66, { "VST: In8",        VST,     1,    -1,   1, direct,       1 } },
    };
    inline constexpr StoredParameter kVstParameters[] = {
        { "vstFileOrId", text, 1, 1, nullptr, 0, 0 },
        { "vstProgramNum", intValue, 1, 1, nullptr, 0, 0 },
    };
    inline constexpr PageColumn kVstColumns[] = {
        { "Sel", 0, 1, column (0, 0.01f, 0, H::listRow) },
        { "Sel", 0, 1, column (1, 0.01f, 0, H::secondListRow) },
    };
    inline constexpr PageButton kVstButtons[] = {
        { 0, "Load1", false, ModuleCommand::loadPlugin },
        { 1, "Load2", false, ModuleCommand::loadProgram },
        { 2, "Unload", false, ModuleCommand::unloadPlugin },
    };
    inline constexpr ModuleDescription kVstDescription {
        .type = ModuleType::VST,
        .shortName = "VST",
        .longName = "vst",
        .colour = { 100, 100, 100 },
        .outputs = kVstOutputs,
        .targets = kVstTargets,
        .parameters = kVstParameters,
        .columns = kVstColumns,
        .columnCount = 8,
        .gapMaximum = 1, .gapStep = 0.01f,
        .buttons = kVstButtons,
        .buttonCount = 8,
        .editor = { ModuleEditorKind::plugin, "VSTEditor", 1600, 353 },
    };
} // namespace sonavor::describe
