// Turns a raw MIDI byte stream (running status, interleaved real-time bytes, system
// exclusive) into complete messages.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace sonavor
{
// One stream's parser. A message cut short by a new status byte is dropped, data bytes
// with no status before them are dropped, and a system-exclusive message longer than
// kMaxSysExBytes is dropped whole. Any single thread.
class MidiByteParser
{
public:
    static constexpr int kMaxSysExBytes = 1024;

    // Takes the next byte; true when it completed a message, which nextMessage() returns.
    bool push (std::uint8_t byte) noexcept;
    // The message completed by the last push that returned true, time-stamped in seconds.
    juce::MidiMessage nextMessage (double timeStampSec) const;

    // Feeds every byte and calls onMessage (juce::MidiMessage) for each complete message.
    template <typename Callback>
    void feed (const std::uint8_t* data, int numBytes, double timeStampSec, Callback&& onMessage)
    {
        for (int i = 0; i < numBytes; ++i)
            if (push (data[i]))
                onMessage (nextMessage (timeStampSec));
    }

private:
    static int dataBytesFor (std::uint8_t status) noexcept;

    std::uint8_t runningStatus = 0;   // 0: none
    std::array<std::uint8_t, 3> message {};
    int messageLength = 0;            // bytes of message collected, status included
    int expectedLength = 0;
    std::uint8_t realTimeByte = 0;    // set when the last completed message is real-time

    bool inSysEx = false;
    bool sysExOverflow = false;
    std::array<std::uint8_t, kMaxSysExBytes> sysEx {};
    int sysExLength = 0;
    bool sysExReady = false;
};
} // namespace sonavor
