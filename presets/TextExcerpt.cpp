// Printable excerpts of outside text.
#include "presets/TextExcerpt.h"

#include <algorithm>

namespace sonavor
{
namespace
{
    // Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one
    // (overlong forms, surrogates and values beyond U+10FFFF included).
    size_t utf8SequenceLength (std::string_view text, size_t i) noexcept
    {
        const auto lead = (unsigned char) text[i];
        size_t length = 0;
        unsigned value = 0, minimum = 0;
        // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, and 0xf5 and above
        // only values past U+10FFFF, so they fall to the final return like continuation bytes.
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2, value = lead & 0x1fu, minimum = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, value = lead & 0x0fu, minimum = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4, value = lead & 0x07u, minimum = 0x10000;
        else
            return 0;
        // A sequence cut off by the end of the text counts as invalid, so its lead byte becomes
        // '?' and the caller goes on one byte at a time.
        if (i + length > text.size())
            return 0;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) text[i + k];
            if ((next & 0xc0u) != 0x80u)
                return 0;
            value = (value << 6) | (next & 0x3fu);
        }
        // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return 0;
        return length;
    }
} // namespace

std::string textExcerpt (std::string_view text, size_t maxBytes)
{
    std::string out;
    size_t i = 0;
    while (i < text.size())
    {
        const auto c = (unsigned char) text[i];
        const size_t length = c < 0x80 ? 1 : utf8SequenceLength (text, i);
        // An invalid byte still costs one output byte for its '?'. A character is checked whole
        // before anything is appended, so with maxBytes 60, 59 bytes out and a three-byte
        // character next, 62 > 60 stops the loop.
        if (out.size() + std::max<size_t> (length, 1) > maxBytes)
            break;
        if (c < 0x80)
            out += (c >= 0x20 && c < 0x7f) ? (char) c : '?';
        else if (length == 0)
            out += '?';
        else
            out.append (text.substr (i, length));
        i += std::max<size_t> (length, 1);
    }
    if (i < text.size())
        out += "... (" + std::to_string (text.size()) + " bytes)";
    return out;
}
} // namespace sonavor
