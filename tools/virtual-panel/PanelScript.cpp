// The virtual panel's script: a list of encoder turns, key presses and waits.
//
// Script format: one command per line; '#' starts a comment; blank lines are ignored;
// words are separated by spaces or tabs and commands are case-insensitive.
//
//   turn E N [MS]    turn encoder E (0-3, as numbered on the panel) by N detents, signed
//                    (+5 clockwise, -3 back), one detent every MS milliseconds (default 40)
//   press K          press key K and keep it held
//   release K        release key K
//   tap K [MS]       press K, hold it MS milliseconds (default 100), release it
//   wait MS          do nothing for MS milliseconds
//   hold MS          the same as wait (reads better after a press)
//   overrun D        report a kernel buffer overrun (SYN_DROPPED) on device D
//
// Keys K: F1-F18 (the key matrix), KEY_1-KEY_4 (the push keys), or GROUP:CODE with GROUP
// "matrix" or "push" and any Linux key code 0-767 (matrix:30 is KEY_A on the matrix).
// Devices D: encoder0-encoder3 (as numbered on the panel), push, matrix.
// Times are whole milliseconds up to 600000; N is at most 1000 detents either way.
//
// Example:
//   turn 2 +5 40     # encoder 2, five detents clockwise, 40 ms apart
//   press F13
//   hold 500
//   release F13
//   wait 300
//   tap KEY_1
#include "tools/virtual-panel/PanelScript.h"

namespace sonavor::virtualpanel
{
namespace
{
constexpr int kMaxTimeMs = 600000;
constexpr int kMaxDetents = 1000;
constexpr int kMaxKeyCode = 767; // KEY_MAX

bool parseInt (const juce::String& word, int low, int high, int& value)
{
    auto digits = word.startsWithChar ('+') || word.startsWithChar ('-') ? word.substring (1) : word;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        return false;
    value = digits.getIntValue() * (word.startsWithChar ('-') ? -1 : 1);
    return value >= low && value <= high;
}

bool parseKey (const juce::String& word, PanelAction& action, juce::String& error)
{
    if (const auto* key = findPanelKey (word.toStdString()))
    {
        action.group = key->group;
        action.code = key->code;
        return true;
    }
    const auto group = word.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto code = word.fromFirstOccurrenceOf (":", false, false);
    if (word.containsChar (':') && (group == "matrix" || group == "push")
        && parseInt (code, 0, kMaxKeyCode, action.code) && ! code.startsWithChar ('-') && ! code.startsWithChar ('+'))
    {
        action.group = group == "matrix" ? KeyGroup::keyMatrix : KeyGroup::pushKeys;
        return true;
    }
    error = "unknown key \"" + word + "\" (F1-F18, KEY_1-KEY_4, matrix:CODE or push:CODE)";
    return false;
}

bool parseDevice (const juce::String& word, int& device)
{
    const auto name = word.toLowerCase();
    if (name == "push")
        device = kPushKeyDevice;
    else if (name == "matrix")
        device = kKeyMatrixDevice;
    else if (name.length() == 8 && name.startsWith ("encoder") && name.getLastCharacter() >= '0' && name.getLastCharacter() <= '3')
        device = kEncoderDevice[(std::size_t) (name.getLastCharacter() - '0')];
    else
        return false;
    return true;
}
} // namespace

bool parsePanelLine (const juce::String& line, PanelAction& action, juce::String& error)
{
    error.clear();
    auto words = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("#", false, false), " \t\r", "");
    words.removeEmptyStrings();
    if (words.isEmpty())
        return false;

    action = {};
    const auto fail = [&] (const juce::String& why) {
        error = why;
        return false;
    };
    const auto command = words[0].toLowerCase();
    const int arguments = words.size() - 1;
    const auto timeArgument = [&] (int index, int fallback) {
        action.durationMs = fallback;
        if (arguments >= index && ! parseInt (words[index], 0, kMaxTimeMs, action.durationMs))
            return fail ("bad time \"" + words[index] + "\" (0-" + juce::String (kMaxTimeMs) + " ms)");
        return true;
    };

    if (command == "turn" && (arguments == 2 || arguments == 3))
    {
        action.kind = PanelAction::Kind::turn;
        if (! parseInt (words[1], 0, kNumEncoders - 1, action.encoder) || words[1].startsWithChar ('-'))
            return fail ("bad encoder \"" + words[1] + "\" (0-3)");
        if (! parseInt (words[2], -kMaxDetents, kMaxDetents, action.detents))
            return fail ("bad detent count \"" + words[2] + "\"");
        if (! timeArgument (3, 40))
            return false;
        action.spacingMs = action.durationMs;
        action.durationMs = 0;
        return true;
    }
    if ((command == "press" || command == "release") && arguments == 1)
    {
        action.kind = command == "press" ? PanelAction::Kind::press : PanelAction::Kind::release;
        return parseKey (words[1], action, error);
    }
    if (command == "tap" && (arguments == 1 || arguments == 2))
    {
        action.kind = PanelAction::Kind::tap;
        return parseKey (words[1], action, error) && timeArgument (2, 100);
    }
    if ((command == "wait" || command == "hold") && arguments == 1)
    {
        action.kind = PanelAction::Kind::wait;
        return timeArgument (1, 0);
    }
    if (command == "overrun" && arguments == 1)
    {
        action.kind = PanelAction::Kind::overrun;
        if (parseDevice (words[1], action.device))
            return true;
        return fail ("unknown device \"" + words[1] + "\" (encoder0-encoder3, push, matrix)");
    }
    return fail ("cannot read \"" + line.trim() + "\" (turn, press, release, tap, wait, hold, overrun)");
}

ParsedScript parsePanelScript (const juce::String& text)
{
    ParsedScript script;
    auto lines = juce::StringArray::fromLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        PanelAction action;
        juce::String error;
        if (parsePanelLine (lines[i], action, error))
            script.actions.push_back (action);
        else if (error.isNotEmpty())
        {
            script.error = "line " + juce::String (i + 1) + ": " + error;
            script.actions.clear();
            return script;
        }
    }
    return script;
}
} // namespace sonavor::virtualpanel
