// One description per module type, declared beside the type's processor: its names,
// colour, outputs, targets, stored parameters with their legend columns and buttons, the
// module page's other columns and buttons, whether its setters may run on the audio
// thread, and its editor. The catalog, the legend, the module page, the editors and the
// patch tools all read these records; nothing about a type is written anywhere else.
#pragma once

#include "engine/EngineConstants.h"

#include <cstdint>
#include <span>

namespace sonavor
{
// How the summed modulation of a target becomes the module's working value.
enum class TargetRule : std::uint8_t
{
    signal,        // working value = x; 0 when the last route goes
    level,         // working value = x; 1.0 when the last route goes
    levelClamped,  // as level, clamped to -1..1
    offset,        // stored parameter + x, clamped; the stored parameter when the last route goes
    pitch,         // exponential pitch offset on the base frequency
    event,         // interpreted by the module itself (gates, clocks, selections)
    direct         // no working value; the module reads the clamped modulation buffer
};

struct TargetInfo
{
    const char* name;      // "COM: Damp"
    int owner;             // owning module type
    float max;             // range, max first as stored
    float min;
    float scale;           // multiplies every contribution routed to the target
    TargetRule rule;
    int updateInterval;    // samples between applied values (1, 4 or 10)
};

// A target with its id, the number presets store for it.
struct TargetEntry
{
    int id;
    TargetInfo info;
};

struct Rgb
{
    std::uint8_t r, g, b;
};

enum class ValueKind : std::uint8_t
{
    floatValue,   // 32-bit float
    doubleValue,  // 64-bit float
    intValue,     // 32-bit int
    flag,         // byte, 0 or 1
    text          // file name or identifier
};

// What the module editor does with the value of a legend column.
enum class EditorHandler : std::uint8_t
{
    none,
    listRow,         // "Sel": selects the row of the editor's list
    secondListRow,   // the second list (the plug-in's programs)
    coarse,          // frequency views
    fine,
    waveType,        // the noise type, with the legend's text
    start,           // sample and grain views
    length,
    zoom,
    windowMorph,
    numWaves,        // wavetable views
    x,
    y,
    z,
    numOscillators,
    spread,
    envelope         // the envelope's bars and curve, by column
};

// What a module page button executes (the controller carries each out).
enum class ModuleCommand : std::uint8_t
{
    none,              // an empty button, or one whose command is still to come
    setFlag,           // the toggle's state becomes the stored flag
    setGroup,          // radio group: the button's number, or 0 when switched off
    samplerLoop,       // the layer's loop flag; switching on restarts the layer
    granularLive,      // live input into the grain source (switching off also stops recording)
    granularRecord,    // records into the live grain source
    tapTempo,
    resetTempo,
    restartSequencers,
    copyPattern,
    pastePattern,
    stepGate1,         // the gate rows of the current pattern's step
    stepGate2,
    loadFile,          // file and plug-in commands of the list editors
    clearFile,
    playFile,
    loadWindow,
    clearWindow,
    saveWindow,
    loadPlugin,
    loadProgram,
    unloadPlugin
};

// Where a value shows on the module page's legend. The column `index` (page x 8 + column)
// shows element `element`; `count` columns, indexStride apart, show elements elementStride
// apart, and that run repeats `groups` times, groupIndexStride and groupElementStride on.
// A label with a number or a final capital letter counts on along the run ("Att1".."Att4",
// "CC-A".."CC-H").
struct LegendPlacement
{
    int index = -1;            // -1: the value has no column
    float step = 0.01f;
    bool translated = false;   // the legend's text rule writes the value
    bool popup = false;
    EditorHandler handler = EditorHandler::none;
    bool stepOfPattern = false; // the element is a step of the module's current pattern
    int element = 0;
    int count = 1, indexStride = 1, elementStride = 1;
    int groups = 1, groupIndexStride = 8, groupElementStride = 0;

    constexpr LegendPlacement across (int n, int stride, int elementsApart = 1) const
    {
        auto p = *this;
        p.count = n;
        p.indexStride = stride;
        p.elementStride = elementsApart;
        return p;
    }
    constexpr LegendPlacement pages (int n, int stride, int elementsApart) const
    {
        auto p = *this;
        p.groups = n;
        p.groupIndexStride = stride;
        p.groupElementStride = elementsApart;
        return p;
    }
    constexpr LegendPlacement from (int firstElement) const
    {
        auto p = *this;
        p.element = firstElement;
        return p;
    }
    constexpr LegendPlacement patternStep() const
    {
        auto p = *this;
        p.stepOfPattern = true;
        return p;
    }
};

// The toggle buttons that show and set a stored value: `count` buttons from `action`,
// actionStride apart, for elements elementStride apart. A radio group's button k sets the
// value k + 1 and is on while the value is k + 1. Captions count on as labels do.
struct ButtonPlacement
{
    int action = -1;           // -1: no button
    const char* caption = "";
    ModuleCommand command = ModuleCommand::setFlag;
    int count = 1, actionStride = 1, elementStride = 1;

    constexpr ButtonPlacement across (int n, int stride, int elementsApart = 1) const
    {
        auto p = *this;
        p.count = n;
        p.actionStride = stride;
        p.elementStride = elementsApart;
        return p;
    }
};

// A parameter a module type stores in a patch. count1 and count2 give the extra indices
// (per layer, per channel, per pattern and step); 1 when the parameter is per slot.
struct StoredParameter
{
    const char* id;           // preset identifier, e.g. "msampStart"
    ValueKind kind;
    int count1;
    int count2;
    const char* editorLabel;  // label of the editor control, nullptr when it has none
    float editorMin;
    float editorMax;
    // The range the engine holds the stored value to, on load or where it uses it.
    struct Limits
    {
        bool held = false;
        double min = 0.0, max = 0.0;
    } limits {};
    LegendPlacement column {};
    ButtonPlacement button {};
};

// A legend column of the module page that shows no stored parameter ("Sel", "Zoom",
// placeholders with a range of their own).
struct PageColumn
{
    const char* label;
    float minimum, maximum;
    LegendPlacement placement;
};

// A module page button that shows no stored value: an action, or a toggle whose state
// the module keeps. Repeats as a placement does (count x actionStride, then groups).
struct PageButton
{
    int action;
    const char* caption;
    bool toggle;
    ModuleCommand command;
    int count = 1, actionStride = 8;
    int groups = 1, groupStride = 8;
    int element = 0, elementStride = 1, groupElementStride = 0;
};

// The module editor a type shows on the module page.
enum class ModuleEditorKind : std::uint8_t
{
    empty,          // the page's background and the legend only
    noise,
    lfo,
    sampler,
    granular,
    wavetable,
    envelope,
    stepSequencer,
    midi,
    quantizer,
    plugin,
    inputScopes,
    outputScopes
};

struct ModuleEditorInfo
{
    ModuleEditorKind kind = ModuleEditorKind::empty;
    const char* name = "";   // the component's name
    int width = 784, height = 200;
};

struct ModuleDescription
{
    int type;
    const char* shortName;
    const char* longName;
    Rgb colour;
    std::span<const char* const> outputs = {};
    std::span<const TargetEntry> targets = {};
    std::span<const StoredParameter> parameters = {};
    // The module page: legend pages, the columns without a stored parameter, how many
    // columns in all (0: up to the last one placed) and what an unplaced column holds
    // (no name, 0..gapMaximum, gapStep); the same for the buttons.
    int legendPages = 1;
    std::span<const PageColumn> columns = {};
    int columnCount = 0;
    float gapMaximum = 0.0f, gapStep = 0.0f;
    std::span<const PageButton> buttons = {};
    int buttonCount = 0;
    // Types whose setters take a lock a loader or the delay line holds: their parameters
    // are set on the message thread, never from the audio thread's panel path.
    bool settersOnMessageThread = false;
    ModuleEditorInfo editor = {};
};

// Shorthands for the descriptions.
namespace describe
{
    inline constexpr unsigned kPopup = 1, kText = 2;

    constexpr LegendPlacement column (int index, float step, unsigned flags = 0,
                                      EditorHandler handler = EditorHandler::none)
    {
        LegendPlacement p;
        p.index = index;
        p.step = step;
        p.popup = (flags & kPopup) != 0;
        p.translated = (flags & kText) != 0;
        p.handler = handler;
        return p;
    }

    constexpr ButtonPlacement toggle (int action, const char* caption, ModuleCommand command = ModuleCommand::setFlag)
    {
        ButtonPlacement b;
        b.action = action;
        b.caption = caption;
        b.command = command;
        return b;
    }

    constexpr StoredParameter::Limits held (double min, double max) { return { true, min, max }; }
} // namespace describe
} // namespace sonavor

#include <string>
#include <vector>

namespace sonavor
{
// A module page column as the legend shows it, read from the description.
struct ModuleColumn
{
    std::string label;                 // empty for a placeholder
    float minimum = 0.0f, maximum = 0.0f, step = 0.0f;
    bool translated = false, popup = false;
    const char* parameter = nullptr;   // the stored parameter shown, nullptr for none
    int element = 0;
    bool stepOfPattern = false;        // element is a step of the current pattern
    EditorHandler handler = EditorHandler::none;
};

// A module page button as the legend shows it and the controller carries it out.
struct ModuleButton
{
    std::string caption;               // empty for an empty button
    bool toggle = false;
    ModuleCommand command = ModuleCommand::none;
    const char* parameter = nullptr;   // the stored value the toggle shows and sets
    int element = 0;                   // its element, or the layer, step or channel the command acts on
    int radioValue = 0;                // > 0: on while the value equals it
};

namespace catalog
{
    // The module page of a type 0..27 laid out from its description: index = page x 8 +
    // column; the empty slot and anything else have none. Built once; any thread.
    const std::vector<ModuleColumn>& moduleColumns (int type);
    const std::vector<ModuleButton>& moduleButtons (int type);
    int modulePageCount (int type) noexcept;

    // The label of element `run` of a placement's run: a number in the label counts on by
    // run ("Att1" -> "Att3" for run 2), else a final capital after a non-letter does
    // ("CC-A" -> "CC-C"); other labels stay.
    std::string countedLabel (const char* label, int run);

} // namespace catalog
} // namespace sonavor
