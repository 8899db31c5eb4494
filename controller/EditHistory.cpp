// Undo and redo stacks of patch images, kept compressed.
#include "controller/EditHistory.h"

namespace sonavor
{
namespace
{
    // Images are mostly repeated chunk headers and default values; the fastest level
    // already shrinks them about tenfold.
    juce::MemoryBlock pack (const juce::MemoryBlock& image)
    {
        juce::MemoryOutputStream packed;
        {
            juce::GZIPCompressorOutputStream zip (packed, 1);
            zip.write (image.getData(), image.getSize());
        }
        return packed.getMemoryBlock();
    }

    juce::MemoryBlock unpack (const juce::MemoryBlock& packed)
    {
        juce::MemoryInputStream source (packed, false);
        juce::GZIPDecompressorInputStream zip (source);
        juce::MemoryBlock image;
        zip.readIntoMemoryBlock (image);
        return image;
    }
} // namespace

EditHistory::EditHistory (std::size_t steps, std::size_t byteLimit) : maxSteps (steps), maxBytes (byteLimit) {}

void EditHistory::reset (juce::MemoryBlock image)
{
    undoStack.clear();
    redoStack.clear();
    bytes = 0;
    current.reset();
    current.emplace (std::move (image));
}

bool EditHistory::commit (juce::MemoryBlock image)
{
    if (current && *current == image)
        return false;
    const bool stepped = current.has_value();
    if (stepped)
    {
        undoStack.push_back (pack (*current));
        bytes += undoStack.back().getSize();
        for (const auto& r : redoStack)
            bytes -= r.getSize();
        redoStack.clear();
    }
    current.reset();
    current.emplace (std::move (image));
    trim();
    return stepped;
}

std::optional<juce::MemoryBlock> EditHistory::undo() { return stepTo (undoStack, redoStack); }
std::optional<juce::MemoryBlock> EditHistory::redo() { return stepTo (redoStack, undoStack); }

std::optional<juce::MemoryBlock> EditHistory::stepTo (std::deque<juce::MemoryBlock>& from, std::deque<juce::MemoryBlock>& to)
{
    if (from.empty() || ! current)
        return {};
    auto image = unpack (from.back());
    bytes -= from.back().getSize();
    from.pop_back();
    to.push_back (pack (*current));
    bytes += to.back().getSize();
    current.reset();
    current.emplace (image);
    return image;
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
