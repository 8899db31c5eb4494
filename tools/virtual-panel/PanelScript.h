// The virtual panel's script: a list of encoder turns, key presses and waits.
#pragma once

#include "panel/PanelLayout.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sonavor::virtualpanel
{
/** One command of a panel script. */
struct PanelAction
{
    enum class Kind
    {
        turn,    // encoder, detents, spacingMs
        press,   // group, code
        release, // group, code
        tap,     // group, code, durationMs (hold time)
        wait,    // durationMs
        overrun  // device
    };

    Kind kind = Kind::wait;
    int encoder = 0;    // 0-3 as numbered on the panel
    int detents = 0;    // signed; positive turns clockwise
    int spacingMs = 0;  // time between detents
    KeyGroup group = KeyGroup::keyMatrix;
    int code = 0;       // Linux key code
    int durationMs = 0; // wait time, or how long a tapped key is held
    int device = 0;     // 0-5, as the panel's device nodes
};

struct ParsedScript
{
    std::vector<PanelAction> actions;
    juce::String error; // empty when the whole text parsed; else "line N: what is wrong"
};

/** Parses a whole script; stops at the first bad line. Any thread. */
ParsedScript parsePanelScript (const juce::String& text);

/** Parses one line into action; returns false with the reason in error. A blank or comment
    line gives false with an empty error. Any thread. */
bool parsePanelLine (const juce::String& line, PanelAction& action, juce::String& error);
} // namespace sonavor::virtualpanel
