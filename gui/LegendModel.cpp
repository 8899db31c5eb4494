// The legend's model and its text rules.
#include "gui/LegendModel.h"

#include "engine/EngineConstants.h"

#include <cmath>
#include <cstdio>

namespace sonavor
{
namespace
{
    juce::String format (const char* pattern, double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), pattern, value);
        return text;
    }

    juce::String formatDecimals (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    // Names of the noise generator's types by the mode its stored value selects.
    constexpr const char* kNoiseTypes[] = { "Toggle", "White", "None" };
} // namespace

// Assigning default-constructed slots over the whole arrays also clears the spare slot at index
// kSlots, which out-of-range writes through param and button may have changed.
void LegendModel::reset()
{
    for (auto& p : params)
        p = ParamSlot {};
    for (auto& b : buttons)
        b = ButtonSlot {};
}

// Table entries past kSlots are dropped, and slots past a table's end keep the defaults that reset
// gave them. sources.state is asked only for toggle entries, so action buttons always come out
// off.
void LegendModel::fill (SubEditorType pageType, int type, const Sources& sources)
{
    reset();
    editor = pageType;
    moduleType = type;
    // Only the module page chooses its tables by module type. Other pages ignore type for the
    // lookup but still store it in moduleType.
    const bool modulePage = pageType == SubEditorType::Proc;
    const auto& paramEntries = modulePage ? LegendTables::moduleParameters (type) : LegendTables::pageParameters (pageType);
    const auto& buttonEntries = modulePage ? LegendTables::moduleButtons (type) : LegendTables::pageButtons (pageType);

    for (int i = 0; i < (int) buttonEntries.size() && i < kSlots; ++i)
    {
        const auto& entry = buttonEntries[(size_t) i];
        auto& b = buttons[(size_t) i];
        b.toggle = entry.toggle;
        b.caption = entry.caption;
        b.state = entry.toggle && sources.state ? sources.state (i, entry) : false;
    }
    for (int i = 0; i < (int) paramEntries.size() && i < kSlots; ++i)
    {
        const auto& entry = paramEntries[(size_t) i];
        auto& p = params[(size_t) i];
        p.name = entry.name;
        p.minimum = entry.minimum;
        p.maximum = entry.maximum;
        p.step = entry.step;
        p.translated = entry.translated;
        p.popup = entry.popup;
        p.value = sources.value ? sources.value (i, entry) : 0.0f;
    }
}

// Any index outside 0..kSlots-1 maps to kSlots, the extra element both arrays hold. A bad index
// therefore reaches a spare slot rather than memory outside the array, and writes through this
// overload land there too.
ParamSlot& LegendModel::param (int index) noexcept { return params[(size_t) (index >= 0 && index < kSlots ? index : kSlots)]; }
const ParamSlot& LegendModel::param (int index) const noexcept
{
    return params[(size_t) (index >= 0 && index < kSlots ? index : kSlots)];
}
ButtonSlot& LegendModel::button (int index) noexcept { return buttons[(size_t) (index >= 0 && index < kSlots ? index : kSlots)]; }
const ButtonSlot& LegendModel::button (int index) const noexcept
{
    return buttons[(size_t) (index >= 0 && index < kSlots ? index : kSlots)];
}

int LegendModel::pageCount (int hardwareVariant) const
{
    // The module page counts pages per module type, and every other page counts them per page and
    // hardware variant.
    const int count = editor == SubEditorType::Proc ? LegendTables::modulePageCount (moduleType)
                                                    : LegendTables::pageCount (editor, hardwareVariant);
    // jlimit keeps the result in 1..kPages, so a table that reports 0 pages still gives 1, and the
    // modulo in nextPage never divides by zero.
    return juce::jlimit (1, kPages, count);
}

void LegendModel::nextPage (int hardwareVariant)
{
    const int count = pageCount (hardwareVariant);
    // Wraps after the last page: page 4 with a count of 5 goes to 0.
    page = (page + 1) % count;
}

void LegendModel::previousPage (int hardwareVariant)
{
    const int count = pageCount (hardwareVariant);
    // From page 0 it wraps to the last page. Otherwise it also pulls a page that lies past a
    // smaller count back inside it: page 10 with a count of 5 gives jmin (9, 4) = 4.
    page = page <= 0 ? count - 1 : juce::jmin (page - 1, count - 1);
}

int LegendModel::decimalPlacesForStep (float step)
{
    if (step == 0.0f)
        return 7;
    // nearbyint absorbs float error. 0.01f is slightly below 0.01 and scales to 99999.998, which
    // rounds to 100000; stripping five zeros then gives 7 - 5 = 2 places.
    const double scaled = std::nearbyint (std::abs ((double) step * 1.0e7));   // ties to even
    auto d = (long long) scaled;
    if (d % 10 != 0)
        return 7;
    int places = 7;
    // places > 0 stops at zero decimals. A step of 1 scales to 10000000 and a step of 10 to
    // 100000000, and both end at 0 places, never a negative count.
    while (places > 0 && d != 0 && d % 10 == 0)
    {
        d /= 10;
        --places;
    }
    return places;
}

float LegendModel::stepOfIndex (int index) const
{
    // The steps of the page's own table; past its end the column has no decimals.
    const bool modulePage = editor == SubEditorType::Proc;
    const auto& entries = modulePage ? LegendTables::moduleParameters (moduleType) : LegendTables::pageParameters (editor);
    // The bound is the page table's size, not kSlots, so slots that fill left at their default
    // step 0.01 never choose the decimals. Inside the table the step is read from the filled slot.
    if (index < 0 || index >= (int) entries.size())
        return 1.0f;
    return param (index).step;
}

int LegendModel::getParamDecimalPlaces (int c) const
{
    switch (editor)
    {
        case SubEditorType::FX:
        case SubEditorType::Network:
        case SubEditorType::Rec:
        case SubEditorType::Proc:
        case SubEditorType::Depth:
            // c is a column of the current page, so page 2, column 3 reads the step of index 19.
            return decimalPlacesForStep (stepOfIndex (page * kColumns + c));
        default:
            // Any editor not listed is logged and shows its value with 0 decimals.
            juce::Logger::writeToLog ("getParamDecimalPlaces: unknown editor " + juce::String ((int) editor));
            return 0;
    }
}

juce::String LegendModel::translateVal (int c, double value) const { return translateIndex (page * kColumns + c, value); }

juce::String LegendModel::translateIndex (int i, double value) const
{
    using namespace ModuleType;
    switch (editor)
    {
        case SubEditorType::Network:
        case SubEditorType::FX:
            return {};
        case SubEditorType::Rec:
            // These are the Start and Length columns of the three recorder groups that the Rec
            // table places at 0, 24 and 32. Their value is divided by the loaded file's rate:
            // 96000 at rate 48000 shows "2.0000". With no file (rate 0) the text is empty.
            if ((i == 1 || i == 2 || i == 25 || i == 26 || i == 33 || i == 34) && recorderFileRate > 0.0)
                return format ("%2.4f", value / recorderFileRate);
            return {};
        case SubEditorType::Proc:
            break;
        default:
            juce::Logger::writeToLog ("translateVal: unknown editor " + juce::String ((int) editor));
            return {};
    }

    // The lambdas format the captured value only when a branch calls them.
    const auto hz = [value] { return format ("%4.1fHz", value); };
    const auto fineHz = [value] { return format ("%4.3fHz", value); };
    switch (moduleType)
    {
        case SVF: return i == 0 ? hz() : juce::String();
        case NOI:
            if (i == 0) return hz();
            if (i == 1) return fineHz();
            // Negative values clamp to 0, then doubling and truncating picks the name. 0.3 gives
            // (int) 0.6 = 0, which shows "Toggle"; 0.7 gives (int) 1.4 = 1, which shows "White".
            if (i == 2) return kNoiseTypes[juce::jlimit (0, 1, (int) (2.0 * juce::jmax (0.0, value)))];
            return {};
        case LFO:
        case WTO:
        case MTQ:
            // LFO has its Hz and fine Hz texts at indices 0 and 1, while WTO and MTQ have them one
            // index later.
            if (i == (moduleType == LFO ? 0 : 1)) return hz();
            if (i == (moduleType == LFO ? 1 : 2)) return fineHz();
            return {};
        // The rule repeats every 8 indices, so columns 5 and 6 of each page get Hz text.
        case SAM: return i % 8 == 5 || i % 8 == 6 ? hz() : juce::String();
        case GRA:
            if (i == 4 || i == 9) return hz();
            if (i == 5 || i == 10) return fineHz();
            return {};
        case INP:
            if (i % 8 == 4 || i % 8 == 5)
            {
                // Adding 0.5 before truncating rounds positive values half up (2.6 gives 3). A
                // result of 0 shows "none".
                const int n = (int) (value + 0.5);
                return n != 0 ? juce::String (n) : juce::String ("none");
            }
            return {};
        case STE: return format ("%4.2f", value);
        case MIDI: return i <= 7 ? format ("%3.0f", value) : juce::String();
        // The cast truncates toward zero, so 3.9 shows "3".
        case BUS: return juce::String ((long long) value);
        default: return {};
    }
}

juce::String LegendModel::valueText (int c) const { return valueTextOf (page * kColumns + c); }

juce::String LegendModel::valueTextOf (int index) const
{
    const auto& p = param (index);
    // A NaN or infinite value falls back to the minimum. The clamp runs only when minimum <=
    // maximum, because jlimit expects its lower bound not to exceed its upper bound.
    double value = std::isfinite (p.value) ? (double) p.value : (double) p.minimum;
    if (p.minimum <= p.maximum)
        value = juce::jlimit ((double) p.minimum, (double) p.maximum, value);
    // An index on another page gets a c outside 0..7 and takes its decimals straight from its own
    // step.
    const int c = index - page * kColumns;
    if (p.translated)
        return translateIndex (index, value);
    const int decimals = c >= 0 && c < kColumns ? getParamDecimalPlaces (c) : decimalPlacesForStep (stepOfIndex (index));
    auto text = formatDecimals (value, decimals);
    // A negative value that rounds to zero reads as zero.
    if (text.startsWithChar ('-') && text.containsOnly ("-0."))
        text = text.substring (1);
    return text;
}
} // namespace sonavor
