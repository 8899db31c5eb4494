// The virtual panel played from a terminal's keyboard.
#include "tools/virtual-panel/KeyboardPanel.h"

#include "tools/virtual-panel/PanelHelp.h"
#include "tools/virtual-panel/PanelScript.h"
#include "tools/virtual-panel/ScriptPlayer.h"

#include <cctype>
#include <set>
#include <termios.h>
#include <unistd.h>

namespace sonavor::virtualpanel
{
namespace
{
// Links one terminal character to a panel key name, which findPanelKey resolves.
struct CharKey
{
    char character;
    const char* key;
};

// Each character appears once, so one keystroke strikes at most one key. None of them overlaps the
// encoder letters qwer or asdf.
constexpr CharKey kCharKeys[] {
    { '1', "KEY_1" }, { '2', "KEY_2" }, { '3', "KEY_3" }, { '4', "KEY_4" },
    { 'u', "F12" }, { 'i', "F11" }, { 'o', "F10" }, { 'p', "F9" },
    { 'j', "F6" },  { 'k', "F5" },  { 'l', "F4" },  { ';', "F3" },
    { 'g', "F8" },  { 'h', "F17" },
    { 'z', "F13" }, { 'x', "F14" }, { 'c', "F15" }, { 'v', "F16" },
};

// Character i of each string drives encoder i, so both strings need at least kNumEncoders
// characters.
constexpr const char* kEncoderUp = "qwer";
constexpr const char* kEncoderDown = "asdf";

// Raw keystrokes without echo or signals while it lives; the saved settings come back after.
class RawTerminal
{
public:
    // ok is true only when the settings were read and raw mode was set; tcgetattr fails on a
    // descriptor that is not a terminal.
    explicit RawTerminal (int fd) : fd (fd)
    {
        ok = ::tcgetattr (fd, &saved) == 0 && makeRaw();
    }
    ~RawTerminal() { restore(); }

    bool makeRaw()
    {
        auto raw = saved;
        // Clearing ISIG makes Ctrl-C and Ctrl-D arrive as bytes 3 and 4 rather than signals.
        // Clearing ICANON removes line buffering, and clearing ECHO stops the typed keys from
        // showing.
        raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO | ISIG);
        // read blocks until exactly one byte is available, with no timeout.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        return ::tcsetattr (fd, TCSANOW, &raw) == 0;
    }
    // Also used temporarily while a ':' line is typed, so the line echoes and can be edited.
    void restore() { ::tcsetattr (fd, TCSANOW, &saved); }
    bool isOk() const { return ok; }

private:
    int fd;
    termios saved {};
    bool ok = false;
};

// Returns -1 on end of input or error, otherwise a value from 0 to 255; reading into an unsigned
// char keeps byte 0xFF distinct from -1.
int readChar (int fd)
{
    unsigned char c;
    return ::read (fd, &c, 1) == 1 ? c : -1;
}
} // namespace

int runKeyboardPanel (VirtualPanelNodes& nodes, int terminalFd, std::FILE* out)
{
    RawTerminal terminal (terminalFd);
    if (! terminal.isOk())
        return 1;
    std::fputs (panelKeyMap(), out);
    std::fflush (out);

    // Keys pressed in hold mode, by (group, code), so the next stroke of the same key releases it
    // and the end of the loop can release any left held.
    bool holdMode = false;
    std::set<std::pair<int, int>> held; // (group, code)

    // Outside hold mode a stroke plays a 100 ms tap through the script player. In hold mode it
    // writes a single press or release directly.
    const auto strike = [&] (const PanelKey& key) {
        const std::pair<int, int> id { (int) key.group, key.code };
        if (! holdMode)
        {
            PanelAction tap;
            tap.kind = PanelAction::Kind::tap;
            tap.group = key.group;
            tap.code = key.code;
            tap.durationMs = 100;
            playPanelAction (tap, nodes);
            std::fprintf (out, "tap %s\n", key.name);
            std::fflush (out);
            return;
        }
        // The first stroke presses and the next releases: space, g holds S1; g again releases it.
        const bool press = held.count (id) == 0;
        nodes.writeKey (key.group, key.code, press ? 1 : 0, VirtualPanelNodes::now());
        if (press)
            held.insert (id);
        else
            held.erase (id);
        std::fprintf (out, "%s %s\n", key.name, press ? "held" : "released");
        std::fflush (out);
    };
    const auto turn = [&] (int encoder, int detents, int spacingMs) {
        PanelAction action;
        action.kind = PanelAction::Kind::turn;
        action.encoder = encoder;
        action.detents = detents;
        action.spacingMs = spacingMs;
        playPanelAction (action, nodes);
        std::fprintf (out, "turn %d %+d\n", encoder, detents);
        std::fflush (out);
    };

    for (;;)
    {
        const int c = readChar (terminalFd);
        // Stops on end of input, on Ctrl-C (3) or on Ctrl-D (4). Because ISIG is off, these arrive
        // as ordinary bytes.
        if (c < 0 || c == 3 || c == 4)
            break;
        if (c == 27)
        {
            // Arrow keys arrive as ESC [ A-D.
            if (readChar (terminalFd) != '[')
                continue;
            const char* name = nullptr;
            // Only final bytes A to D map to keys; any other byte after "ESC [" is ignored.
            switch (readChar (terminalFd))
            {
                case 'A': name = "F7"; break;
                case 'B': name = "F1"; break;
                case 'C': name = "F18"; break;
                case 'D': name = "F2"; break;
                default: break;
            }
            if (name != nullptr)
                strike (*findPanelKey (name));
            continue;
        }
        if (c == ' ')
        {
            holdMode = ! holdMode;
            std::fprintf (out, "hold mode %s\n", holdMode ? "on" : "off");
            std::fflush (out);
            continue;
        }
        if (c == ':')
        {
            // Cooked mode returns while the line is typed, so the line is echoed and ends at
            // Enter; raw mode is set again right after.
            terminal.restore();
            std::fputs (": ", out);
            std::fflush (out);
            std::string line;
            int ch;
            // Stops at Enter or end of input. On end of input the next readChar in the main loop
            // also fails, and the loop ends.
            while ((ch = readChar (terminalFd)) >= 0 && ch != '\n')
                line += (char) ch;
            terminal.makeRaw();
            PanelAction action;
            juce::String error;
            const auto command = juce::String (line).trim();
            // "help" or "?" reprints the key map instead of being parsed as a script command.
            if (command.equalsIgnoreCase ("help") || command == "?")
                std::fputs (panelKeyMap(), out);
            else if (parsePanelLine (command, action, error))
            {
                playPanelAction (action, nodes);
                // The command is echoed after it has played, as confirmation. A failed parse with
                // an empty error prints nothing.
                std::fprintf (out, "%s\n", command.toRawUTF8());
            }
            else if (error.isNotEmpty())
                std::fprintf (out, "%s\n", error.toRawUTF8());
            std::fflush (out);
            continue;
        }
        // A lower-case letter turns one detent with no spacing. The upper-case letter turns five
        // detents, 5 ms apart, in the same direction.
        for (int encoder = 0; encoder < kNumEncoders; ++encoder)
        {
            if (c == kEncoderUp[encoder] || c == kEncoderDown[encoder])
                turn (encoder, c == kEncoderUp[encoder] ? 1 : -1, 0);
            else if (c == std::toupper (kEncoderUp[encoder]) || c == std::toupper (kEncoderDown[encoder]))
                turn (encoder, c == std::toupper (kEncoderUp[encoder]) ? 5 : -5, 5);
        }
        // No break is needed: the characters are unique, so at most one entry matches.
        for (const auto& charKey : kCharKeys)
            if (c == charKey.character)
                strike (*findPanelKey (charKey.key));
    }

    // Releases keys still held so the nodes' reader is not left with keys stuck down; the function
    // then returns 0 however the loop ended.
    for (const auto& [group, code] : held)
        nodes.writeKey ((KeyGroup) group, code, 0, VirtualPanelNodes::now());
    return 0;
}
} // namespace sonavor::virtualpanel
