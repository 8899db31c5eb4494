// The soft-button commands of the pages other than the module page, written once: which
// page and button, the caption, whether the button is a toggle, what it executes and what
// its light shows. Panel keys and touches both reach a command through this table.
#pragma once

#include "controller/SubEditorType.h"

#include <span>

namespace sonavor
{
class Corvel;

struct PageCommand
{
    SubEditorType page = SubEditorType::None;
    int action = 0;                 // button page x 8 + button 0..7
    const char* caption = "";
    bool toggle = false;
    // What the press does; state is a toggle's new state (false for an action). Message thread.
    void (*execute) (Corvel&, bool state) = nullptr;
    // The light of a toggle whose state the controller owns (null: the button keeps the
    // state its press gave it).
    bool (*light) (Corvel&) = nullptr;
};

namespace PageCommands
{
    // Every command, grouped by page in action order. Built once; any thread.
    std::span<const PageCommand> all();
    // The command of the page's button, or null for an empty button.
    const PageCommand* find (SubEditorType page, int action);
    // How many buttons the page has (its last page filled with empty buttons); 0 for the
    // module page, whose buttons depend on the module type.
    int buttonCount (SubEditorType page);
} // namespace PageCommands
} // namespace sonavor
