// The module page of each type laid out from its description: columns and buttons by
// index, labels counted on along their runs.
#include "engine/Catalog.h"

#include <array>
#include <cctype>

namespace sonavor::catalog
{
// Returns the label unchanged for run 0 and a null label as an empty string; otherwise it counts
// on the first number in the label, or failing that its final capital letter, by run. Example:
// "Att1" with run 2 gives 1 + 2 = 3, so "Att3".
std::string countedLabel (const char* label, int run)
{
    std::string text (label != nullptr ? label : "");
    if (run == 0)
        return text;
    // Only the first run of digits counts on, and the rest of the text is kept around it: "Ch12b"
    // with run 3 gives "Ch15b".
    const auto digit = text.find_first_of ("0123456789");
    if (digit != std::string::npos)
    {
        auto end = text.find_first_not_of ("0123456789", digit);
        if (end == std::string::npos)
            end = text.size();
        const int number = std::stoi (text.substr (digit, end - digit)) + run;
        return text.substr (0, digit) + std::to_string (number) + text.substr (end);
    }
    const auto n = text.size();
    // The final capital counts on only after a non-letter, so "CC-A" with run 2 becomes "CC-C",
    // while "LFO" stays as it is because 'F' comes before its last letter.
    if (n >= 2 && std::isupper ((unsigned char) text[n - 1]) && ! std::isalpha ((unsigned char) text[n - 2]))
        text[n - 1] = (char) (text[n - 1] + run);
    return text;
}

namespace
{
    // Calls place (index, element, run) for every column or button of a placement's runs.
    template <typename Place>
    void forEachPlaced (int first, int element, int count, int stride, int elementStride, int groups, int groupStride,
                        int groupElementStride, Place&& place)
    {
        // The run number k passed to place restarts in each group. Example: first 2, count 4,
        // stride 1, groups 2, groupStride 8 gives indices 2..5 and then 10..13, each with runs
        // 0..3, so every page repeats the same counted labels.
        for (int g = 0; g < groups; ++g)
            for (int k = 0; k < count; ++k)
                place (first + g * groupStride + k * stride, element + g * groupElementStride + k * elementStride, k);
    }

    template <typename T>
    void putAt (std::vector<T>& list, std::vector<bool>& placed, int index, T value)
    {
        // A negative index is dropped, so placements at -1 add nothing.
        if (index < 0)
            return;
        // The list and its placed flags grow together, so placed[i] exists for every entry. A
        // later write at the same index replaces the earlier one.
        if ((int) list.size() <= index)
        {
            list.resize ((size_t) index + 1);
            placed.resize ((size_t) index + 1, false);
        }
        list[(size_t) index] = std::move (value);
        placed[(size_t) index] = true;
    }

    std::vector<ModuleColumn> layOutColumns (const ModuleDescription& d)
    {
        std::vector<ModuleColumn> columns;
        std::vector<bool> placed;
        const auto place = [&] (const LegendPlacement& p, const char* label, float minimum, float maximum,
                                const char* parameter, bool countOn) {
            forEachPlaced (p.index, p.element, p.count, p.indexStride, p.elementStride, p.groups, p.groupIndexStride,
                           p.groupElementStride, [&] (int index, int element, int run) {
                               ModuleColumn c;
                               c.label = countOn ? countedLabel (label, run) : std::string (label);
                               c.minimum = minimum;
                               c.maximum = maximum;
                               c.step = p.step;
                               c.translated = p.translated;
                               c.popup = p.popup;
                               c.parameter = parameter;
                               c.element = element;
                               c.stepOfPattern = p.stepOfPattern;
                               c.handler = p.handler;
                               putAt (columns, placed, index, std::move (c));
                           });
        };
        // Parameter columns are placed before page columns, so a PageColumn at the same index
        // wins. The index check keeps "-1: no column" true even when groups would move the run to
        // nonnegative indices.
        for (const auto& p : d.parameters)
            if (p.column.index >= 0)
                place (p.column, p.editorLabel, p.editorMin, p.editorMax, p.id, true);
        // Page column labels are not counted on, so every column of a repeated PageColumn shows
        // the same label.
        for (const auto& c : d.columns)
            place (c.placement, c.label, c.minimum, c.maximum, nullptr, false);

        // Unplaced columns, and those up to the type's count, are placeholders.
        if ((int) columns.size() < d.columnCount)
        {
            // A columnCount of 0, or one below the highest placed index, leaves the size at the
            // last placed column + 1 and never truncates.
            columns.resize ((size_t) d.columnCount);
            placed.resize ((size_t) d.columnCount, false);
        }
        // Every gap, whether inside the placed range or added up to columnCount, gets an empty
        // label, no parameter, a range of 0..gapMaximum and a step of gapStep.
        for (size_t i = 0; i < columns.size(); ++i)
            if (! placed[i])
            {
                columns[i] = {};
                columns[i].maximum = d.gapMaximum;
                columns[i].step = d.gapStep;
            }
        return columns;
    }

    std::vector<ModuleButton> layOutButtons (const ModuleDescription& d)
    {
        std::vector<ModuleButton> buttons;
        std::vector<bool> placed;
        for (const auto& p : d.parameters)
        {
            const auto& b = p.button;
            if (b.action < 0)
                continue;
            // A setGroup run is a radio group: button k gets radioValue k + 1, while other
            // commands get 0.
            const bool radio = b.command == ModuleCommand::setGroup;
            forEachPlaced (b.action, 0, b.count, b.actionStride, b.elementStride, 1, 0, 0, [&] (int action, int element, int run) {
                putAt (buttons, placed, action,
                       ModuleButton { countedLabel (b.caption, run), true, b.command, p.id, element, radio ? run + 1 : 0 });
            });
        }
        // Page buttons are placed after parameter buttons, so they replace any parameter button at
        // the same action.
        for (const auto& b : d.buttons)
            forEachPlaced (b.action, b.element, b.count, b.actionStride, b.elementStride, b.groups, b.groupStride,
                           b.groupElementStride, [&] (int action, int element, int) {
                               putAt (buttons, placed, action, ModuleButton { b.caption, b.toggle, b.command, nullptr, element, 0 });
                           });
        // Padding buttons are default ModuleButtons, with an empty caption and command none.
        if ((int) buttons.size() < d.buttonCount)
            buttons.resize ((size_t) d.buttonCount);
        return buttons;
    }

    template <typename T, typename LayOut>
    const std::vector<T>& byType (int type, LayOut layOut)
    {
        // There is one static table per instantiation, so columns and buttons each get their own,
        // built on the first call. The initialisation of a function-local static is thread-safe,
        // so later calls only read it.
        static const auto tables = [&] {
            std::array<std::vector<T>, kNoModule + 1> all;
            for (int t = 0; t <= kNoModule; ++t)
                all[(size_t) t] = layOut (moduleDescription (t));
            return all;
        }();
        static const std::vector<T> none;
        // The table covers 0..kNoModule, so the empty slot's layout is there. Any other type gets
        // the shared empty vector, and both references stay valid for the program's lifetime.
        return type >= 0 && type <= kNoModule ? tables[(size_t) type] : none;
    }
} // namespace

const std::vector<ModuleColumn>& moduleColumns (int type) { return byType<ModuleColumn> (type, layOutColumns); }
const std::vector<ModuleButton>& moduleButtons (int type) { return byType<ModuleButton> (type, layOutButtons); }
// This reads legendPages from the description, so an out-of-range type reports the empty slot's
// page count.
int modulePageCount (int type) noexcept { return moduleDescription (type).legendPages; }

} // namespace sonavor::catalog
