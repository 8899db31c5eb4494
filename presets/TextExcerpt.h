// Short, printable quotes of outside text for messages and log lines.
#pragma once

#include <string>
#include <string_view>

namespace sonavor
{
// At most maxBytes of the text's start, for quoting in a message: control characters and
// bytes that are not valid UTF-8 become '?', a character is never cut in half, and a cut
// text ends with "..." and its full length ("... (1048576 bytes)"). Any thread.
std::string textExcerpt (std::string_view text, size_t maxBytes = 60);
} // namespace sonavor
