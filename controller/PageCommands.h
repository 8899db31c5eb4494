// The soft-button commands of every page, written once: which page (and module type) and
// button, the caption, whether the button is a toggle, what it executes and what its light
// shows. Panel keys and touches both reach a command through this table. The module page's
// commands come from the module types' descriptions.
#pragma once

#include "controller/SubEditorType.h"
#include "engine/ModuleDescription.h"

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
    // On the module page: the type whose button this is, and the button as its description
    // lays it out (what it executes is its module command). -1 and null on the other pages.
    int moduleType = -1;
    const ModuleButton* button = nullptr;
};

namespace PageCommands
{
    // Every command, grouped by page in action order. Built once; any thread.
    std::span<const PageCommand> all();
    // The command of the page's button, or null for an empty button; on the module page,
    // that of the module type's button.
    const PageCommand* find (SubEditorType page, int action, int moduleType = -1);
    // How many buttons the page has (its last page filled with empty buttons); 0 for the
    // module page, whose buttons depend on the module type.
    int buttonCount (SubEditorType page);
} // namespace PageCommands
} // namespace sonavor
