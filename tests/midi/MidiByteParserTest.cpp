// The byte-stream parser of the desk's FIFO input.
#include "devices/MidiByteParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace sonavor::test
{
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // The parser keeps partial messages between feed calls. The callback receives each completed
    // message, here stamped 0.0.
    std::vector<Bytes> parse (const Bytes& stream, MidiByteParser& parser)
    {
        std::vector<Bytes> messages;
        parser.feed (stream.data(), (int) stream.size(), 0.0, [&] (const juce::MidiMessage& m) {
            messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        });
        return messages;
    }

    std::vector<Bytes> parse (const Bytes& stream)
    {
        MidiByteParser parser;
        return parse (stream, parser);
    }
} // namespace

TEST (MidiByteParser, SplitsAStreamIntoCompleteMessages)
{
    const struct
    {
        const char* what;
        Bytes stream;
        std::vector<Bytes> messages;
    } cases[] = {
        { "running status", { 0x90, 60, 100, 64, 100, 67, 0 }, { { 0x90, 60, 100 }, { 0x90, 64, 100 }, { 0x90, 67, 0 } } },
        { "one data byte kinds", { 0xC0, 5, 6, 0xD1, 90 }, { { 0xC0, 5 }, { 0xC0, 6 }, { 0xD1, 90 } } },
        { "real-time inside a message", { 0x90, 0xF8, 60, 0xFA, 100 }, { { 0xF8 }, { 0xFA }, { 0x90, 60, 100 } } },
        { "cut short by a new status", { 0x90, 60, 0xB0, 7, 127 }, { { 0xB0, 7, 127 } } },
        { "data with no status", { 60, 100, 0x80, 60, 0 }, { { 0x80, 60, 0 } } },
        { "system common ends running status", { 0x90, 60, 1, 0xF2, 3, 4, 61, 2 }, { { 0x90, 60, 1 }, { 0xF2, 3, 4 } } },
        { "system exclusive", { 0xF0, 0x7E, 1, 0xF8, 2, 0xF7, 0x90, 1, 2 },
          { { 0xF8 }, { 0xF0, 0x7E, 1, 2, 0xF7 }, { 0x90, 1, 2 } } },
        { "system exclusive cut short", { 0xF0, 1, 2, 0x80, 3, 4, 0xF7 }, { { 0x80, 3, 4 } } },
        { "stray end and tune request", { 0xF7, 0xF6 }, { { 0xF6 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.stream), c.messages) << c.what;
}

TEST (MidiByteParser, KeepsItsPlaceAcrossReadsAndDropsAnOverlongSystemExclusive)
{
    MidiByteParser parser;
    // The note-on stays pending until a later feed supplies its velocity.
    EXPECT_TRUE (parse ({ 0x90, 60 }, parser).empty());
    EXPECT_EQ (parse ({ 100, 62 }, parser), (std::vector<Bytes> { { 0x90, 60, 100 } }));
    EXPECT_EQ (parse ({ 1 }, parser), (std::vector<Bytes> { { 0x90, 62, 1 } }));

    Bytes overlong { 0xF0 };
    // The data bytes alone fill the limit, so adding 0xF7 exceeds it. The message is dropped, and
    // the note-off after it still parses.
    overlong.insert (overlong.end(), MidiByteParser::kMaxSysExBytes, 0x11);
    overlong.insert (overlong.end(), { 0xF7, 0x80, 1, 2 });
    EXPECT_EQ (parse (overlong, parser), (std::vector<Bytes> { { 0x80, 1, 2 } }));
}
} // namespace sonavor::test
