// The eight built-in grain window shapes shared by every granular slot.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sonavor
{
// One channel of 8 x 307200 frames: trapezoid, triangle, Hann, Hamming, Blackman,
// Blackman-Harris, flat top and sine, in this order, each scaled so that its largest
// magnitude is 1. About 10 MB, so it is built only when a program first needs a
// granular module, and then kept for the life of the program.
class GrainWindows
{
public:
    static constexpr int kNumShapes = 8;
    static constexpr int kShapeFrames = 307200;

    // The shared table, built on the first call (message thread; ~10 MB allocation and
    // a few hundred ms of computation). Later calls return the same object at once.
    static const GrainWindows& builtIn();

    // Shape k (0..7), frame n (0..kShapeFrames - 1), before normalisation; h = pi / (N - 1):
    // 0 trapezoid: linear rise over the first N/10 frames, 1, linear fall over the last N/10
    // 1 triangle: 1 - |2 / (N - 1) * (n - (N - 1) / 2)|
    // 2 Hann: (1 - cos 2nh) / 2
    // 3 Hamming: 0.54 - 0.46 cos 2nh
    // 4 Blackman: 0.42 - 0.5 cos 2nh + 0.08 cos 4nh
    // 5 Blackman-Harris: 0.35875 - 0.48829 cos 2nh + 0.14128 cos 4nh - 0.01168 cos 6nh
    // 6 flat top: 1 - 1.93 cos 2nh + 1.29 cos 4nh - 0.388 cos 6nh + 0.028 cos 8nh
    // 7 sine: sin nh
    static double shapeValue (int shape, int n) noexcept;

    // All eight shapes one after another (any thread, read-only).
    const juce::AudioBuffer<float>& buffer() const noexcept { return frames; }
    const float* data() const noexcept { return frames.getReadPointer (0); }

private:
    GrainWindows();
    juce::AudioBuffer<float> frames;
};
} // namespace sonavor
