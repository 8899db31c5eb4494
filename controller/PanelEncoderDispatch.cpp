// The encoder dispatch: one encoder step of an audio block, by the value rule, into the
// value of the page's column that the encoder addresses.
#include "controller/RecordPage.h"
#include "controller/Corvel.h"
#include "controller/PanelMapping.h"
#include "engine/modules/StepSequencer.h"
#include "panel/ValueRule.h"

#include <bit>
#include <cmath>

namespace sonavor
{
namespace
{
    // The network page's encoder columns: cursor column, cursor row, and the positions of
    // its two lists.
    struct Range
    {
        float minimum, maximum, step;
    };
    constexpr Range kNetworkColumns[4] = { { 0.0f, 63.0f, 0.2f }, { 0.0f, 1.0f, 0.1f }, { 0.0f, 1.0f, 0.01f }, { 0.0f, 1.0f, 0.01f } };

    constexpr int kFirstMacro = 8, kNumMacroColumns = 8;
    constexpr int kFirstDepth = 8, kLastDepth = 23;
} // namespace

float PanelMapping::stepped (std::atomic<float>& value, float increment, float step, float minimum, float maximum,
                             bool isFinal, bool wrap) noexcept
{
    const float next = valueRule (value.load (std::memory_order_relaxed), increment, step, minimum, maximum, isFinal, wrap);
    value.store (next, std::memory_order_relaxed);
    return next;
}

void PanelMapping::encoderMoved (int encoder, float increment, bool isFinal)
{
    if (encoder < 0 || encoder >= kNumEncoders)
        return;
    if (pluginPageShowing.load (std::memory_order_relaxed))
    {
        queuePluginEncoder (encoder, increment);
        return;
    }

    const auto page = (SubEditorType) editorType.load (std::memory_order_relaxed);
    const int index = encoder + encoderPage.load (std::memory_order_relaxed) * 8 + (secondBank.load (std::memory_order_relaxed) ? 4 : 0);
    // The global range setting: 1 clamps to the range, 0 wraps around it.
    const bool wrap = engine.patch().rotMinMax.get() == 0;

    switch (page)
    {
        case SubEditorType::FX:
            if (index == 0)
            {
                stepped (presetListPosition, increment, 0.5f / (float) kPresetListRows, 0.0f, 1.0f, isFinal, wrap);
                presetListChanged.raise();
            }
            else if (index == 1 && editingName.load (std::memory_order_relaxed))
            {
                stepped (nameCharacter, increment, 0.2f, 0.0f, (float) (kNumNameCharacters - 1), isFinal, wrap);
                nameCharacterChanged.raise();
            }
            else if (index >= kFirstMacro && index < kFirstMacro + kNumMacroColumns)
            {
                const int macro = index - kFirstMacro;
                float level = valueRule (engine.getMacroLevel (macro), increment, 0.001f, -1.0f, 1.0f, isFinal, wrap);
                if (! std::isfinite (level))
                    level = 0.0f;
                engine.setMacroLevel (macro, level);
            }
            else
            {
                return;
            }
            break;

        case SubEditorType::Depth:
            if (index == 0)
            {
                stepped (depthListPosition, increment, 1.0f / (float) kRoutingListRows, 0.0f, 1.0f, isFinal, wrap);
                depthListChanged.raise();
            }
            else if (index >= kFirstDepth && index <= kLastDepth)
            {
                const int slot = corvel.getSelectedSlot();
                if (! isSlot (slot))
                    return;
                auto& depth = engine.patch().depth[(size_t) slot][(size_t) index];
                depth = valueRule (depth.get(), increment, 0.005f, 0.0f, 1.0f, isFinal, wrap);
            }
            else
            {
                return;
            }
            break;

        case SubEditorType::Proc:
            moduleParameterStep (encoder, index, increment, isFinal, wrap);
            return;

        case SubEditorType::Network:
        {
            if (index < 0 || index >= 4)
                return;
            const auto& range = kNetworkColumns[index];
            stepped (networkValues[(size_t) index], increment, range.step, range.minimum, range.maximum, isFinal, wrap);
            networkValueChanged[(size_t) index].raise();
            break;
        }

        case SubEditorType::Rec:
            // The sample views' four columns on pages 0, 3 and 4; the record page applies
            // the steps on its next tick.
            if (index % 8 < 4 && (index / 8 == 0 || index / 8 == 3 || index / 8 == 4))
                corvel.getRecordPage().encoderStep (index % 8, increment);
            return;

        default:
            // A page in transition has no controls.
            return;
    }
    corvel.markParameterChanged (index);
}

void PanelMapping::moduleParameterStep (int encoder, int index, float increment, bool isFinal, bool wrap) noexcept
{
    const int slot = corvel.getSelectedSlot();
    if (! isSlot (slot))
        return;
    const int type = engine.getType (slot);
    if (! isModuleType (type) || index < 0 || index >= (int) moduleColumns[(size_t) type].size())
        return;
    const auto& column = moduleColumns[(size_t) type][(size_t) index];
    // A column without a stored parameter ("Sel", "Zoom") keeps its value in the mapping,
    // written by the tick like the values whose setters must not run here.
    const bool screenColumn = column.parameter.empty();
    if (screenColumn && (column.step <= 0.0f || index >= kScreenColumns))
        return;

    // One read and one write beside the patch edits: a preset load or a type change in
    // progress makes this block's step pass by instead of waiting for it.
    const bool written = engine.tryWriteBesideEdits ([&] {
        const int parameterIndex = column.stepOfPattern ? currentPatternElement (engine, slot, column.parameterIndex)
                                                        : column.parameterIndex;

        if (column.onMessageThread || screenColumn)
        {
            // The tick writes it; until then the next step goes on from the waiting value.
            auto& pending = pendingWrites[(size_t) encoder];
            ColumnWrite write { slot, type, index, 0.0f };
            const auto waiting = pending.pending();
            float current = 0.0f;
            if (waiting && ColumnWrite::fromWord (*waiting).sameColumn (write))
                current = ColumnWrite::fromWord (*waiting).value;
            else if (screenColumn)
                current = (*screenValues)[(size_t) (slot * kScreenColumns + index)].load (std::memory_order_relaxed);
            else
            {
                const auto stored = engine.getParameter (slot, column.parameter, parameterIndex);
                if (! stored)
                    return false;
                current = (float) *stored;
            }
            write.value = valueRule (current, increment, column.step, column.minimum, column.maximum, isFinal, wrap);
            pending.publish (write.toWord());
        }
        else
        {
            const auto stored = engine.getParameter (slot, column.parameter, parameterIndex);
            if (! stored)
                return false;
            engine.setParameter (slot, column.parameter, parameterIndex,
                                 valueRule ((float) *stored, increment, column.step, column.minimum, column.maximum, isFinal, wrap));
        }
        return true;
    });
    if (! written)
        return;
    corvel.markParameterChanged (index);
}

// Slot, type and column take a byte each (64 slots, 27 types, at most 192 columns; all
// known to be in range when published), the value the low 32 bits.
std::uint64_t PanelMapping::ColumnWrite::toWord() const noexcept
{
    const auto byte = [] (int x) { return (std::uint64_t) (std::uint8_t) x; };
    return byte (slot) << 56 | byte (type) << 48 | byte (index) << 40 | std::bit_cast<std::uint32_t> (value);
}

PanelMapping::ColumnWrite PanelMapping::ColumnWrite::fromWord (std::uint64_t word) noexcept
{
    const auto byte = [word] (int shift) { return (int) (std::uint8_t) (word >> shift); };
    return { byte (56), byte (48), byte (40), std::bit_cast<float> ((std::uint32_t) word) };
}

void PanelMapping::queuePluginEncoder (int encoder, float increment) noexcept
{
    pluginEvents.push ({ encoder, increment });
}
} // namespace sonavor
