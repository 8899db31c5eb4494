// Every module type's description against everything that reads it: the catalog, the
// legend's columns and buttons, the table of page commands, the module editor and the
// JSON tool's clamp ranges. A type whose description places two things on one column or
// button, outside its pages, or on a value it does not store fails here.
#include "controller/PageCommands.h"
#include "engine/Catalog.h"
#include "engine/Sonavor.h"
#include "gui/LegendTables.h"
#include "gui/ProcEditor.h"
#include "tools/preset/ParameterRules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace sonavor
{
namespace
{
    const StoredParameter* storedParameter (int type, const char* id)
    {
        for (const auto& p : catalog::storedParameters (type))
            if (id != nullptr && std::string (id) == p.id)
                return &p;
        return nullptr;
    }

    // Every index a run covers (count along, then groups on), as the description states it.
    std::vector<std::pair<int, int>> indicesOf (int first, int element, int count, int stride, int elementStride,
                                                int groups, int groupStride, int groupElementStride)
    {
        std::vector<std::pair<int, int>> placed;
        for (int g = 0; g < groups; ++g)
            for (int k = 0; k < count; ++k)
                placed.push_back ({ first + g * groupStride + k * stride, element + g * groupElementStride + k * elementStride });
        return placed;
    }
} // namespace

TEST (ModuleDescriptions, EveryReaderAgreesWithTheDescription)
{
    // One engine serves every type; slot 0 is reset and retyped before each processor check, so no
    // type's check depends on what an earlier type left behind.
    Sonavor engine;
    // Every target id described by any type is collected here. A duplicate fails at the insert
    // below, and the final count must equal kNumTargets, so each target belongs to exactly one
    // type.
    std::set<int> targetsSeen;
    // The loop runs through kNoModule inclusive, so the empty slot's catalog entry, legend,
    // buttons and editor are checked as well; only the processor check is limited to real module
    // types.
    for (int type = 0; type <= kNoModule; ++type)
    {
        const auto& d = catalog::moduleDescription (type);
        SCOPED_TRACE (d.shortName);
        // An ASSERT here returns from the whole test, not just this iteration, so a misplaced
        // description stops all later types from being checked.
        ASSERT_EQ (d.type, type);

        // The catalog.
        EXPECT_STREQ (catalog::moduleShortName (type), d.shortName);
        EXPECT_STREQ (catalog::moduleLongName (type), d.longName);
        // This is an ASSERT because the loop below indexes outputName by the description's count
        // and must not go past the catalog's.
        ASSERT_EQ (catalog::outputCount (type), (int) d.outputs.size());
        for (int m = 0; m < (int) d.outputs.size(); ++m)
            EXPECT_STREQ (catalog::outputName (type, m), d.outputs[(size_t) m]);
        EXPECT_EQ ((int) catalog::targetsOfType (type).size(), (int) d.targets.size());
        for (const auto& t : d.targets)
        {
            EXPECT_TRUE (targetsSeen.insert (t.id).second) << "target " << t.id << " described twice";
            EXPECT_STREQ (catalog::targetName (t.id), t.info.name);
            EXPECT_EQ (catalog::targetOwner (t.id), type);
            EXPECT_EQ (catalog::targetRule (t.id), t.info.rule);
        }
        // The data pointers are compared, so the catalog must hand out the description's own
        // parameter array; an equal copy would fail.
        EXPECT_EQ (catalog::storedParameters (type).data(), d.parameters.data());

        // The family's processor stores every parameter the description names, first and last element.
        if (isModuleType (type))
        {
            // The slot is reset before it is retyped, so values left by the previous type cannot
            // satisfy this type's lookups.
            engine.resetSlot (0);
            engine.setType (0, type);
            for (const auto& p : d.parameters)
                for (int index : { 0, p.count1 * p.count2 - 1 })
                {
                    // Text parameters are read through the type's processor; every other kind is
                    // read through the engine's getParameter.
                    const bool stored = p.kind == ValueKind::text
                                            ? engine.processor (type).getTextParameter (0, p.id, index).has_value()
                                            : engine.getParameter (0, p.id, index).has_value();
                    EXPECT_TRUE (stored) << p.id << " element " << index;
                }
        }

        // The legend's columns: each index placed once, inside the type's pages, on an
        // element the parameter stores; what the legend shows is what the description says.
        const auto& legend = LegendTables::moduleParameters (type);
        EXPECT_EQ (LegendTables::modulePageCount (type), d.legendPages);
        EXPECT_LE ((int) legend.size(), d.legendPages * LegendTables::kColumns);
        // This maps each legend index to whoever claimed it first, so the failure message names
        // both claimants of a shared column.
        std::map<int, std::string> columnOwner;
        const auto claimColumn = [&] (int index, const std::string& what) {
            EXPECT_TRUE (columnOwner.emplace (index, what).second)
                << "column " << index << ": " << what << " and " << columnOwner[index];
            // The claim is recorded even when the index lies past the legend, so duplicates are
            // still caught; the per-column comparisons below skip such indices.
            EXPECT_LT (index, (int) legend.size()) << what;
        };
        for (const auto& p : d.parameters)
        {
            SCOPED_TRACE (p.id);
            const int elements = p.count1 * p.count2;
            // Held limits must equal the preset tool's clamp range and be non-empty. A parameter
            // without held limits must have no clamp range at all.
            if (p.limits.held)
            {
                const auto range = presettool::clampRange (type, p.id);
                ASSERT_TRUE (range.has_value());
                EXPECT_EQ (range->min, p.limits.min);
                EXPECT_EQ (range->max, p.limits.max);
                EXPECT_LT (p.limits.min, p.limits.max);
            }
            else
                EXPECT_FALSE (presettool::clampRange (type, p.id).has_value());

            const auto& c = p.column;
            // A negative index means the parameter has no legend column.
            if (c.index >= 0)
            {
                ASSERT_NE (p.editorLabel, nullptr) << "a column needs the parameter's label";
                EXPECT_LT (p.editorMin, p.editorMax);
                EXPECT_NE (p.kind, ValueKind::text);
                // The run's pairs go group by group: first 4, element 0, count 3, stride 1,
                // elementStride 2, groups 2, groupIndexStride 8, groupElementStride 16 gives (4,0)
                // (5,2) (6,4) (12,16) (13,18) (14,20).
                for (const auto& [index, element] : indicesOf (c.index, c.element, c.count, c.indexStride, c.elementStride,
                                                               c.groups, c.groupIndexStride, c.groupElementStride))
                {
                    claimColumn (index, p.id);
                    if (index >= (int) legend.size())
                        continue;
                    const auto& shown = legend[(size_t) index];
                    EXPECT_EQ (shown.source, p.id);
                    EXPECT_EQ (shown.sourceIndex, element);
                    EXPECT_EQ (shown.minimum, p.editorMin);
                    EXPECT_EQ (shown.maximum, p.editorMax);
                    EXPECT_EQ (shown.step, c.step);
                    EXPECT_EQ (shown.translated, c.translated);
                    EXPECT_EQ (shown.popup, c.popup);
                    EXPECT_EQ (shown.stepOfPattern, c.stepOfPattern);
                    // A pattern step is an element of one pattern; the others count on from it.
                    EXPECT_LT (element, c.stepOfPattern ? p.count2 : elements);
                }
            }
        }
        // Label-only columns store no value, so the legend must show their label and an empty
        // source.
        for (const auto& pc : d.columns)
        {
            const auto& c = pc.placement;
            for (const auto& [index, element] : indicesOf (c.index, c.element, c.count, c.indexStride, c.elementStride,
                                                           c.groups, c.groupIndexStride, c.groupElementStride))
            {
                claimColumn (index, std::string ("column ") + pc.label);
                if (index < (int) legend.size())
                {
                    EXPECT_EQ (legend[(size_t) index].name, pc.label);
                    EXPECT_TRUE (legend[(size_t) index].source.isEmpty());
                }
            }
        }
        // Every index that no parameter or label claimed is a placeholder. It must be unnamed and
        // carry the description's gap maximum and step.
        for (int i = 0; i < (int) legend.size(); ++i)
            if (columnOwner.count (i) == 0)
            {
                EXPECT_TRUE (legend[(size_t) i].name.isEmpty()) << "placeholder " << i;
                EXPECT_EQ (legend[(size_t) i].maximum, d.gapMaximum) << "placeholder " << i;
                EXPECT_EQ (legend[(size_t) i].step, d.gapStep) << "placeholder " << i;
            }

        // The buttons: each placed once, inside the pages; toggles that show a value show
        // one the type stores; every button with a caption is a command of the table, the
        // same caption and kind, and every toggle carries a command out.
        const auto& buttons = LegendTables::moduleButtons (type);
        EXPECT_LE ((int) buttons.size(), d.legendPages * LegendTables::kColumns);
        std::map<int, std::string> buttonOwner;
        const auto claimButton = [&] (int action, const std::string& what) {
            EXPECT_TRUE (buttonOwner.emplace (action, what).second)
                << "button " << action << ": " << what << " and " << buttonOwner[action];
            EXPECT_LT (action, (int) buttons.size()) << what;
        };
        for (const auto& p : d.parameters)
        {
            const auto& b = p.button;
            // A negative action means the parameter has no button.
            if (b.action < 0)
                continue;
            SCOPED_TRACE (p.id);
            EXPECT_NE (b.command, ModuleCommand::none);
            EXPECT_TRUE (p.kind == ValueKind::flag || p.kind == ValueKind::intValue);
            // A parameter's button run has a single group and starts at element 0, so count and
            // the two strides alone decide the actions and elements.
            for (const auto& [action, element] : indicesOf (b.action, 0, b.count, b.actionStride, b.elementStride, 1, 0, 0))
            {
                claimButton (action, p.id);
                EXPECT_LT (element, p.count1 * p.count2);
                if (action < (int) buttons.size())
                {
                    EXPECT_EQ (buttons[(size_t) action].stateSource, p.id);
                    EXPECT_EQ (buttons[(size_t) action].stateIndex, element);
                    EXPECT_TRUE (buttons[(size_t) action].toggle);
                }
            }
        }
        for (const auto& b : d.buttons)
            for (const auto& [action, element] : indicesOf (b.action, b.element, b.count, b.actionStride, b.elementStride,
                                                            b.groups, b.groupStride, b.groupElementStride))
            {
                claimButton (action, b.caption);
                if (action < (int) buttons.size())
                    EXPECT_EQ (buttons[(size_t) action].caption, b.caption);
            }
        // Every button slot is checked, claimed or not. An empty caption must have no Proc
        // command. A caption must match a command of the same caption and toggle kind that has a
        // button, and a toggle's button must carry a module command.
        for (int action = 0; action < (int) buttons.size(); ++action)
        {
            const auto& shown = buttons[(size_t) action];
            const auto* command = PageCommands::find (SubEditorType::Proc, action, type);
            if (shown.caption.isEmpty())
            {
                EXPECT_EQ (command, nullptr) << "empty button " << action;
                continue;
            }
            // This is an ASSERT because the command is dereferenced on the next lines.
            ASSERT_NE (command, nullptr) << "button " << action << " " << shown.caption;
            EXPECT_EQ (shown.caption, command->caption);
            EXPECT_EQ (shown.toggle, command->toggle);
            ASSERT_NE (command->button, nullptr);
            if (command->toggle)
                EXPECT_NE (command->button->command, ModuleCommand::none) << shown.caption;
        }

        // The editor: named and sized as described; the columns' handlers reach an editor
        // with views of its own.
        const auto editor = makeModuleEditor (type);
        EXPECT_EQ (editor->getName(), d.editor.name);
        EXPECT_EQ (editor->getWidth(), d.editor.width);
        EXPECT_EQ (editor->getHeight(), d.editor.height);
        // hasContent holds only for real module types whose described editor kind is not empty, so
        // the kNoModule entry must report no content.
        EXPECT_EQ (ProcEditor::hasContent (type), isModuleType (type) && d.editor.kind != ModuleEditorKind::empty);
        // A catalog column with an editor handler needs an editor that has views, so its type's
        // editor kind must not be empty.
        for (const auto& c : catalog::moduleColumns (type))
            if (c.handler != EditorHandler::none)
                EXPECT_NE (d.editor.kind, ModuleEditorKind::empty) << c.label;
    }
    // Together with the duplicate check above, this makes the described targets exactly the
    // kNumTargets the catalog knows.
    EXPECT_EQ ((int) targetsSeen.size(), kNumTargets);
}
} // namespace sonavor
