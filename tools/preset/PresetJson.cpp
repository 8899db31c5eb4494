// Patch <-> JSON: every stored value of a patch by name, reals kept bit for bit.
#include "tools/preset/PresetJson.h"

#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "presets/PresetStream.h"
#include "presets/TextExcerpt.h"
#include "tools/preset/ParameterRules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavor::presettool
{
namespace
{
    [[noreturn]] void fail (const juce::String& reason) { throw JsonPatchError (reason.toStdString()); }

    // Text from the patch inside a message: a short printable excerpt, never the whole of
    // a long or binary string.
    juce::String quoted (const juce::String& text)
    {
        return "\"" + juce::String::fromUTF8 (textExcerpt (text.toStdString()).c_str()) + "\"";
    }

    // A JSON object; var::isObject() is also true for arrays, which hold no properties.
    juce::DynamicObject* objectOf (const juce::var& v) { return v.getDynamicObject(); }

    // JSON paths of the members named in messages: "modules[2].parameters.damp".
    juce::String child (const juce::String& path, const juce::String& key) { return path.isEmpty() ? key : path + "." + key; }
    juce::String item (const juce::String& path, int index) { return path + "[" + juce::String (index) + "]"; }

    // A string the preset will hold: never longer than the preset readers take, so the
    // tool never writes a file its own readers refuse.
    void checkLength (const std::string& text, const juce::String& where)
    {
        if (text.size() > kMaxPresetStringBytes)
            fail (where + ": " + juce::String ((juce::int64) text.size()) + " bytes, longer than the "
                  + juce::String ((juce::int64) kMaxPresetStringBytes) + " a preset holds");
    }

    // The JSON parser descends once per level of nesting, so a deep enough document would
    // overflow the stack. The levels are counted first, outside strings, and a document
    // deeper than any patch is refused with the path where it goes too deep; so is a
    // number too long for the parser to gather.
    void checkNesting (const std::string& text, int maxLevels = kMaxJsonNesting)
    {
        struct Level
        {
            bool array;
            int index = 0;
            std::string key;
        };
        std::vector<Level> levels;
        std::string_view lastString;
        const auto pathHere = [&levels] {
            juce::String path;
            for (const auto& level : levels)
                path = level.array ? item (path, level.index) : child (path, juce::String::fromUTF8 (level.key.c_str()));
            return path;
        };
        for (size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            if (c == '"')
            {
                const size_t start = ++i;
                while (i < text.size() && text[i] != '"')
                    i += text[i] == '\\' ? 2 : 1;
                lastString = std::string_view (text).substr (start, std::min (i, text.size()) - start);
                continue;
            }
            if (c >= '0' && c <= '9')
            {
                // The parser gathers a number's leading digits in a 64-bit integer, which
                // more than 18 digits overflow; no value of a patch needs them.
                const size_t start = i;
                while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
                    ++i;
                const bool leading = start == 0 || std::string_view ("[{,:- \t\r\n").find (text[start - 1]) != std::string_view::npos;
                if (leading && i + 1 - start > 18)
                    fail (pathHere() + ": a number of " + juce::String ((int) (i + 1 - start))
                          + " digits, more than the 18 a patch's numbers have");
                continue;
            }
            if (c == ':' && ! levels.empty() && ! levels.back().array)
                levels.back().key = textExcerpt (lastString, 40);
            else if (c == ',' && ! levels.empty() && levels.back().array)
                ++levels.back().index;
            else if (c == ']' || c == '}')
            {
                if (! levels.empty())
                    levels.pop_back();
            }
            else if (c == '[' || c == '{')
            {
                if ((int) levels.size() == maxLevels)
                    fail (pathHere() + ": nested deeper than " + juce::String (maxLevels) + " levels, not a patch");
                levels.push_back (Level { c == '[', 0, {} });
            }
        }
    }

    template <typename Real>
    std::string shortestText (Real value)
    {
        char buffer[64];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
        return std::string (buffer, result.ptr);
    }

    // Shortest decimal text that reads back to the same bits: the float's text for a
    // value held in 32 bits (0.3, not 0.30000001192092896), the double's otherwise.
    juce::var realText (double value)
    {
        const auto narrow = (float) value;
        const bool exactFloat = (double) narrow == value || std::isnan (value);
        return juce::String (exactFloat ? shortestText (narrow) : shortestText (value));
    }

    // How a value is held: 32-bit values are written as the float's shortest text where
    // that reads back exactly; 64-bit parameters always as the double's, so 0.1 stays the
    // double 0.1 and the float 0.1f its own longer text.
    enum class Width
    {
        float32,
        float64
    };

    juce::var doubleText (double value) { return juce::String (shortestText (value)); }

    // Reads what realText or doubleText wrote: for a 32-bit value a float's shortest text as
    // that float, any other text as the nearest double.
    double realFrom (const juce::var& v, const juce::String& where, Width width = Width::float32);

    // A value held in 32 bits must fit in a float: converting a larger one is undefined.
    double checkedWidth (double value, const juce::String& where, Width width)
    {
        if (width == Width::float32 && std::isfinite (value) && std::abs (value) > (double) std::numeric_limits<float>::max())
            fail (where + ": " + juce::String (shortestText (value)) + " is beyond the range of a 32-bit real");
        return value;
    }

    double realFrom (const juce::var& v, const juce::String& where, Width width)
    {
        if (v.isInt() || v.isInt64())
            return (double) (juce::int64) v;
        // Hand-written patches may give plain JSON numbers; the tool itself writes strings.
        if (v.isDouble())
            return checkedWidth ((double) v, where, width);
        if (! v.isString())
            fail (where + ": expected a number as a string");
        const auto text = v.toString().toStdString();
        const char* end = text.data() + text.size();
        double value = 0.0;
        const auto result = std::from_chars (text.data(), end, value);
        if (result.ec != std::errc() || result.ptr != end)
            fail (where + ": " + quoted (v.toString()) + " is not a number");
        if (width == Width::float64)
            return value;
        float narrow = 0.0f;
        const auto narrowResult = std::from_chars (text.data(), end, narrow);
        if (narrowResult.ec == std::errc() && narrowResult.ptr == end && shortestText (narrow) == text)
            return (double) narrow;
        return checkedWidth (value, where, width);
    }

    int intFrom (const juce::var& v, const juce::String& where)
    {
        if (v.isInt() || v.isBool())
            return (int) v;
        if (v.isInt64() && (juce::int64) v == (int) (juce::int64) v)
            return (int) (juce::int64) v;
        fail (where + ": expected an integer");
    }

    bool isDefaultDepth (float v) noexcept { return v == 1.0f; }

    juce::var member (const juce::var& object, const char* name, const juce::String& where)
    {
        if (objectOf (object) == nullptr || ! object.hasProperty (name))
            fail (where + ": missing \"" + name + "\"");
        return object[name];
    }

    // A member a hand-written patch may leave out: void when absent, so the engine's
    // default stays.
    juce::var optionalMember (const juce::var& object, const char* name)
    {
        return objectOf (object) != nullptr && object.hasProperty (name) ? object[name] : juce::var();
    }

    // Members that are lists default to none.
    const juce::Array<juce::var>& listMember (const juce::var& object, const char* name, const juce::String& where);

    int targetByName (const juce::String& name, const juce::String& where)
    {
        for (int t = 0; t < kNumTargets; ++t)
            if (name == catalog::targetName (t))
                return t;
        fail (where + ": unknown target " + quoted (name));
    }

    juce::var targetText (int target) { return juce::String (catalog::targetName (target)); }

    // Outputs are written by name where the type names them, by index otherwise.
    juce::var outputText (int type, int output)
    {
        if (const char* name = catalog::outputName (type, output))
            return juce::String (name);
        return output;
    }

    int outputFrom (int type, const juce::var& v, const juce::String& where)
    {
        if (! v.isString())
        {
            const int output = intFrom (v, where);
            if (output < 0 || output >= kMaxOutputs)
                fail (where + ": output " + juce::String (output) + " outside 0.." + juce::String (kMaxOutputs - 1));
            return output;
        }
        for (int m = 0; m < kMaxOutputs; ++m)
            if (const char* name = catalog::outputName (type, m); name != nullptr && v.toString() == name)
                return m;
        fail (where + ": unknown output " + quoted (v.toString()));
    }

    int typeByName (const juce::String& name)
    {
        for (int type = 0; type < kNumModuleTypes; ++type)
            if (name == catalog::moduleShortName (type))
                return type;
        return -1;
    }

    // A number as a person writes it: whole numbers without a fraction, others by their
    // shortest text. What a JSON number cannot hold exactly (NaN, infinities, -0, some
    // 64-bit values) stays text, which the reader takes as well.
    juce::var plainNumber (const juce::var& text)
    {
        double value = 0.0;
        const auto utf8 = text.toString().toStdString();
        std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
        if (! std::isfinite (value) || (value == 0.0 && std::signbit (value)))
            return text;
        if (std::abs (value) < 1.0e9 && value == std::floor (value))
            return (int) value;
        // The JSON writer keeps about 16 digits; a value that needs all 17 stays text.
        const juce::var number (value);
        return (double) juce::JSON::fromString (juce::JSON::toString (number, true)) == value ? number : text;
    }

    // JSON view of one stored parameter value; void when the processor does not answer.
    // The brief form writes reals as plain numbers of their shortest text.
    juce::var parameterValue (Sonavor& engine, int slot, const StoredParameter& p, int index, JsonForm form)
    {
        if (p.kind == ValueKind::text)
        {
            const auto text = engine.processor (engine.getType (slot)).getTextParameter (slot, p.id, index);
            return text ? juce::var (juce::String::fromUTF8 (text->c_str())) : juce::var();
        }
        const auto value = engine.getParameter (slot, p.id, index);
        if (! value)
            return {};
        if (p.kind == ValueKind::intValue || p.kind == ValueKind::flag)
            return (int) *value;
        const auto text = p.kind == ValueKind::doubleValue ? doubleText (*value) : realText (*value);
        return form == JsonForm::full ? text : plainNumber (text);
    }

    // A 32-bit real (a scaling or a depth) in the form's notation.
    juce::var realValue (float value, JsonForm form)
    {
        return form == JsonForm::full ? realText (value) : plainNumber (realText (value));
    }

    // The brief form leaves out what equals the default: `defaults` holds a fresh slot of
    // the same type in the same slot number.
    juce::var slotToJson (Sonavor& engine, int slot, JsonForm form, Sonavor& defaults)
    {
        const bool brief = form == JsonForm::brief;
        const auto& patch = engine.patch();
        const int type = engine.getType (slot);
        defaults.setType (slot, type);
        const auto& fresh = defaults.patch();
        auto* object = new juce::DynamicObject();
        object->setProperty ("slot", slot);
        object->setProperty ("type", juce::String (catalog::moduleShortName (type)));
        if (! brief)
            object->setProperty ("typeCode", type);
        if (! brief || patch.gridColumn (slot) >= 0)
            object->setProperty ("grid", juce::Array<juce::var> { patch.gridColumn (slot), patch.gridRow (slot) });

        auto* parameters = new juce::DynamicObject();
        for (const auto& p : catalog::storedParameters (type))
        {
            const int count = p.count1 * p.count2;
            juce::Array<juce::var> values;
            bool differs = false;
            for (int i = 0; i < count; ++i)
            {
                values.add (parameterValue (engine, slot, p, i, form));
                differs = differs || values.getLast() != parameterValue (defaults, slot, p, i, form);
            }
            if (brief && ! differs)
                continue;
            if (count > 1)
                parameters->setProperty (p.id, values);
            else if (! values[0].isVoid())
                parameters->setProperty (p.id, values[0]);
        }
        if (! brief || parameters->getProperties().size() > 0)
            object->setProperty ("parameters", juce::var (parameters));
        else
            delete parameters;

        juce::Array<juce::var> connections;
        juce::String follow;  // one digit per slot, 0 or 1
        for (int i = 0; i < kNumSlots; ++i)
        {
            // Connections are symmetric; the brief form lists each pair once, on its lower slot.
            if (patch.ovrr[slot][i] != 0 && (! brief || i > slot || patch.ovrr[i][slot] == 0))
                connections.add (i);
            follow << (patch.follow[slot][i] != 0 ? "1" : "0");
        }
        if (! brief || ! connections.isEmpty())
            object->setProperty ("connections", connections);

        juce::Array<juce::var> receives, sends;
        for (int t = 0; t < kNumTargets; ++t)
            if (patch.modParam[slot][t] != 0)
            {
                auto* route = new juce::DynamicObject();
                route->setProperty ("target", targetText (t));
                if (! brief || patch.scalingModParam[slot][t] != 1.0f)
                    route->setProperty ("scaling", realValue (patch.scalingModParam[slot][t], form));
                // Stored, but a module only ever receives the targets of its own type.
                if (catalog::targetOwner (t) != type)
                    route->setProperty ("unused", true);
                receives.add (juce::var (route));
            }
        for (int m = 0; m < kMaxOutputs; ++m)
            for (int t = 0; t < kNumTargets; ++t)
                if (patch.modTarget[slot][m][t] != 0)
                {
                    auto* route = new juce::DynamicObject();
                    route->setProperty ("output", outputText (type, m));
                    route->setProperty ("target", targetText (t));
                    if (! brief || patch.scalingModTarget[slot][m][t] != 1.0f)
                        route->setProperty ("scaling", realValue (patch.scalingModTarget[slot][m][t], form));
                    sends.add (juce::var (route));
                }
        if (! brief || ! receives.isEmpty())
            object->setProperty ("receives", receives);
        if (! brief || ! sends.isEmpty())
            object->setProperty ("sends", sends);

        // Fields kept for older products; stored, never applied.
        auto* legacy = new juce::DynamicObject();
        const std::pair<const char*, int> flags[] = { { "isLeader", 0 }, { "modBrightness", 1 }, { "soloMode", 2 }, { "wantMidiNote", 3 } };
        for (const auto& [name, which] : flags)
        {
            const auto flagOf = [slot, which = which] (const PatchModel& p) {
                const PatchModel::Flag* all[] = { &p.isLeader[slot], &p.modBrightness[slot], &p.soloMode[slot], &p.wantMidiNote[slot] };
                return (int) all[which]->get();
            };
            if (! brief || flagOf (patch) != flagOf (fresh))
                legacy->setProperty (name, flagOf (patch));
        }
        bool followDiffers = false;
        for (int i = 0; i < kNumSlots; ++i)
            followDiffers = followDiffers || patch.follow[slot][i] != fresh.follow[slot][i];
        if (! brief || followDiffers)
            legacy->setProperty ("follow", follow);
        auto* depth = new juce::DynamicObject();
        // Only the depths that differ from the default 1 (bit for bit, so -0 and NaN stay).
        for (int i = 0; i < kNumSlots; ++i)
            if (const float d = patch.depth[slot][i]; ! isDefaultDepth (d))
                depth->setProperty (juce::String (i), realValue (d, form));
        if (! brief || depth->getProperties().size() > 0)
            legacy->setProperty ("depth", juce::var (depth));
        else
            delete depth;
        if (! brief || legacy->getProperties().size() > 0)
            object->setProperty ("legacy", juce::var (legacy));
        else
            delete legacy;
        return juce::var (object);
    }


    // Refuses members a patch does not have: a misspelt key would otherwise leave its
    // part of the patch at the defaults without a word.
    void checkKeys (const juce::var& object, std::initializer_list<const char*> allowed, const juce::String& path)
    {
        auto* properties = objectOf (object);
        if (properties == nullptr)
            fail (path + ": expected an object");
        for (const auto& property : properties->getProperties())
        {
            const auto key = property.name.toString();
            if (std::none_of (allowed.begin(), allowed.end(), [&] (const char* a) { return key == a; }))
            {
                juce::StringArray names;
                for (const char* a : allowed)
                    names.add (a);
                const auto shown = juce::String::fromUTF8 (textExcerpt (key.toStdString()).c_str());
                fail (child (path, shown) + ": unknown key " + quoted (key) + " (expected one of " + names.joinIntoString (", ") + ")");
            }
        }
    }

    // The part of the grid the panel reaches, and the columns one network page shows.
    constexpr int kPanelColumns = 64, kPanelRows = 2, kPageColumns = 8;

    constexpr const char* kGlobalNames[] = { "flashEn", "globalDelayEn", "globalReverbEn", "rotMinMax", "loadEn", "rateEn" };

    PatchModel::Flag* globalFlag (PatchModel& p, int index)
    {
        PatchModel::Flag* flags[] = { &p.flashEn, &p.globalDelayEn, &p.globalReverbEn, &p.rotMinMax, &p.loadEn, &p.rateEn };
        return flags[index];
    }

    std::uint8_t flagFrom (const juce::var& v, const juce::String& where) { return intFrom (v, where) != 0 ? 1 : 0; }

    int slotIndexFrom (const juce::var& v, const juce::String& where)
    {
        const int i = intFrom (v, where);
        if (i < 0 || i >= kNumSlots)
            fail (where + ": slot " + juce::String (i) + " outside 0.." + juce::String (kNumSlots - 1));
        return i;
    }

    const juce::Array<juce::var>& arrayFrom (const juce::var& v, const juce::String& where)
    {
        if (! v.isArray())
            fail (where + ": expected an array");
        return *v.getArray();
    }

    const juce::Array<juce::var>& listMember (const juce::var& object, const char* name, const juce::String& where)
    {
        static const juce::Array<juce::var> none;
        const auto v = optionalMember (object, name);
        return v.isVoid() ? none : arrayFrom (object[name], where);
    }

    // A send as read, for the check that something receives it.
    struct SendRead
    {
        int slot, output, target;
        juce::String path;
    };

    // A connection as read, for the check that its other slot holds a module.
    struct ConnectionRead
    {
        int peer;
        juce::String path;
    };

    // Reads one patch; collects warnings and the sends for the audibility check.
    class PatchReader
    {
    public:
        PatchReader (Sonavor& engine, PresetFileLoader& loader) : engine (engine), loader (loader) {}

        void slotFromJson (const juce::var& object, const juce::String& path)
        {
            checkKeys (object, { "slot", "type", "typeCode", "grid", "parameters", "connections", "receives", "sends", "legacy" }, path);
            const int slot = slotIndexFrom (member (object, "slot", path), child (path, "slot"));
            if (seen[(size_t) slot])
                fail (child (path, "slot") + ": slot " + juce::String (slot) + " described twice");
            seen[(size_t) slot] = true;
            slotPaths[(size_t) slot] = path;

            const int type = typeFrom (object, path);
            // The full form writes "typeCode" and every real as a string; a module written
            // without it takes numbers as numbers.
            quotedRealsExpected = ! optionalMember (object, "typeCode").isVoid();
            engine.setType (slot, type);
            gridFromJson (engine.patch(), slot, type, object, path);
            parametersFromJson (slot, type, object, path);
            routesFromJson (engine.patch(), slot, type, object, path);
            legacyFromJson (engine.patch(), slot, object, path);
        }

        // Warnings for what cannot be heard: no OUT, an OUT nothing reaches, a send that no
        // connected module receives.
        void checkAudible()
        {
            const auto& patch = engine.patch();
            for (const auto& connection : connectionsRead)
                if (patch.ugType[connection.peer] == kNoModule)
                    warn (connection.path + ": slot " + juce::String (connection.peer)
                          + " holds no module, so this connection carries nothing");
            const auto reaches = [&patch] (int source, int target) {
                const int owner = catalog::targetOwner (target);
                for (int i = 0; i < kNumSlots; ++i)
                    if (i != source && patch.ugType[i] == owner && patch.modParam[i][target] != 0 && patch.ovrr[source][i] != 0)
                        return true;
                return false;
            };
            for (const auto& send : sends)
                if (! reaches (send.slot, send.target))
                    warn (send.path + ": nothing receives \"" + catalog::targetName (send.target) + "\": no "
                          + catalog::moduleShortName (catalog::targetOwner (send.target)) + " module connected to slot "
                          + juce::String (send.slot) + " has a receive of it");

            bool anyOut = false;
            for (int i = 0; i < kNumSlots; ++i)
            {
                if (patch.ugType[i] != ModuleType::OUT)
                    continue;
                anyOut = true;
                bool reached = false;
                for (const auto& send : sends)
                    reached = reached || (send.slot != i && catalog::targetOwner (send.target) == ModuleType::OUT
                                          && patch.modParam[i][send.target] != 0 && patch.ovrr[send.slot][i] != 0);
                if (! reached)
                    warn (slotPaths[(size_t) i] + ": nothing reaches this OUT, so the patch is silent there");
            }
            if (! anyOut)
                warn ("modules: no OUT module, so nothing is heard");
        }

        std::vector<std::string> warnings;

    private:
        void warn (const juce::String& text) { warnings.push_back (text.toStdString()); }

        // A number in quotes is read as the number, but a module written by hand (without
        // "typeCode") gets a warning: the quotes are most likely a slip.
        void warnOfQuotedNumber (const juce::var& v, const juce::String& where)
        {
            if (v.isString() && ! quotedRealsExpected && ! plainNumber (v).isString())
                warn (where + ": \"" + v.toString() + "\" is a string; it is read as the number " + v.toString()
                      + ", which is written without quotes");
        }

        void setParameterFromJson (int slot, int type, const StoredParameter& p, int index, const juce::var& v,
                                   const juce::String& where)
        {
            if (v.isVoid())
                return;
            if (p.kind == ValueKind::text)
            {
                if (! v.isString())
                    fail (where + ": expected a string");
                const auto path = v.toString().toStdString();
                checkLength (path, where);
                if (path.empty())
                    engine.processor (type).setTextParameter (slot, p.id, index, path);
                else
                    loader.loadFile (engine, slot, p.id, index, path);
                return;
            }
            warnOfQuotedNumber (v, where);
            const double value = (p.kind == ValueKind::intValue || p.kind == ValueKind::flag) ? (double) intFrom (v, where)
                                 : p.kind == ValueKind::doubleValue                           ? realFrom (v, where, Width::float64)
                                                                                              : realFrom (v, where);
            if (const auto range = clampRange (type, p.id); range && ! (value >= range->min && value <= range->max))
                warn (where + ": " + juce::String (shortestText (value)) + " is outside the range "
                      + juce::String (shortestText (range->min)) + ".." + juce::String (shortestText (range->max))
                      + " the engine holds " + p.id + " to");
            engine.setParameter (slot, p.id, index, value);
        }

        int typeFrom (const juce::var& object, const juce::String& path)
        {
            // The tool writes both; a hand-written patch may give either.
            const auto name = optionalMember (object, "type");
            const auto code = optionalMember (object, "typeCode");
            if (code.isVoid())
            {
                if (name.isVoid())
                    fail (path + ": missing \"type\" or \"typeCode\"");
                const int type = typeByName (name.toString());
                if (type < 0)
                    fail (child (path, "type") + ": unknown type " + quoted (name.toString()));
                return type;
            }
            const int type = intFrom (code, child (path, "typeCode"));
            if (! isModuleType (type))
                fail (child (path, "typeCode") + ": type code " + juce::String (type) + " outside 0.."
                      + juce::String (kNumModuleTypes - 1));
            if (! name.isVoid() && typeByName (name.toString()) != type)
                fail (child (path, "type") + ": type " + quoted (name.toString()) + " does not match type code " + juce::String (type));
            return type;
        }

        void gridFromJson (PatchModel& patch, int slot, int type, const juce::var& object, const juce::String& path)
        {
            const auto value = optionalMember (object, "grid");
            if (value.isVoid())
            {
                wantsPlace[(size_t) slot] = true;
                return;
            }
            const auto at = child (path, "grid");
            const auto& grid = arrayFrom (value, at);
            if (grid.size() != 2)
                fail (at + ": expected [column, row]");
            const int column = intFrom (grid[0], item (at, 0)), row = intFrom (grid[1], item (at, 1));
            const auto module = "slot " + juce::String (slot) + " (" + catalog::moduleShortName (type) + ")";
            const auto cellText = juce::String (column) + "," + juce::String (row);
            if (column == -1 && row == -1)
            {
                // How the full form writes a module a stored preset keeps off the grid.
                warn (at + ": " + module + " is on no grid cell, so the network page neither shows nor edits it "
                      + "(leave \"grid\" out to have it placed)");
                return;
            }
            if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows)
                fail (at + ": cell " + cellText + " of " + module + " is outside the grid (columns 0.."
                      + juce::String (kGridColumns - 1) + ", rows 0.." + juce::String (kGridRows - 1) + ")");
            if (const int other = patch.cell (column, row); isSlot (other))
                fail (at + ": cell " + cellText + " of " + module + " is already taken by slot " + juce::String (other) + " ("
                      + catalog::moduleShortName (engine.getType (other)) + ", " + slotPaths[(size_t) other] + ")");
            if (column >= kPanelColumns || row >= kPanelRows)
                warn (at + ": cell " + cellText + " of " + module + " is beyond what the panel shows (columns 0.."
                      + juce::String (kPanelColumns - 1) + ", rows 0.." + juce::String (kPanelRows - 1)
                      + "), so the network page never shows it");
            patch.place (slot, column, row);
        }

    public:
        // Modules written without "grid" take the first free cell in slot order, reading
        // the panel's grid as its pages show it: row 0 then row 1 of columns 0-7, then of
        // columns 8-15, and so on. A chain written in slot order then reads left to right,
        // and up to 16 modules share the first page.
        void placeModulesWithoutGrid()
        {
            auto& patch = engine.patch();
            int next = 0;
            for (int slot = 0; slot < kNumSlots; ++slot)
            {
                if (! wantsPlace[(size_t) slot])
                    continue;
                for (; next < kPanelColumns * kPanelRows; ++next)
                {
                    const int page = next / (kPanelRows * kPageColumns), within = next % (kPanelRows * kPageColumns);
                    const int column = page * kPageColumns + within % kPageColumns, row = within / kPageColumns;
                    if (! isSlot (patch.cell (column, row)))
                    {
                        patch.place (slot, column, row);
                        break;
                    }
                }
            }
        }

    private:

        void parametersFromJson (int slot, int type, const juce::var& object, const juce::String& path)
        {
            const auto parameters = optionalMember (object, "parameters");
            if (parameters.isVoid())
                return;
            const auto where = child (path, "parameters");
            auto* properties = objectOf (parameters);
            if (properties == nullptr)
                fail (where + ": expected an object");
            for (const auto& property : properties->getProperties())
            {
                const auto id = property.name.toString();
                const auto at = child (where, juce::String::fromUTF8 (textExcerpt (id.toStdString()).c_str()));
                const StoredParameter* found = nullptr;
                for (const auto& p : catalog::storedParameters (type))
                    if (id == p.id)
                        found = &p;
                if (found == nullptr)
                    fail (at + ": " + quoted (id) + " is not a parameter of " + catalog::moduleShortName (type)
                          + " (sonavor-preset params " + catalog::moduleShortName (type) + " lists them)");
                const int count = found->count1 * found->count2;
                if (count == 1)
                {
                    setParameterFromJson (slot, type, *found, 0, property.value, at);
                    continue;
                }
                const auto& values = arrayFrom (property.value, at);
                if (values.size() != count)
                    fail (at + ": expected " + juce::String (count) + " values, found " + juce::String (values.size()));
                for (int i = 0; i < count; ++i)
                    setParameterFromJson (slot, type, *found, i, values[i], item (at, i));
            }
        }

        // A route's scaling; 1 when a hand-written route leaves it out.
        float scalingFrom (const juce::var& route, const juce::String& path)
        {
            const auto v = optionalMember (route, "scaling");
            if (v.isVoid())
                return 1.0f;
            warnOfQuotedNumber (v, child (path, "scaling"));
            return (float) realFrom (v, child (path, "scaling"));
        }

        void routesFromJson (PatchModel& patch, int slot, int type, const juce::var& object, const juce::String& path)
        {
            // Connections are symmetric; a hand-written patch may list a pair on one side only.
            const auto connections = child (path, "connections");
            int index = 0;
            for (const auto& other : listMember (object, "connections", connections))
            {
                const auto at = item (connections, index++);
                const auto peer = (size_t) slotIndexFrom (other, at);
                connectionsRead.push_back ({ (int) peer, at });
                patch.ovrr[slot][peer] = 1;
                patch.ovrr[peer][(size_t) slot] = 1;
            }
            const auto receives = child (path, "receives");
            index = 0;
            for (const auto& route : listMember (object, "receives", receives))
            {
                const auto at = item (receives, index++);
                checkKeys (route, { "target", "scaling", "unused" }, at);
                const int t = targetByName (member (route, "target", at).toString(), child (at, "target"));
                // A receive of another type's target never carries anything. Files may hold
                // such routes (to-json marks them "unused"); written by hand it is a mistake.
                const bool markedUnused = (bool) optionalMember (route, "unused");
                if (catalog::targetOwner (t) != type && ! markedUnused)
                    fail (child (at, "target") + ": \"" + catalog::targetName (t) + "\" belongs to "
                          + catalog::moduleShortName (catalog::targetOwner (t)) + ", not to " + catalog::moduleShortName (type)
                          + " (sonavor-preset targets " + catalog::moduleShortName (type) + " lists its targets)");
                patch.modParam[slot][t] = 1;
                patch.scalingModParam[slot][t] = scalingFrom (route, at);
            }
            const auto sendsAt = child (path, "sends");
            index = 0;
            for (const auto& route : listMember (object, "sends", sendsAt))
            {
                const auto at = item (sendsAt, index++);
                checkKeys (route, { "output", "target", "scaling" }, at);
                const int m = outputFrom (type, member (route, "output", at), child (at, "output"));
                const int t = targetByName (member (route, "target", at).toString(), child (at, "target"));
                patch.modTarget[slot][m][t] = 1;
                patch.scalingModTarget[slot][m][t] = scalingFrom (route, at);
                sends.push_back ({ slot, m, t, at });
            }
        }

        // Fields kept for older products; each one may be left out and keeps its default.
        static void legacyFromJson (PatchModel& patch, int slot, const juce::var& object, const juce::String& path)
        {
            const auto legacy = optionalMember (object, "legacy");
            if (legacy.isVoid())
                return;
            const auto at = child (path, "legacy");
            checkKeys (legacy, { "isLeader", "modBrightness", "soloMode", "wantMidiNote", "follow", "depth" }, at);
            const std::pair<const char*, PatchModel::Flag*> flags[] = { { "isLeader", &patch.isLeader[slot] },
                                                                         { "modBrightness", &patch.modBrightness[slot] },
                                                                         { "soloMode", &patch.soloMode[slot] },
                                                                         { "wantMidiNote", &patch.wantMidiNote[slot] } };
            for (const auto& [name, flag] : flags)
                if (const auto v = optionalMember (legacy, name); ! v.isVoid())
                    *flag = flagFrom (v, child (at, name));
            if (const auto value = optionalMember (legacy, "follow"); ! value.isVoid())
            {
                const auto follow = value.toString();
                if (follow.length() != kNumSlots || ! follow.containsOnly ("01"))
                    fail (child (at, "follow") + ": expected " + juce::String (kNumSlots) + " digits 0 or 1");
                for (int i = 0; i < kNumSlots; ++i)
                    patch.follow[slot][(size_t) i] = (std::uint8_t) (follow[i] == '1');
            }
            const auto depth = optionalMember (legacy, "depth");
            if (depth.isVoid())
                return;
            const auto depthAt = child (at, "depth");
            auto* properties = objectOf (depth);
            if (properties == nullptr)
                fail (depthAt + ": expected an object");
            for (const auto& property : properties->getProperties())
            {
                const auto key = property.name.toString();
                const auto shown = juce::String::fromUTF8 (textExcerpt (key.toStdString()).c_str());
                const int other = slotIndexFrom (key.getIntValue(), child (depthAt, shown));
                if (key != juce::String (other))
                    fail (child (depthAt, shown) + ": " + quoted (key) + " is not a slot number");
                patch.depth[slot][other] = (float) realFrom (property.value, child (depthAt, key));
            }
        }

        Sonavor& engine;
        PresetFileLoader& loader;
        std::array<bool, kNumSlots> seen {};
        std::array<juce::String, kNumSlots> slotPaths;
        std::array<bool, kNumSlots> wantsPlace {};
        bool quotedRealsExpected = false;
        std::vector<ConnectionRead> connectionsRead;
        std::vector<SendRead> sends;
    };

    // The JSON parser decodes each half of a \u escaped surrogate pair on its own, which
    // makes invalid UTF-8 of any character beyond the first 65536 (emoji, many CJK
    // characters). Pairs are joined into the character before parsing; a half without its
    // partner is refused.
    std::string joinSurrogatePairs (const std::string& text)
    {
        const auto hexAt = [&text] (size_t at, unsigned& value) {
            if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
                return false;
            const auto result = std::from_chars (text.data() + at + 2, text.data() + at + 6, value, 16);
            return result.ec == std::errc() && result.ptr == text.data() + at + 6;
        };
        std::string out;
        out.reserve (text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '\\')
            {
                out += text[i];
                continue;
            }
            unsigned high = 0, low = 0;
            if (! hexAt (i, high) || high < 0xd800 || high > 0xdfff)
            {
                // Any other escape is copied whole, so an escaped backslash never starts one.
                out += text[i];
                if (i + 1 < text.size())
                    out += text[++i];
                continue;
            }
            if (high > 0xdbff || ! hexAt (i + 6, low) || low < 0xdc00 || low > 0xdfff)
                fail ("not valid JSON: \\u" + juce::String::toHexString ((int) high) + " is half of a surrogate pair without its other half");
            const auto c = (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
            out += juce::String::charToString (c).toStdString();
            i += 11;
        }
        return out;
    }
} // namespace

namespace
{
    // The characters the JSON parser will read, as well-formed UTF-8. The parser decodes
    // the text's bytes itself, and takes a stray byte of a broken sequence for some other
    // character (0xB1 for a "1"); checks made on the raw bytes would then see another
    // document than the one parsed.
    std::string decodedText (const juce::String& text)
    {
        std::string out;
        out.reserve ((size_t) text.getNumBytesAsUTF8());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (std::uint32_t) p.getAndAdvance();
            if (c < 0x80)
                out += (char) c;
            else if (c < 0x800)
                out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
            else if (c < 0x10000)
                out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
            else
                out += { (char) (0xf0 | ((c >> 18) & 0x07)), (char) (0x80 | ((c >> 12) & 0x3f)), (char) (0x80 | ((c >> 6) & 0x3f)),
                         (char) (0x80 | (c & 0x3f)) };
        }
        return out;
    }
} // namespace

bool jsonNestingWithin (const juce::String& text, int maxLevels)
{
    try
    {
        checkNesting (decodedText (text), maxLevels);
        return true;
    }
    catch (const JsonPatchError&)
    {
        return false;
    }
}

juce::String patchToJson (Sonavor& engine, const juce::String& presetName, JsonForm form, const juce::String& description,
                          const juce::String& purpose)
{
    auto defaults = std::make_unique<Sonavor>();
    auto* root = new juce::DynamicObject();
    root->setProperty ("format", "sonavor-patch");
    root->setProperty ("name", presetName);
    if (description.isNotEmpty())
        root->setProperty ("description", description);
    if (purpose.isNotEmpty())
        root->setProperty ("purpose", purpose);
    auto* globals = new juce::DynamicObject();
    for (int g = 0; g < (int) std::size (kGlobalNames); ++g)
    {
        const int value = globalFlag (engine.patch(), g)->get();
        if (form == JsonForm::full || value != globalFlag (defaults->patch(), g)->get())
            globals->setProperty (kGlobalNames[g], value);
    }
    if (form == JsonForm::full || globals->getProperties().size() > 0)
        root->setProperty ("globals", juce::var (globals));
    else
        delete globals;
    juce::Array<juce::var> modules;
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (engine.getType (slot) != kNoModule)
            modules.add (slotToJson (engine, slot, form, *defaults));
    root->setProperty ("modules", modules);
    // The JSON writer ends its lines with CR LF; the file form uses LF alone.
    auto text = juce::JSON::toString (juce::var (root)).toStdString();
    text.erase (std::remove (text.begin(), text.end(), '\r'), text.end());
    return juce::String::fromUTF8 (text.c_str(), (int) text.size()) + "\n";
}

JsonPatch patchFromJson (Sonavor& engine, const juce::String& jsonText, PresetFileLoader& loader)
{
    juce::var root;
    const auto utf8 = decodedText (jsonText);
    if ((juce::int64) utf8.size() > kMaxJsonPatchBytes)
        fail ("larger than 16 MiB, not a patch");
    checkNesting (utf8);
    const auto joined = joinSurrogatePairs (utf8);
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (joined.c_str(), (int) joined.size()), root);
    if (parsed.failed())
        fail ("not valid JSON: " + parsed.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false));
    if (objectOf (root) == nullptr || root["format"].toString() != "sonavor-patch")
        fail ("format: not a patch: \"format\" is not \"sonavor-patch\"");
    checkKeys (root, { "format", "name", "description", "purpose", "globals", "modules" }, "");

    JsonPatch result;
    const auto name = member (root, "name", "name");
    if (! name.isString())
        fail ("name: expected a string");
    result.name = name.toString();
    checkLength (result.name.toStdString(), "name");
    for (auto [key, text] : { std::pair { "description", &result.description }, std::pair { "purpose", &result.purpose } })
        if (const auto v = optionalMember (root, key); ! v.isVoid())
        {
            if (! v.isString())
                fail (juce::String (key) + ": expected a string");
            *text = v.toString();
            checkLength (text->toStdString(), key);
        }

    // Globals left out keep their defaults.
    if (const auto globals = optionalMember (root, "globals"); ! globals.isVoid())
    {
        checkKeys (globals, { "flashEn", "globalDelayEn", "globalReverbEn", "rotMinMax", "loadEn", "rateEn" }, "globals");
        for (int g = 0; g < (int) std::size (kGlobalNames); ++g)
            if (const auto v = optionalMember (globals, kGlobalNames[g]); ! v.isVoid())
                *globalFlag (engine.patch(), g) = flagFrom (v, child ("globals", kGlobalNames[g]));
    }

    PatchReader reader (engine, loader);
    int index = 0;
    for (const auto& module : arrayFrom (member (root, "modules", "modules"), "modules"))
    {
        reader.slotFromJson (module, item ("modules", index));
        ++index;
    }
    reader.placeModulesWithoutGrid();
    engine.patch().recomputeActive();
    reader.checkAudible();
    result.warnings = std::move (reader.warnings);
    return result;
}
} // namespace sonavor::presettool
