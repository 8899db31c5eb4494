// WAV files into the sample holders of module slots: sampler layers, grain source and
// window, wavetable; and their unloads.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
class Sonavor;
struct WavFileContents;

// Each load first empties the holder (freeing the old buffer here, so a large file never
// sits in memory beside its predecessor), reads the file on the calling thread with no lock
// held, then swaps the buffer in under the slot's lock. On success the file's full path
// becomes the slot's text parameter ("sample" of the layer, "grSample", "grWin",
// "waveTable"); on failure the holder stays empty, the path is cleared and one log line
// names the slot, the parameter, the file and the reason. A slot of another type is
// refused the same way and left alone. Message or loader thread, never the audio thread.

//
// prepared, when given, is the file as readWavFile already read it (a preset load decodes
// its files before it holds the engine); it is taken instead of reading the file again.

// Every channel of the file into layer 0..7 of a SAM slot.
bool loadSamplerLayer (Sonavor& engine, int slot, int layer, const juce::File& file, WavFileContents* prepared = nullptr);
// Every channel of the file as the grain source of a GRA slot.
bool loadGrainSource (Sonavor& engine, int slot, const juce::File& file, WavFileContents* prepared = nullptr);
// Channel 0 of the file as the eight grain window shapes of a GRA slot (frames / 8 each);
// fewer than eight frames are refused and the built-in window stays in use.
bool loadGrainWindow (Sonavor& engine, int slot, const juce::File& file, WavFileContents* prepared = nullptr);
// The file's left channel only as the wavetable of a WTO slot (prepared read leftOnly).
bool loadWavetable (Sonavor& engine, int slot, const juce::File& file, WavFileContents* prepared = nullptr);

// Empty the holder and forget its path; the old buffer is freed on the calling thread.
// Slots of another type are left alone. Message or loader thread.
void unloadSamplerLayer (Sonavor& engine, int slot, int layer);
void unloadGrainSource (Sonavor& engine, int slot);
void resetGrainWindow (Sonavor& engine, int slot);     // back to the built-in window
void unloadWavetable (Sonavor& engine, int slot);
} // namespace sonavor
