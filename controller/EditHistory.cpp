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
            // Level 1 is the fastest setting. The inner scope destroys the compressor before the
            // block is read, because destruction flushes its last compressed data into packed.
            juce::GZIPCompressorOutputStream zip (packed, 1);
            zip.write (image.getData(), image.getSize());
        }
        return packed.getMemoryBlock();
    }

    juce::MemoryBlock unpack (const juce::MemoryBlock& packed)
    {
        // With false, the stream reads packed in place without copying it, so packed must outlive
        // source and zip.
        juce::MemoryInputStream source (packed, false);
        juce::GZIPDecompressorInputStream zip (source);
        juce::MemoryBlock image;
        // Reads until the compressed stream ends, giving back the full original image.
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

bool EditHistory::commit (juce::MemoryBlock image, const juce::String& what)
{
    // An image identical to the current one adds no step, keeps the redo steps, and returns false.
    if (current && *current == image)
        return false;
    // With no current image yet, the first commit only sets current and returns false, so no undo
    // step is created.
    const bool stepped = current.has_value();
    if (stepped)
    {
        undoStack.push_back ({ pack (*current), what });
        bytes += undoStack.back().packed.getSize();
        // The redo steps are about to be discarded, so their compressed sizes come out of the byte
        // count first.
        for (const auto& r : redoStack)
            bytes -= r.packed.getSize();
        redoStack.clear();
    }
    current.reset();
    current.emplace (std::move (image));
    trim();
    return stepped;
}

std::optional<juce::MemoryBlock> EditHistory::undo() { return stepTo (undoStack, redoStack); }
std::optional<juce::MemoryBlock> EditHistory::redo() { return stepTo (redoStack, undoStack); }

std::optional<juce::MemoryBlock> EditHistory::stepTo (std::deque<Step>& from, std::deque<Step>& to)
{
    // Nothing happens when the source stack is empty or there is no current image to push onto the
    // other stack.
    if (from.empty() || ! current)
        return {};
    auto image = unpack (from.back().packed);
    auto what = from.back().what;
    // The step's bytes leave the count as it leaves from, and the re-packed current image's bytes
    // are added as it joins to.
    bytes -= from.back().packed.getSize();
    from.pop_back();
    to.push_back ({ pack (*current), std::move (what) });
    bytes += to.back().packed.getSize();
    current.reset();
    current.emplace (image);
    return image;
}

void EditHistory::trim()
{
    // The oldest undo steps go first. If there are more than maxSteps, one is dropped per extra
    // step. Over the byte limit, steps are dropped until the total fits, but never the last undo
    // step. The total also counts redo steps, which are never dropped here.
    while (! undoStack.empty() && (undoStack.size() > maxSteps || (bytes > maxBytes && undoStack.size() > 1)))
    {
        bytes -= undoStack.front().packed.getSize();
        undoStack.pop_front();
    }
}
} // namespace sonavor
