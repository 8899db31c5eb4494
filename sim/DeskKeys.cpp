// The computer's keyboard and mouse as the front panel.
#include "sim/DeskKeys.h"

#include "panel/PanelLayout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sonavor::sim
{
namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }

constexpr const char* kKeyMap =
    "The computer's keys as the front panel (while the instrument's window has the focus):\n"
    "  arrow keys        cursor keys (left F2, right F18, up F7, down F1)\n"
    "  1 2 3 4           push keys 1-4 (KEY_1-KEY_4)\n"
    "  u i o p           soft buttons 1-4, upper row (F12 F11 F10 F9)\n"
    "  j k l ;           soft buttons 5-8, lower row (F6 F5 F4 F3)\n"
    "  g h               S1 (F8) and S2 (F17), held while the key is held\n"
    "  z x c v           page keys: global (F13), network (F14), module (F15), recorder (F16)\n"
    "  q/a w/s e/d r/f   encoders 1-4, one detent up / down a press; holding a key repeats,\n"
    "                    which the panel takes as a fast turn; with Shift five detents a press\n"
    "  mouse wheel       over a column of the legend (the bottom strip, left of its soft\n"
    "                    buttons): that column's encoder\n"
    "  g held, then left / right   undo / redo the last change to the patch\n"
    "  ?                 print this map again\n"
    "What the keys do on each page: sonavor-virtual-panel --help (the same letters).\n"
    "Ctrl-C in the terminal, or closing the window and answering Yes, stops the instrument and\n"
    "everything started for it.\n";

struct KeyBinding
{
    KeySym keysym;
    const char* panelKey;
};

constexpr KeyBinding kKeys[] {
    { XK_Left, "F2" },   { XK_Right, "F18" }, { XK_Up, "F7" },    { XK_Down, "F1" },
    { XK_1, "KEY_1" },   { XK_2, "KEY_2" },   { XK_3, "KEY_3" },  { XK_4, "KEY_4" },
    { XK_u, "F12" },     { XK_i, "F11" },     { XK_o, "F10" },    { XK_p, "F9" },
    { XK_j, "F6" },      { XK_k, "F5" },      { XK_l, "F4" },     { XK_semicolon, "F3" },
    { XK_g, "F8" },      { XK_h, "F17" },
    { XK_z, "F13" },     { XK_x, "F14" },     { XK_c, "F15" },    { XK_v, "F16" },
};

struct EncoderBinding
{
    KeySym keysym;
    int encoder, direction;
};

constexpr EncoderBinding kEncoders[] {
    { XK_q, 0, 1 }, { XK_a, 0, -1 }, { XK_w, 1, 1 }, { XK_s, 1, -1 },
    { XK_e, 2, 1 }, { XK_d, 2, -1 }, { XK_r, 3, 1 }, { XK_f, 3, -1 },
};

constexpr int kShiftDetents = 5;
} // namespace

const char* DeskKeys::keyMap() { return kKeyMap; }

DeskKeys::DeskKeys (const juce::String& displayName, virtualpanel::VirtualPanelNodes& panelNodes) : nodes (panelNodes)
{
    display = XOpenDisplay (displayName.toRawUTF8());
    if (display == nullptr)
        return;
    // Held keys repeat as presses alone, without the releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat (asDisplay (display), True, &supported);
}

DeskKeys::~DeskKeys()
{
    releaseAll();
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

bool DeskKeys::attach (unsigned long windowId)
{
    if (display == nullptr || windowId == 0)
        return false;
    auto* d = asDisplay (display);
    window = windowId;
    // Key events go to every client that asks for them on the focus window; the instrument
    // keeps getting them too. Wheel "buttons" can be taken by one client alone: a passive
    // grab of buttons 4 and 5 gives them to this one.
    XSelectInput (d, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    for (unsigned int button : { Button4, Button5 })
        XGrabButton (d, button, AnyModifier, window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None);
    XSync (d, False);
    return true;
}

void DeskKeys::poll (std::FILE* out)
{
    if (display == nullptr)
        return;
    auto* d = asDisplay (display);
    while (XPending (d) > 0)
    {
        XEvent event {};
        XNextEvent (d, &event);
        switch (event.type)
        {
            case KeyPress:
            case KeyRelease:
            {
                const auto keysym = XLookupKeysym (&event.xkey, 0);
                key (keysym, event.type == KeyPress, (event.xkey.state & ShiftMask) != 0, out);
                break;
            }
            case ButtonPress:
                if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
                    wheel (event.xbutton.x, event.xbutton.y, event.xbutton.button == Button4 ? 1 : -1);
                break;
            case FocusOut:
                // Keys released while another window has the focus never reach this one.
                releaseAll();
                break;
            case DestroyNotify:
                window = 0;
                break;
            default: break;
        }
    }
}

void DeskKeys::key (unsigned long keysym, bool press, bool shift, std::FILE* out)
{
    const bool repeat = press && held.count (keysym) != 0;
    if (press)
        held.insert (keysym);
    else
        held.erase (keysym);

    if (keysym == XK_question || (keysym == XK_slash && shift))
    {
        if (press && ! repeat)
        {
            std::fputs (kKeyMap, out);
            std::fflush (out);
        }
        return;
    }
    for (auto& e : kEncoders)
        if (e.keysym == keysym)
        {
            if (press)
                for (int i = 0; i < (shift ? kShiftDetents : 1); ++i)
                    nodes.writeDetent (e.encoder, e.direction, virtualpanel::VirtualPanelNodes::now());
            return;
        }
    for (auto& k : kKeys)
        if (k.keysym == keysym)
        {
            if (! repeat)
                panelKey (k.panelKey, press);
            return;
        }
}

void DeskKeys::wheel (int x, int y, int direction)
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, window, &attributes) == 0)
        return;
    // The legend strip as the screen lays it out: the bottom 21 % of the height; its four
    // parameter columns (two rows of captions, the second bank's below the first's) fill
    // the width left of its soft buttons and the key pad (seven key widths of 1/16 of the
    // width).
    const int width = attributes.width, height = attributes.height;
    const int legendTop = height - (int) (height * 0.21);
    const int columnsWidth = width - 7 * (int) (width * 0.0625);
    if (y < legendTop || x < 0 || x >= columnsWidth)
        return;
    const int column = x * 4 / columnsWidth;
    nodes.writeDetent (column, direction, virtualpanel::VirtualPanelNodes::now());
}

void DeskKeys::panelKey (const char* name, bool press)
{
    const auto* key = findPanelKey (name);
    if (key == nullptr)
        return;
    if (press)
        panelKeysHeld.insert (name);
    else if (panelKeysHeld.erase (name) == 0)
        return;   // pressed before this program listened
    nodes.writeKey (key->group, key->code, press ? 1 : 0, virtualpanel::VirtualPanelNodes::now());
}

void DeskKeys::releaseAll()
{
    const auto keys = panelKeysHeld;
    for (auto& name : keys)
        panelKey (name.c_str(), false);
    held.clear();
}
} // namespace sonavor::sim
