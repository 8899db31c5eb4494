// The reference of module types, targets and parameters, generated from the catalog.
#pragma once

#include <string>

namespace sonavor::presettool
{
// The type whose short name (any case) or code the text is; -1 for none. Any thread.
int typeFromName (const std::string& text);

// One line per module type: code, short name, long name, outputs and what it does. Any thread.
std::string typesText();
// What the type does and an example, as two lines starting with "# ", then one line per
// output: name, meaning and range. Any thread.
std::string typeText (int type);
// The same two lines, then one line per target the type owns: name, range, scale, how it
// acts and what it does. Any thread.
std::string targetsText (int type);
// The same two lines, then one line per stored parameter of the type: identifier, kind,
// count, range, default, unit and meaning. Message thread (reads defaults from a fresh
// engine).
std::string paramsText (int type);

// All three as one Markdown page. Message thread.
std::string referenceMarkdown();
} // namespace sonavor::presettool
