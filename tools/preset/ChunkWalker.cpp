// Chunk walk over a version 5 preset image, driven by the chunk format tables.
#include "tools/preset/ChunkWalker.h"

#include "engine/EngineConstants.h"
#include "presets/ChunkIds.h"
#include "presets/ChunkLayout.h"
#include "presets/PresetStream.h"
#include "presets/PresetWriter.h"

#include "presets/TextExcerpt.h"

#include <charconv>
#include <cstring>

namespace sonavor::presettool
{
namespace
{
    // Each chunk starts with a 4-byte size and a 4-byte id, and the size counts these 8 bytes as
    // well, so any size below 8 is reported as a problem.
    constexpr int kChunkHeaderBytes = 8;  // size and id

    // Little-endian reads that report a cut instead of reading past the end.
    class ImageReader
    {
    public:
        // Keeps a reference to the image, which must outlive the reader; reading starts at byte 0.
        explicit ImageReader (const std::vector<std::uint8_t>& image) noexcept : bytes (image) {}

        std::int64_t position() const noexcept { return pos; }
        std::int64_t size() const noexcept { return (std::int64_t) bytes.size(); }
        // No bounds check: a later read past the end fails, and position() may then exceed size().
        void seek (std::int64_t p) noexcept { pos = p; }

        // The 4 bytes are read unsigned and reinterpreted as signed, so 0xffffffff gives -1; on a
        // cut, v and the position stay unchanged.
        bool readInt (std::int32_t& v) noexcept
        {
            std::uint32_t u = 0;
            if (! take (&u, 4))
                return false;
            v = (std::int32_t) u;
            return true;
        }

        // The 8 bytes are copied bit for bit into the double, not converted from an integer.
        bool readDouble (double& v) noexcept
        {
            std::uint64_t u = 0;
            if (! take (&u, 8))
                return false;
            std::memcpy (&v, &u, 8);
            return true;
        }

        // Up to and without the zero byte; false when no zero byte follows.
        bool readString (std::string& s)
        {
            // A zero byte must follow before the image ends; the position then moves past it, so
            // "ab" and its zero byte consume 3 bytes. At the very end the search covers no bytes
            // and the read fails.
            const auto* begin = bytes.data() + pos;
            const auto* end = bytes.data() + bytes.size();
            const auto* zero = static_cast<const std::uint8_t*> (std::memchr (begin, 0, (size_t) (end - begin)));
            if (zero == nullptr)
                return false;
            s.assign (reinterpret_cast<const char*> (begin), (size_t) (zero - begin));
            pos += (zero - begin) + 1;
            return true;
        }

    private:
        bool take (void* out, int n) noexcept
        {
            // At position 6 of an 8-byte image a 4-byte read fails and leaves the position at 6.
            if (pos + n > size())
                return false;
            // Little-endian file on a little-endian board and host.
            std::memcpy (out, bytes.data() + pos, (size_t) n);
            pos += n;
            return true;
        }

        const std::vector<std::uint8_t>& bytes;
        std::int64_t pos = 0;
    };

    // The shortest text that reads back as the same double.
    std::string realText (double v)
    {
        char buffer[64];
        const auto r = std::to_chars (buffer, buffer + sizeof (buffer), v);
        return std::string (buffer, r.ptr);
    }

    // Prefix for messages tied to a chunk, as "at byte 42: ".
    std::string at (std::int64_t offset) { return "at byte " + std::to_string (offset) + ": "; }

    // The header is a zero-terminated magic string, version, chunk id count and zero-terminated
    // name; any failure adds one problem and returns false, leaving headerRead false so no chunk
    // is read.
    bool readHeader (ImageReader& in, WalkResult& result)
    {
        std::string magic;
        if (! in.readString (magic))
        {
            result.problems.push_back ("not a version 5 preset: file cut inside the header");
            return false;
        }
        if (magic != PresetWriterV5::kMagic)
        {
            result.problems.push_back ("not a version 5 preset: no \"sonavor\" header");
            return false;
        }
        std::int32_t version = 0, count = 0;
        if (! in.readInt (version) || ! in.readInt (count) || ! in.readString (result.header.name))
        {
            result.problems.push_back ("file cut inside the header");
            return false;
        }
        // An overlong name stops the walk and is cut to an excerpt so messages and dumps stay
        // short.
        if (result.header.name.size() > kMaxPresetStringBytes)
        {
            result.problems.push_back ("preset name of " + std::to_string (result.header.name.size()) + " bytes, longer than "
                                       + std::to_string (kMaxPresetStringBytes));
            result.header.name = textExcerpt (result.header.name);
            return false;
        }
        // Version and count are stored before the version check; the message masks the top bit, so
        // a negative version prints as a non-negative number.
        result.header.version = (std::uint32_t) version;
        result.header.chunkIdCount = (std::uint32_t) count;
        if (result.header.version != PresetWriterV5::kFormatVersion)
        {
            result.problems.push_back ("not a version 5 preset: format version " + std::to_string (version & 0x7fffffff));
            return false;
        }
        result.headerRead = true;
        return true;
    }

    // The value after the index fields; false when the file ends inside it.
    bool readValue (ImageReader& in, ChunkValue kind, std::string& value)
    {
        std::int32_t i = 0;
        double a = 0.0, b = 0.0;
        // Integers and flags print in decimal, reals as their shortest text, pairs separated by a
        // space, strings in double quotes; kinds with no value read nothing and leave the value
        // empty.
        switch (kind)
        {
            case ChunkValue::integer:
            case ChunkValue::flag:
                if (! in.readInt (i))
                    return false;
                value = std::to_string (i);
                return true;
            case ChunkValue::real:
                if (! in.readDouble (a))
                    return false;
                value = realText (a);
                return true;
            case ChunkValue::realPair:
                if (! in.readDouble (a) || ! in.readDouble (b))
                    return false;
                value = realText (a) + " " + realText (b);
                return true;
            case ChunkValue::text:
                if (! in.readString (value))
                    return false;
                value = "\"" + value + "\"";
                return true;
            default:
                return true;
        }
    }

    // One chunk; false when the walk cannot go on past it.
    bool readChunk (ImageReader& in, WalkResult& result)
    {
        ChunkEntry chunk;
        // The offset is taken before the header is read, so messages and the size arithmetic refer
        // to the chunk's first byte.
        chunk.offset = in.position();
        if (! in.readInt (chunk.size) || ! in.readInt (chunk.id))
        {
            result.problems.push_back (at (chunk.offset) + "file cut inside a chunk header");
            return false;
        }
        // The sum is 64-bit, so a large size cannot overflow: a chunk at byte 100 with size 20
        // ends at 120 and, in a 110-byte image, runs past the end.
        const auto chunkEnd = chunk.offset + chunk.size;
        const bool sizeFollowable = chunk.size >= kChunkHeaderBytes && chunkEnd <= in.size();
        if (chunk.size < kChunkHeaderBytes)
            result.problems.push_back (at (chunk.offset) + "chunk " + std::to_string (chunk.id) + " has size "
                                       + std::to_string (chunk.size) + ", below 8");
        else if (chunkEnd > in.size())
            result.problems.push_back (at (chunk.offset) + "chunk " + std::to_string (chunk.id) + " of size "
                                       + std::to_string (chunk.size) + " runs past the end of the file");

        // An unknown id is recorded without slot, fields or value.
        const auto& format = chunkFormat (chunk.id);
        if (! format.isKnown())
        {
            // Ids inside the name table that this system does not use are names of older
            // products' settings: a conforming file may hold them and readers skip them.
            // Only ids outside the table are faults.
            if (chunk.id < 0 || chunk.id >= kNumChunkIds)
                result.warnings.push_back (at (chunk.offset) + "unknown chunk id " + std::to_string (chunk.id) + ", skipped by its size");
            result.chunks.push_back (chunk);
            in.seek (chunkEnd);
            // Seeking to the end of a chunk smaller than 8 bytes would land back on or before its
            // own header, and past the end there is nothing more to read, so the walk goes on only
            // when the size is followable.
            return sizeFollowable;
        }

        chunk.global = format.global;
        // Global chunks have no slot field, and short-circuiting leaves it unread; once any read
        // fails, the remaining fields are not read.
        bool complete = format.global || in.readInt (chunk.slot);
        for (int f = 0; complete && f < format.indexFields; ++f)
        {
            std::int32_t v = 0;
            complete = in.readInt (v);
            chunk.fields.push_back (v);
        }
        complete = complete && readValue (in, format.value, chunk.value);
        // Text values carry the two quotes readValue added, hence the +2 here and the -2 in the
        // message.
        if (complete && chunk.value.size() > kMaxPresetStringBytes + 2)
        {
            result.problems.push_back (at (chunk.offset) + chunkName (chunk.id) + " holds a string of "
                                       + std::to_string (chunk.value.size() - 2) + " bytes, longer than "
                                       + std::to_string (kMaxPresetStringBytes));
            chunk.value = textExcerpt (chunk.value);
        }
        if (! complete)
        {
            result.problems.push_back (at (chunk.offset) + "file cut inside chunk " + std::to_string (chunk.id) + " ("
                                       + chunkName (chunk.id) + ")");
            return false;
        }
        // A slot or index out of range is only a warning: the chunk is still recorded and the walk
        // goes on.
        if (! format.global && (chunk.slot < 0 || chunk.slot >= kNumSlots))
            result.warnings.push_back (at (chunk.offset) + chunkName (chunk.id) + " for slot " + std::to_string (chunk.slot)
                                       + ", outside 0.." + std::to_string (kNumSlots - 1) + ", ignored");
        // Index fields that are missing count as 0 for this check.
        if (format.isModuleParameter()
            && ! format.indicesValid (chunk.fields.size() > 0 ? chunk.fields[0] : 0, chunk.fields.size() > 1 ? chunk.fields[1] : 0))
            result.warnings.push_back (at (chunk.offset) + chunkName (chunk.id) + " index outside the parameter's "
                                       + std::to_string (format.count1) + " x " + std::to_string (format.count2) + ", ignored");
        // The layout must end exactly at the chunk's end: size 20 with 24 bytes read reports "has
        // size 20 but holds 24 bytes". When the size cannot be followed, the walk continues from
        // where the layout ended.
        if (sizeFollowable && in.position() != chunkEnd)
            result.problems.push_back (at (chunk.offset) + chunkName (chunk.id) + " has size " + std::to_string (chunk.size)
                                       + " but holds " + std::to_string (in.position() - chunk.offset) + " bytes");
        result.chunks.push_back (std::move (chunk));
        return true;
    }
} // namespace

WalkResult walkPreset (const std::vector<std::uint8_t>& image)
{
    WalkResult result;
    ImageReader in (image);
    // A failed header returns with no chunks and the one header problem.
    if (! readHeader (in, result))
        return result;
    // The writer always writes the global chunks; the readers refuse a file without any.
    if (in.position() == in.size())
        result.problems.push_back ("no chunks after the header: file cut after the header");
    // Chunks are read until the image ends or a chunk says the walk cannot go on; chunks and
    // messages gathered before that stay in the result.
    while (in.position() < in.size())
        if (! readChunk (in, result))
            break;
    return result;
}
} // namespace sonavor::presettool
