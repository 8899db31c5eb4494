// The virtual panel's own help: the script syntax, and which key does what on which page.
#pragma once

namespace sonavor::virtualpanel
{
// The script language, one command a line, with an example. Any thread.
const char* panelScriptSyntax() noexcept;

// The terminal's keys, the panel keys they stand for, and what those do on each page of
// the screen (board variant 1, the layout the desk plays). Any thread.
const char* panelKeyMap() noexcept;
} // namespace sonavor::virtualpanel
