// The table of page commands: the network, depth, global and record pages' soft buttons,
// each written once with its caption, kind, light and what it executes, and the module
// page's buttons of every type from the types' descriptions.
#include "controller/RecordPage.h"
#include "controller/Corvel.h"
#include "controller/PageCommands.h"
#include "engine/Catalog.h"

#include <algorithm>

#include <vector>

namespace sonavor
{
namespace
{
    using Page = SubEditorType;
    using R = RecordPage;
    constexpr int kMessageMs = 1000;
} // namespace

// The table is built once, on the first call, and lives until the program ends, so the span
// returned here and the pointers handed out by find stay valid for the whole run.
std::span<const PageCommand> Corvel::commandTable()
{
    // A function-local static is initialised only once, even if several threads call at the same
    // time. The lambda builds the whole list, sorts it, and returns it by value.
    static const std::vector<PageCommand> table = [] {
        std::vector<PageCommand> t {
            // Network page: actions; the screen shows each press.
            { Page::Network, 0, "In/Out", false, [] (Corvel& c, bool) { c.gui.toggleInOutDisplay(); } },
            { Page::Network, 1, "<", false, [] (Corvel& c, bool) { c.changeModuleType (-1, -1); } },
            { Page::Network, 2, ">", false, [] (Corvel& c, bool) { c.changeModuleType (1, -1); } },
            { Page::Network, 3, "del", false, [] (Corvel& c, bool) { c.deleteUnderCursor(); } },
            { Page::Network, 4, "Copy", false, [] (Corvel& c, bool) { c.copyUnderCursor(); } },
            { Page::Network, 5, "Paste", false, [] (Corvel& c, bool) { c.pasteAtCursor(); } },
            { Page::Network, 6, "Clear", false, [] (Corvel& c, bool) { c.clearCurrentRouting(); } },
            { Page::Network, 7, "Erase", false, [] (Corvel& c, bool) { c.eraseGrid(); } },
            { Page::Network, 8, "info", false, [] (Corvel& c, bool) { c.showInfo(); } },
            { Page::Network, 9, "Def Rst", false, [] (Corvel& c, bool) { c.defaultCurrentRouting(); } },
            { Page::Network, 10, "Togg I", false, [] (Corvel& c, bool) { c.gui.toggleInputList(); } },
            { Page::Network, 11, "Togg O", false, [] (Corvel& c, bool) { c.gui.toggleOutputList(); } },

            // Depth page.
            { Page::Depth, 0, "Togg I", false, [] (Corvel& c, bool) { c.gui.toggleInputList(); } },
            { Page::Depth, 1, "Togg O", false, [] (Corvel& c, bool) { c.gui.toggleOutputList(); } },
            { Page::Depth, 2, "Clear", false, [] (Corvel& c, bool) { c.clearCurrentRouting(); } },
            { Page::Depth, 3, "Def Rst", false, [] (Corvel& c, bool) { c.defaultCurrentRouting(); } },

            // Preset and global page.
            { Page::FX, 0, "Prv Pr", false, [] (Corvel& c, bool) { c.selectPreviousPreset(); } },
            { Page::FX, 1, "Nxt Pr", false, [] (Corvel& c, bool) { c.selectNextPreset(); } },
            { Page::FX, 2, "Wri", false, [] (Corvel& c, bool) { c.writeCurrentPreset(); } },
            { Page::FX, 3, "WriN", false,
              [] (Corvel& c, bool) {
                  // The display moves to the preset only when writing to a new slot reports
                  // success; a failed write leaves the screen as it was.
                  if (c.store.writePresetToNewSlot())
                      c.showCurrentPreset();
              } },
            { Page::FX, 4, "Ren Pr", true, [] (Corvel& c, bool on) { c.presetNameEditing (on); } },
            { Page::FX, 5, "Fac Rst", false, [] (Corvel& c, bool) { c.factoryResetPressed(); } },
            { Page::FX, 16, "RtMM", true, [] (Corvel& c, bool on) { c.patchFlagToggled (c.engine.patch().rotMinMax, on, "value wrapping"); } },
            { Page::FX, 17, "LdEn", true, [] (Corvel& c, bool on) { c.patchFlagToggled (c.engine.patch().loadEn, on, "LdEn"); } },
            { Page::FX, 18, "RtEn", true, [] (Corvel& c, bool on) { c.patchFlagToggled (c.engine.patch().rateEn, on, "RtEn"); } },
            { Page::FX, 21, "48k", false, [] (Corvel& c, bool) { c.switchSampleRate (0); } },
            { Page::FX, 22, "96k", false, [] (Corvel& c, bool) { c.switchSampleRate (1); } },
            { Page::FX, 23, "192k", false, [] (Corvel& c, bool) { c.switchSampleRate (2); } },
            { Page::FX, 24, "Mod Br", true,
              [] (Corvel& c, bool on) {
                  // modBrightness is indexed by the current slot, so the flag changes only while a
                  // slot is selected. With no slot, the press does nothing.
                  if (isSlot (c.currentSlot))
                      c.patchFlagToggled (c.engine.patch().modBrightness[c.currentSlot], on, "modulation brightness");
              } },
            { Page::FX, 25, "Fl Conn", true,
              [] (Corvel& c, bool on) {
                  // The flash setting is applied first, and then a history step named "switch
                  // flash connections" is committed.
                  c.setFlashConnections (on);
                  c.commitHistory ("switch flash connections");
              } },
            { Page::FX, 26, "Fl Sel", true, [] (Corvel& c, bool on) { c.blinkSelected = on; } },

            // Record page.
            { Page::Rec, R::Button::mon, "Mon", true, [] (Corvel& c, bool on) { c.recordPage->setMonitor (on); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::mon); } },
            { Page::Rec, R::Button::arm, "Arm", true, [] (Corvel& c, bool) { c.recordPage->toggleArm(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::arm); } },
            { Page::Rec, R::Button::recO, "RecO", true, [] (Corvel& c, bool) { c.recordPage->toggleRecording (true); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::recO); } },
            { Page::Rec, R::Button::recI, "RecI", true, [] (Corvel& c, bool) { c.recordPage->toggleRecording (false); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::recI); } },
            { Page::Rec, R::Button::play, "Play", true, [] (Corvel& c, bool) { c.recordPage->togglePlayback(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::play); } },
            { Page::Rec, R::Button::swRec, "SwRec", false, [] (Corvel& c, bool) { c.recordPage->switchRecorder(); } },
            { Page::Rec, R::Button::sine, "Sine", true, [] (Corvel& c, bool on) { c.recordPage->setSine (on); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::sine); } },
            { Page::Rec, R::Button::keep, "Keep", false, [] (Corvel& c, bool) { c.recordPage->keepRetro(); } },
            { Page::Rec, R::Button::norm, "Norm", true, [] (Corvel& c, bool) { c.recordPage->toggleNormalise(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::norm); } },
            { Page::Rec, R::Button::rev, "Rev", true, [] (Corvel& c, bool) { c.recordPage->toggleReverse(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::rev); } },
            { Page::Rec, R::Button::crop, "Crop", true, [] (Corvel& c, bool) { c.recordPage->toggleCrop(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::crop); } },
            { Page::Rec, R::Button::play2, "Play", true, [] (Corvel& c, bool) { c.recordPage->togglePlayback(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::play); } },
            { Page::Rec, R::Button::save, "Save", true, [] (Corvel& c, bool) { c.recordPage->save (false); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::save); } },
            { Page::Rec, R::Button::saveN, "SaveN", true, [] (Corvel& c, bool) { c.recordPage->save (true); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::saveN); } },
            { Page::Rec, R::Button::ren, "Ren", true, [] (Corvel& c, bool) { c.recordPage->rename(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::ren); } },
            { Page::Rec, R::Button::load, "Load", false, [] (Corvel& c, bool) { c.recordPage->load(); } },
            { Page::Rec, R::Button::play3, "Play", true, [] (Corvel& c, bool) { c.recordPage->togglePlayback(); },
              [] (Corvel& c) { return c.recordPage->light (R::Button::play); } },
            { Page::Rec, R::Button::del, "Del", false, [] (Corvel& c, bool) { c.recordPage->deletePressed(); } },
        };
        // The arrays are static so that the caption pointers stored in the table still point at
        // live text after the lambda returns. There is one name per routing-output index.
        static const char* const outNames[] = { "MOut1", "MOut2", "MOut3", "MOut4", "MOut5", "MOut6", "MOut7", "MOut8" };
        static const char* const playNames[] = { "POut1", "POut2", "POut3", "POut4", "POut5", "POut6", "POut7", "POut8" };
        // The routing buttons, one per output; the command reads its output from the action.
        for (int o = 0; o < R::kRouteOutputs; ++o)
        {
            // Routing buttons carry neither a command nor a light. runPageCommand works out the
            // output from the action's offset, and the light comes from recordPage->light.
            t.push_back ({ Page::Rec, R::Button::mOut1 + o, outNames[o], true, nullptr, nullptr });
            t.push_back ({ Page::Rec, R::Button::pOut1 + o, playNames[o], true, nullptr, nullptr });
        }
        // The module page: every type's buttons as its description lays them out.
        for (int type = 0; type < kNumModuleTypes; ++type)
        {
            // The table keeps both the caption's c_str pointer and &b, which point into what
            // moduleButtons returns by reference. Buttons with an empty caption get no entry, so
            // their action numbers leave gaps.
            const auto& buttons = catalog::moduleButtons (type);
            for (int action = 0; action < (int) buttons.size(); ++action)
                if (const auto& b = buttons[(size_t) action]; ! b.caption.empty())
                    t.push_back ({ Page::Proc, action, b.caption.c_str(), b.toggle, nullptr, nullptr, type, &b });
        }
        // Sorting groups entries by page, then by module type, then by action. For example, the
        // routing entries appended after the named Rec buttons end up in action order among them.
        // Being stable, the sort keeps equal keys in the order they were added.
        std::stable_sort (t.begin(), t.end(), [] (const PageCommand& a, const PageCommand& b) {
            if (a.page != b.page)
                return (int) a.page < (int) b.page;
            return a.moduleType != b.moduleType ? a.moduleType < b.moduleType : a.action < b.action;
        });
        return t;
    }();
    return table;
}

// The command is looked up first: an action with no table entry returns false on every page,
// including the routing buttons of Rec.
bool Corvel::runPageCommand (SubEditorType page, int action, bool state)
{
    const auto* command = PageCommands::find (page, action);
    if (command == nullptr)
        return false;
    // Rec is handled apart from the other pages. Its routing buttons have no execute lambda, and
    // every Rec press is followed by a refresh.
    if (page == SubEditorType::Rec)
    {
        // A touch on another button while a delete or rename waits only cancels it, as a
        // panel key does through the confirmation gate.
        const bool pendingDelete = recordPage->getActiveRecorder()->isDeleteArmed() && action != RecordPage::Button::del;
        // For example, with a delete armed, a tap on Play cancels the delete and does not start
        // playback. A tap on Del itself passes through to its own command.
        const bool pendingRename = recordPage->isRenaming() && action != RecordPage::Button::ren;
        if (pendingDelete || pendingRename)
        {
            // Clearing the mask and cancelling on the record page drop the pending confirmation in
            // both places. The press still counts as handled.
            confirmationMask = 0;
            recordPage->cancelPending();
            recordPage->refresh();
            return true;
        }
        // The action's offset from the first routing button picks the output. For example, mOut1 +
        // 2 toggles monitor route 2, and pOut1 + 2 toggles playback route 2.
        if (action >= RecordPage::Button::mOut1 && action < RecordPage::Button::mOut1 + RecordPage::kRouteOutputs)
            recordPage->toggleMonitorRoute (action - RecordPage::Button::mOut1);
        else if (action >= RecordPage::Button::pOut1 && action < RecordPage::Button::pOut1 + RecordPage::kRouteOutputs)
            recordPage->togglePlaybackRoute (action - RecordPage::Button::pOut1);
        else if (command->execute != nullptr)
            command->execute (*this, state);
        // The record page is refreshed after every handled press, even one whose entry had no
        // command.
        recordPage->refresh();
        return true;
    }
    // On other pages, an entry without a command returns false. The module-page entries built from
    // descriptions are like this.
    if (command->execute == nullptr)
        return false;
    command->execute (*this, state);
    return true;
}

// On Rec, the record page answers for any action, with or without a table entry. Elsewhere a
// button lights only if its entry has a light lambda and that lambda returns true.
bool Corvel::pageCommandLight (SubEditorType page, int action)
{
    if (page == SubEditorType::Rec)
        return recordPage->light (action);
    const auto* command = PageCommands::find (page, action);
    return command != nullptr && command->light != nullptr && command->light (*this);
}

// Network and Depth go to their own handlers rather than the table's lambdas. FX uses the table
// only to choose between toggle and action, and Proc asks moduleCommand. Every other page runs
// through runPageCommand.
void Corvel::pageCommand (SubEditorType page, int action, bool state)
{
    switch (page)
    {
        case SubEditorType::Network: networkPageAction (action); break;
        case SubEditorType::Depth: depthPageAction (action); break;
        case SubEditorType::FX:
        {
            const auto* command = PageCommands::find (page, action);
            if (command != nullptr && command->toggle)
                globalPageToggle (action, state);
            else
                globalPageAction (action);
            break;
        }
        case SubEditorType::Proc:
        {
            const auto* command = moduleCommand (action);
            if (command != nullptr && command->toggle)
                modulePageToggle (action, state);
            else
                modulePageAction (action);
            break;
        }
        default: runPageCommand (page, action, state); break;
    }
}

// Passes the index straight to the record page.
float Corvel::recordPageValue (int index) { return recordPage->value (index); }

//==============================================================================
namespace PageCommands
{
    // Every lookup goes through the one static table that commandTable builds.
    std::span<const PageCommand> all() { return Corvel::commandTable(); }

    // A linear scan returns the first entry whose page, action and module type all match. Because
    // the sort is stable, that is the earliest-added of any duplicates; with no match it returns
    // nullptr.
    const PageCommand* find (SubEditorType page, int action, int moduleType)
    {
        for (const auto& command : all())
            if (command.page == page && command.action == action && command.moduleType == moduleType)
                return &command;
        return nullptr;
    }

    // These are fixed button counts per page, not counts of table entries. Any page not listed,
    // Proc included, reports 0.
    int buttonCount (SubEditorType page)
    {
        switch (page)
        {
            case SubEditorType::FX: return 32;
            case SubEditorType::Rec: return 40;
            case SubEditorType::Network: return 12;
            case SubEditorType::Depth: return 4;
            default: return 0;
        }
    }
} // namespace PageCommands
} // namespace sonavor
