// Parses the text of a Scala scale file (.scl) into the quantizer's ratio list.
#pragma once

#include "engine/modules/ScaleTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavor::scala
{
// One pitch line, already trimmed and not empty, as a ratio to the root. Only the longest
// leading run of digits, "." and "/" counts ("3/2 perfect fifth" is 3/2):
//   cents    digits with one "." and at least two characters: 2^(cents / 1200) ("1.5" is 1.5 cents)
//   ratio    digits with one "/" and at least three characters, denominator >= 1 ("/12" reads 0/12)
//   integer  digits only: that ratio ("2" is 2/1)
// Anything else, a negative value included, is no pitch (nullopt). Any thread.
std::optional<float> parsePitchLine (std::string_view line);

struct ParsedScale
{
    ScaleRatios ratios;    // ascending; empty when the text was refused
    std::string error;     // why it was refused, with the line number; empty on success
    int declaredCount = 0; // the note-count line, read and validated but not relied on

    bool ok() const noexcept { return error.empty(); }
};

// The lines of a scale file: "!" lines are comments; the first other line is the
// description (kept nowhere, even when empty); the next must be the note count (digits
// only); every later non-empty line is a pitch, however many the count declared. Refused:
// a malformed count or pitch line, no pitch at all, or pitches that are all 0 (a scale of
// nothing but the zero ratio has no frequency to quantize to). Allocates; any thread.
ParsedScale parseScaleLines (const std::vector<std::string>& lines);
} // namespace sonavor::scala
