// Undo and redo stacks of patch images.
#include "controller/EditHistory.h"

namespace sonavor
{
EditHistory::EditHistory (std::size_t steps, std::size_t byteLimit) : maxSteps (steps), maxBytes (byteLimit) {}

void EditHistory::reset (juce::MemoryBlock image)
{
    undoStack.clear();
    redoStack.clear();
    bytes = 0;
    current = std::move (image);
}

bool EditHistory::commit (juce::MemoryBlock image)
{
    if (! current)
    {
        current = std::move (image);
        return false;
    }
    if (*current == image)
        return false;
    bytes += current->getSize();
    undoStack.push_back (std::move (*current));
    current = std::move (image);
    for (const auto& r : redoStack)
        bytes -= r.getSize();
    redoStack.clear();
    trim();
    return true;
}

std::optional<juce::MemoryBlock> EditHistory::undo()
{
    if (undoStack.empty() || ! current)
        return {};
    auto previous = std::move (undoStack.back());
    undoStack.pop_back();
    bytes -= previous.getSize();
    bytes += current->getSize();
    redoStack.push_back (std::move (*current));
    current = previous;
    return previous;
}

std::optional<juce::MemoryBlock> EditHistory::redo()
{
    if (redoStack.empty() || ! current)
        return {};
    auto next = std::move (redoStack.back());
    redoStack.pop_back();
    bytes -= next.getSize();
    bytes += current->getSize();
    undoStack.push_back (std::move (*current));
    current = next;
    return next;
}

void EditHistory::trim()
{
    while (! undoStack.empty() && (undoStack.size() > maxSteps || (bytes > maxBytes && undoStack.size() > 1)))
    {
        bytes -= undoStack.front().getSize();
        undoStack.pop_front();
    }
}
} // namespace sonavor
