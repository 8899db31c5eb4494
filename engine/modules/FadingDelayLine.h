// A delay line with an all-pass interpolated read that fades out and clears whenever
// its delay changes, with an optional saturating, filtered feedback path.
#pragma once

#include <cstddef>
#include <vector>

namespace sonavor
{
// tanh (v) with e^(2|v|) replaced by its series up to the cube: slope 1 at 0, limits +-1.
float softSaturate (float v) noexcept;

// The owner (simple delay, stereo delay) calls everything under its slot's lock.
class FadingDelayLine
{
public:
    // Allocates capacity entries (at least 2), zeroed; message thread. fadeStep is the
    // fade gain lost per sample (1 / fade length in samples). A new line starts with a
    // fade, so its empty buffer is cleared once when the fade ends.
    FadingDelayLine (int capacity, float fadeStep);

    int getCapacity() const noexcept { return capacity; }

    // Delay as a fraction of the capacity, 0..1, taken only while no fade runs; read
    // positions are held to 1..capacity - 1 samples.
    void setDelay (float fraction) noexcept { delay = fraction; }
    float getDelay() const noexcept { return delay; }
    // The delay in use while a fade runs.
    float getLatchedDelay() const noexcept { return latchedDelay; }

    // Starts a fade-out from full gain; when it ends the buffer is cleared and the delay
    // set by then takes effect.
    void startFade() noexcept { fadeGain = 1.0f; }
    bool isFading() const noexcept { return fadeGain > 0.0f; }

    // While held, the line outputs 0 and does nothing else. Clearing releases the hold.
    void setHold (bool shouldHold) noexcept { hold = shouldHold; }
    bool isHeld() const noexcept { return hold; }
    // Zeroes the buffer and the interpolator, releases the hold and puts the write
    // position so that the next write lands on the first entry.
    void clear() noexcept;

    // Feedback path: written value = saturate (smooth (lowpass (dcBlock (x + feedback * out)))).
    void setFeedbackPath (bool on) noexcept { feedbackPathOn = on; }
    void setFeedback (float gain) noexcept { feedback = gain; }         // 0..2
    float getFeedback() const noexcept { return feedback; }
    void setLeak (float amount) noexcept { leak = amount; }             // DC blocker pole 0.9999 - 0.4 * leak
    void setLowpassCoefficient (float g) noexcept { lowpassCoefficient = g; }
    float getLowpassCoefficient() const noexcept { return lowpassCoefficient; }
    // Largest |v - saturate (v)| seen, limited to 1.
    float getSaturationPeak() const noexcept { return saturationPeak; }

    // One sample in, one sample out (audio thread).
    float process (float x) noexcept;

private:
    float readInterpolated (float delayInUse) noexcept;
    float feedbackPathValue (float x, float out) noexcept;
    int indexBehind (int entries) const noexcept;

    std::vector<float> buffer;
    int capacity = 2;
    int writePosition = 0;
    float delay = 1.0f;
    float latchedDelay = 1.0f;
    float interpolatorState = 0.0f;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    bool hold = false;

    bool feedbackPathOn = false;
    float feedback = 0.5f;
    float leak = 0.0f;
    float dcPreviousInput = 0.0f;
    float dcPreviousOutput = 0.0f;
    float lowpassCoefficient = 0.0f;
    float lowpassState = 0.0f;
    float smoothingState = 0.0f;
    float saturationPeak = 0.0f;
};
} // namespace sonavor
