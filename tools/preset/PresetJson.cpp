// Patch <-> JSON: every stored value of a patch by name, reals kept bit for bit.
#include "tools/preset/PresetJson.h"

#include "engine/Catalog.h"
#include "engine/Sonavor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sonavor::presettool
{
namespace
{
    [[noreturn]] void fail (const juce::String& reason) { throw JsonPatchError (reason.toStdString()); }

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
    double realFrom (const juce::var& v, const juce::String& where, Width width = Width::float32)
    {
        if (v.isInt() || v.isInt64())
            return (double) (juce::int64) v;
        // Hand-written patches may give plain JSON numbers; the tool itself writes strings.
        if (v.isDouble())
            return (double) v;
        if (! v.isString())
            fail (where + ": expected a number as a string");
        const auto text = v.toString().toStdString();
        const char* end = text.data() + text.size();
        double value = 0.0;
        const auto result = std::from_chars (text.data(), end, value);
        if (result.ec != std::errc() || result.ptr != end)
            fail (where + ": \"" + v.toString() + "\" is not a number");
        if (width == Width::float64)
            return value;
        float narrow = 0.0f;
        const auto narrowResult = std::from_chars (text.data(), end, narrow);
        if (narrowResult.ec == std::errc() && narrowResult.ptr == end && shortestText (narrow) == text)
            return (double) narrow;
        return value;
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
        if (! object.isObject() || ! object.hasProperty (name))
            fail (where + ": missing \"" + name + "\"");
        return object[name];
    }

    // A member a hand-written patch may leave out: void when absent, so the engine's
    // default stays.
    juce::var optionalMember (const juce::var& object, const char* name)
    {
        return object.isObject() && object.hasProperty (name) ? object[name] : juce::var();
    }

    // Members that are lists default to none.
    const juce::Array<juce::var>& listMember (const juce::var& object, const char* name, const juce::String& where);

    int targetByName (const juce::String& name, const juce::String& where)
    {
        for (int t = 0; t < kNumTargets; ++t)
            if (name == catalog::targetName (t))
                return t;
        fail (where + ": unknown target \"" + name + "\"");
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
        fail (where + ": unknown output \"" + v.toString() + "\"");
    }

    int typeByName (const juce::String& name)
    {
        for (int type = 0; type < kNumModuleTypes; ++type)
            if (name == catalog::moduleShortName (type))
                return type;
        return -1;
    }

    // JSON view of one stored parameter value; void when the processor does not answer.
    juce::var parameterValue (Sonavor& engine, int slot, const StoredParameter& p, int index)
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
        return p.kind == ValueKind::doubleValue ? doubleText (*value) : realText (*value);
    }

    juce::var slotToJson (Sonavor& engine, int slot)
    {
        const auto& patch = engine.patch();
        const int type = engine.getType (slot);
        auto* object = new juce::DynamicObject();
        object->setProperty ("slot", slot);
        object->setProperty ("type", juce::String (catalog::moduleShortName (type)));
        object->setProperty ("typeCode", type);
        juce::Array<juce::var> grid { patch.gridColumn (slot), patch.gridRow (slot) };
        object->setProperty ("grid", grid);

        auto* parameters = new juce::DynamicObject();
        for (const auto& p : catalog::storedParameters (type))
        {
            const int count = p.count1 * p.count2;
            if (count == 1)
            {
                if (auto v = parameterValue (engine, slot, p, 0); ! v.isVoid())
                    parameters->setProperty (p.id, v);
                continue;
            }
            juce::Array<juce::var> values;
            for (int i = 0; i < count; ++i)
                values.add (parameterValue (engine, slot, p, i));
            parameters->setProperty (p.id, values);
        }
        object->setProperty ("parameters", juce::var (parameters));

        juce::Array<juce::var> connections;
        juce::String follow;  // one digit per slot, 0 or 1
        for (int i = 0; i < kNumSlots; ++i)
        {
            if (patch.ovrr[slot][i] != 0)
                connections.add (i);
            follow << (patch.follow[slot][i] != 0 ? "1" : "0");
        }
        object->setProperty ("connections", connections);

        juce::Array<juce::var> receives, sends;
        for (int t = 0; t < kNumTargets; ++t)
            if (patch.modParam[slot][t] != 0)
            {
                auto* route = new juce::DynamicObject();
                route->setProperty ("target", targetText (t));
                route->setProperty ("scaling", realText (patch.scalingModParam[slot][t]));
                receives.add (juce::var (route));
            }
        for (int m = 0; m < kMaxOutputs; ++m)
            for (int t = 0; t < kNumTargets; ++t)
                if (patch.modTarget[slot][m][t] != 0)
                {
                    auto* route = new juce::DynamicObject();
                    route->setProperty ("output", outputText (type, m));
                    route->setProperty ("target", targetText (t));
                    route->setProperty ("scaling", realText (patch.scalingModTarget[slot][m][t]));
                    sends.add (juce::var (route));
                }
        object->setProperty ("receives", receives);
        object->setProperty ("sends", sends);

        // Fields kept for older products; stored, never applied.
        auto* legacy = new juce::DynamicObject();
        legacy->setProperty ("isLeader", (int) patch.isLeader[slot].get());
        legacy->setProperty ("modBrightness", (int) patch.modBrightness[slot].get());
        legacy->setProperty ("soloMode", (int) patch.soloMode[slot].get());
        legacy->setProperty ("wantMidiNote", (int) patch.wantMidiNote[slot].get());
        legacy->setProperty ("follow", follow);
        auto* depth = new juce::DynamicObject();
        // Only the depths that differ from the default 1 (bit for bit, so -0 and NaN stay).
        for (int i = 0; i < kNumSlots; ++i)
            if (const float d = patch.depth[slot][i]; ! isDefaultDepth (d))
                depth->setProperty (juce::String (i), realText (d));
        legacy->setProperty ("depth", juce::var (depth));
        object->setProperty ("legacy", juce::var (legacy));
        return juce::var (object);
    }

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

    void setParameterFromJson (Sonavor& engine, int slot, const StoredParameter& p, int index, const juce::var& v,
                               const juce::String& where)
    {
        if (v.isVoid())
            return;
        if (p.kind == ValueKind::text)
        {
            if (! v.isString())
                fail (where + ": expected a string");
            engine.processor (engine.getType (slot)).setTextParameter (slot, p.id, index, v.toString().toStdString());
            return;
        }
        const double value = (p.kind == ValueKind::intValue || p.kind == ValueKind::flag) ? (double) intFrom (v, where)
                             : p.kind == ValueKind::doubleValue                           ? realFrom (v, where, Width::float64)
                                                                                          : realFrom (v, where);
        engine.setParameter (slot, p.id, index, value);
    }

    int typeFrom (const juce::var& object, const juce::String& where)
    {
        // The tool writes both; a hand-written patch may give either.
        const auto name = optionalMember (object, "type");
        const auto code = optionalMember (object, "typeCode");
        if (code.isVoid())
        {
            if (name.isVoid())
                fail (where + ": missing \"type\" or \"typeCode\"");
            const int type = typeByName (name.toString());
            if (type < 0)
                fail (where + ": unknown type \"" + name.toString() + "\"");
            return type;
        }
        const int type = intFrom (code, where + " typeCode");
        if (! isModuleType (type))
            fail (where + ": type code " + juce::String (type) + " outside 0.." + juce::String (kNumModuleTypes - 1));
        if (! name.isVoid() && typeByName (name.toString()) != type)
            fail (where + ": type \"" + name.toString() + "\" does not match type code " + juce::String (type));
        return type;
    }

    void gridFromJson (PatchModel& patch, int slot, const juce::var& object, const juce::String& where)
    {
        const auto value = optionalMember (object, "grid");
        if (value.isVoid())
            return;
        const auto& grid = arrayFrom (value, where + " grid");
        if (grid.size() != 2)
            fail (where + " grid: expected [column, row]");
        const int column = intFrom (grid[0], where + " grid"), row = intFrom (grid[1], where + " grid");
        if (column == -1 && row == -1)
            return;
        if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows)
            fail (where + " grid: cell " + juce::String (column) + "," + juce::String (row) + " outside the grid");
        patch.place (slot, column, row);
    }

    void parametersFromJson (Sonavor& engine, int slot, int type, const juce::var& object, const juce::String& where)
    {
        const auto parameters = optionalMember (object, "parameters");
        if (parameters.isVoid())
            return;
        if (! parameters.isObject())
            fail (where + " parameters: expected an object");
        for (const auto& property : parameters.getDynamicObject()->getProperties())
        {
            const auto id = property.name.toString();
            const juce::String at = where + " parameter " + id;
            const StoredParameter* found = nullptr;
            for (const auto& p : catalog::storedParameters (type))
                if (id == p.id)
                    found = &p;
            if (found == nullptr)
                fail (at + ": not a parameter of " + catalog::moduleShortName (type));
            const int count = found->count1 * found->count2;
            if (count == 1)
            {
                setParameterFromJson (engine, slot, *found, 0, property.value, at);
                continue;
            }
            const auto& values = arrayFrom (property.value, at);
            if (values.size() != count)
                fail (at + ": expected " + juce::String (count) + " values, found " + juce::String (values.size()));
            for (int i = 0; i < count; ++i)
                setParameterFromJson (engine, slot, *found, i, values[i], at + "[" + juce::String (i) + "]");
        }
    }

    // A route's scaling; 1 when a hand-written route leaves it out.
    float scalingFrom (const juce::var& route, const juce::String& where)
    {
        const auto v = optionalMember (route, "scaling");
        return v.isVoid() ? 1.0f : (float) realFrom (v, where + " scaling");
    }

    void routesFromJson (PatchModel& patch, int slot, int type, const juce::var& object, const juce::String& where)
    {
        // Connections are symmetric; a hand-written patch may list a pair on one side only.
        for (const auto& other : listMember (object, "connections", where + " connections"))
        {
            const auto peer = (size_t) slotIndexFrom (other, where + " connections");
            patch.ovrr[slot][peer] = 1;
            patch.ovrr[peer][(size_t) slot] = 1;
        }
        for (const auto& route : listMember (object, "receives", where + " receives"))
        {
            const int t = targetByName (member (route, "target", where + " receive").toString(), where + " receive");
            patch.modParam[slot][t] = 1;
            patch.scalingModParam[slot][t] = scalingFrom (route, where + " receive");
        }
        for (const auto& route : listMember (object, "sends", where + " sends"))
        {
            const int m = outputFrom (type, member (route, "output", where + " send"), where + " send");
            const int t = targetByName (member (route, "target", where + " send").toString(), where + " send");
            patch.modTarget[slot][m][t] = 1;
            patch.scalingModTarget[slot][m][t] = scalingFrom (route, where + " send");
        }
    }

    // Fields kept for older products; each one may be left out and keeps its default.
    void legacyFromJson (PatchModel& patch, int slot, const juce::var& object, const juce::String& where)
    {
        const auto legacy = optionalMember (object, "legacy");
        if (legacy.isVoid())
            return;
        const juce::String at = where + " legacy";
        if (! legacy.isObject())
            fail (at + ": expected an object");
        const std::pair<const char*, PatchModel::Flag*> flags[] = { { "isLeader", &patch.isLeader[slot] },
                                                                     { "modBrightness", &patch.modBrightness[slot] },
                                                                     { "soloMode", &patch.soloMode[slot] },
                                                                     { "wantMidiNote", &patch.wantMidiNote[slot] } };
        for (const auto& [name, flag] : flags)
            if (const auto v = optionalMember (legacy, name); ! v.isVoid())
                *flag = flagFrom (v, at + " " + name);
        if (const auto value = optionalMember (legacy, "follow"); ! value.isVoid())
        {
            const auto follow = value.toString();
            if (follow.length() != kNumSlots || ! follow.containsOnly ("01"))
                fail (at + " follow: expected " + juce::String (kNumSlots) + " digits 0 or 1");
            for (int i = 0; i < kNumSlots; ++i)
                patch.follow[slot][(size_t) i] = (std::uint8_t) (follow[i] == '1');
        }
        const auto depth = optionalMember (legacy, "depth");
        if (depth.isVoid())
            return;
        if (! depth.isObject())
            fail (at + " depth: expected an object");
        for (const auto& property : depth.getDynamicObject()->getProperties())
        {
            const int other = slotIndexFrom (property.name.toString().getIntValue(), at + " depth");
            if (property.name.toString() != juce::String (other))
                fail (at + " depth: \"" + property.name.toString() + "\" is not a slot number");
            patch.depth[slot][other] = (float) realFrom (property.value, at + " depth");
        }
    }

    void slotFromJson (Sonavor& engine, const juce::var& object, std::array<bool, kNumSlots>& seen)
    {
        const int slot = slotIndexFrom (member (object, "slot", "module"), "module");
        const juce::String where = "slot " + juce::String (slot);
        if (seen[(size_t) slot])
            fail (where + ": described twice");
        seen[(size_t) slot] = true;

        const int type = typeFrom (object, where);
        engine.setType (slot, type);
        gridFromJson (engine.patch(), slot, object, where);
        parametersFromJson (engine, slot, type, object, where);
        routesFromJson (engine.patch(), slot, type, object, where);
        legacyFromJson (engine.patch(), slot, object, where);
    }
} // namespace

juce::String patchToJson (Sonavor& engine, const juce::String& presetName)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("format", "sonavor-patch");
    root->setProperty ("name", presetName);
    auto* globals = new juce::DynamicObject();
    for (int g = 0; g < (int) std::size (kGlobalNames); ++g)
        globals->setProperty (kGlobalNames[g], (int) globalFlag (engine.patch(), g)->get());
    root->setProperty ("globals", juce::var (globals));
    juce::Array<juce::var> modules;
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (engine.getType (slot) != kNoModule)
            modules.add (slotToJson (engine, slot));
    root->setProperty ("modules", modules);
    // The JSON writer ends its lines with CR LF; the file form uses LF alone.
    auto text = juce::JSON::toString (juce::var (root)).toStdString();
    text.erase (std::remove (text.begin(), text.end(), '\r'), text.end());
    return juce::String::fromUTF8 (text.c_str(), (int) text.size()) + "\n";
}

juce::String patchFromJson (Sonavor& engine, const juce::String& jsonText)
{
    juce::var root;
    const auto parsed = juce::JSON::parse (jsonText, root);
    if (parsed.failed())
        fail ("not valid JSON: " + parsed.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false));
    if (! root.isObject() || root["format"].toString() != "sonavor-patch")
        fail ("not a patch: \"format\" is not \"sonavor-patch\"");
    const auto name = member (root, "name", "patch");
    if (! name.isString())
        fail ("patch: \"name\" is not a string");

    // Globals left out keep their defaults.
    const auto globals = optionalMember (root, "globals");
    for (int g = 0; g < (int) std::size (kGlobalNames); ++g)
        if (const auto v = optionalMember (globals, kGlobalNames[g]); ! v.isVoid())
            *globalFlag (engine.patch(), g) = flagFrom (v, juce::String ("globals ") + kGlobalNames[g]);

    std::array<bool, kNumSlots> seen {};
    for (const auto& module : arrayFrom (member (root, "modules", "patch"), "modules"))
        slotFromJson (engine, module, seen);
    engine.patch().recomputeActive();
    return name.toString();
}
} // namespace sonavor::presettool
