// What each key and encoder of the front panel does on each page: the key handlers of the
// tick, the encoder dispatch of the audio callback, the grid cursor, page keys, soft
// buttons and key modes, the type chooser, the preset-name character selector and the
// plug-in control protocol.
#pragma once

#include "controller/CorvelGUI.h"
#include "controller/PanelKeys.h"
#include "controller/PluginEvents.h"
#include "engine/Handover.h"
#include "panel/FrontPanel.h"
#include "panel/GridCursor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <atomic>
#include <cstdint>
#include <vector>

namespace sonavor
{
class Corvel;
class Sonavor;

// Built and destroyed on the message thread while no audio callback runs. The key handlers
// and tick() run on the message thread; encoderMoved on the audio thread. Every value the
// two threads share is a whole-word atomic; the audio thread never waits, never allocates
// and touches no component: what must change on the screen it leaves to the next tick.
class PanelMapping final : public PanelKeyHandler, public EncoderListener
{
public:
    // Key modes: 0 normal, 4 while S1 is held, 5 while S2 is held.
    static constexpr int kNormalMode = 0, kShift1Mode = 4, kShift2Mode = 5;
    // The preset-name editor: 16 characters, each chosen from these 38.
    static constexpr int kNameLength = 16;
    static constexpr const char* kNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789 _";
    static constexpr int kNumNameCharacters = 38;
    // Entries of the preset list (one per preset slot) and of the network page's lists.
    static constexpr int kPresetListRows = 200;
    static constexpr int kRoutingListRows = 196;
    // A module page has at most 24 pages of 8 columns.
    static constexpr int kMaxModuleColumns = 24 * 8;
    // Encoder events waiting for the plug-in between two ticks.
    static constexpr int kPluginEventCapacity = 64;

    // Reads the module page's columns from the screen (message thread, once).
    PanelMapping (Corvel& controller, CorvelGUI& screen);
    ~PanelMapping() override;

    // The plug-in host (null: none). Message thread.
    void setPluginEvents (PluginEvents* host) noexcept { plugins = host; }

    // PanelKeyHandler (message thread) ----------------------------------------------------
    void keyMatrixChanged (std::uint64_t oldMask, std::uint64_t newMask) override;
    void pushKeysChanged (std::uint64_t oldMask, std::uint64_t newMask) override;
    // Carries what the encoders changed since the last tick to the screen and the plug-in.
    void tick() override;
    void beforeKeys() override { applyEncoderChanges(); }
    void confirmationCancelled() override;

    // EncoderListener (audio thread): the dispatch of one encoder step.
    void encoderMoved (int encoder, float increment, bool isFinal) override;

    // State, for the screen and tests (message thread) ------------------------------------
    int getKeyMode() const noexcept { return keyMode; }
    bool isChooserOpen() const noexcept { return chooserOpen; }
    bool isSecondBank() const noexcept { return secondBank.load (std::memory_order_relaxed); }
    // The plug-in editor page shows: the screen says so, or the host's window is open.
    bool isPluginPageShowing();
    // Encoder positions of the preset list and the network page's two lists, 0..1.
    float getPresetListPosition() const noexcept { return presetListPosition.load (std::memory_order_relaxed); }
    float getRoutingListPosition (int list) const noexcept;
    // The preset-name character selector, 0..37 (an index into kNameCharacters).
    float getNameCharacterValue() const noexcept { return nameCharacter.load (std::memory_order_relaxed); }
    // Plug-in encoder events dropped because the tick did not keep up.
    int getDroppedPluginEvents() const noexcept { return pluginEvents.getDropped(); }

    // A module page column that no stored parameter backs ("Sel", "Zoom") keeps its value
    // here, per slot, within the column's range; the screen shows it and the editors'
    // lists follow it. Message thread (the encoders' steps reach it through the tick).
    float getScreenValue (int slot, int index) const noexcept;
    void setScreenValue (int slot, int index, float value) noexcept;

    // The row a list position selects: the integer part of rows x position, limited to the
    // last row; -1 for an empty list.
    static int rowOf (float position, int rows) noexcept;

private:
    // One column of the module page of one type, as the encoders drive it.
    struct ModuleColumn
    {
        float minimum = 0.0f, maximum = 0.0f, step = 0.0f;
        std::string parameter;
        int parameterIndex = 0;
        bool stepOfPattern = false;
        // The module's setter takes a lock or rebuilds a table: written by the tick.
        bool onMessageThread = false;
    };

    // A module value whose write waits for the tick: handed over as one word, so that the
    // tick never pairs one step's column with another step's value.
    struct ColumnWrite
    {
        int slot = -1, type = -1, index = -1;
        float value = 0.0f;

        std::uint64_t toWord() const noexcept;
        static ColumnWrite fromWord (std::uint64_t word) noexcept;
        bool sameColumn (const ColumnWrite& other) const noexcept
        {
            return slot == other.slot && type == other.type && index == other.index;
        }
    };

    struct PluginEncoderEvent
    {
        int encoder = 0;
        float increment = 0.0f;
    };

    // Key matrix steps.
    bool editorKey (std::uint64_t held);
    void switchPage (SubEditorType page);
    void pageKeyForModule();
    void sendPluginKeys (std::uint64_t oldMask, std::uint64_t newMask);
    void connectionModeKeys (std::uint64_t oldMask, std::uint64_t newMask);
    void historyKeys (std::uint64_t pressed);
    void navigate (std::uint64_t key);
    void moveGridCursor (std::uint64_t key);
    void showGridCursor (const GridCursor& cursor);
    void changePage (int direction);
    void toggleSecondBank();
    void moveNameCursor (int direction);

    // Push keys.
    void pushKey (int position);
    void openChooser();
    void takeChosenType();
    void closeChooser();
    void loadPresetAtListPosition();
    void toggleNameCase();

    // Encoders.
    void moduleParameterStep (int encoder, int index, float increment, bool isFinal, bool wrap) noexcept;
    void queuePluginEncoder (int encoder, float increment) noexcept;
    static float stepped (std::atomic<float>& value, float increment, float step, float minimum, float maximum,
                          bool isFinal, bool wrap) noexcept;

    // Tick.
    void cacheScreenState();
    void startNameEdit();
    void applyEncoderChanges();
    void applyPendingWrites();
    void deliverPluginEncoders();

    int currentSlot() const;
    juce::String presetNameText();
    void syncNameCharacter();
    void syncNetworkValues();

    Corvel& corvel;
    CorvelGUI& gui;
    Sonavor& engine;
    PluginEvents* plugins = nullptr;

    // Message thread.
    int keyMode = kNormalMode;
    bool chooserOpen = false;
    bool wasEditingName = false;
    std::array<std::vector<ModuleColumn>, kNumModuleTypes> moduleColumns;

    // Written on the message thread, read by the encoder dispatch.
    std::atomic<int> editorType { (int) SubEditorType::Network };
    std::atomic<int> encoderPage { 0 };
    std::atomic<bool> secondBank { false };
    std::atomic<bool> editingName { false };
    std::atomic<bool> pluginPageShowing { false };

    // Values the encoders move (audio thread) and the tick shows, each with its flag
    // raised after the value is written (see engine/Handover.h).
    std::atomic<float> presetListPosition { 0.0f };
    std::atomic<float> nameCharacter { 0.0f };
    std::atomic<float> depthListPosition { 0.0f };
    std::array<std::atomic<float>, 4> networkValues {};   // cursor column, cursor row, the two list positions
    HandoverFlag presetListChanged, nameCharacterChanged, depthListChanged;
    std::array<HandoverFlag, 4> networkValueChanged {};
    std::array<Handover<std::uint64_t>, kNumEncoders> pendingWrites {};   // a ColumnWrite's word per encoder
    // Values of the columns without a stored parameter, slot-major; written by the tick.
    static constexpr int kScreenColumns = 64;
    std::unique_ptr<std::array<std::atomic<float>, kNumSlots * kScreenColumns>> screenValues =
        std::make_unique<std::array<std::atomic<float>, kNumSlots * kScreenColumns>>();

    // Encoder steps for a plug-in's own editor: every step counts, in order.
    HandoverQueue<PluginEncoderEvent, kPluginEventCapacity> pluginEvents;
};
} // namespace sonavor
