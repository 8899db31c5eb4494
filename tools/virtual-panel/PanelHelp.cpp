// The virtual panel's help texts: script syntax and the key map per page.
#include "tools/virtual-panel/PanelHelp.h"

namespace sonavor::virtualpanel
{
// Returns a string literal, which lives for the whole program, so callers may keep the pointer.
const char* panelScriptSyntax() noexcept
{
    // The text only describes the syntax; nothing in this function checks the limits it names. In
    // its example, tap F14 opens the network page, KEY_3 the chooser, F18 is the right arrow and
    // KEY_3 again places the type.
    return "Panel scripts: one command a line, '#' starts a comment, case does not matter.\n"
           "  turn E N [MS]   turn encoder E (0-3) by N detents (+5 clockwise, -3 back), one every\n"
           "                  MS milliseconds or more (default 40; 300 moves a value one step a detent)\n"
           "  press K         press key K and keep it held\n"
           "  release K       release key K\n"
           "  tap K [MS]      press K, hold it MS milliseconds (default 100), release it\n"
           "  wait MS         do nothing for MS milliseconds (hold MS: the same)\n"
           "  overrun D       report a lost-events overrun on device D (encoder0-3, push, matrix)\n"
           "Keys K: F1-F18 (the key matrix), KEY_1-KEY_4 (the push keys), or matrix:CODE and\n"
           "push:CODE with any Linux key code 0-767. Times up to 600000 ms, N up to 1000.\n"
           "Example (the network page, the type chooser, the next type, placed):\n"
           "  tap F14\n"
           "  wait 300\n"
           "  tap KEY_3\n"
           "  tap F18\n"
           "  tap KEY_3\n"
           "  turn 2 +5 300   # encoder 2, five detents, one step each\n";
}

// Printed when the keyboard panel starts, on ":help" or ":?", and with --help. It must stay in
// step with kCharKeys, kEncoderUp and kEncoderDown, and the arrow mapping in KeyboardPanel.cpp.
const char* panelKeyMap() noexcept
{
    // Each line follows KeyboardPanel.cpp's tables. "u i o p" is F12, F11, F10, F9 in that order,
    // as in kCharKeys. Upper-case encoder letters give five detents, 5 ms apart. The arrows map up
    // to F7, down to F1, right to F18 and left to F2, as in the escape handling.
    return "Keys (terminal -> panel key), on every page:\n"
           "  z  F13   global page: preset list, macro levels, global buttons\n"
           "  x  F14   network page: the grid of modules\n"
           "  c  F15   module page of the module under the grid cursor (a plug-in: its window)\n"
           "  v  F16   recorder page\n"
           "  u i o p  F12 F11 F10 F9   soft buttons 1-4 (upper row): the page's buttons shown above them\n"
           "  j k l ;  F6 F5 F4 F3      soft buttons 5-8 (lower row); a button that deletes or resets\n"
           "                            asks for a second press, any other key cancels\n"
           "  q/a w/s e/d r/f           encoders 0-3 one detent up/down (upper case: five fast detents);\n"
           "                            they change the four values shown above them\n"
           "  g  F8   shift S1,  h  F17  shift S2 (see the network page)\n"
           "  S1 held, then left / right   undo / redo the last change to the patch (in hold mode:\n"
           "           space, g, then an arrow key)\n"
           "  arrows   left F2, right F18, up F7, down F1\n"
           "  1-4      push keys KEY_1-KEY_4\n"
           "  space    hold mode: a keystroke presses or releases a key instead of tapping it\n"
           "  :        one script line (\":help\" shows this map); Ctrl-C or Ctrl-D quits\n"
           "Network page (x):\n"
           "  arrows   move the grid cursor: columns 1-64 (wrapping), rows 1-2; the module under\n"
           "           it becomes the current module\n"
           "  3        KEY_3: the module type chooser for the cell; arrows choose, 3 or 1 places it\n"
           "  1        KEY_1: the current module's page (as c)\n"
           "  4        KEY_4: the current module receives the target at the left list's cursor (or not)\n"
           "  2        KEY_2: it sends its first output to the target at the right list's cursor (or\n"
           "           stops every output sending there)\n"
           "  encoders 0 the cursor's column, 1 its row, 2 the left list's cursor, 3 the right list's\n"
           "  g or h held (space, then g), then a soft button: connect or disconnect the current\n"
           "           module and the module in that cell (S1: the left 4 columns shown, S2: the right 4)\n"
           "Module page (c):\n"
           "  left/right  previous/next page of parameters; up/down  the second bank of four values\n"
           "  encoders    the parameters shown above them\n"
           "  3           KEY_3: load the file chosen in the list (wavetable, sample, grain source,\n"
           "              scale, plug-in)\n"
           "  3 1 4 2     step sequencer, page 2 and on: toggle the four steps shown\n"
           "  1           plug-in: select the chosen program;  2  sampler: rate 1 or 200\n"
           "Global page (z):\n"
           "  left/right  previous/next page; up/down the second bank\n"
           "  encoder 0   the preset list; 3 (KEY_3) loads the preset under the cursor\n"
           "  encoders    macro levels on the following pages\n"
           "Recorder page (v):\n"
           "  left/right  previous/next page; up/down previous/next recorder channel\n"
           "  3           KEY_3: play;  2  KEY_2: zoom;  encoders  the page's controls\n";
}
} // namespace sonavor::virtualpanel
