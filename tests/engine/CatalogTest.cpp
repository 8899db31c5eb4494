// Tests of the module catalog: names, owners, ranges, intervals, picker, outputs and stored parameters.
#include "engine/Catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace sonavor
{
namespace
{
    using namespace ModuleType;

    // Turns a null C string into the text "(null)" so a null result can be compared with EXPECT_EQ
    // against an expected value that is also passed through here, and a failure message prints
    // something readable instead of crashing on a null char pointer.
    std::string str (const char* text) { return text == nullptr ? "(null)" : text; }

    // Linear search over every target id for an exact name match; returns the first id found, or
    // -1 when no target carries the name. The search result is unambiguous because
    // NamesFollowIdOrder checks that all target names are distinct.
    int targetIdByName (const std::string& name)
    {
        for (int t = 0; t < kNumTargets; ++t)
            if (name == catalog::targetName (t))
                return t;

        // -1 lets callers ASSERT_GE on the result before using it as an id.
        return -1;
    }

    // "OUT: In" 1, 3 -> "OUT: In1", "OUT: In2", "OUT: In3"
    void addNumbered (std::set<std::string>& names, const std::string& prefix, int first, int last)
    {
        // The range is inclusive at both ends; when first is greater than last, nothing is
        // inserted.
        for (int n = first; n <= last; ++n)
            names.insert (prefix + std::to_string (n));
    }
} // namespace

//==============================================================================
TEST (CatalogTargets, NamesFollowIdOrder)
{
    // Out-of-range ids on either side (-1 and 197) must give an empty name rather than null,
    // because str would turn a null into "(null)". Spellings are checked exactly, so "SAM: Gate1"
    // and "SAM: Gate 2" are both expected as written.
    const struct { int id; const char* name; } cases[] = {
        { 0, "COM: Damp" },      { 20, "SAM: Gate1" },    { 37, "OUT: In1" },       { 43, "MIDI: In" },
        { 44, "SAM: Gate 2" },   { 50, "SAM: Gate 8" },   { 51, "MTQ: Pitch" },     { 86, "SAM: Pitch2" },
        { 87, "SAM: Start2" },   { 88, "SAM: Length2" },  { 89, "SAM: Freq2" },     { 90, "SAM: Amp2" },
        { 120, "SAM: Amp8" },    { 122, "ARP: Clk In" },  { 123, "ARP: Rst Gate" }, { 143, "LFO: Phase" },
        { 159, "GRA: Text" },    { 160, "GRA: Trig" },    { 161, "OUT: In9" },      { 176, "OUT: In24" },
        { 184, "VCA: C4" },      { 188, "STE: P" },       { 195, "STE: DivIn" },    { 196, "None" },
        { -1, "" },              { 197, "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (str (catalog::targetName (c.id)), c.name) << "target " << c.id;

        // catalog::target is only compared for valid ids, because for invalid ids it returns the
        // "None" record while targetName returns "".
        if (isTarget (c.id))
        {
            EXPECT_EQ (str (catalog::target (c.id).name), c.name) << "target " << c.id;
        }
    }

    // Collecting every name in a set and comparing its size with kNumTargets fails as soon as any
    // two targets share a name, since the duplicate collapses into one set entry.
    std::set<std::string> distinct;

    for (int t = 0; t < kNumTargets; ++t)
        distinct.insert (catalog::targetName (t));

    EXPECT_EQ (distinct.size(), (size_t) kNumTargets);
}

TEST (CatalogTargets, OwnersCoverEveryIdRange)
{
    // The ranges are listed in id order and must be contiguous. One owner can hold several
    // separate ranges; SAM, for example, owns 18..23, 44..50 and 86..120.
    const struct { int first, last, owner; } ranges[] = {
        { 0, 3, COM },      { 4, 6, WS },       { 7, 11, SVF },     { 12, 14, NOI },    { 15, 17, LFO },
        { 18, 23, SAM },    { 24, 28, GRA },    { 29, 36, WTO },    { 37, 37, OUT },    { 38, 39, ENV },
        { 40, 42, STE },    { 43, 43, MIDI },   { 44, 50, SAM },    { 51, 51, MTQ },    { 52, 58, OUT },
        { 59, 66, VST },    { 67, 69, BCR },    { 70, 73, EFL },    { 74, 81, BUS },    { 82, 83, SWI },
        { 84, 85, SDL },    { 86, 120, SAM },   { 121, 123, ARP },  { 124, 126, PMM },  { 127, 129, DLY },
        { 130, 131, RVB },  { 132, 142, GRA },  { 143, 144, LFO },  { 145, 148, RVB },  { 149, 151, DLY },
        { 152, 158, ENV },  { 159, 160, GRA },  { 161, 176, OUT },  { 177, 184, VCA },  { 185, 195, STE },
    };

    int next = 0;

    for (const auto& r : ranges)
    {
        // ASSERT rather than EXPECT, because once there is a gap or an overlap every later range
        // would be reported against the wrong ids.
        ASSERT_EQ (r.first, next) << "the ranges must tile 0..195";

        for (int t = r.first; t <= r.last; ++t)
            EXPECT_EQ (catalog::targetOwner (t), r.owner) << catalog::targetName (t);

        // Example: after { 0, 3, COM } the next range must start at 4.
        next = r.last + 1;
    }

    // The last range ends at 195, so next becomes 196. This only passes when kNumTargets is 196,
    // which means every id is covered exactly once.
    EXPECT_EQ (next, kNumTargets);

    // Ids below, at and far above the valid range all fall back to no owner and to the "None"
    // record.
    for (int t : { -1, kTargetNone, 500 })
    {
        EXPECT_EQ (catalog::targetOwner (t), kNoModule);
        EXPECT_STREQ (catalog::target (t).name, "None");
    }
}

TEST (CatalogTargets, RangesScalesAndRules)
{
    using R = TargetRule;
    // Spot checks of min, max, scale and update rule. The values are compared with exact float
    // equality because they are the same literals the catalog is expected to store.
    const struct { int id; float max, min, scale; TargetRule rule; } cases[] = {
        { 2, 1.0f, -1.0f, 0.5f, R::offset },          // COM: Feedback
        { 3, 1.0f, -1.0f, 1.0f, R::signal },          // COM: Input
        { 4, 5.0f, 0.0f, 0.5f, R::offset },           // WS: Drive
        { 7, 1.0f, -1.0f, 1.0f, R::pitch },           // SVF: Pitch
        { 8, 5000.0f, 0.1f, 0.5f, R::signal },        // SVF: Cutoff
        { 10, 1.0f, -1.0f, 1.0f, R::levelClamped },   // SVF: Amp
        { 16, 20000.0f, 0.0f, 1.0f, R::signal },      // LFO: Freq
        { 39, 1.0f, -1.0f, 1.0f, R::level },          // ENV: Amp
        { 41, 480.0f, 0.01f, 0.5f, R::offset },       // STE: Tem
        { 59, 1.0f, -1.0f, 1.0f, R::direct },         // VST: In1
        { 122, 1.0f, -1.0f, 1.0f, R::event },         // ARP: Clk In
        { 123, 1.0f, 0.0f, 1.0f, R::event },          // ARP: Rst Gate
        { 133, 1.0f, -1.0f, 1.0f, R::levelClamped },  // GRA: RGate
        { 136, 1000.0f, 1.0f, 1.0f, R::offset },      // GRA: NrGr
        { 152, 5.0f, 0.001f, 1.0f, R::offset },       // ENV: Attack
        { 157, 150.0f, 10.0f, 1.0f, R::offset },      // ENV: TargetA
        { 159, 0.999f, 0.0f, 1.0f, R::offset },       // GRA: Text
        { 188, 63.0f, 0.0f, 1.0f, R::offset },        // STE: P
        { 189, 64.5f, 1.0f, 1.0f, R::offset },        // STE: PLen
        { 190, 128.0f, 0.05f, 1.0f, R::offset },      // STE: DivF
    };

    for (const auto& c : cases)
    {
        const auto& info = catalog::target (c.id);
        EXPECT_EQ (info.max, c.max) << info.name;
        EXPECT_EQ (info.min, c.min) << info.name;
        // Scale and rule are read through their own accessors rather than the record, so these
        // accessors are checked as well.
        EXPECT_EQ (catalog::targetScale (c.id), c.scale) << info.name;
        EXPECT_EQ (catalog::targetRule (c.id), c.rule) << info.name;
    }
}

TEST (CatalogTargets, SamplerLayerOneHalvesStartLengthAndFreq)
{
    // Layer 1 expects scale 0.5 for Start, Length and Freq, while layers 2 to 8 expect 1. For
    // example, "SAM: Start1" expects 0.5 and "SAM: Start2" (id 87) expects 1.0. Pitch and Amp are
    // 1 on every layer.
    for (int layer = 1; layer <= 8; ++layer)
    {
        const auto n = std::to_string (layer);
        const float layerScale = layer == 1 ? 0.5f : 1.0f;
        // The gate name is irregular: layer 1 is "SAM: Gate1" and later layers are "SAM: Gate "
        // followed by the number.
        const struct { std::string name; float scale; } cases[] = {
            { "SAM: Pitch" + n, 1.0f },       { "SAM: Start" + n, layerScale },
            { "SAM: Length" + n, layerScale }, { "SAM: Freq" + n, layerScale },
            { "SAM: Amp" + n, 1.0f },         { layer == 1 ? "SAM: Gate1" : "SAM: Gate " + n, 1.0f },
        };

        for (const auto& c : cases)
        {
            const int t = targetIdByName (c.name);
            // ASSERT stops before targetScale could be called with -1 when a name is missing.
            ASSERT_GE (t, 0) << c.name;
            EXPECT_EQ (catalog::targetScale (t), c.scale) << c.name;
        }
    }
}

TEST (CatalogTargets, UpdateIntervals)
{
    // Audio, gate and clock inputs take a new value every sample, "STE: P" every tenth,
    // everything else every fourth.
    std::set<std::string> everySample = {
        "COM: Input", "WS: Input",  "SVF: Input", "LFO: Freq", "LFO: Amp",   "WTO: Amp",   "STE: Clock",
        "MIDI: In",   "BCR: Input", "SWI: Sig",   "SDL: In",   "DLY: L",     "DLY: R",     "RVB: L",
        "RVB: R",     "GRA: In1",   "GRA: In2",   "LFO: Phase", "LFO: Sync", "GRA: Trig",  "STE: Begin",
        "STE: End",   "STE: Pos",   "STE: PLen",  "STE: DivF", "STE: From",  "STE: Dir",   "STE: Start",
        "STE: Stop",  "STE: DivIn",
    };
    // The 30 listed names plus 24 + 8 + 4 + 8 + 4 + 4 numbered names make 82.
    addNumbered (everySample, "OUT: In", 1, 24);
    addNumbered (everySample, "VST: In", 1, 8);
    addNumbered (everySample, "EFL: In", 1, 4);
    addNumbered (everySample, "BUS: In", 1, 8);
    addNumbered (everySample, "VCA: A", 1, 4);
    addNumbered (everySample, "VCA: C", 1, 4);
    // A typo or a duplicate in the list would make the set smaller than 82, so the list is checked
    // before it is used.
    ASSERT_EQ (everySample.size(), 82u);

    int found = 0;

    for (int t = 0; t < kNumTargets; ++t)
    {
        const std::string name = catalog::targetName (t);
        // For example, "COM: Input" expects 1, "STE: P" expects 10 and "COM: Damp" expects 4.
        const int expected = everySample.count (name) > 0 ? 1 : name == "STE: P" ? 10 : 4;
        // Counts how many catalog names appear in the list. Together with distinct catalog names,
        // reaching 82 proves that every listed name exists in the catalog.
        found += everySample.count (name) > 0 ? 1 : 0;
        EXPECT_EQ (catalog::targetUpdateInterval (t), expected) << name;
        // The accessor and the stored record field must agree.
        EXPECT_EQ (catalog::target (t).updateInterval, expected) << name;
    }

    EXPECT_EQ (found, 82) << "a name in the list is missing from the catalog";
}

TEST (CatalogTargets, TargetsOfTypeAreSortedAndPartitionAllTargets)
{
    // Types that own no target, and type ids on either side of the valid range, must all yield
    // empty lists.
    for (const int type : std::initializer_list<int> { DCG, INP, MAC, NO, -1, kNoModule + 1 })
        EXPECT_TRUE (catalog::targetsOfType (type).empty()) << type;

    std::vector<int> seen (kNumTargets, 0);

    // The loop runs up to and including kNoModule, so any target wrongly given kNoModule as its
    // owner would be counted too.
    for (int type = 0; type <= kNoModule; ++type)
    {
        const auto targets = catalog::targetsOfType (type);

        for (size_t i = 0; i < targets.size(); ++i)
        {
            ASSERT_TRUE (isTarget (targets[i]));
            EXPECT_EQ (catalog::targetOwner (targets[i]), type);

            if (i > 0)
            {
                // Strictly ascending order also rules out the same id appearing twice within one
                // list.
                EXPECT_LT (targets[i - 1], targets[i]) << catalog::moduleShortName (type);
            }

            ++seen[(size_t) targets[i]];
        }
    }

    // Each id counted exactly once across all types means the per-type lists partition the whole
    // target range: none is missing and none is shared.
    for (int t = 0; t < kNumTargets; ++t)
        EXPECT_EQ (seen[(size_t) t], 1) << catalog::targetName (t);

    const std::vector<int> lfo (catalog::targetsOfType (LFO).begin(), catalog::targetsOfType (LFO).end());
    // The LFO owns two separate id ranges, 15..17 and 143..144, and its sorted list joins them.
    EXPECT_EQ (lfo, (std::vector<int> { 15, 16, 17, 143, 144 }));
}

TEST (CatalogTargets, ModulationValueIsHalfTheRangeTimesM)
{
    // The expected value is half of (max - min) times m. For SVF: Cutoff, (5000 - 0.1) / 2 =
    // 2499.95; for ENV: Attack, (5 - 0.001) / 2 = 2.4995; for LFO: Freq, 20000 / 2 × 0.5 = 5000.
    // Invalid ids give 0 for any m.
    const struct { int id; float m, expected; } cases[] = {
        { 8, 1.0f, 2499.95f },      // SVF: Cutoff, 0.1..5000
        { 152, 1.0f, 2.4995f },     // ENV: Attack, 0.001..5
        { 152, -1.0f, -2.4995f },
        { 123, 1.0f, 0.5f },        // ARP: Rst Gate, 0..1
        { 16, 0.5f, 5000.0f },      // LFO: Freq, 0..20000
        { 2, 0.0f, 0.0f },
        { kTargetNone, 1.0f, 0.0f },
        { -1, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (catalog::modulationValue (c.id, c.m), c.expected) << catalog::targetName (c.id);

    EXPECT_FLOAT_EQ (catalog::targetHalfRange (8), 2499.95f);
}

//==============================================================================
TEST (CatalogModules, NamesAndColours)
{
    const struct { int type; const char* shortName; const char* longName; Rgb colour; } cases[] = {
        { COM, "COM", "Comb", { 255, 0, 127 } },
        { NOI, "NOI", "noise generator", { 0, 255, 255 } },
        { INP, "INP", "INP", { 127, 127, 255 } },
        { MIDI, "MIDI", "Midi", { 255, 255, 255 } },
        { PMM, "PMM", "physical modelling membrane", { 127, 208, 255 } },
        { VCA, "VCA", "vca", { 255, 27, 77 } },
        { NO, "NO", "None", { 30, 30, 30 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ (catalog::moduleShortName (c.type), c.shortName);
        EXPECT_STREQ (catalog::moduleLongName (c.type), c.longName);
        const auto colour = catalog::moduleColour (c.type);
        EXPECT_EQ (colour.r, c.colour.r) << c.shortName;
        EXPECT_EQ (colour.g, c.colour.g) << c.shortName;
        EXPECT_EQ (colour.b, c.colour.b) << c.shortName;
    }

    // Out-of-range types must give empty strings, not null; EXPECT_STREQ only treats null as equal
    // to null.
    for (int type : { -1, kNoModule + 1 })
    {
        EXPECT_STREQ (catalog::moduleShortName (type), "");
        EXPECT_STREQ (catalog::moduleLongName (type), "");
        EXPECT_STREQ (catalog::pickerColumn (type), "");
    }
}

TEST (CatalogModules, PickerLayout)
{
    // Each column lists its types from the top row down; every row below the list is expected to
    // hold kNoModule.
    const struct { const char* title; std::vector<int> types; } columns[] = {
        { "Out/Input", { OUT, INP, BUS, DLY, RVB } },
        { "Oscillators", { LFO, WTO, MAC } },
        { "Samplers", { SAM, GRA } },
        { "Noise", { NOI, VCA } },
        { "Sequencers", { STE, MTQ } },
        { "Filters", { ENV, COM, SVF, EFL, SDL } },
        { "Effects", { DCG, WS, BCR, VST, SWI } },
        { "Midi", { MIDI, ARP, PMM } },
    };
    // Keeps this table the same length as the picker, so the loop below never reads past it.
    ASSERT_EQ (std::size (columns), (size_t) catalog::kPickerColumns);

    for (int column = 0; column < catalog::kPickerColumns; ++column)
    {
        const auto& expected = columns[column];
        EXPECT_STREQ (catalog::pickerColumnTitle (column), expected.title);

        for (int row = 0; row < catalog::kPickerRows; ++row)
        {
            // For example, "Samplers" has two types, so rows 2 and onward must be kNoModule.
            const int type = row < (int) expected.types.size() ? expected.types[(size_t) row] : kNoModule;
            EXPECT_EQ (catalog::pickerType (column, row), type) << expected.title << " row " << row;
        }
    }

    // Each type's own column, as listed per type rather than per column.
    const char* columnOfType[] = {
        "Filters",   "Effects",   "Filters",   "Noise",     "Oscillators", "Samplers",   "Samplers",
        "Oscillators", "Effects", "Out/Input", "Out/Input", "Filters",     "Sequencers", "Midi",
        "Sequencers", "Effects",  "Effects",   "Filters",   "Out/Input",   "Effects",    "Filters",
        "Midi",      "Midi",      "Out/Input", "Out/Input", "Oscillators", "Noise",
    };
    // Checked at compile time: the per-type list must have one entry per module type id, indexed
    // by type.
    static_assert (std::size (columnOfType) == kNumModuleTypes);

    for (int type = 0; type < kNumModuleTypes; ++type)
        EXPECT_STREQ (catalog::pickerColumn (type), columnOfType[type]) << catalog::moduleShortName (type);

    // The edge cases are a type without a column, a column index one past the end, a negative
    // column and a row one past the end.
    EXPECT_STREQ (catalog::pickerColumn (NO), "");
    EXPECT_STREQ (catalog::pickerColumnTitle (catalog::kPickerColumns), "");
    EXPECT_EQ (catalog::pickerType (-1, 0), kNoModule);
    EXPECT_EQ (catalog::pickerType (0, catalog::kPickerRows), kNoModule);
}

TEST (CatalogModules, Outputs)
{
    // For each case, the output count and the names of the first and last outputs are checked.
    // Types without outputs, and invalid types, expect a count of 0 and null names.
    const struct { int type, count; const char* first; const char* last; } cases[] = {
        { INP, 24, "1", "24" },     { OUT, 0, nullptr, nullptr }, { MIDI, 18, "Pitch", "Cont" },
        { SAM, 8, "Out1", "Out8" }, { GRA, 2, "Out1", "Out2" },   { BUS, 8, "1", "8" },
        { SVF, 5, "High", "Notch" }, { LFO, 8, "Sn", "-Tr" },     { STE, 6, "S", "Clk" },
        { ARP, 3, "Out", "Cl Multi" }, { VCA, 5, "OUT1", "SUM" }, { EFL, 8, "E1", "G4" },
        { NO, 0, nullptr, nullptr }, { -1, 0, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (catalog::outputCount (c.type), c.count) << c.type;
        EXPECT_EQ (str (catalog::outputName (c.type, 0)), str (c.first)) << c.type;
        // When the count is 0, the index is -1, so a negative index must also give null.
        EXPECT_EQ (str (catalog::outputName (c.type, c.count - 1)), str (c.last)) << c.type;
        // The index one past the last output must give null.
        EXPECT_EQ (catalog::outputName (c.type, c.count), nullptr) << c.type;
    }

    EXPECT_STREQ (catalog::outputName (MIDI, 5), "CC-A");
    EXPECT_STREQ (catalog::outputName (MIDI, 13), "Bend");

    // kMaxOutputs is an upper bound for every type, including kNoModule.
    for (int type = 0; type <= kNoModule; ++type)
        EXPECT_LE (catalog::outputCount (type), kMaxOutputs);
}

//==============================================================================
TEST (CatalogParameters, SelectedEntries)
{
    using K = ValueKind;
    // count1 and count2 are the two repeat counts of a parameter; for example, OUT's "outCh8" is
    // 24 by 24 and INP's "inRouteTo" is 24 by 2. Entries without an editor label expect a range of
    // 0 to 0.
    const struct { int type; const char* id; ValueKind kind; int count1, count2; const char* label; float min, max; }
        cases[] = {
            { COM, "feedback", K::floatValue, 1, 1, "Fb", -1.0f, 1.0f },
            { SVF, "freq", K::floatValue, 1, 1, "Coff", 0.1f, 5000.0f },
            { SVF, "svfMode", K::floatValue, 1, 1, nullptr, 0.0f, 0.0f },
            { LFO, "loGroup", K::intValue, 1, 1, nullptr, 0.0f, 0.0f },
            { SAM, "sample", K::text, 8, 1, nullptr, 0.0f, 0.0f },
            { SAM, "msampXfade", K::floatValue, 8, 1, "Xfd", 0.0f, 1.0f },
            { SAM, "msampLoop", K::flag, 8, 1, nullptr, 0.0f, 0.0f },
            { SAM, "samplerMultiChMode", K::intValue, 1, 1, nullptr, 0.0f, 0.0f },
            { GRA, "tune", K::floatValue, 1, 1, "Tune", -1200.0f, 1200.0f },
            { GRA, "grLive", K::intValue, 1, 1, nullptr, 0.0f, 0.0f },
            { WTO, "nrWaves", K::intValue, 1, 1, "NrWav", 1.0f, 256.0f },
            { OUT, "outCh8", K::flag, 24, 24, nullptr, 0.0f, 0.0f },
            { INP, "inRouteTo", K::intValue, 24, 2, "Target A", 0.0f, 24.0f },
            { ENV, "attack", K::floatValue, 1, 1, "Ack", 0.001f, 5.0f },
            { ENV, "decay", K::floatValue, 1, 1, "Dcy", 0.001f, 5.0f },
            { ENV, "sustain", K::floatValue, 1, 1, "Sus", 0.001f, 5.0f },
            { ENV, "release", K::floatValue, 1, 1, "Rel", 0.001f, 5.0f },
            { ENV, "targetDR", K::floatValue, 1, 1, "TDR", 10.0f, 150.0f },
            { ENV, "sustainHold", K::flag, 1, 1, nullptr, 0.0f, 0.0f },
            { STE, "vel", K::floatValue, 64, 64, "StepV", -512.0f, 512.0f },
            { STE, "stepSeqGate2", K::flag, 64, 64, nullptr, 0.0f, 0.0f },
            { STE, "seqLen", K::intValue, 1, 1, "PLen", 1.0f, 64.5f },
            { MIDI, "mmCH", K::flag, 16, 1, nullptr, 0.0f, 0.0f },
            { MIDI, "mmCC", K::intValue, 8, 1, "CC-A", 0.0f, 127.0f },
            { EFL, "efAttack", K::doubleValue, 4, 1, "Att1", 0.5f, 500.0f },
            { EFL, "efRelease", K::doubleValue, 4, 1, "Rel1", 0.5f, 500.0f },
            { EFL, "efThresh", K::floatValue, 4, 1, "Trh1", -1.0f, 1.0f },
            { BUS, "buDest", K::intValue, 1, 1, "Dest", 1.0f, 64.5f },
            { BUS, "buSrc", K::intValue, 1, 1, "Src", 1.0f, 64.5f },
            { ARP, "arpRandom", K::flag, 1, 1, nullptr, 0.0f, 0.0f },
            { RVB, "rvReverbDecay", K::floatValue, 1, 1, "Amb", 0.0f, 1.0f },
            { VCA, "vaGain", K::floatValue, 4, 1, "Gain1", 0.0f, 1.0f },
        };

    for (const auto& c : cases)
    {
        const StoredParameter* found = nullptr;

        // The loop keeps the last match; ListsPerType separately checks that ids are unique within
        // a type.
        for (const auto& p : catalog::storedParameters (c.type))
            if (std::strcmp (p.id, c.id) == 0)
                found = &p;

        // ASSERT stops this test before a null pointer would be dereferenced.
        ASSERT_NE (found, nullptr) << c.id;
        EXPECT_EQ (found->kind, c.kind) << c.id;
        EXPECT_EQ (found->count1, c.count1) << c.id;
        EXPECT_EQ (found->count2, c.count2) << c.id;
        EXPECT_EQ (str (found->editorLabel), str (c.label)) << c.id;
        EXPECT_EQ (found->editorMin, c.min) << c.id;
        EXPECT_EQ (found->editorMax, c.max) << c.id;
    }
}

TEST (CatalogParameters, ListsPerType)
{
    const struct { int type; size_t count; const char* first; const char* last; } cases[] = {
        { COM, 3, "damp", "delay" },           { SAM, 9, "sample", "samplerMultiChMode" },
        { GRA, 21, "grSample", "grLive" },     { ENV, 11, "attack", "envGroup" },
        { STE, 13, "tempo", "stepSeqGate2" },  { VCA, 3, "vaAudioAtt", "vaControlAtt" },
        { SWI, 0, nullptr, nullptr },          { MAC, 0, nullptr, nullptr },
        { NO, 0, nullptr, nullptr },           { -1, 0, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto params = catalog::storedParameters (c.type);
        // ASSERT, because front() and back() below would be invalid on a list that is unexpectedly
        // empty.
        ASSERT_EQ (params.size(), c.count) << c.type;

        if (c.count > 0)
        {
            EXPECT_STREQ (params.front().id, c.first);
            EXPECT_STREQ (params.back().id, c.last);
        }
    }

    // Every type's list: unique ids, counts of at least one, a range only with a label.
    for (int type = 0; type <= kNoModule; ++type)
    {
        std::set<std::string> ids;

        for (const auto& p : catalog::storedParameters (type))
        {
            // std::set::insert returns false in .second for an id already seen, which flags a
            // duplicate within one type's list.
            EXPECT_TRUE (ids.insert (p.id).second) << p.id;
            EXPECT_GE (p.count1, 1) << p.id;
            EXPECT_GE (p.count2, 1) << p.id;

            // A parameter with an editor label needs a non-empty range with min below max; one
            // without a label must leave both bounds at 0.
            if (p.editorLabel != nullptr)
            {
                EXPECT_LT (p.editorMin, p.editorMax) << p.id;
            }
            else
            {
                EXPECT_TRUE (p.editorMin == 0.0f && p.editorMax == 0.0f) << p.id;
            }
        }
    }
}
} // namespace sonavor
