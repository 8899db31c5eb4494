// The module catalog: the types' descriptions gathered by type id, the picker layout,
// the modulation targets by id and the stored parameters, all read from the descriptions.
#include "engine/Catalog.h"

#include "engine/modules/BusTypes.h"
#include "engine/modules/DelayTypes.h"
#include "engine/modules/FilterTypes.h"
#include "engine/modules/LevelTypes.h"
#include "engine/modules/PluginTypes.h"
#include "engine/modules/SamplerTypes.h"
#include "engine/modules/SequencerTypes.h"
#include "engine/modules/SourceTypes.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace sonavor::catalog
{
namespace
{
    using namespace ModuleType;
    using enum TargetRule;
    using namespace describe;

    // The empty slot: no outputs, targets or parameters; its page is the empty editor's.
    constexpr ModuleDescription kNoDescription {
        .type = NO,
        .shortName = "NO",
        .longName = "None",
        .colour = { 30, 30, 30 },
        .editor = { ModuleEditorKind::empty, "NoneEditor", 784, 330 },
    };

    // Indexed by module type; the numbering is stored in presets.
    constexpr const ModuleDescription* kDescriptions[] = {
        &kComDescription, &kWsDescription,  &kSvfDescription, &kNoiDescription, &kLfoDescription,
        &kSamDescription, &kGraDescription, &kWtoDescription, &kDcgDescription, &kOutDescription,
        &kInpDescription, &kEnvDescription, &kSteDescription, &kMidiDescription, &kMtqDescription,
        &kVstDescription, &kBcrDescription, &kEflDescription, &kBusDescription, &kSwiDescription,
        &kSdlDescription, &kArpDescription, &kPmmDescription, &kDlyDescription, &kRvbDescription,
        &kMacDescription, &kVcaDescription, &kNoDescription,
    };
    // One entry per module type plus the trailing empty slot.
    static_assert (std::size (kDescriptions) == kNumModuleTypes + 1);

    // Checks at compile time that each entry sits at its own type's index and has at most
    // kMaxOutputs outputs, so a reordered list fails the build.
    constexpr bool descriptionsInTypeOrder()
    {
        for (int type = 0; type <= kNoModule; ++type)
            if (kDescriptions[type]->type != type || kDescriptions[type]->outputs.size() > (std::size_t) kMaxOutputs)
                return false;
        return true;
    }
    static_assert (descriptionsInTypeOrder());

    // No range check; every caller guards it with isTypeOrNone first.
    constexpr const ModuleDescription& describedType (int type) { return *kDescriptions[type]; }

    // Unlike isModuleType, this also accepts kNoModule.
    constexpr bool isTypeOrNone (int type) noexcept { return type >= 0 && type <= kNoModule; }

    //==============================================================================
    // The module-type picker, column by column, top to bottom.
    constexpr const char* kPickerTitles[] = { "Out/Input", "Oscillators", "Samplers", "Noise",
                                              "Sequencers", "Filters", "Effects", "Midi" };
    // NO fills unused cells; pickerType returns them, and the picker treats them as empty.
    constexpr int kPicker[][kPickerRows] = {
        { OUT, INP, BUS, DLY, RVB },
        { LFO, WTO, MAC, NO,  NO  },
        { SAM, GRA, NO,  NO,  NO  },
        { NOI, VCA, NO,  NO,  NO  },
        { STE, MTQ, NO,  NO,  NO  },
        { ENV, COM, SVF, EFL, SDL },
        { DCG, WS,  BCR, VST, SWI },
        { MIDI, ARP, PMM, NO, NO  },
    };
    static_assert (std::size (kPickerTitles) == kPickerColumns);
    static_assert (std::size (kPicker) == kPickerColumns);

    // A type's picker column is read off the layout so the two can never disagree.
    constexpr std::array<int, kNumModuleTypes + 1> findPickerColumns()
    {
        std::array<int, kNumModuleTypes + 1> columns {};
        // -1 marks a type not shown anywhere; -2 marks a type shown more than once.
        columns.fill (-1);

        // For example, OUT at column 0 sets columns[OUT] = 0. A second OUT anywhere would turn it
        // into -2. NO cells are skipped, so NO keeps -1.
        for (int column = 0; column < kPickerColumns; ++column)
            for (int row = 0; row < kPickerRows; ++row)
                if (const int type = kPicker[column][row]; type != kNoModule)
                    columns[(std::size_t) type] = columns[(std::size_t) type] < 0 ? column : -2; // -2: shown twice

        return columns;
    }

    constexpr auto kPickerColumnOfType = findPickerColumns();

    // Each real type must have a column of at least 0, meaning it appears exactly once, and NO
    // must never appear.
    constexpr bool everyTypeShownOnce()
    {
        for (int type = 0; type < kNumModuleTypes; ++type)
            if (kPickerColumnOfType[(std::size_t) type] < 0)
                return false;

        return kPickerColumnOfType[kNoModule] == -1;
    }

    static_assert (everyTypeShownOnce());

    //==============================================================================
    // Targets by id, gathered from the descriptions. Ranges are stored max first; for
    // `offset` targets the clamp range belongs to the module, not to this table. The update
    // interval is the number of samples between applied values: 1 for audio, gate and clock inputs.
    struct TargetTable
    {
        std::array<TargetInfo, kNumTargets> info {};
        bool complete = true;   // every id once, each under its own type
    };

    constexpr TargetTable gatherTargets()
    {
        TargetTable table;
        std::array<bool, kNumTargets> seen {};
        for (const auto* description : kDescriptions)
            for (const auto& entry : description->targets)
            {
                // A row fails if its id is out of range, already seen, or listed under a type
                // other than its owner. continue keeps the first valid row.
                if (! isTarget (entry.id) || seen[(std::size_t) entry.id] || entry.info.owner != description->type)
                {
                    table.complete = false;
                    continue;
                }
                seen[(std::size_t) entry.id] = true;
                table.info[(std::size_t) entry.id] = entry.info;
            }
        // Any id never seen also makes the table incomplete.
        for (bool s : seen)
            table.complete = table.complete && s;
        return table;
    }

    constexpr auto kTargetTable = gatherTargets();
    static_assert (kTargetTable.complete, "every target id 0..195 is described once, by its owner");
    constexpr const auto& kTargets = kTargetTable.info;

    // List views end with "None"; it is never routed, so it owns nothing and scales to nothing.
    constexpr TargetInfo kNoneTarget { "None", kNoModule, 0, 0, 0, signal, 4 };

    constexpr bool startsWith (const char* text, const char* prefix)
    {
        // Stops at the end of the prefix; a shorter text fails at its terminator, which differs
        // from the prefix character.
        for (; *prefix != 0; ++text, ++prefix)
            if (*text != *prefix)
                return false;

        return true;
    }

    // Catches rows pasted under the wrong owner or with a slip in the range or interval.
    constexpr bool targetsAreConsistent()
    {
        for (const auto& t : kTargets)
        {
            if (! isModuleType (t.owner))
                return false;

            // For an owner with the short name "SVF", the target name must begin with "SVF: "; n
            // is the short name's length, so the ": " check starts right after it.
            const char* shortName = kDescriptions[t.owner]->shortName;
            std::size_t n = 0;

            while (shortName[n] != 0)
                ++n;

            if (! startsWith (t.name, shortName) || ! startsWith (t.name + n, ": "))
                return false;

            // min must be below max, scale must be 0.5 or 1, and the interval must be 1, 4 or 10.
            if (! (t.min < t.max) || (t.scale != 0.5f && t.scale != 1.0f))
                return false;

            if (t.updateInterval != 1 && t.updateInterval != 4 && t.updateInterval != 10)
                return false;
        }

        return true;
    }

    static_assert (targetsAreConsistent());

    //==============================================================================
    // Target ids grouped by owning type, each group in increasing id order.
    struct TargetsByType
    {
        std::array<int, kNumTargets> ids {};
        std::array<int, kNumModuleTypes + 2> begin {}; // group of type T is [begin[T], begin[T + 1])
    };

    // Types are visited in order and each one scans every id, so each group is contiguous and
    // ascending.
    constexpr TargetsByType groupTargetsByType()
    {
        TargetsByType groups;
        int n = 0;

        for (int type = 0; type <= kNoModule; ++type)
        {
            groups.begin[(std::size_t) type] = n;

            for (int t = 0; t < kNumTargets; ++t)
                if (kTargets[t].owner == type)
                    groups.ids[(std::size_t) n++] = t;
        }

        // Closing bound, so the last group's end can be read like every other.
        groups.begin[kNoModule + 1] = n;
        return groups;
    }

    constexpr auto kTargetsByType = groupTargetsByType();
    // Every target lands in some group, which holds because every owner is a module type; NO's
    // group is empty.
    static_assert (kTargetsByType.begin[kNoModule + 1] == kNumTargets);

} // namespace

const ModuleDescription& moduleDescription (int type) noexcept
{
    // An unknown type gets the empty slot's description instead of an out-of-range read.
    return isTypeOrNone (type) ? describedType (type) : kNoDescription;
}

//==============================================================================
const char* moduleShortName (int type) noexcept
{
    // An unknown type gives "", not nullptr.
    return isTypeOrNone (type) ? describedType (type).shortName : "";
}

const char* moduleLongName (int type) noexcept
{
    return isTypeOrNone (type) ? describedType (type).longName : "";
}

const char* pickerColumn (int type) noexcept
{
    // isModuleType rules out NO, whose column is -1 and would index before the titles, so NO gets
    // "".
    return isModuleType (type) ? kPickerTitles[kPickerColumnOfType[(std::size_t) type]] : "";
}

Rgb moduleColour (int type) noexcept
{
    return isTypeOrNone (type) ? describedType (type).colour : kNoDescription.colour;
}

const char* pickerColumnTitle (int column) noexcept
{
    return column >= 0 && column < kPickerColumns ? kPickerTitles[column] : "";
}

int pickerType (int column, int row) noexcept
{
    // Any cell outside the grid reads as an empty slot.
    if (column < 0 || column >= kPickerColumns || row < 0 || row >= kPickerRows)
        return kNoModule;

    return kPicker[column][row];
}

int outputCount (int type) noexcept
{
    // NO has no outputs, and unknown types count 0.
    return isTypeOrNone (type) ? (int) describedType (type).outputs.size() : 0;
}

const char* outputName (int type, int output) noexcept
{
    // outputCount validates the type, so describedType below is only reached with a valid type and
    // output; an unknown type always returns nullptr.
    if (output < 0 || output >= outputCount (type))
        return nullptr;

    return describedType (type).outputs[(std::size_t) output];
}

//==============================================================================
const TargetInfo& target (int t) noexcept
{
    // Every invalid id, kTargetNone included, gets the "None" row.
    return isTarget (t) ? kTargets[t] : kNoneTarget;
}

const char* targetName (int t) noexcept
{
    // Only kTargetNone is named "None"; other invalid ids give "", unlike target(), which gives
    // the "None" row for both.
    if (t == kTargetNone)
        return kNoneTarget.name;

    return isTarget (t) ? kTargets[t].name : "";
}

int targetOwner (int t) noexcept { return target (t).owner; }
float targetScale (int t) noexcept { return target (t).scale; }
TargetRule targetRule (int t) noexcept { return target (t).rule; }
int targetUpdateInterval (int t) noexcept { return target (t).updateInterval; }

// For example, a range of 20 to 20000 gives 9990, so modulationValue with m = 0.5 yields 4995.
float targetHalfRange (int t) noexcept
{
    const auto& info = target (t);
    return (info.max - info.min) * 0.5f;
}

float modulationValue (int t, float m) noexcept
{
    return targetHalfRange (t) * m;
}

std::span<const int> targetsOfType (int type) noexcept
{
    if (! isTypeOrNone (type))
        return {};

    // With begin[T] = 4 and begin[T + 1] = 7, the span covers ids[4..6]: three target ids owned by
    // T.
    const int begin = kTargetsByType.begin[(std::size_t) type];
    const int end = kTargetsByType.begin[(std::size_t) type + 1];
    return { kTargetsByType.ids.data() + begin, (std::size_t) (end - begin) };
}

std::span<const StoredParameter> storedParameters (int type) noexcept
{
    // The returned span points into the static description; NO has no parameters, so its span is
    // empty.
    return isTypeOrNone (type) ? describedType (type).parameters : std::span<const StoredParameter>();
}
} // namespace sonavor::catalog
