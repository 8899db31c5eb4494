// Undo and redo of patch edits, kept as the patch images the preset writer produces, each
// step with the words that name it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <deque>
#include <optional>

namespace sonavor
{
// The current image and the images before (undo) and after (redo) it. An image is the
// whole patch as a preset stores it, so restoring one gives back the patch byte for byte.
// The steps are kept compressed; the oldest are dropped beyond maxSteps or when the
// compressed steps together exceed maxBytes (at least one undo step is always kept).
// Message thread.
class EditHistory
{
public:
    static constexpr std::size_t kDefaultSteps = 128;
    static constexpr std::size_t kDefaultBytes = 16u << 20;

    explicit EditHistory (std::size_t maxSteps = kDefaultSteps, std::size_t maxBytes = kDefaultBytes);

    // Forgets every step; image becomes the current state.
    void reset (juce::MemoryBlock image);
    bool hasCurrent() const noexcept { return current.has_value(); }

    // The patch now looks like image: when it differs from the current image, the current
    // one becomes an undo step named by what changed it ("delete LFO in slot 3"), the redo
    // steps are dropped and true is returned.
    bool commit (juce::MemoryBlock image, const juce::String& what = {});

    // The image to restore, which becomes current; nothing when there is no step. The
    // step keeps its name, so undoing and redoing it name the same edit.
    std::optional<juce::MemoryBlock> undo();
    std::optional<juce::MemoryBlock> redo();

    std::size_t undoSteps() const noexcept { return undoStack.size(); }
    std::size_t redoSteps() const noexcept { return redoStack.size(); }
    // The name of the edit the next undo (redo) takes back (does again); empty without one.
    juce::String nextUndoName() const { return undoStack.empty() ? juce::String() : undoStack.back().what; }
    juce::String nextRedoName() const { return redoStack.empty() ? juce::String() : redoStack.back().what; }
    std::size_t storedBytes() const noexcept { return bytes; }

private:
    struct Step
    {
        juce::MemoryBlock packed;   // the image on the far side of the edit, compressed
        juce::String what;
    };

    // The newest image of from becomes current; the current one goes onto to.
    std::optional<juce::MemoryBlock> stepTo (std::deque<Step>& from, std::deque<Step>& to);
    void trim();

    std::size_t maxSteps, maxBytes;
    std::optional<juce::MemoryBlock> current;
    std::deque<Step> undoStack, redoStack;   // back = most recent
    std::size_t bytes = 0;                   // compressed, of both stacks
};
} // namespace sonavor
