// The legend's tables, built once on first use.
#include "gui/LegendTables.h"

#include "controller/PageCommands.h"

#include "engine/Catalog.h"

#include <limits>

namespace sonavor::LegendTables
{
namespace
{
    using Params = std::vector<ParamInfo>;
    using Buttons = std::vector<ButtonInfo>;

    // A numeric column, optionally with the module's stored parameter behind it.
    ParamInfo num (juce::String name, float minimum, float maximum, float step, bool popup = false,
                   juce::String source = {}, int sourceIndex = 0)
    {
        // Fields not set here keep ParamInfo's defaults: translated and stepOfPattern stay false.
        ParamInfo p;
        p.name = std::move (name);
        p.minimum = minimum;
        p.maximum = maximum;
        p.step = step;
        p.popup = popup;
        p.source = std::move (source);
        p.sourceIndex = sourceIndex;
        return p;
    }

    // A column whose text comes from the text rule instead of the number.
    ParamInfo txt (juce::String name, float minimum, float maximum, float step, bool popup = false,
                   juce::String source = {}, int sourceIndex = 0)
    {
        auto p = num (std::move (name), minimum, maximum, step, popup, std::move (source), sourceIndex);
        p.translated = true;
        return p;
    }

    // An unnamed filler column with range 0..maximum. Its default step of 0 makes
    // decimalPlacesForStep choose 7 places.
    ParamInfo empty (float maximum = 0.0f, float step = 0.0f) { return num ({}, 0.0f, maximum, step); }

    ButtonInfo button (juce::String caption, bool toggle = false, juce::String stateSource = {}, int stateIndex = 0,
                       int radioValue = 0)
    {
        // The initialiser follows ButtonInfo's field order: caption, toggle, stateSource,
        // stateIndex, radioValue.
        return { std::move (caption), toggle, std::move (stateSource), stateIndex, radioValue };
    }

    juce::String numbered (const char* prefix, int n, const char* suffix = "")
    {
        // numbered ("Cube ", 3) gives "Cube 3", and numbered ("M", 1) gives "M1".
        return juce::String (prefix) + juce::String (n) + suffix;
    }

    // The module page's columns and buttons, as the type's description lays them out.
    Params buildModuleParameters (int type)
    {
        Params p;
        // Columns keep the catalog's order, so a column's position in the vector is its index page
        // x 8 + column.
        for (const auto& c : catalog::moduleColumns (type))
        {
            auto info = c.translated ? txt (c.label, c.minimum, c.maximum, c.step, c.popup)
                                     : num (c.label, c.minimum, c.maximum, c.step, c.popup);
            // Only columns backed by a stored parameter get a source; the rest keep an empty
            // source, index 0 and stepOfPattern false.
            if (c.parameter != nullptr)
            {
                info.source = c.parameter;
                info.sourceIndex = c.element;
                info.stepOfPattern = c.stepOfPattern;
            }
            p.push_back (std::move (info));
        }
        return p;
    }

    Buttons buildModuleButtons (int type)
    {
        Buttons b;
        for (const auto& m : catalog::moduleButtons (type))
            b.push_back (m.parameter != nullptr ? button (m.caption, m.toggle, m.parameter, m.element, m.radioValue)
                                                : button (m.caption, m.toggle));
        return b;
    }

    Params buildPageParameters (SubEditorType page)
    {
        Params p;
        switch (page)
        {
            case SubEditorType::Network:
                // Four named columns and four unnamed ones fill the single Network page. All eight
                // are translated, and translateIndex returns empty text for Network, so none shows
                // a number.
                p = { txt ("PosCol", 0, 63, 0.2f), txt ("PosRow", 0, 1, 0.1f), txt ("Select I", 0, 1, 0.01f),
                      txt ("Select O", 0, 1, 0.01f) };
                for (int c = 4; c < 8; ++c)
                    p.push_back (txt ({}, 0, 1, 0.01f));
                break;
            case SubEditorType::FX:
                // Page 0 holds Sel, Char and six blank translated columns. Page 1 holds M1..M8 in
                // -1..1 with step 0.001 (three decimals) and the popup flag set.
                p = { txt ("Sel", 0, 1, 0.01f), txt ("Char", 0, 1, 0.01f) };
                for (int c = 2; c < 8; ++c)
                {
                    p.push_back (empty());
                    p.back().translated = true;
                }
                for (int k = 1; k <= 8; ++k)
                    p.push_back (num (numbered ("M", k), -1, 1, 0.001f, true));
                break;
            case SubEditorType::Depth:
                // Page 0 holds Select and seven blanks in 0..1. Pages 1 and 2 hold Cube 1..16 with
                // step 0.005, which scales to 50000 and so gives 3 decimals.
                p = { num ("Select", 0, 1, 0.01f) };
                for (int c = 1; c < 8; ++c)
                    p.push_back (empty (1, 0.01f));
                for (int k = 1; k <= 16; ++k)
                    p.push_back (num (numbered ("Cube ", k), 0, 1, 0.005f));
                break;
            case SubEditorType::Rec:
            {
                constexpr float maxFloat = std::numeric_limits<float>::max();
                // Forty blank columns come first, then the same four-column group is written at
                // indices 0, 24 and 32, the starts of pages 0, 3 and 4. Start and Length are
                // translated and bounded above only by the float maximum, and Zoom's step of 1
                // gives 0 decimals.
                for (int i = 0; i < 40; ++i)
                    p.push_back (empty());
                for (int first : { 0, 24, 32 })
                {
                    p[(size_t) first] = txt ("Select", 0, 1, 0.01f);
                    p[(size_t) first + 1] = txt ("Start", 0, maxFloat, 0.01f);
                    p[(size_t) first + 2] = txt ("Length", 0, maxFloat, 0.01f);
                    p[(size_t) first + 3] = num ("Zoom", 0, 1000, 1);
                }
                break;
            }
            default: break;
        }
        return p;
    }

    // Captions and kinds come from the table of page commands; buttons without a
    // command are empty.
    Buttons buildPageButtons (SubEditorType page)
    {
        // The vector is sized by the page's button count first. Commands whose action lies outside
        // 0..count-1 are skipped, and positions no command fills stay empty, non-toggle buttons. A
        // later command for the same action overwrites an earlier one.
        Buttons b ((size_t) PageCommands::buttonCount (page));
        for (const auto& command : PageCommands::all())
            if (command.page == page && command.action >= 0 && command.action < (int) b.size())
                b[(size_t) command.action] = button (command.caption, command.toggle);
        return b;
    }

    template <typename T, typename Build>
    const std::vector<T>& byType (int type, Build build)
    {
        // The function-local static builds the tables for all types 0..kNoModule on the first call
        // and reuses them after that, so a build passed on later calls is never run. C++ runs this
        // initialisation once even with concurrent callers. Each <T, Build> instantiation has its
        // own tables.
        static const auto tables = [&] {
            std::array<std::vector<T>, kNoModule + 1> all;
            for (int t = 0; t <= kNoModule; ++t)
                all[(size_t) t] = build (t);
            return all;
        }();
        static const std::vector<T> none;
        // Types outside 0..kNoModule share one static empty vector, so callers always get a valid
        // reference.
        return type >= 0 && type <= kNoModule ? tables[(size_t) type] : none;
    }

    int pageIndex (SubEditorType page)
    {
        // Only these four pages have page tables. Any other page, the module page included, maps
        // to -1, and byPage answers it with the empty vector.
        switch (page)
        {
            case SubEditorType::FX: return 0;
            case SubEditorType::Depth: return 1;
            case SubEditorType::Rec: return 2;
            case SubEditorType::Network: return 3;
            default: return -1;
        }
    }

    template <typename T, typename Build>
    const std::vector<T>& byPage (SubEditorType page, Build build)
    {
        static const auto tables = [&] {
            std::array<std::vector<T>, 4> all;
            for (auto p : { SubEditorType::FX, SubEditorType::Depth, SubEditorType::Rec, SubEditorType::Network })
                all[(size_t) pageIndex (p)] = build (p);
            return all;
        }();
        static const std::vector<T> none;
        const int i = pageIndex (page);
        return i >= 0 ? tables[(size_t) i] : none;
    }
} // namespace

const std::vector<ParamInfo>& moduleParameters (int type) { return byType<ParamInfo> (type, buildModuleParameters); }
const std::vector<ButtonInfo>& moduleButtons (int type) { return byType<ButtonInfo> (type, buildModuleButtons); }

int modulePageCount (int type) { return catalog::modulePageCount (type); }

const std::vector<ParamInfo>& pageParameters (SubEditorType page) { return byPage<ParamInfo> (page, buildPageParameters); }
const std::vector<ButtonInfo>& pageButtons (SubEditorType page) { return byPage<ButtonInfo> (page, buildPageButtons); }

int pageCount (SubEditorType page, int hardwareVariant)
{
    // Rec has 5 pages and FX has 4. Every other page, Depth and Network included, has 24 with
    // hardwareVariant 1 and 12 otherwise.
    if (page == SubEditorType::Rec)
        return 5;
    if (page == SubEditorType::FX)
        return 4;
    return hardwareVariant == 1 ? 24 : 12;
}

std::array<juce::String, 6> keyPadCaptions (SubEditorType page)
{
    // The captions follow KeyPad's key order S1, left, down, up, right, S2. Empty strings leave a
    // key blank, and other pages get six empty strings.
    switch (page)
    {
        case SubEditorType::Network: return { "S1", "LE", "DO", "UP", "RI", "S2" };
        case SubEditorType::Proc:
        case SubEditorType::FX: return { "", "-PG", "-EN", "+EN", "+PG", "" };
        case SubEditorType::Depth: return { "", "-PG", "+PG", "", "", "" };
        case SubEditorType::Rec: return { "", "-PG", "-CH", "+CH", "+PG", "" };
        default: return {};
    }
}
} // namespace sonavor::LegendTables
