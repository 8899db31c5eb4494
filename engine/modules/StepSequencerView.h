// The hook through which a step sequencer shows its position in the step editor attached to it.
#pragma once

namespace sonavor
{
// What the step editor displays of one sequencer.
struct StepSequencerDisplay
{
    float stepValue = 0.0f;       // output "S" of the current step
    int currentStep = 0;          // 0..63
    int pattern = 0;              // working pattern 0..63
    int length = 0;               // working pattern length 1..64
    int firstStep = 0;            // working first step 0..63
    float tempo = 0.0f;           // beats per minute
    float effectiveTempo = 0.0f;  // tempo / division factor
    int cursorStep = 0;           // the step editor's own cursor, 0..63
    int cursorPattern = 0;
};

// Implemented by the step editor. The sequencer calls it on every step change and on
// changes of pattern, length, first step and tempo, mostly from the audio thread or a
// worker (edits call it from the message thread): copy the values and return, never
// block, allocate or repaint here.
class StepSequencerView
{
public:
    virtual ~StepSequencerView() = default;
    virtual void sequencerChanged (int slot, const StepSequencerDisplay& display) noexcept = 0;
};
} // namespace sonavor
