// The reference of module types, targets and parameters, generated from the catalog.
#pragma once

#include <string>

namespace sonavor::presettool
{
// The type whose short name (any case) or code the text is; -1 for none. Any thread.
int typeFromName (const std::string& text);

// One line per module type: code, short name, long name and outputs. Any thread.
std::string typesText();
// One line per target the type owns: name, range, scale and how it acts. Any thread.
std::string targetsText (int type);
// One line per stored parameter of the type: identifier, kind, count, range, default
// and what enumerated values mean. Message thread (reads defaults from a fresh engine).
std::string paramsText (int type);

// All three as one Markdown page. Message thread.
std::string referenceMarkdown();
} // namespace sonavor::presettool
