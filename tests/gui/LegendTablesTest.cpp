// The legend's presentation data over every page and module type, without a display:
// names, ranges, steps, flags, captions, paging and the value texts.
#include "engine/Catalog.h"
#include "gui/LegendModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sonavor
{
namespace
{
    using namespace ModuleType;

    // Scans the catalog's stored parameters for the type and returns the first whose id equals the
    // given one. It returns nullptr when no entry matches, which the caller turns into a failed
    // assertion that names the id.
    const StoredParameter* storedParameter (int type, const juce::String& id)
    {
        for (const auto& p : catalog::storedParameters (type))
            if (id == p.id)
                return &p;
        return nullptr;
    }

    // Each call builds a fresh model filled with default sources, so no row of a table test can
    // see state left by the row before it.
    LegendModel filled (SubEditorType page, int type)
    {
        LegendModel model;
        model.fill (page, type, {});
        return model;
    }

    // Sets parameter index of the model to value and returns the text its column shows.
    juce::String textOf (LegendModel& model, int index, float value)
    {
        // With eight columns, index 26 lands on page 3 at column 2. The page has to be set first,
        // because valueText takes a column on the current page, not an absolute index.
        model.setPage (index / LegendModel::kColumns);
        // The value goes into the absolute slot through param, so valueText then formats the value
        // just written, clamped and with the column's own text rule.
        model.param (index).value = value;
        return model.valueText (index % LegendModel::kColumns);
    }
} // namespace

// Every module type: its page count, parameter and button counts, and every parameter
// that shows a stored value agrees with the catalog's entry for that value.
TEST (LegendTables, EveryModuleTypeAgreesWithTheCatalog)
{
    // Per module type, this holds how many legend pages, parameter columns and buttons the legend
    // tables must give it.
    struct Expected
    {
        int type, pages, parameters, buttons;
    };
    // The table holds one row for each module type. For example, SAM has 8 pages holding its 64
    // parameters, and INP has 24 pages for 192 parameters.
    const Expected expected[] = {
        { COM, 1, 3, 0 },   { WS, 1, 2, 0 },    { SVF, 1, 2, 0 },   { NOI, 1, 3, 0 },   { LFO, 1, 4, 4 },
        { SAM, 8, 64, 64 }, { GRA, 3, 17, 7 },  { WTO, 2, 9, 1 },   { DCG, 1, 1, 0 },   { OUT, 1, 0, 0 },
        { INP, 24, 192, 0 }, { ENV, 1, 7, 8 },  { STE, 17, 136, 136 }, { MIDI, 2, 8, 16 }, { MTQ, 1, 3, 1 },
        { VST, 1, 8, 8 },   { BCR, 1, 2, 0 },   { EFL, 2, 16, 0 },  { BUS, 1, 2, 0 },   { SWI, 1, 0, 0 },
        { SDL, 1, 1, 0 },   { ARP, 1, 3, 1 },   { PMM, 1, 2, 0 },   { DLY, 1, 4, 0 },   { RVB, 1, 4, 0 },
        { MAC, 1, 0, 0 },   { VCA, 2, 16, 0 },  { NO, 1, 0, 0 },
    };
    // The count must equal kNoModule plus one, so the test fails while any type added to the
    // catalog has no row here.
    ASSERT_EQ (std::size (expected), (size_t) kNoModule + 1);

    for (const auto& e : expected)
    {
        // Each failure message then names the module type, and the nested trace below adds the
        // parameter index and name.
        SCOPED_TRACE (catalog::moduleShortName (e.type));
        const auto& params = LegendTables::moduleParameters (e.type);
        EXPECT_EQ (LegendTables::modulePageCount (e.type), e.pages);
        EXPECT_EQ ((int) params.size(), e.parameters);
        EXPECT_EQ ((int) LegendTables::moduleButtons (e.type).size(), e.buttons);
        // Parameters must fit in the module's pages. SAM's 8 pages of eight columns hold exactly
        // its 64 parameters.
        EXPECT_LE ((int) params.size(), e.pages * LegendModel::kColumns);

        for (size_t i = 0; i < params.size(); ++i)
        {
            const auto& p = params[i];
            SCOPED_TRACE ("index " + std::to_string (i) + " " + p.name.toStdString());
            // Only named columns need a real range and a positive step. Unnamed columns are
            // blanks, as the rows further down with an empty name and a range of 0 to 0 show.
            if (p.name.isNotEmpty())
            {
                EXPECT_LT (p.minimum, p.maximum);
                EXPECT_GT (p.step, 0.0f);
            }
            // A column without a source shows no stored value, so there is nothing in the catalog
            // to compare it with.
            if (p.source.isEmpty())
                continue;
            const auto* stored = storedParameter (e.type, p.source);
            ASSERT_NE (stored, nullptr) << "no stored parameter " << p.source;
            // A stored parameter is a grid of count1 by count2 entries, and the column may point
            // at any entry inside it.
            EXPECT_LT (p.sourceIndex, stored->count1 * stored->count2);
            // The catalog labels the first entry of each stored parameter with its name and
            // the range its editor offers.
            if (stored->editorLabel != nullptr && p.sourceIndex == 0 && ! p.stepOfPattern)
            {
                EXPECT_EQ (p.name, juce::String (stored->editorLabel));
                EXPECT_FLOAT_EQ (p.minimum, stored->editorMin);
                EXPECT_FLOAT_EQ (p.maximum, stored->editorMax);
            }
        }
    }
}

// One or more parameters of every type against the presentation the panel shows.
TEST (LegendTables, ModuleParametersHaveTheirNamesRangesStepsAndFlags)
{
    struct Row
    {
        int type, index;
        const char* name;
        float minimum, maximum, step;
        int decimals;
        bool translated, popup;
    };
    // Indices are written as eight times the page plus the column, so SAM 8 * 3 + 1 is page 3,
    // column 1.
    const Row rows[] = {
        { COM, 1, "Fb", -1, 1, 0.01f, 2, false, true },
        { WS, 0, "Drive", 0, 5, 0.01f, 2, false, true },
        { SVF, 0, "Coff", 0.1f, 5000, 20, 0, true, true },
        { NOI, 1, "Fine", -50, 50, 0.005f, 3, true, true },
        { NOI, 2, "Type", 0, 1, 0.01f, 2, true, true },
        { LFO, 2, "Ratio", 0.25f, 64, 0.01f, 2, false, true },
        { LFO, 3, "Detune", -15, 15, 1, 0, false, true },
        { SAM, 8 * 3 + 1, "Start", 0, 1, 0.001f, 3, false, false },
        { SAM, 8 * 7 + 3, "Zoom", 1, 200, 1, 0, false, false },
        { SAM, 8 * 2 + 6, "Tune", 0, 20000, 1, 0, true, true },
        { SAM, 7, "", 0, 0, 0, 7, false, false },
        { GRA, 7, "NrGr", 1, 1000, 5, 0, false, false },
        { GRA, 16, "Text", 0, 0.999f, 0.001f, 3, false, false },
        { WTO, 3, "NrWav", 1, 256, 0.1f, 1, false, true },
        { WTO, 8, "Sprd", 1, 2, 0.001f, 3, false, false },
        { DCG, 0, "Lvl", -1, 1, 0.01f, 2, false, false },
        { INP, 8 * 23 + 0, "Gain", 0, 3, 0.005f, 3, false, false },
        { INP, 8 * 5 + 5, "Target B", 0, 24, 0.1f, 1, true, false },
        { INP, 8 * 5 + 2, "", 0, 0, 0, 7, false, false },
        { ENV, 5, "TA", 10, 150, 0.5f, 1, false, true },
        { STE, 0, "Tem", 0.01f, 480, 0.05f, 2, true, false },
        { STE, 4, "StLs", 2, 1024, 2, 0, false, false },
        { STE, 8 * 16 + 3, "StepV", -512, 512, 1, 0, false, false },
        { STE, 8 * 16 + 4, "", 0, 0, 0.01f, 2, false, false },
        { MIDI, 7, "CC-H", 0, 127, 1, 0, true, false },
        { MTQ, 1, "Crse", 1, 5000, 20, 0, true, false },
        { VST, 1, "Sel", 0, 1, 0.01f, 2, false, false },
        { BCR, 0, "Bits", 1, 32, 0.25f, 2, false, true },
        { EFL, 4, "Att2", 0.5f, 500, 0.5f, 1, false, true },
        { EFL, 14, "Trh4", -1, 1, 0.01f, 2, false, true },
        { EFL, 15, "", 0, 1, 0.01f, 2, false, false },
        { BUS, 1, "Src", 1, 64.5f, 0.1f, 1, true, true },
        { SDL, 0, "Delay", 0, 0.99f, 0.005f, 3, false, true },
        { ARP, 1, "Length", 1, 48, 1, 0, false, true },
        { PMM, 1, "Tension", 0.01f, 0.4f, 0.001f, 3, false, true },
        { DLY, 1, "D Len", 0, 3, 0.01f, 2, false, false },
        { RVB, 0, "Mix", 0, 1, 0.005f, 3, false, true },
        { VCA, 2, "A3 Att", 0, 1, 0.001f, 3, false, true },
        { VCA, 9, "C2 Att", 0, 1, 0.001f, 3, false, true },
        { VCA, 12, "", 0, 1, 0.01f, 2, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (catalog::moduleShortName (r.type)) + " " + juce::String (r.index));
        auto model = filled (SubEditorType::Proc, r.type);
        // The page is set before anything is read, because getParamDecimalPlaces below takes a
        // column of the current page, while param takes the absolute index.
        model.setPage (r.index / 8);
        const auto& p = model.param (r.index);
        EXPECT_EQ (p.name, r.name);
        EXPECT_FLOAT_EQ (p.minimum, r.minimum);
        EXPECT_FLOAT_EQ (p.maximum, r.maximum);
        EXPECT_FLOAT_EQ (p.step, r.step);
        // Decimals come from the step. The blank columns, whose step is 0, show 7 places, as
        // DecimalsFollowTheStep expects.
        EXPECT_EQ (model.getParamDecimalPlaces (r.index % 8), r.decimals);
        EXPECT_EQ (p.translated, r.translated);
        EXPECT_EQ (p.popup, r.popup);
    }
}

TEST (LegendTables, ModuleButtonsHaveTheirCaptionsAndToggles)
{
    struct Row
    {
        int type, index;
        const char* caption;
        bool toggle;
    };
    // Button indices are absolute across pages. STE 8 * 16 + 4 is button 132 of its 136, and no
    // setPage is needed to reach it.
    const Row rows[] = {
        { LFO, 2, "Gr3", true },    { SAM, 8 * 4 + 3, "MCh", true }, { SAM, 8 * 4 + 5, "Play", false },
        { GRA, 3, "Rec", true },    { GRA, 6, "SvW", false },       { WTO, 0, "Load", false },
        { ENV, 2, "Hold", true },   { ENV, 3, "", false },          { ENV, 7, "Gr4", true },
        { STE, 0, "IntClk", true }, { STE, 7, "Paste", false },     { STE, 8 * 16 + 4, "G2", false },
        { MIDI, 15, "CH16", true }, { MTQ, 0, "Load", false },      { VST, 2, "Unload", false },
        { ARP, 0, "Rand", true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (catalog::moduleShortName (r.type)) + " " + juce::String (r.index));
        const auto model = filled (SubEditorType::Proc, r.type);
        // button is read straight from the filled model, with no page set, unlike the parameter
        // test above.
        EXPECT_EQ (model.button (r.index).caption, r.caption);
        EXPECT_EQ (model.button (r.index).toggle, r.toggle);
    }
}

// Radio groups and flags take their state from the module's stored values.
TEST (LegendTables, ButtonStatesComeFromTheModule)
{
    LegendModel model;
    LegendModel::Sources sources;
    // For radio buttons, those with radioValue above 0, the stub answers on when the group value 2
    // equals their radioValue. Any other button is on only if its stateSource is "loop", so
    // exactly Loop and Gr2 come out on.
    sources.state = [] (int, const ButtonInfo& entry) {
        const double group = 2;   // the module's group value
        return entry.radioValue > 0 ? (int) group == entry.radioValue : entry.stateSource == "loop";
    };
    model.fill (SubEditorType::Proc, ENV, sources);
    EXPECT_TRUE (model.button (0).state);    // Loop
    EXPECT_FALSE (model.button (1).state);   // Invert
    EXPECT_FALSE (model.button (4).state);   // Gr1
    EXPECT_TRUE (model.button (5).state);    // Gr2
    EXPECT_FALSE (model.button (6).state);
}

TEST (LegendTables, OtherPagesHaveTheirColumnsButtonsAndKeys)
{
    // Captions are joined with "|", and toggles get a "*" suffix. Empty captions still leave their
    // separators, so the check covers each button's position as well as its text.
    const auto captionsOf = [] (SubEditorType page) {
        juce::StringArray captions;
        for (const auto& b : LegendTables::pageButtons (page))
            captions.add (b.caption + (b.toggle ? "*" : ""));
        return captions.joinIntoString ("|");
    };
    EXPECT_EQ (captionsOf (SubEditorType::Network), "In/Out|<|>|del|Copy|Paste|Clear|Erase|info|Def Rst|Togg I|Togg O");
    EXPECT_EQ (captionsOf (SubEditorType::Depth), "Togg I|Togg O|Clear|Def Rst");
    EXPECT_EQ (captionsOf (SubEditorType::FX), "Prv Pr|Nxt Pr|Wri|WriN|Ren Pr*|Fac Rst|||||||||||RtMM*|LdEn*|RtEn*|||48k|96k|192k|"
                                               "Mod Br*|Fl Conn*|Fl Sel*|||||");
    EXPECT_EQ (captionsOf (SubEditorType::Rec), "Mon*|Arm*|RecO*|RecI*|Play*|SwRec|Sine*|Keep|MOut1*|MOut2*|MOut3*|MOut4*|MOut5*|"
                                                "MOut6*|MOut7*|MOut8*|POut1*|POut2*|POut3*|POut4*|POut5*|POut6*|POut7*|POut8*|"
                                                "Norm*|Rev*|Crop*||Play*||||Save*|SaveN*|Ren*|Load|Play*|||Del");

    // The FX page's column 1 is translated, while column 13 is shown as a number but opens a
    // popup.
    auto fx = filled (SubEditorType::FX, NO);
    EXPECT_EQ (fx.param (1).name, "Char");
    EXPECT_TRUE (fx.param (1).translated);
    EXPECT_EQ (fx.param (13).name, "M6");
    EXPECT_FALSE (fx.param (13).translated);
    EXPECT_TRUE (fx.param (13).popup);
    auto depth = filled (SubEditorType::Depth, NO);
    EXPECT_EQ (depth.param (23).name, "Cube 16");
    // Index 23 is page 2, column 7, so the decimals read here belong to the "Cube 16" parameter
    // checked just above.
    depth.setPage (2);
    EXPECT_EQ (depth.getParamDecimalPlaces (7), 3);
    auto rec = filled (SubEditorType::Rec, NO);
    // The recorder page repeats Start and Zoom at offsets 0, 24 and 32, always in columns 1 and 3.
    for (int first : { 0, 24, 32 })
    {
        EXPECT_EQ (rec.param (first + 1).name, "Start");
        EXPECT_EQ (rec.param (first + 3).name, "Zoom");
    }
    EXPECT_EQ (rec.param (8).name, "");
    const auto network = filled (SubEditorType::Network, NO);
    EXPECT_EQ (network.param (3).name, "Select O");

    using Keys = std::array<juce::String, 6>;
    // Each page has six key-pad captions, and a key with no function shows an empty string.
    EXPECT_EQ (LegendTables::keyPadCaptions (SubEditorType::Network), (Keys { "S1", "LE", "DO", "UP", "RI", "S2" }));
    EXPECT_EQ (LegendTables::keyPadCaptions (SubEditorType::Proc), (Keys { "", "-PG", "-EN", "+EN", "+PG", "" }));
    EXPECT_EQ (LegendTables::keyPadCaptions (SubEditorType::FX), (Keys { "", "-PG", "-EN", "+EN", "+PG", "" }));
    EXPECT_EQ (LegendTables::keyPadCaptions (SubEditorType::Depth), (Keys { "", "-PG", "+PG", "", "", "" }));
    EXPECT_EQ (LegendTables::keyPadCaptions (SubEditorType::Rec), (Keys { "", "-PG", "-CH", "+CH", "+PG", "" }));
}

TEST (LegendModel, DecimalsFollowTheStep)
{
    // Decimals grow as the step shrinks, down to a cap of 7, and both 0 and 1e-8 give that cap. A
    // negative step counts by its size, so -0.01 gives 2, the same as 0.01. 0.25 needs 2 places
    // and 0.00015 needs 5.
    const std::pair<float, int> steps[] = { { 0.0f, 7 }, { 0.01f, 2 }, { 0.001f, 3 }, { 0.005f, 3 }, { 0.5f, 1 },
                                            { 0.1f, 1 }, { 1.0f, 0 },   { 5.0f, 0 },    { 20.0f, 0 },  { 0.25f, 2 },
                                            { 0.2f, 1 }, { 0.05f, 2 },  { -0.01f, 2 },  { 1.0e-8f, 7 }, { 0.00015f, 5 } };
    for (const auto& [step, decimals] : steps)
        EXPECT_EQ (LegendModel::decimalPlacesForStep (step), decimals) << "step " << step;
}

TEST (LegendModel, ValueTextsFollowTheTextRules)
{
    struct Row
    {
        SubEditorType page;
        int type, index;
        float value;
        const char* text;
    };
    // The rows cover several rules. Frequencies get an Hz suffix, and NOI Type switches its name
    // between 0.2 and 0.7. INP index 4 reads "none" at 0.4 but "1" at 0.5, BUS 3.9 shows "3", MIDI
    // pads 64 to three characters, and DCG -0.001 shows "0.00" with no minus sign.
    const Row rows[] = {
        { SubEditorType::Proc, SVF, 0, 440.0f, "440.0Hz" },
        { SubEditorType::Proc, SVF, 0, 20.0f, "20.0Hz" },
        { SubEditorType::Proc, NOI, 1, -1.5f, "-1.500Hz" },
        { SubEditorType::Proc, NOI, 2, 0.2f, "Toggle" },
        { SubEditorType::Proc, NOI, 2, 0.7f, "White" },
        { SubEditorType::Proc, INP, 4, 0.4f, "none" },
        { SubEditorType::Proc, INP, 4, 0.5f, "1" },
        { SubEditorType::Proc, INP, 8 * 9 + 5, 23.6f, "24" },
        { SubEditorType::Proc, BUS, 0, 3.9f, "3" },
        { SubEditorType::Proc, MIDI, 0, 64.0f, " 64" },
        { SubEditorType::Proc, STE, 0, 120.0f, "120.00" },
        { SubEditorType::Proc, COM, 1, -0.5f, "-0.50" },
        { SubEditorType::Proc, VCA, 5, 0.1234f, "0.123" },
        { SubEditorType::Proc, INP, 2, 0.0f, "0.0000000" },
        { SubEditorType::Proc, GRA, 10, 2.25f, "2.250Hz" },
        { SubEditorType::Proc, SAM, 8 * 4 + 5, 261.6f, "261.6Hz" },
        { SubEditorType::Proc, LFO, 3, -3.0f, "-3" },
        { SubEditorType::Proc, DCG, 0, -0.001f, "0.00" },
        // Out of range: shown clamped.
        { SubEditorType::Proc, COM, 1, -7.0f, "-1.00" },
        { SubEditorType::Proc, SVF, 0, 9000.0f, "5000.0Hz" },
        // Network and preset columns are translated to nothing; rec times need a file.
        { SubEditorType::Network, NO, 0, 12.0f, "" },
        { SubEditorType::FX, NO, 1, 0.5f, "" },
        { SubEditorType::FX, NO, 9, -0.25f, "-0.250" },
        { SubEditorType::Rec, NO, 1, 48000.0f, "" },
        { SubEditorType::Rec, NO, 3, 10.0f, "10" },
        { SubEditorType::Depth, NO, 8, 0.5f, "0.500" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String ((int) r.page) + " " + catalog::moduleShortName (r.type) + " " + juce::String (r.index));
        auto model = filled (r.page, r.type);
        // Each row gets its own freshly filled model, with the page chosen inside textOf from the
        // index.
        EXPECT_EQ (textOf (model, r.index, r.value), r.text);
    }

    auto rec = filled (SubEditorType::Rec, NO);
    // Recorder times need the file's rate. At 48000, a value of 24000 reads as 0.5000, whereas
    // without a rate, index 1 of the same page showed nothing.
    rec.setRecorderFileRate (48000.0);
    EXPECT_EQ (textOf (rec, 26, 24000.0f), "0.5000");
}

// No value of any column of any page or type shows "nan" or "inf"; values beyond the
// range read as the nearest end.
TEST (LegendModel, NoValueTextIsNotANumberAndOutOfRangeIsClamped)
{
    // For each column of the page, the check sets NaN, both infinities, and values 1000 beyond
    // each end of its range.
    const auto check = [] (SubEditorType page, int type, int count) {
        auto model = filled (page, type);
        for (int i = 0; i < count; ++i)
        {
            // p is a copy, so its range stays fixed while textOf keeps overwriting the slot's
            // value.
            const auto p = model.param (i);
            for (const float v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), p.maximum + 1000.0f, p.minimum - 1000.0f })
            {
                const auto text = textOf (model, i, v).toLowerCase();
                EXPECT_FALSE (text.contains ("nan") || text.contains ("inf"))
                    << catalog::moduleShortName (type) << " " << i << ": " << text;
            }
            // Clamping means the text for 1000 above the maximum must equal the text for the
            // maximum itself, and likewise at the minimum.
            EXPECT_EQ (textOf (model, i, p.maximum + 1000.0f), textOf (model, i, p.maximum)) << i;
            EXPECT_EQ (textOf (model, i, p.minimum - 1000.0f), textOf (model, i, p.minimum)) << i;
        }
    };
    // Every type from 0 through NO is checked on the Proc page, and each other page is checked
    // with NO as its type.
    for (int type = 0; type <= NO; ++type)
        check (SubEditorType::Proc, type, (int) LegendTables::moduleParameters (type).size());
    for (auto page : { SubEditorType::FX, SubEditorType::Depth, SubEditorType::Rec, SubEditorType::Network })
        check (page, NO, (int) LegendTables::pageParameters (page).size());
}

TEST (LegendModel, PagingWrapsAtThePageCount)
{
    // SAM has 8 pages, so nextPage from page 7 wraps to 0 and previousPage from 0 wraps back to 7.
    // The 1 passed is the variant that pageCount also takes.
    auto sampler = filled (SubEditorType::Proc, SAM);
    sampler.setPage (7);
    sampler.nextPage (1);
    EXPECT_EQ (sampler.getPage(), 0);
    sampler.previousPage (1);
    EXPECT_EQ (sampler.getPage(), 7);

    struct Row
    {
        SubEditorType page;
        int variant, count;
    };
    // The page count can depend on the variant. Network has 24 pages with variant 1 but 12 with
    // variant 0.
    for (const auto& r : { Row { SubEditorType::Network, 1, 24 }, Row { SubEditorType::Network, 0, 12 },
                           Row { SubEditorType::Depth, 0, 12 }, Row { SubEditorType::Rec, 0, 5 },
                           Row { SubEditorType::FX, 1, 4 } })
    {
        auto model = filled (r.page, NO);
        EXPECT_EQ (model.pageCount (r.variant), r.count);
        // A fresh fill starts on page 0, so stepping back wraps to the last page, count minus 1.
        model.previousPage (r.variant);
        EXPECT_EQ (model.getPage(), r.count - 1);
    }

    // A fill resets every slot, so nothing of a previous type stays behind.
    LegendModel model;
    // STE fills 136 parameter slots and 136 buttons, far more than COM's 3 and 0, so the second
    // fill must clear the rest.
    model.fill (SubEditorType::Proc, STE, {});
    model.fill (SubEditorType::Proc, COM, {});
    // Slot 100 was an STE parameter, and after the COM fill it is blank again.
    EXPECT_EQ (model.param (100).name, "");
    EXPECT_EQ (model.button (3).caption, "");
    // A cleared slot goes back to a step of 0.01 rather than keeping STE's value.
    EXPECT_FLOAT_EQ (model.param (100).step, 0.01f);
}
} // namespace sonavor
