// What each preset field keeps: a value limited as it is read, or the value as given and
// limited only where it takes effect; both survive a save unchanged.
#include "LegacyV4Writer.h"
#include "PresetTestSupport.h"

#include "presets/ChunkLayout.h"
#include "presets/PresetReaderV4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace sonavor::test
{
namespace
{
    using namespace ChunkId;

    // The value of the chunk with this id, slot and index fields in a version 5 file.
    std::optional<double> writtenValue (const Bytes& file, int id, int slot, const std::vector<int>& fields)
    {
        // Reads four bytes at a byte offset through memcpy, so an offset that is not a multiple of
        // four is still a valid read; the bytes are taken in the machine's own order.
        const auto read32 = [&file] (std::size_t at)
        {
            std::int32_t v;
            std::memcpy (&v, file.data() + at, 4);
            return v;
        };
        const auto& format = chunkFormat (id);
        // Walks the chunks one after another: each starts with a 32-bit size counted from its own
        // start, then its id and slot, so twelve bytes must remain before a chunk's header can be
        // read.
        for (std::size_t p = bodyStart (file); p + 12 <= file.size();)
        {
            const auto size = read32 (p);
            // A size below 8 would leave p where it is or move it back, and the walk would loop,
            // so it ends here.
            if (size < 8)
                break;
            // The given index fields must match in order right after the slot; fields beyond the
            // ones given are not compared.
            bool match = read32 (p + 4) == id && read32 (p + 8) == slot;
            for (std::size_t f = 0; match && f < fields.size(); ++f)
                match = read32 (p + 12 + 4 * f) == fields[f];
            if (match)
            {
                // The value sits after all index fields of the id's format, not only after the
                // ones the caller gave.
                const auto at = p + 12 + 4 * (std::size_t) format.indexFields;
                // Values of other kinds are 32-bit integers widened to double; real values are
                // eight-byte doubles.
                if (format.value != ChunkValue::real)
                    return (double) read32 (at);
                double v;
                std::memcpy (&v, file.data() + at, 8);
                return v;
            }
            p += (std::size_t) size;
        }
        // No chunk matched, or the walk stopped at a bad size; the caller's ASSERT then fails.
        return {};
    }

    // A module chunk with its index fields and a value of the id's kind.
    Bytes moduleChunk (int id, int slot, const std::vector<int>& fields, double value)
    {
        // Builds only the body that follows the id: slot, index fields, value; the id goes
        // separately to chunk().
        ByteWriter payload;
        payload.i32 (slot);
        for (const int f : fields)
            payload.i32 (f);
        // For a non-real kind the cast truncates toward zero, so 2.9 would be written as 2.
        if (chunkFormat (id).value == ChunkValue::real)
            payload.f64 (value);
        else
            payload.i32 ((std::int32_t) value);
        return payload.bytes;
    }
} // namespace

TEST (StoredValueRules, EachFieldKeepsWhatItsRuleSays)
{
    constexpr int slot = 4;
    // Each rule puts one module of the given type in slot 4 with one value; stored is what must be
    // held after the read and what a save must write.
    const struct Rule
    {
        int type, id;
        std::vector<int> fields;
        double value;
        double stored;
        int storedId = -1;  // where an id of earlier builds is stored; its own id otherwise
    } rules[] = {
        // Limited as read: the patch holds and a save writes the limited value.
        { ModuleType::COM, damp, {}, 1.5, 1.0 },            { ModuleType::COM, damp, {}, -0.5, 0.0 },
        { ModuleType::COM, feedback, {}, -1.5, -1.0 },      { ModuleType::COM, feedback, {}, 2.0, 1.0 },
        { ModuleType::COM, delay, {}, 1.5, 1.0 },           { ModuleType::WS, wsMode, {}, 2.0, 1.0 },
        { ModuleType::WS, wsMode, {}, -1.0, 0.0 },          { ModuleType::SVF, reso, {}, 1.5, 1.0 },
        { ModuleType::SVF, svfMode, {}, 7.0, 1.0 },         { ModuleType::NOI, noiseWaveform, {}, 3.0, 1.0 },
        { ModuleType::LFO, lfoWaveform, {}, -2.0, 0.0 },    { ModuleType::GRA, length, {}, 1.5, 1.0 },
        { ModuleType::GRA, start, {}, -3.0, -1.0 },         { ModuleType::DCG, dcLevel, {}, 3.0, 1.0 },
        { ModuleType::DCG, dcLevel, {}, -2.0, -1.0 },       { ModuleType::BCR, bcrRate, {}, 1.5, 1.0 },
        { ModuleType::EFL, efThresh, { 2 }, 1.5, 1.0 },     { ModuleType::EFL, efThresh, { 3 }, -1.5, -1.0 },
        { ModuleType::SAM, msampStart, { 3 }, -2.0, -1.0 }, { ModuleType::SAM, msampLength, { 3 }, 2.0, 1.0 },
        { ModuleType::SAM, msampXfade, { 3 }, 1.5, 1.0 },   { ModuleType::SAM, msampFreq, { 3 }, 3.0e4, 2.0e4 },
        { ModuleType::SAM, msampTune, { 3 }, -5.0, 0.0 },   { ModuleType::WTO, wavetableX, {}, 1.5, 1.0 },
        { ModuleType::WTO, wavetableY, {}, -1.0, 0.0 },     { ModuleType::WTO, wavetableZ, {}, 2.0, 1.0 },
        { ModuleType::WTO, wavetableSpread, {}, 3.0, 2.0 }, { ModuleType::WTO, wavetableNrOscs, {}, 9.0, 4.0 },
        { ModuleType::STE, seqLen, {}, 0.0, 1.0 },          { ModuleType::STE, stepSeqDivFactor, {}, 0.01, 0.05 },
        { ModuleType::STE, stepSeqDivFactor, {}, 200.0, 128.0 },
        { ModuleType::STE, velPatt, {}, 64.0, 0.0 },        { ModuleType::STE, stepSeqFrom, {}, -1.0, 0.0 },
        { ModuleType::PMM, pmmPower, {}, 11.0, 10.0 },      { ModuleType::PMM, pmmTension, {}, 0.0, 0.01 },
        { ModuleType::STE, divFactor, {}, 500.0, 128.0, stepSeqDivFactor },
        { ModuleType::SAM, samplerTuneFreq, {}, 3.0e4, 2.0e4, msampTune },
        { ModuleType::SAM, xfade, {}, 2.0, 1.0, msampXfade },
        // Limited only where they take effect: kept as given.
        { ModuleType::STE, duration, {}, -0.5, -0.5 },      { ModuleType::STE, duration, {}, 1.5, 1.5 },
        { ModuleType::BCR, bcrBits, {}, 64.0, 64.0 },       { ModuleType::BCR, bcrBits, {}, 0.0, 0.0 },
    };
    for (const auto& rule : rules)
    {
        // A rule for an id of earlier builds is checked under its newer id, e.g. divFactor 500
        // must come back as stepSeqDivFactor 128.
        const int storedId = rule.storedId >= 0 ? rule.storedId : rule.id;
        const auto& format = chunkFormat (storedId);
        SCOPED_TRACE (juce::String (chunkName (rule.id)) + " = " + juce::String (rule.value));
        // A fresh engine per rule, so no value from an earlier rule can satisfy a later check.
        auto engine = makeEngine();
        ChunkFile file;
        // The slot's type chunk comes first, then the single chunk under test under the id the
        // rule gives.
        file.ints (ugType, slot, { rule.type }).chunk (rule.id, moduleChunk (rule.id, slot, rule.fields, rule.value));
        ASSERT_TRUE (readPreset (*engine, file.bytes()).body);

        auto fields = rule.fields;
        // Pads to the stored id's index field count, so samplerTuneFreq, written without fields,
        // is looked up as msampTune with field 0.
        fields.resize ((std::size_t) format.indexFields, 0);
        // Flattens the fields as the engine indexes them: f0 * count2 + f1 for two fields, f0 for
        // one, 0 for none; with count2 = 8, fields {2, 3} give 19.
        const int index = fields.empty() ? 0 : fields[0] * (fields.size() > 1 ? format.count2 : 1) + (fields.size() > 1 ? fields[1] : 0);
        const auto held = engine->getParameter (slot, format.parameter, index);
        ASSERT_TRUE (held.has_value());
        // Compared as float, so a value held at float precision still equals the double in the
        // table.
        EXPECT_EQ ((float) *held, (float) rule.stored) << "held in the patch";
        const auto written = writtenValue (writePreset (*engine), storedId, slot, fields);
        ASSERT_TRUE (written.has_value());
        EXPECT_EQ ((float) *written, (float) rule.stored) << "written back";
    }

    // Version 4 files store the comb filter's feedback (their id 75) under the same rule.
    LegacyPatch legacy;
    legacy.slots[(std::size_t) slot].type = ModuleType::COM;
    legacy.slots[(std::size_t) slot].values = { { 74, 1.5 }, { 75, -3.0 } };
    // The bytes stay alive in v4 for the whole read, since the stream is made without a copy of
    // its own.
    const auto v4 = LegacyV4Writer::write (legacy);
    juce::MemoryInputStream stream (v4.data(), v4.size(), false);
    PresetReaderV4 reader;
    juce::String name;
    auto engine = makeEngine();
    // The header must be read first; the body is then read from where the header left the stream.
    ASSERT_TRUE (reader.readHeader (stream, name));
    ASSERT_TRUE (reader.readBody (*engine, stream, stream.getPosition()));
    // 1.5 and -3.0 come back limited to 1.0 and -1.0, as version 5 files do.
    EXPECT_EQ (1.0, engine->getParameter (slot, "damp", 0));
    EXPECT_EQ (-1.0, engine->getParameter (slot, "feedback", 0));
}

TEST (StoredValueRules, InputRoutesAreWrittenRounded)
{
    constexpr int slot = 2;
    // 2.5 is written as 3, so a half goes up.
    const struct { double held; int written; } cases[] = { { 2.6, 3 }, { 2.4, 2 }, { 2.5, 3 }, { 0.4, 0 }, { 24.0, 24 } };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        engine->setType (slot, ModuleType::INP);
        // Index 5 * 2 + 1 is the flat index of fields {5, 1}, which is where the check below looks
        // in the saved file.
        ASSERT_TRUE (engine->setParameter (slot, "inRouteTo", 5 * 2 + 1, c.held));
        EXPECT_EQ (std::optional<double> (c.written), writtenValue (writePreset (*engine), inRouteTo, slot, { 5, 1 }))
            << c.held;
    }
}
} // namespace sonavor::test
