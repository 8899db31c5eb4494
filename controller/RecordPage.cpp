// The record page's controller side.
#include "controller/RecordPage.h"

#include "controller/Corvel.h"
#include "controller/PageCommands.h"
#include "controller/PanelMapping.h"
#include "panel/PanelButtons.h"

#include <cmath>

namespace sonavor
{
namespace
{
    // Display time handed to every gui.showMessage call on this page.
    constexpr int kMessageMs = 1000;
    // The alphabet the rename editor steps through; characterIndex is a position in it, and a
    // character it lacks maps to position 0 because max turns indexOfChar's -1 into 0.
    const juce::String kNameCharacters = PanelMapping::kNameCharacters;
} // namespace

// Both recorders keep the same peak history length; the samples directory is created before the
// first refresh so the list reads a directory that exists.
RecordPage::RecordPage (Corvel& c, CorvelGUI& g, const juce::File& samples)
    : corvel (c), gui (g), samplesDirectory (samples), sampleList (samples)
{
    for (auto* r : { &outputRecorder, &inputRecorder })
        r->setPeakHistoryLength (kPeakHistoryLength);
    samplesDirectory.createDirectory();
    sampleList.refresh (samplesDirectory);
}

RecordPage::~RecordPage() = default;

// Both recorders get the rate, whichever is active, so switching between them needs no new rate.
void RecordPage::setSampleRate (double rate)
{
    outputRecorder.setSampleRate (rate);
    inputRecorder.setSampleRate (rate);
}

//==============================================================================
// Commands

void RecordPage::setMonitor (bool on)
{
    // The flag only feeds the mon light; the audio master does the monitoring.
    monitor = on;
    corvel.getAudioMaster().setMonitorEnabled (on);
}

// Flips the selected channel's bit in the active recorder's mask, and does nothing while that
// recorder records; channel 3 turns mask 0b0001 into 0b1001 and back.
void RecordPage::toggleArm()
{
    if (recorder().isRecording())
        return;
    armMask() ^= 1 << selectedChannel;
}

void RecordPage::makeActive (bool output)
{
    // Switching to the output recorder clamps the channel to its 8 channels, so 12 becomes 7;
    // switching to input keeps the channel, since 0..7 all exist among its 16.
    active.store (output ? &outputRecorder : &inputRecorder);
    if (output)
        selectedChannel = std::min (selectedChannel, kOutputChannels - 1);
}

void RecordPage::toggleRecording (bool output)
{
    // The rec button also selects its recorder, even when the rest of the press is then refused.
    makeActive (output);
    auto& r = recorder();
    // A recorder that is writing or scanning ignores the press; playback stops before the
    // recording checks, and a running take is only asked to stop.
    if (r.isWriting() || r.isScanning())
        return;
    if (r.isPlaying())
        r.stopPlaying();
    if (r.isRecording())
    {
        r.requestStop();
        return;
    }
    // Each take gets a free name with the rec prefix and .wav suffix in the samples directory; a
    // default juce::File means no name could be claimed.
    const auto take = claimFreeFileName (samplesDirectory, "rec", ".wav");
    if (take == juce::File())
    {
        gui.showMessage ("failed to create output stream", kMessageMs);
        return;
    }
    juce::String error;
    if (! r.startRecording (take, output ? outputMask : inputMask, output ? kOutputChannels : kInputChannels, error))
    {
        // The claimed name stays free for the next take.
        take.deleteFile();
        // A failure with an empty error text ends without a message.
        if (error.isNotEmpty())
            gui.showMessage (error, kMessageMs);
        return;
    }
    // The list is re-read with its selection kept, so the new take's file shows.
    sampleList.refreshKeepingSelection();
}

void RecordPage::togglePlayback() { recorder().togglePlayback(); }

void RecordPage::switchRecorder() { makeActive (! isOutputActive()); }

void RecordPage::setSine (bool on)
{
    sineOn = on;
    corvel.getAudioMaster().setTestSignal (on);
}

void RecordPage::toggleMonitorRoute (int output)
{
    // The route tables have a row for each of the 16 input channels, so the selected channel of
    // either recorder has a row; the local flag flips first and the audio master then gets its new
    // value, so the light and the audio agree.
    auto& flag = mOut[(size_t) selectedChannel][(size_t) output];
    flag = ! flag;
    corvel.getAudioMaster().setMonitorRoute (selectedChannel, output, flag);
}

void RecordPage::togglePlaybackRoute (int output)
{
    // Same scheme as the monitor routes, in the separate pOut table.
    auto& flag = pOut[(size_t) selectedChannel][(size_t) output];
    flag = ! flag;
    corvel.getAudioMaster().setPlaybackRoute (selectedChannel, output, flag);
}

void RecordPage::toggleNormalise() { recorder().toggleNormalise(); }
void RecordPage::toggleReverse() { recorder().toggleReverse(); }
void RecordPage::toggleCrop() { recorder().toggleCrop(); }

// keepNew comes from the save and saveN buttons; both light while the recorder writes.
void RecordPage::save (bool keepNew) { recorder().startSave (samplesDirectory, keepNew); }

void RecordPage::rename()
{
    auto& r = recorder();
    if (r.isBusy())
        return;
    // First press: enters name editing, only with a file and an idle recorder; playback stops, the
    // cursor starts on the first character and characterIndex on that character.
    if (! renaming)
    {
        if (! r.hasFile())
            return;
        r.stopPlaying();
        renaming = true;
        nameCursor = 0;
        nameBeforeRename = r.getFileName();
        characterIndex = (float) std::max (0, kNameCharacters.indexOfChar (nameBeforeRename[0]));
        // Only this button, left and right count while the name is edited.
        corvel.setConfirmationMasks (Corvel::softButtonKey (Button::ren % 8, gui.getHardwareVariant()) | PanelButtons::kLeft
                                         | PanelButtons::kRight,
                                     0);
        r.setFileName (nameBeforeRename);
        dirty = true;
        // The status tells how to edit.
        lastState = -1;
        renameStatus = RecorderStatus::renameMode;
        return;
    }
    // Second press: editing ends, the confirmation masks clear so every key counts again, and the
    // status goes back to the recorder's own text.
    renaming = false;
    renameStatus = -1;
    corvel.setConfirmationMasks (0, 0);
    const auto newName = r.getFileName();
    // A name of only spaces counts as empty; the comparison with the old name is exact, so a
    // change in trailing spaces alone still reaches renameFile.
    if (newName.trim().isEmpty() || newName == nameBeforeRename)
    {
        r.setFileName (nameBeforeRename);
        gui.showMessage (newName.trim().isEmpty() ? "Not renamed: the name is empty" : "Not renamed: the name is unchanged",
                         kMessageMs);
        dirty = true;
        return;
    }
    // When renaming the file fails, the old name shows again, without a message.
    if (! r.renameFile (newName))
        r.setFileName (nameBeforeRename);
    sampleList.refreshKeepingSelection();
    dirty = true;
}

void RecordPage::load()
{
    // Loading always goes into the input recorder, and the switch happens even when the press is
    // then refused.
    makeActive (false);
    auto& r = recorder();
    if (r.isBusy())
        return;
    r.stopPlaying();
    const auto* row = sampleList.selectedRow();
    if (row == nullptr)
        return;
    // Any row that is not a file opens as a directory, and the page redraws with its contents.
    if (row->kind != SampleList::RowKind::file)
    {
        sampleList.openSelectedDirectory();
        dirty = true;
        return;
    }
    // A vanished file gets a message and a re-read list, so its row goes away.
    if (! row->file.exists())
    {
        gui.showMessage ("File does not exist!", kMessageMs);
        sampleList.refreshKeepingSelection();
        return;
    }
    if (! r.loadFile (row->file))
        gui.showMessage ("Failed to load file!", kMessageMs);
    dirty = true;
}

void RecordPage::deletePressed()
{
    auto& r = recorder();
    if (r.isBusy() || ! r.hasFile())
        return;
    // First press, with nothing armed: deleteFile is called, the panel is limited to the delete
    // key and a confirmation shows; the next press, now armed, calls deleteFile again, clears the
    // masks and re-reads the list.
    if (! r.isDeleteArmed())
    {
        r.deleteFile();
        // softButtonKey takes the button's place on its page of 8: del 39 gives 7, as ren 34 gives
        // 2.
        corvel.setConfirmationMasks (Corvel::softButtonKey (Button::del % 8, gui.getHardwareVariant()), 0);
        gui.showMessage ("Press delete again to confirm, play to cancel", kMessageMs);
        return;
    }
    r.deleteFile();
    corvel.setConfirmationMasks (0, 0);
    sampleList.refreshKeepingSelection();
    dirty = true;
}

// Always the output recorder and its mask, whichever recorder is active.
void RecordPage::keepRetro()
{
    juce::String error;
    if (! outputRecorder.saveRetro (samplesDirectory, outputMask, error))
        gui.showMessage (error, kMessageMs);
}

void RecordPage::cancelPending()
{
    // Both recorders are cancelled, since the active one may have changed after the delete was
    // armed.
    for (auto* r : { &outputRecorder, &inputRecorder })
        r->cancelDelete();
    if (renaming)
    {
        renaming = false;
        renameStatus = -1;
        recorder().setFileName (nameBeforeRename);
    }
    dirty = true;
}

//==============================================================================
// Lights and values

bool RecordPage::light (int action)
{
    auto& r = recorder();
    // Route buttons 8..15 light from mOut and 16..23 from pOut, for the selected channel: action
    // 11 reads mOut[channel][3].
    if (action >= Button::mOut1 && action < Button::mOut1 + kRouteOutputs)
        return mOut[(size_t) selectedChannel][(size_t) (action - Button::mOut1)];
    if (action >= Button::pOut1 && action < Button::pOut1 + kRouteOutputs)
        return pOut[(size_t) selectedChannel][(size_t) (action - Button::pOut1)];
    switch (action)
    {
        case Button::mon: return monitor;
        // The selected channel's bit in the active mask: mask 0b1001 lights channels 0 and 3.
        case Button::arm: return ((isOutputActive() ? outputMask : inputMask) >> selectedChannel) & 1;
        // Each rec light follows its own recorder, not the active one.
        case Button::recO: return outputRecorder.isRecording();
        case Button::recI: return inputRecorder.isRecording();
        // The play button repeats on three pages and shares one light.
        case Button::play:
        case Button::play2:
        case Button::play3: return r.isPlaying();
        case Button::sine: return sineOn;
        case Button::norm: return r.hasEdit (AudioRecorder::Edit::normalise);
        case Button::rev: return r.hasEdit (AudioRecorder::Edit::reverse);
        case Button::crop: return r.hasEdit (AudioRecorder::Edit::crop);
        case Button::save: return r.isWriting();
        case Button::saveN: return r.isWriting();
        case Button::ren: return renaming;
        default: return false;
    }
}

float RecordPage::value (int index)
{
    auto& r = recorder();
    // Only the column within a page counts: index 10 reads the same as 2.
    switch (index % 8)
    {
        case 0:
            // The list position scaled to 0..1: with 5 rows, row 2 gives 0.5; with one row or none
            // it is 0, which avoids a division by zero.
            return sampleList.getNumRows() > 1 ? (float) sampleList.getSelectedRow() / (float) (sampleList.getNumRows() - 1)
                                               : 0.0f;
        // Start and length are handed over unscaled, as the recorder reports them.
        case 1: return (float) r.getSelectionStart();
        case 2: return (float) r.getSelectionLength();
        case 3: return r.getZoom();
        default: return 0.0f;
    }
}

//==============================================================================
// Panel

void RecordPage::stepChannel (int direction)
{
    const int count = isOutputActive() ? kOutputChannels : kInputChannels;
    // Adding count keeps the left side of % non-negative: with 16 channels, 0 stepped by -1 gives
    // 15.
    selectedChannel = (selectedChannel + direction + count) % count;
    dirty = true;
}

void RecordPage::moveNameCursor (int direction)
{
    // The length is at least 1, so an empty name never makes a modulo by zero; with 6 characters,
    // cursor 5 moved by +1 wraps to 0.
    const int length = std::max (1, recorder().getFileName().length());
    nameCursor = (nameCursor + direction + length) % length;
    characterIndex = (float) std::max (0, kNameCharacters.indexOfChar (recorder().getFileName()[nameCursor]));
    dirty = true;
}

void RecordPage::pushKey (int position, int legendPage)
{
    // Push keys on any other legend page are ignored.
    if (legendPage != 0 && legendPage != 3 && legendPage != 4)
        return;
    // Position 3 mirrors the zoom around 500: 250 becomes 750 and back.
    if (position == 0)
        togglePlayback();
    else if (position == 3)
        recorder().setZoom (1000.0f - recorder().getZoom());
    dirty = true;
}

// Only marks the page for a redraw on the next tick.
void RecordPage::selectListEntry() { dirty = true; }

void RecordPage::encoderStep (int column, float increment) noexcept
{
    // Columns outside 0..3 are dropped here, so applyEncoderSteps can index its four sums without
    // a check.
    if (column < 0 || column >= 4)
        return;
    encoderSteps.push ({ column, increment });
}

void RecordPage::applyEncoderSteps()
{
    auto& r = recorder();
    std::array<float, 4> pendingSteps {};
    // Queued steps are summed per column, so a tick applies one change per column: +1, +1 and -0.5
    // on the zoom add 1.5.
    encoderSteps.drain ([&] (const EncoderStep& step) { pendingSteps[(size_t) step.column] += step.increment; });
    for (int column = 0; column < 4; ++column)
    {
        const float steps = pendingSteps[(size_t) column];
        // A column whose steps cancel out leaves the page untouched.
        if (steps == 0.0f)
            continue;
        dirty = true;
        switch (column)
        {
            case 0:
                if (renaming)
                {
                    // A character per five steps.
                    characterIndex = juce::jlimit (0.0f, (float) (kNameCharacters.length() - 1), characterIndex + 0.2f * steps);
                    // characterIndex keeps its fraction between ticks and is clamped to the
                    // alphabet, then rounded: 3.0 turned by 3 steps becomes 3.6 and picks
                    // character 4; a character is replaced only when the cursor lies inside the
                    // name.
                    auto name = r.getFileName();
                    if (nameCursor < name.length())
                    {
                        const auto c = kNameCharacters[(int) std::lround (characterIndex)];
                        name = name.substring (0, nameCursor) + juce::String::charToString (c) + name.substring (nameCursor + 1);
                        r.setFileName (name);
                        renameStatus = RecorderStatus::nameChanged;
                    }
                }
                else
                {
                    // Whole rows; an accelerated turn may arrive in fractions.
                    rowRemainder += steps;
                    // Fractions carry over to the next tick: 0.6 moves 1 row and keeps -0.4, so a
                    // following 0.3 sums to -0.1 and moves none.
                    const int rows = (int) std::lround (rowRemainder);
                    rowRemainder -= (float) rows;
                    sampleList.selectRow (sampleList.getSelectedRow() + rows);
                }
                break;
            case 1:
            case 2:
            {
                // Whole peaks of the trace per step; fractions wait for the next tick.
                auto& rest = column == 1 ? startRemainder : lengthRemainder;
                rest += steps;
                const auto whole = (std::int64_t) std::lround (rest);
                rest -= (float) whole;
                // Whole peaks become frames: 2 peaks at 512 frames per peak move the start or the
                // length by 1024.
                const auto delta = whole * r.getFramesPerPeak();
                if (column == 1)
                    r.setSelection (r.getSelectionStart() + delta, r.getSelectionLength());
                else
                    r.setSelection (r.getSelectionStart(), r.getSelectionLength() + delta);
                break;
            }
            // The zoom takes the summed steps directly, fractions included.
            case 3: r.setZoom (r.getZoom() + steps); break;
            default: break;
        }
        // Encoder page 1, column 2 gives parameter 10, the index value() reads back; the screen
        // refreshes only while the record page shows.
        const int index = gui.getCurrentEncoderPage() * 8 + column;
        if (gui.getCurrentEditorType() == SubEditorType::Rec)
            gui.refreshParameter (index, SubEditorType::Rec);
    }
}

void RecordPage::tick()
{
    // Encoder steps come first, so their effect is in this tick's redraw.
    applyEncoderSteps();
    auto& r = recorder();
    const int s = r.getState();
    if (s != lastState)
    {
        lastState = s;
        sampleList.refreshKeepingSelection();
        dirty = true;
    }
    // While a take records, every tick redraws; afterwards a redraw follows only when the frame
    // count differs from the last one seen, and lastFrames starting at -1 makes the first tick
    // count as a change.
    if (r.isRecording() || r.getFramesRecorded() != lastFrames)
    {
        lastFrames = r.getFramesRecorded();
        dirty = true;
    }
    // The page is drawn afresh whenever it comes into view.
    const bool showing = gui.getCurrentEditorType() == SubEditorType::Rec;
    // Coming into view forces a redraw; dirty stays set while the page is hidden, so changes made
    // then are drawn on return.
    if (showing && ! wasShowing)
        dirty = true;
    wasShowing = showing;
    if (dirty && showing)
        refresh();
}

void RecordPage::refresh()
{
    // dirty is cleared before drawing.
    dirty = false;
    showLights();
    showView();
}

void RecordPage::showLights()
{
    // refresh() may be called while another page shows; the lights are then left untouched.
    if (gui.getCurrentEditorType() != SubEditorType::Rec)
        return;
    for (const auto& command : PageCommands::all())
        if (command.page == SubEditorType::Rec && command.toggle)
            gui.showToggle (command.action, light (command.action));
}

void RecordPage::showView()
{
    auto& r = recorder();
    RecorderPageView view;
    view.recorderName = r.getName();
    // A running rename's status replaces the recorder's own text.
    view.status = renameStatus >= 0 ? recorderStatusText (renameStatus) : r.getStatusText();
    view.fileName = r.getFileName();
    // The trace shows the selected channel, limited to the channels the recorder holds (those
    // of the take being recorded, else those of the loaded file), and names the one it shows.
    const int channels = r.isRecording() ? r.getRecordedChannels() : (r.hasFile() ? r.getFileChannels() : kInputChannels);
    // The trace channel is clamped to the channels held: channel 12 while an 8-channel take
    // records shows 7; with no take and no file all 16 input channels count, and zero channels
    // gives 0.
    const int shown = std::min (selectedChannel, std::max (0, channels - 1));
    view.channel = shown;
    view.armed = light (Button::arm);
    view.peaks = r.copyPeakHistory (shown);
    const auto length = (double) r.getFileLength();
    // A file of length 0 counts as none, so the divisions below never divide by zero.
    view.hasFile = r.hasFile() && length > 0.0;
    if (view.hasFile)
    {
        view.fileSampleRate = r.getFileSampleRate();
        // Positions become fractions of the file: a start of 24000 in a file of 48000 gives 0.5.
        view.selectionStart = (float) (r.getSelectionStart() / length);
        view.selectionEnd = (float) ((r.getSelectionStart() + r.getSelectionLength()) / length);
        view.cropStart = (float) (r.getCropStart() / length);
        view.cropEnd = (float) (r.getCropEnd() / length);
    }
    for (const auto& row : sampleList.getRows())
    {
        view.rows.add (row.text);
        // Parallel to rows: one flag per row, true for every row kind other than file.
        view.rowIsDirectory.push_back (row.kind != SampleList::RowKind::file);
    }
    view.selectedRow = sampleList.getSelectedRow();
    // -1 means no cursor is drawn.
    view.nameCursor = renaming ? nameCursor : -1;
    gui.showRecorderPage (view);
}
} // namespace sonavor
