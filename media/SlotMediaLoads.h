// WAV files into the sample holders of module slots: sampler layers, grain source and
// window, wavetable; and their unloads.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
class Sonavor;

// The memory the media of all slots may take together (sampler layers, grain sources and
// windows, wavetables, as the 32-bit floats they are held in: a 16-bit file takes twice
// its size). The board has 2 GiB; the other half stays for the system, the engine's
// buffers, the recorders and plug-ins. A load that would go beyond it is refused like a
// file that cannot be decoded (the holder stays empty, one log line, the path kept), and
// the rest of a preset loads.
inline constexpr juce::int64 kSlotMediaBudgetBytes = juce::int64 { 1 } << 30;

// Bytes the media holders of every slot take now. Message or loader thread.
juce::int64 slotMediaBytes (Sonavor& engine);

// What a slot load did. Converts to true when the file was loaded.
struct SlotMediaLoad
{
    enum class Outcome
    {
        loaded,
        refused,    // missing, not a WAV file, damaged, or a slot of another type: the holder is empty
        tooLarge    // refused from its header alone for its size: the holder is as it was
    };
    Outcome outcome = Outcome::refused;
    juce::String reason;   // empty when loaded

    operator bool() const noexcept { return outcome == Outcome::loaded; }
    bool isTooLarge() const noexcept { return outcome == Outcome::tooLarge; }
};

// Each load first checks the file's header; a file whose audio would be longer than
// kMaxWavSamples or take the media of all slots beyond budgetBytes (not counting what the
// holder holds now) is refused there, before any of its audio is read, and the holder
// keeps what it had. Otherwise the load empties the holder (freeing the old buffer here,
// so a large file never sits in memory beside its predecessor), reads the file on the
// calling thread with no lock held, then swaps the buffer in under the slot's lock. On
// success the file's full path becomes the slot's text parameter ("sample" of the layer,
// "grSample", "grWin", "waveTable"); on failure the holder stays empty, the path is
// cleared and one log line names the slot, the parameter, the file and the reason. A slot
// of another type is refused the same way and left alone. Message or loader thread, never
// the audio thread.

// Every channel of the file into layer 0..7 of a SAM slot.
SlotMediaLoad loadSamplerLayer (Sonavor& engine, int slot, int layer, const juce::File& file,
                       juce::int64 budgetBytes = kSlotMediaBudgetBytes);
// Every channel of the file as the grain source of a GRA slot.
SlotMediaLoad loadGrainSource (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes = kSlotMediaBudgetBytes);
// Channel 0 of the file as the eight grain window shapes of a GRA slot (frames / 8 each);
// fewer than eight frames are refused and the built-in window stays in use.
SlotMediaLoad loadGrainWindow (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes = kSlotMediaBudgetBytes);
// The file's left channel only as the wavetable of a WTO slot.
SlotMediaLoad loadWavetable (Sonavor& engine, int slot, const juce::File& file, juce::int64 budgetBytes = kSlotMediaBudgetBytes);

// Empty the holder and forget its path; the old buffer is freed on the calling thread.
// Slots of another type are left alone. Message or loader thread.
void unloadSamplerLayer (Sonavor& engine, int slot, int layer);
void unloadGrainSource (Sonavor& engine, int slot);
void resetGrainWindow (Sonavor& engine, int slot);     // back to the built-in window
void unloadWavetable (Sonavor& engine, int slot);

// Writes the built-in grain window (eight shapes, one channel, 32-bit float, 192000 Hz) as
// the first free "win.wav", "win2.wav", ... in directory, through a synced temporary file
// renamed into place. The written file, or the reason it could not be written. Message
// thread (about 10 MB are built and written).
juce::Result writeDefaultWindow (const juce::File& directory, juce::File& written);
} // namespace sonavor
