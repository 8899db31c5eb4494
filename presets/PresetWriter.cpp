// The version 5 preset writer: header, per-slot chunks in their fixed order, globals.
#include "presets/PresetWriter.h"

#include "engine/Sonavor.h"
#include "presets/ChunkLayout.h"
#include "presets/PresetStream.h"

#include <cmath>
#include <limits>

namespace sonavor
{
namespace
{
    // A stored value as the int a chunk holds: truncated, NaN as 0, limited to the int range.
    std::int32_t toInt32 (double value) noexcept
    {
        // Examples: NaN gives 0, 3e9 gives 2147483647, -5e9 gives -2147483648, and -2.7 truncates
        // toward zero to -2; the range checks come first so the final cast only ever sees a value
        // inside the int range.
        if (std::isnan (value))
            return 0;
        if (value >= (double) std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (value <= (double) std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return (std::int32_t) value;
    }

    // Writes the chunks of one body and keeps the per-id statistics.
    class ChunkWriter
    {
    public:
        // counts and bytes are the PresetWriterV5 statistics arrays, held by reference, so they
        // must outlive this writer and they keep adding across bodies.
        ChunkWriter (juce::OutputStream& stream, std::array<int, kNumChunkIds>& counts,
                     std::array<int, kNumChunkIds>& bytes) noexcept
            : out (stream), counts (counts), bytes (bytes)
        {
        }

        // Size placeholder, id and (for module chunks) the slot; the caller writes the
        // index fields and the value, then calls end.
        void begin (int id, int slot)
        {
            // The id and the stream position of the size field are kept so that end can go back
            // and fill in the real size.
            chunkId = id;
            chunkStart = out.position();
            // A 0 placeholder for the size, overwritten by end once the payload is written.
            out.writeInt (0);
            out.writeInt (id);
            if (slot >= 0)
                out.writeInt (slot);
        }

        void end()
        {
            // The size counts every byte from the size field itself to the end of the payload. An
            // intChunk with a slot is 4+4+4+4 = 16 bytes; one with slot -1 has no slot field and
            // is 12 bytes.
            const auto chunkEnd = out.position();
            const auto size = (int) (chunkEnd - chunkStart);
            // This needs a stream that can seek backward. Returning to chunkEnd afterwards makes
            // the next chunk append after this one instead of overwriting it.
            out.setPosition (chunkStart);
            out.writeInt (size);
            out.setPosition (chunkEnd);
            // chunkId indexes the arrays without a check, so every id passed to begin must be
            // below kNumChunkIds.
            ++counts[(size_t) chunkId];
            bytes[(size_t) chunkId] += size;
        }

        void intChunk (int id, int slot, std::int32_t value)
        {
            begin (id, slot);
            out.writeInt (value);
            end();
        }

        // With a slot this is 20 bytes: size, id, slot, index and value.
        void indexedInt (int id, int slot, int index, std::int32_t value)
        {
            begin (id, slot);
            out.writeInt (index);
            out.writeInt (value);
            end();
        }

        // With a slot this is 24 bytes, because the value is an 8-byte double.
        void indexedDouble (int id, int slot, int index, double value)
        {
            begin (id, slot);
            out.writeInt (index);
            out.writeDouble (value);
            end();
        }

        // Public so SlotWriter can write payloads of its own shape between begin and end, as
        // modTarget and networkPos do.
        PresetOutput out;

    private:
        std::array<int, kNumChunkIds>& counts;
        std::array<int, kNumChunkIds>& bytes;
        int chunkId = 0;
        juce::int64 chunkStart = 0;
    };

    // Writes one slot's chunks.
    class SlotWriter
    {
    public:
        // The module type is read once here, and every choice in write and writeGroup depends on
        // it.
        SlotWriter (Sonavor& e, ChunkWriter& w, int s) noexcept
            : engine (e), patch (e.patch()), writer (w), slot (s), type (e.getType (s))
        {
        }

        // Chunks go into the stream in exactly this order: type, leader flag, the common chunks,
        // the type's groups, frequency, the GRA-only chunks, solo, MIDI note.
        void write()
        {
            using namespace ChunkId;
            writer.intChunk (ugType, slot, type);
            writer.intChunk (isLeader, slot, flagOf (patch.isLeader[slot]));
            writeCommon();
            for (const auto& group : moduleChunkGroups (type))
                writeGroup (group);
            if (storesFrequency (type))
            {
                writeParameterChunk (freq, 0, 0);
                writeParameterChunk (freqFine, 0, 0);
            }
            if (type == ModuleType::GRA)
            {
                writeParameterChunk (length, 0, 0);
                writeParameterChunk (start, 0, 0);
            }
            writer.intChunk (soloMode, slot, flagOf (patch.soloMode[slot]));
            writer.intChunk (wantMidiNote, slot, flagOf (patch.wantMidiNote[slot]));
        }

    private:
        // Folds any nonzero byte to 1, so a stored 7 is written as 1.
        static std::int32_t flagOf (std::uint8_t value) noexcept { return value != 0 ? 1 : 0; }

        void writeCommon()
        {
            using namespace ChunkId;
            // One follow chunk is written per slot, zeros included, so there are always kNumSlots
            // of them.
            for (int i = 0; i < kNumSlots; ++i)
                writer.indexedInt (follow, slot, i, flagOf (patch.follow[slot][i]));
            // Only set targets are written. Each one gives a pair: modTarget with value 1, then
            // scalingModTarget with its double. Unset targets leave no chunk.
            for (int m = 0; m < kMaxOutputs; ++m)
                for (int t = 0; t < kNumTargets; ++t)
                    if (patch.modTarget[slot][m][t] != 0)
                    {
                        writer.begin (modTarget, slot);
                        writer.out.writeInt (m);
                        writer.out.writeInt (t);
                        writer.out.writeInt (1);
                        writer.end();
                        writer.begin (scalingModTarget, slot);
                        writer.out.writeInt (m);
                        writer.out.writeInt (t);
                        writer.out.writeDouble (patch.scalingModTarget[slot][m][t]);
                        writer.end();
                    }
            // The same pairing as for targets: a modParam flag chunk followed by its scaling, and
            // only for set parameters.
            for (int t = 0; t < kNumTargets; ++t)
                if (patch.modParam[slot][t] != 0)
                {
                    writer.indexedInt (modParam, slot, t, 1);
                    writer.indexedDouble (scalingModParam, slot, t, patch.scalingModParam[slot][t]);
                }
            for (int i = 0; i < kNumSlots; ++i)
                writer.indexedInt (ovrr, slot, i, flagOf (patch.ovrr[slot][i]));
            // Two ints at once, so this uses begin and end directly. It is 20 bytes.
            writer.begin (networkPos, slot);
            writer.out.writeInt (patch.gridColumn (slot));  // -1, -1 when not on the grid
            writer.out.writeInt (patch.gridRow (slot));
            writer.end();
            writer.intChunk (modBrightness, slot, flagOf (patch.modBrightness[slot]));
            for (int i = 0; i < kNumSlots; ++i)
                writer.indexedDouble (depth, slot, i, patch.depth[slot][i]);
        }

        void writeGroup (const ChunkGroup& group)
        {
            using namespace ChunkId;
            // A plug-in slot with no instance skips every group, but its frequency and flag chunks
            // are still written.
            if (type == ModuleType::VST && ! pluginLoaded())
                return;
            // For each index pair, every id of the group is written in turn before the indices
            // move on.
            for (int i1 = 0; i1 < group.count1; ++i1)
                for (int i2 = 0; i2 < group.count2; ++i2)
                    for (const int id : group.ids)
                        writeParameterChunk (id, i1, i2);
        }

        // A plug-in slot stores its plug-in only while an instance is loaded.
        bool pluginLoaded()
        {
            const auto name = engine.processor (type).getTextParameter (slot, "vstFileOrId", 0);
            return name.has_value() && ! name->empty();
        }

        void writeParameterChunk (int id, int i1, int i2)
        {
            const auto& format = chunkFormat (id);
            // The parameter index flattens the two indices row-major. For example, with count2 4,
            // i1 2 and i2 3, the index is 2*4+3 = 11.
            const int index = i1 * format.count2 + i2;
            writer.begin (id, slot);
            // indexFields decides how many of i1 and i2 go into the chunk. The flattened index is
            // used for the lookup either way.
            if (format.indexFields >= 1)
                writer.out.writeInt (i1);
            if (format.indexFields >= 2)
                writer.out.writeInt (i2);

            switch (format.value)
            {
                case ChunkValue::text:
                    // A missing text parameter is written as an empty string, which is just the
                    // zero byte.
                    writer.out.writeString (engine.processor (type).getTextParameter (slot, format.parameter, index).value_or (""));
                    break;
                case ChunkValue::real:
                    // The MIDI module's modulation factor is not used; it is stored as 0.
                    writer.out.writeDouble (id == ChunkId::midiModFactor ? 0.0 : parameter (format, index, 0.0));
                    break;
                case ChunkValue::flag:
                    // Any nonzero value is written as 1.
                    writer.out.writeInt (parameter (format, index, 0.0) != 0.0 ? 1 : 0);
                    break;
                default:
                {
                    // No plug-in program without an instance.
                    double value = parameter (format, index, id == ChunkId::vstProgramNum ? -1.0 : 0.0);
                    // An input's route is held as a float and stored as the nearest
                    // destination number: add 0.5, then truncate.
                    if (id == ChunkId::inRouteTo)
                        value += 0.5;
                    // Rounding example for inRouteTo: 2.6 becomes 3.1, which truncates to 3; 2.4
                    // becomes 2.9, which truncates to 2. A missing vstProgramNum is written as -1.
                    writer.out.writeInt (toInt32 (value));
                    break;
                }
            }
            writer.end();
        }

        double parameter (const ChunkFormat& format, int index, double fallback) const
        {
            return engine.getParameter (slot, format.parameter, index).value_or (fallback);
        }

        Sonavor& engine;
        const PatchModel& patch;
        ChunkWriter& writer;
        const int slot;
        const int type;
    };
} // namespace

// The version and id-count constants have their top bit set. The int32 cast keeps that bit
// pattern, so they are written as negative ints.
void PresetWriterV5::writeHeader (juce::OutputStream& stream, const juce::String& presetName)
{
    PresetOutput out (stream);
    out.writeString (kMagic);
    out.writeInt ((std::int32_t) kFormatVersion);
    out.writeInt ((std::int32_t) kChunkIdCount);
    // writeString stops at the first zero byte, so a name with an embedded zero is cut there.
    out.writeString (presetName.toStdString());
}

void PresetWriterV5::writeBody (Sonavor& patch, juce::OutputStream& stream)
{
    // The statistics are not cleared here. They keep adding across bodies until zeroStatistics is
    // called.
    ChunkWriter writer (stream, counts, bytes);
    // Empty slots (kNoModule) write no chunks at all.
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (patch.getType (slot) != kNoModule)
            SlotWriter (patch, writer, slot).write();

    const auto& p = patch.patch();
    const std::pair<int, std::uint8_t> globals[] = {
        { ChunkId::flashEn, p.flashEn },     { ChunkId::globalDelayEn, p.globalDelayEn },
        { ChunkId::globalReverbEn, p.globalReverbEn }, { ChunkId::rotMinMax, p.rotMinMax },
        { ChunkId::loadEn, p.loadEn },       { ChunkId::rateEn, p.rateEn },
    };
    // The globals pass slot -1, so their chunks have no slot field; each is 12 bytes with its
    // value folded to 0 or 1.
    for (const auto& [id, value] : globals)
        writer.intChunk (id, -1, value != 0 ? 1 : 0);
}

void PresetWriterV5::zeroStatistics() noexcept
{
    counts.fill (0);
    bytes.fill (0);
}

int PresetWriterV5::chunkCount (int id) const noexcept
{
    // An id outside 0..kNumChunkIds-1 reads as 0 instead of indexing past the arrays.
    return id >= 0 && id < kNumChunkIds ? counts[(size_t) id] : 0;
}

int PresetWriterV5::chunkBytes (int id) const noexcept
{
    return id >= 0 && id < kNumChunkIds ? bytes[(size_t) id] : 0;
}

void PresetWriterV5::logStatistics() const
{
    // Ids with no chunks written are left out of the log.
    for (int id = 0; id < kNumChunkIds; ++id)
        if (counts[(size_t) id] != 0)
            juce::Logger::writeToLog (juce::String::formatted ("\t\t%s: %d chunks (%d bytes)", chunkName (id),
                                                               counts[(size_t) id], bytes[(size_t) id]));
}
} // namespace sonavor
