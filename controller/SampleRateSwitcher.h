// The sample-rate switch of the audio devices, as the global page's rate buttons use it.
#pragma once

namespace sonavor
{
// Message thread.
class SampleRateSwitcher
{
public:
    virtual ~SampleRateSwitcher() = default;
    // Reopens both devices at row index (0: 48 kHz, 1: 96 kHz, 2: 192 kHz); true when the
    // master device opened again.
    virtual bool switchToSampleRate (int index) = 0;
};
} // namespace sonavor
