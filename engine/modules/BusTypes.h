// The descriptions of the bus family's types (BUS), beside their processors in
// BusModule: everything the catalog, the legend, the module page, the editors and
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
    // BUS: bus
    inline constexpr const char* kBusOutputs[] = { "1", "2", "3", "4", "5", "6", "7", "8" };
    inline constexpr TargetEntry kBusTargets[] = {
        // id    name              owner   max    min scale rule         interval
        {  74, { "BUS: In1",        BUS,     1,    -1,   1, direct,       1 } },
        {  75, { "BUS: In2",        BUS,     1,    -1,   1, direct,       1 } },
        {  76, { "BUS: In3",        BUS,     1,    -1,   1, direct,       1 } },
        {  77, { "BUS: In4",        BUS,     1,    -1,   1, direct,       1 } },
        {  78, { "BUS: In5",        BUS,     1,    -1,   1, direct,       1 } },
        {  79, { "BUS: In6",        BUS,     1,    -1,   1, direct,       1 } },
        {  80, { "BUS: In7",        BUS,     1,    -1,   1, direct,       1 } },
        {  81, { "BUS: In8",        BUS,     1,    -1,   1, direct,       1 } },
    };
    inline constexpr StoredParameter kBusParameters[] = {
        // bus numbers stored plus one; the extra half lets the encoder reach bus 64
        { "buDest", intValue, 1, 1, "Dest", 1, 64.5,
          held (1, 64), column (0, 0.1f, kPopup | kText) },
        { "buSrc", intValue, 1, 1, "Src", 1, 64.5,
          held (1, 64), column (1, 0.1f, kPopup | kText) },
    };
    inline constexpr ModuleDescription kBusDescription {
        .type = ModuleType::BUS,
        .shortName = "BUS",
        .longName = "bus",
        .colour = { 255, 255, 152 },
        .outputs = kBusOutputs,
        .targets = kBusTargets,
        .parameters = kBusParameters,
        .editor = { ModuleEditorKind::empty, "BusEditor" },
    };
} // namespace sonavor::describe
