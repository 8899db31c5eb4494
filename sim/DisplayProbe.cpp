// What a window manager and a camera do on the simulated board's display.
#include "sim/DisplayProbe.h"

#include "presets/AtomicFileWriter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sonavor::sim
{
namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }

// Requests that fail on a window that went away meanwhile are not worth dying for.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

// The window's WM_NAME, which the framework sets as UTF-8 text.
juce::String titleOf (Display* display, Window window)
{
    XTextProperty property {};
    // A window without WM_NAME gives an empty title.
    if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
        return {};
    juce::String title;
    char** list = nullptr;
    int count = 0;
    // A negative result is a failure; a positive one counts characters that could not be
    // converted, and the text is still used. Only the first string of the list becomes the title.
    if (Xutf8TextPropertyToTextList (display, &property, &list, &count) >= Success && list != nullptr)
    {
        if (count > 0)
            title = juce::String (juce::CharPointer_UTF8 (list[0]));
        XFreeStringList (list);
    }
    // The property's value is freed whether or not the conversion worked.
    XFree (property.value);
    return title;
}

bool isMapped (Display* display, Window window)
{
    XWindowAttributes attributes {};
    // IsViewable needs the window and all its ancestors mapped; a window that vanished makes the
    // attribute query fail, which also counts as unmapped.
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Bits of a colour mask: where the channel starts and how wide it is.
void maskShift (unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    // For example, mask 0xF800 gives shift 11 and bits 5.
    while ((mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    int shift = 0, bits = 0;
    maskShift (mask, shift, bits);
    // A channel with no mask bits reads as 0.
    if (bits == 0)
        return 0;
    const auto value = (pixel & mask) >> shift;
    const auto top = (1ul << bits) - 1;
    // The value is scaled to 0–255 with rounding. For example, with 5 bits (top 31) the value 31
    // gives (7905+15)/31 = 255, and the value 16 gives 132.
    return (juce::uint8) ((value * 255 + top / 2) / top);
}
} // namespace

DisplayProbe::DisplayProbe (const juce::String& displayName)
{
    display = XOpenDisplay (displayName.toRawUTF8());
    if (display != nullptr)
        XSetErrorHandler (ignoreErrors);
}

DisplayProbe::~DisplayProbe()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void DisplayProbe::createWindowManagerAtoms()
{
    if (display == nullptr)
        return;
    // Passing False to XInternAtom creates any of these atoms that do not exist yet, and XSync
    // waits until the server has handled the requests.
    for (auto name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE",
                       "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE" })
        XInternAtom (asDisplay (display), name, False);
    XSync (asDisplay (display), False);
}

juce::StringArray DisplayProbe::mappedWindowTitles()
{
    juce::StringArray titles;
    if (display == nullptr)
        return titles;
    auto* d = asDisplay (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root window are examined; windows nested deeper are not
    // searched.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return titles;
    for (unsigned int i = 0; i < count; ++i)
        if (isMapped (d, children[i]))
            titles.add (titleOf (d, children[i]));
    if (children != nullptr)
        XFree (children);
    return titles;
}

DisplayProbe::WindowId DisplayProbe::findMappedWindow (const juce::String& title)
{
    if (display == nullptr)
        return 0;
    auto* d = asDisplay (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return 0;
    WindowId found = 0;
    // The first mapped child whose title matches exactly is returned; the result is 0 when none
    // matches or the query fails.
    for (unsigned int i = 0; i < count && found == 0; ++i)
        if (isMapped (d, children[i]) && titleOf (d, children[i]) == title)
            found = children[i];
    if (children != nullptr)
        XFree (children);
    return found;
}

juce::Rectangle<int> DisplayProbe::boundsOf (WindowId window)
{
    XWindowAttributes attributes {};
    if (display == nullptr || window == 0 || XGetWindowAttributes (asDisplay (display), window, &attributes) == 0)
        return {};
    // x and y are relative to the parent, which for the root's children is the screen. A failed
    // query gives an empty rectangle.
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

// The message sent is the WM_DELETE_WINDOW protocol message a window manager uses for closing;
// true only means it was sent, not that the window closed.
bool DisplayProbe::requestClose (WindowId window)
{
    if (display == nullptr || window == 0)
        return false;
    auto* d = asDisplay (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent (d, window, False, NoEventMask, &event) != 0;
    XFlush (d);
    return sent;
}

bool DisplayProbe::pressKey (WindowId window, const juce::String& keyName)
{
    if (display == nullptr || window == 0)
        return false;
    auto* d = asDisplay (display);
    // keyName is an X keysym name, such as "Return"; an unknown name gives false before anything
    // is sent.
    const auto keysym = XStringToKeysym (keyName.toRawUTF8());
    if (keysym == NoSymbol)
        return false;
    XEvent event {};
    event.xkey.display = d;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow (d);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode (d, keysym);
    event.xkey.type = KeyPress;
    bool sent = XSendEvent (d, window, True, KeyPressMask, &event) != 0;
    event.xkey.type = KeyRelease;
    // The release reuses the press event with only its type changed; the result is true only if
    // both sends succeed.
    sent = XSendEvent (d, window, True, KeyReleaseMask, &event) != 0 && sent;
    XFlush (d);
    return sent;
}

juce::Image DisplayProbe::grabScreen()
{
    if (display == nullptr)
        return {};
    auto* d = asDisplay (display);
    const auto root = DefaultRootWindow (d);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, root, &attributes) == 0)
        return {};
    // The whole root window is read in ZPixmap format, which covers the full screen of the default
    // root.
    auto* x = XGetImage (d, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, x->width, x->height, false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < x->height; ++row)
            for (int column = 0; column < x->width; ++column)
            {
                // Each pixel is split by the image's own colour masks, so the conversion does not
                // assume a fixed pixel layout.
                const auto p = XGetPixel (x, column, row);
                pixels.setPixelColour (column, row,
                                       juce::Colour (channel (p, x->red_mask), channel (p, x->green_mask),
                                                     channel (p, x->blue_mask)));
            }
    }
    // The X image is destroyed only after every pixel has been copied into the JUCE image.
    XDestroyImage (x);
    return image;
}

bool DisplayProbe::saveScreen (const juce::File& file)
{
    const auto image = grabScreen();
    if (! image.isValid())
        return false;
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    // The PNG is built in memory first, so the file is written only when grabbing and encoding
    // both succeeded; a failing step returns false.
    if (! png.writeImageToStream (image, stream))
        return false;
    AtomicFileWriter writer;
    return writer.write (file, stream.getData(), stream.getDataSize());
}
} // namespace sonavor::sim
