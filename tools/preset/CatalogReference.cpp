// Text and Markdown views of the catalog; defaults come from a fresh slot of each type.
#include "tools/preset/CatalogReference.h"

#include "engine/Catalog.h"
#include "engine/ModuleDocs.h"
#include "engine/Sonavor.h"
#include "tools/preset/ParameterRules.h"

#include <charconv>
#include <memory>

namespace sonavor::presettool
{
namespace
{
    // Formats through the float value, so a parameter stored as 0.1f, which widens to
    // 0.100000001490116 as a double, prints as "0.1": std::to_chars writes the shortest text that
    // reads back as the same float.
    std::string number (double value)
    {
        char buffer[64];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), (float)value);
        return std::string (buffer, result.ptr);
    }

    // Joins the type's output names with ", ", so outputs A and B give "A, B"; a type with no
    // outputs gives "none" rather than an empty cell.
    std::string outputsOf (int type)
    {
        std::string text;
        for (int m = 0; m < catalog::outputCount (type); ++m)
            text += std::string (m > 0 ? ", " : "") + catalog::outputName (type, m);
        return text.empty() ? "none" : text;
    }

    // The text of the rule column in both the tab-separated and the Markdown target tables; a
    // value outside the enum falls through to an empty string.
    const char* ruleText (TargetRule rule)
    {
        switch (rule)
        {
        case TargetRule::signal:
            return "signal: the value itself (audio, gates)";
        case TargetRule::level:
            return "level: the value, unity when nothing is routed";
        case TargetRule::levelClamped:
            return "level, held to -1..1";
        case TargetRule::offset:
            return "offset: added to the stored parameter";
        case TargetRule::pitch:
            return "pitch: exponential offset of the frequency";
        case TargetRule::event:
            return "event: edges and values read by the module";
        case TargetRule::direct:
            return "direct: read by the module as it comes";
        }
        return "";
    }

    // The text of the kind column for parameters; a value outside the enum gives an empty string.
    const char* kindText (ValueKind kind)
    {
        switch (kind)
        {
        case ValueKind::floatValue:
            return "real";
        case ValueKind::doubleValue:
            return "real (64-bit)";
        case ValueKind::intValue:
            return "integer";
        case ValueKind::flag:
            return "flag 0/1";
        case ValueKind::text:
            return "file path";
        }
        return "";
    }

    // One parameter's cells, already formatted as text, so paramsText and referenceMarkdown show
    // the same values and differ only in separators and escaping.
    struct ParameterRow
    {
        std::string id, kind, count, range, defaultValue, unit, meaning;
    };

    // Rows follow the order of the catalog's stored parameter list; defaults are read from an
    // engine made here and destroyed on return, so no running engine is touched.
    std::vector<ParameterRow> parameterRows (int type)
    {
        auto engine = std::make_unique<Sonavor>();
        // Slot 0 of the new engine takes the type, so reading slot 0 below gives that type's
        // values before anything is set.
        engine->setType (0, type);
        std::vector<ParameterRow> rows;
        for (const auto& p : catalog::storedParameters (type))
        {
            ParameterRow row;
            row.id = p.id;
            row.kind = kindText (p.kind);
            // A parameter holds count1 x count2 values: 1 x 1 shows "1", 4 x 1 shows "4", 4 x 8
            // shows "4 x 8".
            const int count = p.count1 * p.count2;
            row.count = count == 1      ? "1"
                        : p.count2 == 1 ? std::to_string (p.count1)
                                        : std::to_string (p.count1) + " x " + std::to_string (p.count2);
            // The range shown is, in this order, the range the engine clamps to, the editor's
            // range when the parameter has a panel label and max above min, 0..1 for flags,
            // otherwise "-".
            if (const auto range = clampRange (type, p.id))
                row.range = number (range->min) + ".." + number (range->max);
            else if (p.editorLabel != nullptr && p.editorMax > p.editorMin)
                row.range = number (p.editorMin) + ".." + number (p.editorMax);
            else if (p.kind == ValueKind::flag)
                row.range = "0..1";
            else
                row.range = "-";
            // Text parameters are not read from the engine; their default is shown as an empty
            // quoted string.
            if (p.kind == ValueKind::text)
                row.defaultValue = "\"\"";
            else
            {
                // Every index is compared with index 0: eight values all 0.5 give "0.5", the first
                // mismatch gives "varies by index", and no value for index 0 gives "-".
                const auto first = engine->getParameter (0, p.id, 0);
                bool same = true;
                for (int i = 1; i < count && same; ++i)
                    same = engine->getParameter (0, p.id, i) == first;
                row.defaultValue = !first ? "-" : same ? number (*first) : "varies by index";
            }
            // A parameter without a doc entry keeps empty unit and meaning cells; the panel label
            // is appended either way.
            if (const auto* doc = catalog::parameterDoc (type, p.id))
            {
                row.unit = doc->unit;
                row.meaning = doc->text;
            }
            if (p.editorLabel != nullptr)
                row.meaning += std::string (" (panel \"") + p.editorLabel + "\")";
            rows.push_back (row);
        }
        return rows;
    }

    // The target's catalog min and max joined as "min..max", both through the float formatting
    // above.
    std::string targetRange (int t)
    {
        const auto& info = catalog::target (t);
        return number (info.min) + ".." + number (info.max);
    }

    // What the target does, and the value x a route of 1 (every scaling 1) hands it.
    std::string targetEffect (int t)
    {
        // Without a doc entry the text is only the route sentence that follows.
        const auto* doc = catalog::targetDoc (t);
        std::string text = doc != nullptr ? doc->effect : "";
        // The value a full route hands the target is its half range times its scale: a half range
        // of 0.5 and a scale of 2 give "a route of 1 gives x = 1".
        const double perUnit = (double) catalog::targetHalfRange (t) * (double) catalog::targetScale (t);
        text += "; a route of 1 gives x = " + number (perUnit);
        if (catalog::targetRule (t) == TargetRule::pitch)
            text += std::string (" (pitch rule: ") + catalog::kPitchRuleText + ")";
        return text;
    }

    // The lines a type's listings start with: what it does and an example.
    std::string typeHeading (int type)
    {
        // Summary and example are inserted as written, so typeText, targetsText and paramsText all
        // start with the same two lines.
        const auto& doc = catalog::moduleDoc (type);
        return std::string ("# ") + catalog::moduleShortName (type) + ": " + doc.summary + "\n# Example: " + doc.example + "\n";
    }

    // The string stops mid-sentence: referenceMarkdown appends the pitch rule text and a full stop
    // after it.
    constexpr const char* kRouteValues =
        "A route adds output x receive scaling x send scaling x the target's scale into the target, every sample; the "
        "sum m is held to -1..1 and the module is handed x = (max - min) / 2 x m of the target's range. So a route of "
        "an output at 1 with every scaling 1 hands a target the x its table shows. Targets with the rule \"offset\" add "
        "x to the stored parameter the target acts on; \"signal\" targets take x as it is (audio and control), \"level\" "
        "targets too but return to 1 when the last route goes; \"event\" targets react to rises (through 0.25 for "
        "clocks and triggers, 0.5 for the envelope's gate). With the pitch rule, ";

    // Escapes each pipe as "\|" so catalog text cannot split a Markdown cell: "a|b" becomes
    // "a\|b". Cells built only from numbers or the fixed rule and kind texts are left as they are.
    std::string cell (std::string text)
    {
        std::string escaped;
        for (const char c : text)
            escaped += c == '|' ? std::string ("\\|") : std::string (1, c);
        return escaped;
    }
} // namespace

int typeFromName (const std::string& text)
{
    // The text is upper-cased before it is compared with each short name, so "svf" matches "SVF";
    // a text of digits only is also read as a code, so "3" and "03" give type 3, while "-1", an
    // empty text or a code past the last type match nothing and give -1.
    const auto wanted = juce::String (text).toUpperCase();
    for (int type = 0; type < kNumModuleTypes; ++type)
        if (wanted == catalog::moduleShortName (type) ||
            (wanted.containsOnly ("0123456789") && wanted.isNotEmpty() && wanted.getIntValue() == type))
            return type;
    return -1;
}

std::string typesText()
{
    // Tab-separated: one header line, then one line per type code from 0 upward.
    std::string text = "code\ttype\tname\toutputs\twhat it does\n";
    for (int type = 0; type < kNumModuleTypes; ++type)
        text += std::to_string (type) + "\t" + catalog::moduleShortName (type) + "\t" +
                catalog::moduleLongName (type) + "\t" + outputsOf (type) + "\t" + catalog::moduleDoc (type).summary + "\n";
    return text;
}

std::string typeText (int type)
{
    std::string text = typeHeading (type) + "output\tmeaning\trange\n";
    for (int m = 0; m < catalog::outputCount (type); ++m)
    {
        // An output without a doc entry gets empty meaning and range cells, so every line keeps
        // the same number of columns.
        const auto* doc = catalog::outputDoc (type, m);
        text += std::string (catalog::outputName (type, m)) + "\t" + (doc != nullptr ? doc->meaning : "") + "\t" +
                (doc != nullptr ? doc->range : "") + "\n";
    }
    return text;
}

std::string targetsText (int type)
{
    std::string text = typeHeading (type) + "target\trange\tscale\trule\twhat it does\n";
    // Only the targets the catalog lists for this type, in the catalog's order.
    for (const int t : catalog::targetsOfType (type))
        text += std::string (catalog::targetName (t)) + "\t" + targetRange (t) + "\t" +
                number (catalog::targetScale (t)) + "\t" + ruleText (catalog::targetRule (t)) + "\t" + targetEffect (t) + "\n";
    return text;
}

std::string paramsText (int type)
{
    std::string text = typeHeading (type) + "parameter\tkind\tcount\trange\tdefault\tunit\tmeaning\n";
    // The same rows as the Markdown page, joined with tabs and unescaped.
    for (const auto& row : parameterRows (type))
        text += row.id + "\t" + row.kind + "\t" + row.count + "\t" + row.range + "\t" + row.defaultValue + "\t" +
                row.unit + "\t" + row.meaning + "\n";
    return text;
}

std::string referenceMarkdown()
{
    // The page opens with the route explanation completed by the pitch rule text, then a table of
    // all types whose names link to the sections written below.
    std::string md =
        "# Module reference\n\n"
        "Generated from the module catalog by `sonavor-preset reference`; the same lists come from "
        "`sonavor-preset types [TYPE]`, `sonavor-preset targets TYPE` and `sonavor-preset params TYPE`.\n\n"
        "A module's `sends` name an output of the module and a target; a module `receives` a target of "
        "its own type. A route carries sound or modulation when both modules are connected.\n\n" +
        std::string (kRouteValues) + catalog::kPitchRuleText + ".\n\n"
        "## Types\n\n| Code | Type | Name | Outputs | What it does |\n|---|---|---|---|---|\n";
    for (int type = 0; type < kNumModuleTypes; ++type)
        md += "| " + std::to_string (type) + " | [" + catalog::moduleShortName (type) + "](#" +
              juce::String (catalog::moduleShortName (type)).toLowerCase().toStdString() + ") | " +
              cell (catalog::moduleLongName (type)) + " | " + cell (outputsOf (type)) + " | " +
              cell (catalog::moduleDoc (type).summary) + " |\n";
    // One section per type in code order: description and example, then the output, target and
    // parameter tables, each replaced by one sentence when empty.
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        const auto& doc = catalog::moduleDoc (type);
        md += std::string ("\n## ") + catalog::moduleShortName (type) + "\n\n" + cell (catalog::moduleLongName (type)) + ". " +
              cell (doc.summary) + "\n\nExample: " + cell (doc.example) + "\n\n";
        if (catalog::outputCount (type) == 0)
            md += "Sends nothing to other modules.\n\n";
        else
        {
            md += "| Output | Meaning | Range |\n|---|---|---|\n";
            for (int m = 0; m < catalog::outputCount (type); ++m)
            {
                const auto* output = catalog::outputDoc (type, m);
                md += "| " + cell (catalog::outputName (type, m)) + " | " + cell (output != nullptr ? output->meaning : "") +
                      " | " + cell (output != nullptr ? output->range : "") + " |\n";
            }
            md += "\n";
        }
        const auto targets = catalog::targetsOfType (type);
        if (targets.empty())
            md += "Receives no targets.\n\n";
        else
        {
            md += "| Target | Range | Scale | Rule | What it does |\n|---|---|---|---|---|\n";
            for (const int t : targets)
                md += "| " + cell (catalog::targetName (t)) + " | " + targetRange (t) + " | " +
                      number (catalog::targetScale (t)) + " | " + ruleText (catalog::targetRule (t)) + " | " +
                      cell (targetEffect (t)) + " |\n";
            md += "\n";
        }
        // parameterRows builds its own engine, so this loop creates and destroys one engine per
        // type.
        const auto rows = parameterRows (type);
        if (rows.empty())
            md += "Stores no parameters.\n";
        else
        {
            md += "| Parameter | Kind | Count | Range | Default | Unit | Meaning |\n|---|---|---|---|---|---|---|\n";
            for (const auto& row : rows)
                md += "| `" + row.id + "` | " + row.kind + " | " + row.count + " | " + row.range + " | " +
                      row.defaultValue + " | " + cell (row.unit) + " | " + cell (row.meaning) + " |\n";
        }
    }
    return md;
}
} // namespace sonavor::presettool
