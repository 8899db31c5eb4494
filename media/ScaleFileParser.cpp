// Parses the text of a Scala scale file (.scl) into the quantizer's ratio list.
#include "media/ScaleFileParser.h"

#include "presets/TextExcerpt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sonavor::scala
{
namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isPitchChar (char c) noexcept { return isDigit (c) || c == '.' || c == '/'; }
    bool allDigits (std::string_view s) noexcept { return std::all_of (s.begin(), s.end(), isDigit); }

    std::string_view trim (std::string_view s) noexcept
    {
        constexpr std::string_view space = " \t\r\n\f\v";
        const auto first = s.find_first_not_of (space);
        if (first == std::string_view::npos)
            return {};
        // Once a non-space character is found, find_last_not_of cannot return npos. For example, "
        // 3/2 \r" trims to "3/2".
        return s.substr (first, s.find_last_not_of (space) - first + 1);
    }

    // A run of digits as a non-negative integer; nullopt when empty or out of range.
    std::optional<std::int64_t> parseDigits (std::string_view s) noexcept
    {
        std::int64_t value = 0;
        // Values above the int64 range fail with result_out_of_range. Callers pass only digit
        // runs, so a minus sign never reaches from_chars.
        const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
        if (s.empty() || error != std::errc() || end != s.data() + s.size())
            return std::nullopt;
        return value;
    }

    std::optional<float> centsPitch (std::string_view v) noexcept
    {
        // Requiring exactly one "." and two or more characters refuses "." alone, while "100.0",
        // ".5" and "5." pass to from_chars.
        if (v.size() < 2 || std::count (v.begin(), v.end(), '.') != 1
            || ! std::all_of (v.begin(), v.end(), [] (char c) { return isDigit (c) || c == '.'; }))
            return std::nullopt;
        double cents = 0.0;
        const auto [end, error] = std::from_chars (v.data(), v.data() + v.size(), cents);
        if (error != std::errc() || end != v.data() + v.size())
            return std::nullopt;
        // "1200.0" gives 2^1 = 2. A very large cents value overflows to infinity and is refused by
        // the isfinite test.
        const auto ratio = (float) std::exp2 (cents / 1200.0);
        return std::isfinite (ratio) ? std::optional<float> (ratio) : std::nullopt;
    }

    std::optional<float> fractionPitch (std::string_view v) noexcept
    {
        const auto slash = v.find ('/');
        // The checks allow exactly one "/", with only digits around it. "12/" passes this test but
        // fails below on its empty denominator, and "3/" is too short.
        if (v.size() < 3 || slash == std::string_view::npos || v.find ('/', slash + 1) != std::string_view::npos
            || ! std::all_of (v.begin(), v.end(), [] (char c) { return isDigit (c) || c == '/'; }))
            return std::nullopt;
        const auto numeratorText = v.substr (0, slash);
        const auto numerator = numeratorText.empty() ? std::optional<std::int64_t> (0) : parseDigits (numeratorText);
        const auto denominator = parseDigits (v.substr (slash + 1));
        // A zero denominator is refused here, so "3/0" yields no pitch rather than dividing by
        // zero.
        if (! numerator || ! denominator || *denominator < 1)
            return std::nullopt;
        return (float) ((double) *numerator / (double) *denominator);
    }

    std::optional<float> integerPitch (std::string_view v) noexcept
    {
        // For an empty run, allDigits is true but parseDigits returns nullopt. A line such as "-5"
        // therefore has no pitch, which is how negatives are refused.
        if (! allDigits (v))
            return std::nullopt;
        const auto value = parseDigits (v);
        return value ? std::optional<float> ((float) *value) : std::nullopt;
    }

    std::string lineError (size_t index, std::string_view line, const char* what)
    {
        // A short printable excerpt: the file may be anything, with lines of any length.
        return "line " + std::to_string (index + 1) + " \"" + textExcerpt (line, 40) + "\" " + what;
    }
} // namespace

std::optional<float> parsePitchLine (std::string_view line)
{
    // The run stops at the first character other than a digit, "." or "/". For example, "700.0
    // cents" is read as "700.0".
    const auto run = std::find_if_not (line.begin(), line.end(), isPitchChar);
    const std::string_view v = line.substr (0, (size_t) (run - line.begin()));
    // The parsers are tried in order: cents, then fraction, then integer. A run mixing "." and
    // "/", such as "1.5/2", fails all three.
    if (auto cents = centsPitch (v))
        return cents;
    if (auto fraction = fractionPitch (v))
        return fraction;
    return integerPitch (v);
}

ParsedScale parseScaleLines (const std::vector<std::string>& lines)
{
    ParsedScale parsed;
    bool descriptionSeen = false, countSeen = false;
    // Refusing empties ratios and sets error, but declaredCount keeps any value already read.
    const auto refuse = [&parsed] (std::string error) {
        parsed.ratios.clear();
        parsed.error = std::move (error);
        return std::move (parsed);
    };

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto line = trim (lines[i]);
        // The "!" test follows trimming, so indented comment lines are skipped too, even before
        // the description line.
        if (line.starts_with ('!'))
            continue;
        // The first non-comment line is taken as the description even when it is blank.
        if (! descriptionSeen)
        {
            descriptionSeen = true;
            continue;
        }
        if (! countSeen)
        {
            // The count line must be digits alone. "12" is accepted, while "12 notes" and a blank
            // line are refused.
            const auto count = allDigits (line) ? parseDigits (line) : std::nullopt;
            if (! count || *count > std::numeric_limits<int>::max())
                return refuse (lineError (i, line, "is not a note count"));
            parsed.declaredCount = (int) *count;
            countSeen = true;
            continue;
        }
        // Blank lines after the count are skipped, not refused.
        if (line.empty())
            continue;
        const auto pitch = parsePitchLine (line);
        if (! pitch)
            return refuse (lineError (i, line, "is not a pitch"));
        parsed.ratios.push_back (*pitch);
    }

    // A file that ends right after its count line is refused here.
    if (parsed.ratios.empty())
        return refuse ("no pitch");
    if (! scale::hasUsableRatio (parsed.ratios))
        return refuse ("every pitch is 0");
    // The sort is ascending and keeps duplicates, so "3/2" and "702.0"-style near-equal pitches
    // stay as separate entries.
    std::sort (parsed.ratios.begin(), parsed.ratios.end());
    return parsed;
}
} // namespace sonavor::scala
