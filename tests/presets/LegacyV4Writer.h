// A writer of version 4 preset files for tests and fuzzing seeds, following the version 4
// tag layout: faces, slots, globals. Version 4 files are never written by the system.
#pragma once

#include "PresetTestSupport.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace sonavor::test
{
// The contents of one slot section. The defaults give a slot of type 27 with every follow flag at
// 1, every depth at 1.0, and column and row at -1.
struct LegacySlot
{
    int type = 27;
    int isLeader = 0;
    std::array<int, 64> follow = filled<int, 64> (1);
    // Indexed [row][target]: eight rows of 44 targets.
    std::array<std::array<int, 44>, 8> modTarget {};
    std::array<int, 44> modParam {};
    std::array<int, 64> ovrr {};
    int column = -1, row = -1;
    int modBrightness = 0;
    std::array<double, 64> depth = filled<double, 64> (1.0);
    std::map<int, double> values;          // every other single value by version 4 id (0 when absent)
    std::array<std::string, 8> samples;
    std::string grSample, waveTable;
    std::vector<std::array<int, 64>> vel = std::vector<std::array<int, 64>> (64);  // [row][step]
    std::array<std::array<int, 8>, 16> inputRoutes {};   // per input, flags for destinations 1..8

    // Lets a default member initialiser fill a std::array with a non-zero value, which brace
    // initialisation alone cannot do.
    template <typename T, size_t N>
    static std::array<T, N> filled (T v)
    {
        std::array<T, N> a;
        a.fill (v);
        return a;
    }
};

struct LegacyPatch
{
    std::vector<LegacySlot> slots = std::vector<LegacySlot> (64);  // on the heap: a slot holds its step table
    // The scalings of the whole patch, carried by every slot section; sections before the
    // last one carry staleScaling instead, so a reader that keeps the first copy is caught.
    std::array<std::array<double, 64>, 44> scalingModParam = allScalings<44, 64> (1.0);   // [target][slot]
    std::vector<std::array<std::array<double, 44>, 8>> scalingModTarget = std::vector<std::array<std::array<double, 44>, 8>> (64);  // [source][output][target]
    double staleScaling = 9.0;
    int flashEn = 1, globalDelayEn = 0, globalReverbEn = 0;

    // The vector's own construction sets every scalingModTarget entry to 0.0; this loop raises
    // them all to 1.0.
    LegacyPatch()
    {
        for (auto& outputs : scalingModTarget)
            for (auto& targets : outputs)
                targets.fill (1.0);
    }

    // Returns an A by B array with every entry set to v; it gives scalingModParam its
    // [target][slot] default.
    template <size_t A, size_t B>
    static std::array<std::array<double, B>, A> allScalings (double v)
    {
        std::array<std::array<double, B>, A> a;
        for (auto& row : a)
            row.fill (v);
        return a;
    }
};

class LegacyV4Writer
{
public:
    // A complete file: all 64 slot sections followed by the globals.
    static Bytes write (const LegacyPatch& patch, const std::string& name = "legacy preset   ")
    {
        return writeUpTo (patch, 64, name, true);
    }

    // Header, faces and the slot sections before slot `slots`; with the globals only when
    // every slot is in.
    static Bytes writeUpTo (const LegacyPatch& patch, int slots, const std::string& name = "legacy preset   ",
                            bool withGlobals = false)
    {
        // Header: the magic text, two header words and the name. The header test shows the reader
        // rejects the file when one byte of these words is changed.
        LegacyV4Writer w;
        w.out.str ("lumitrax corvel preset").i32 ((std::int32_t) 0x80000004u).i32 ((std::int32_t) 0x800000C9u).str (name);
        // Faces always come before any slot section, so slotSectionStart(patch, 0) is the length
        // of the header plus the faces.
        w.faces();
        for (int s = 0; s < slots; ++s)
            w.slot (patch, s);
        if (withGlobals)
            w.globals (patch);
        // Without globals the file ends right after section slots-1, which is what the truncation
        // tests rely on.
        return w.out.bytes;
    }

    // Where slot section s begins in a file written with this name.
    static std::size_t slotSectionStart (const LegacyPatch& patch, int s, const std::string& name = "legacy preset   ")
    {
        // Sections are appended in order and writing is deterministic, so a file holding the first
        // s sections is exactly as long as the offset where section s begins in the full file. The
        // patch and name must match the full file's, since string values change section lengths.
        return writeUpTo (patch, s, name).size();
    }

private:
    // Packs four byte fields, id highest: tag(141, 6, 63, 1) = 0x8D063F01. The fields are shifted
    // without masking, so each must stay within 0..255 to keep to its own byte.
    static std::int32_t tag (int id, int index, int sub = 0, int low = 0)
    {
        return (std::int32_t) (((std::uint32_t) id << 24) | ((std::uint32_t) index << 16) | ((std::uint32_t) sub << 8)
                               | (std::uint32_t) low);
    }

    // Each writer emits a tag followed by its value: i writes a 32-bit integer, d a double and s a
    // string. d and s always leave the low byte at 0.
    void i (int id, int index, std::int32_t v, int sub = 0, int low = 0) { out.i32 (tag (id, index, sub, low)).i32 (v); }
    void d (int id, int index, double v, int sub = 0) { out.i32 (tag (id, index, sub)).f64 (v); }
    void s (int id, int index, const std::string& v, int sub = 0) { out.i32 (tag (id, index, sub)).str (v); }

    // 64 faces times ids 0..42 makes 2752 entries, each keyed by its face in the index byte. This
    // part is the same for every file.
    void faces()
    {
        for (int face = 0; face < 64; ++face)
            for (int id = 0; id <= 42; ++id)
            {
                if (id == 2 || id == 4 || id == 27)
                    s (id, face, "face");
                else if (id == 15 || id == 16 || id == 28 || id == 35 || id == 36 || id == 41)
                    d (id, face, 0.5);
                else
                    i (id, face, 1);
            }
    }

    // Writes section n in the version 4 field order, which is not numeric: 195..197 follow 62,
    // 188..194 follow 70, and 66 follows 143. The order is part of the layout the reader is tested
    // against, so entries must not be regrouped.
    void slot (const LegacyPatch& patch, int n)
    {
        const auto& sl = patch.slots[(size_t) n];
        // An id missing from values is written as 0.0.
        const auto value = [&] (int id) {
            const auto it = sl.values.find (id);
            return it == sl.values.end() ? 0.0 : it->second;
        };
        // Integer fields are cast from the stored double, so a fractional value is truncated
        // toward zero: 1.9 becomes 1.
        const auto ints = [&] (std::initializer_list<int> ids) {
            for (int id : ids)
                i (id, n, (std::int32_t) value (id));
        };
        const auto doubles = [&] (int first, int last) {
            for (int id = first; id <= last; ++id)
                d (id, n, value (id));
        };

        i (43, n, sl.isLeader);
        for (int p = 0; p < 64; ++p)
            i (44, n, sl.follow[(size_t) p], p);
        i (45, n, sl.type);
        // Only t goes in the sub byte and the row is not in the tag, so the eight rows are told
        // apart only by position.
        for (int row = 0; row < 8; ++row)
            for (int t = 0; t < 44; ++t)
                i (46, n, sl.modTarget[(size_t) row][(size_t) t], t);
        for (int t = 0; t < 44; ++t)
            i (47, n, sl.modParam[(size_t) t], t);
        for (int p = 0; p < 64; ++p)
            i (48, n, sl.ovrr[(size_t) p], p);
        // Column and row share id 49 and are told apart by sub 0 and sub 1.
        i (49, n, sl.column, 0);
        i (49, n, sl.row, 1);
        i (50, n, sl.modBrightness);
        for (int p = 0; p < 64; ++p)
            d (51, n, sl.depth[(size_t) p], p);
        ints ({ 52, 53, 54, 55 });
        doubles (56, 56);
        ints ({ 57 });
        doubles (58, 58);
        ints ({ 59, 60 });
        doubles (61, 62);
        doubles (195, 197);
        doubles (63, 65);
        doubles (67, 67);
        for (int layer = 0; layer < 8; ++layer)
            s (68, n, sl.samples[(size_t) layer], layer);
        doubles (69, 70);
        s (188, n, sl.grSample);
        doubles (189, 194);
        ints ({ 71, 72, 73 });
        doubles (74, 83);
        ints ({ 84 });
        doubles (85, 95);
        ints ({ 96, 97, 98 });
        doubles (99, 134);
        ints ({ 135, 136 });
        doubles (137, 137);
        ints ({ 138, 139 });
        doubles (140, 140);
        // Row goes in the sub byte and step in the low byte: row 63, step 1 of slot 6 gives tag
        // 0x8D063F01.
        for (int row = 0; row < 64; ++row)
            for (int step = 0; step < 64; ++step)
                i (141, n, sl.vel[(size_t) row][(size_t) step], row, step);
        ints ({ 143, 66 });
        s (142, n, sl.waveTable);
        ints ({ 144, 145, 146, 147, 148, 149, 150, 151, 152 });
        for (int id = 172; id <= 187; ++id)
            ints ({ id });
        // Route tags carry neither the input nor the destination. The 128 flags are identified by
        // order alone, input by input.
        for (int input = 0; input < 16; ++input)
            for (int dest = 0; dest < 8; ++dest)
                i (198, n, sl.inputRoutes[(size_t) input][(size_t) dest]);
        // Every section writes the full set of scalings, but only slot 63's section carries the
        // patch's values; earlier sections write staleScaling.
        const bool last = n == 63;
        // 44 × 64 = 2816 doubles for id 199, and below 64 × 8 × 44 = 22528 for id 200. Both come
        // in every section, and each tag names only the slot.
        for (int t = 0; t < 44; ++t)
            for (int p = 0; p < 64; ++p)
                d (199, n, last ? patch.scalingModParam[(size_t) t][(size_t) p] : patch.staleScaling);
        for (int src = 0; src < 64; ++src)
            for (int m = 0; m < 8; ++m)
                for (int t = 0; t < 44; ++t)
                    d (200, n, last ? patch.scalingModTarget[(size_t) src][(size_t) m][(size_t) t] : patch.staleScaling);
    }

    // The globals follow slot 63 at index 0: four zero doubles (153..156), then ids 157..160, with
    // 158 always 0.
    void globals (const LegacyPatch& patch)
    {
        doubles4();
        i (157, 0, patch.flashEn);
        i (158, 0, 0);
        i (159, 0, patch.globalDelayEn);
        i (160, 0, patch.globalReverbEn);
    }

    void doubles4()
    {
        for (int id = 153; id <= 156; ++id)
            d (id, 0, 0.0);
    }

    ByteWriter out;
};
} // namespace sonavor::test
