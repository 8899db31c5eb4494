// The legend's model: 24 pages of 8 parameter columns and 8 soft buttons, the current
// page, and the two text rules that turn a column's value into what the screen shows.
#pragma once

#include "gui/LegendTables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace sonavor
{
struct ParamSlot
{
    float value = 0.0f;
    float minimum = 0.0f, maximum = 1.0f, step = 0.01f;
    juce::String name;
    bool translated = false;
    bool popup = false;
};

struct ButtonSlot
{
    bool toggle = false;
    bool state = false;
    juce::String caption;
};

// Message thread only.
class LegendModel
{
public:
    static constexpr int kColumns = LegendTables::kColumns;
    static constexpr int kPages = LegendTables::kMaxPages;
    static constexpr int kSlots = kPages * kColumns;

    // Where a fill takes its values: the value of parameter index (page x 8 + column) and
    // the state of toggle button index. Either may be empty (0 and off then).
    struct Sources
    {
        std::function<float (int index, const ParamInfo&)> value;
        std::function<bool (int index, const ButtonInfo&)> state;
    };

    LegendModel() { reset(); }

    // Every slot back to an empty name, range 0..1 with step 0.01, value 0, and every button
    // to an empty caption, no toggle, off.
    void reset();

    // Resets, then fills the model from the tables of the page (and of the module type on
    // the module page) with values and states from the sources.
    void fill (SubEditorType page, int moduleType, const Sources& sources);

    SubEditorType getEditor() const noexcept { return editor; }
    int getModuleType() const noexcept { return moduleType; }

    // index = page x 8 + column; an index outside 0..191 reaches a spare slot that is never shown.
    ParamSlot& param (int index) noexcept;
    const ParamSlot& param (int index) const noexcept;
    ButtonSlot& button (int index) noexcept;
    const ButtonSlot& button (int index) const noexcept;
    // Parameter and button of a column of the current page.
    const ParamSlot& column (int c) const noexcept { return param (page * kColumns + c); }
    const ButtonSlot& buttonColumn (int c) const noexcept { return button (page * kColumns + c); }

    int getPage() const noexcept { return page; }
    void setPage (int p) noexcept { page = juce::jlimit (0, kPages - 1, p); }
    // How many pages the current page flips through (the module type's pages on the
    // module page); hardwareVariant decides for pages without their own count.
    int pageCount (int hardwareVariant) const;
    // One page on or back, wrapping at the page count.
    void nextPage (int hardwareVariant);
    void previousPage (int hardwareVariant);

    // Digits after the point for column c of the current page, from its step (0 to 7).
    int getParamDecimalPlaces (int c) const;
    // The text rule of translated columns; empty where a page or type has none.
    juce::String translateVal (int c, double value) const;
    // What column c of the current page shows: the value made finite and clamped to its
    // range, then translated or written with its decimals.
    juce::String valueText (int c) const;
    juce::String valueTextOf (int index) const;

    // The sample rate of the active recorder's loaded file, 0 with no file (rec page times).
    void setRecorderFileRate (double rate) noexcept { recorderFileRate = rate; }

    // The step rule on its own: 7 for step 0, else 7 minus the trailing decimal zeros of
    // |step| x 10^7, at least 0.
    static int decimalPlacesForStep (float step);

private:
    float stepOfIndex (int index) const;
    juce::String translateIndex (int index, double value) const;

    std::array<ParamSlot, kSlots + 1> params;
    std::array<ButtonSlot, kSlots + 1> buttons;
    SubEditorType editor = SubEditorType::Network;
    int moduleType = 27;
    int page = 0;
    double recorderFileRate = 0.0;
};
} // namespace sonavor
