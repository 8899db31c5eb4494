// The module pages' files: the sample and scale lists, the loads from the push keys and
// soft buttons with their messages, bad files, and the paths a written preset restores.
#include "ControllerFixture.h"

#include "controller/ModuleMediaPage.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "engine/modules/SamplerModules.h"
#include "engine/modules/SourceModules.h"
#include "panel/PanelButtons.h"
#include "tests/media/MediaTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor::test
{
namespace
{
    using Page = ModuleMediaPage;

    // A WAV file of `frames` frames whose 32-bit field at offset `at` of chunk `chunk` is
    // replaced by value (a header field made bad).
    juce::MemoryBlock patchedWav (const juce::File& good, const char* chunk, int at, juce::uint32 value)
    {
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        auto* data = static_cast<char*> (bytes.getData());
        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, chunk, 4) == 0)
            {
                const juce::uint32 le = juce::ByteOrder::swapIfBigEndian (value);
                std::memcpy (data + i + 8 + at, &le, 4);
                break;
            }
        return bytes;
    }

    // A mono 32-bit float WAV header declaring `frames` frames, the file extended to hold
    // them without writing them (a sparse file: large on paper, nothing on the disk).
    void writeSparseWav (const juce::File& file, juce::int64 frames)
    {
        juce::MemoryOutputStream header;
        const auto dataBytes = (juce::uint32) (frames * 4);
        header.write ("RIFF", 4);
        header.writeInt ((int) (dataBytes + 36));
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (3);   // IEEE float
        header.writeShort (1);
        header.writeInt (48000);
        header.writeInt (48000 * 4);
        header.writeShort (4);
        header.writeShort (32);
        header.write ("data", 4);
        header.writeInt ((int) dataBytes);
        ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (44 + (juce::int64) dataBytes)), 0);
    }

    std::string textOf (Corvel& c, int slot, int type, const char* id, int index = 0)
    {
        return c.getEngine().processor (type).getTextParameter (slot, id, index).value_or ("?");
    }
} // namespace

class ModuleMediaPageTest : public ControllerTest
{
protected:
    // The module page of a new module of type at the cursor cell `column`, in view.
    int showPageOf (int type, int column)
    {
        const int slot = place (type, column);
        corvel->selectSlot (slot);
        gui.editorType = SubEditorType::Proc;
        gui.encoderPage = 0;
        corvel->timerCallback();
        return slot;
    }

    // Selects the row showing `text` as the screen reports it; false when it is not listed.
    bool choose (int type, const juce::String& text)
    {
        const int row = gui.moduleListRows.indexOf (text);
        if (row < 0)
            return false;
        corvel->moduleListRowChosen (type, row, false);
        return true;
    }

    void pushKey (int position)
    {
        corvel->getPanelMapping().pushKeysChanged (0, PanelButtons::kPushKeys[(size_t) position]);
        corvel->getPanelMapping().pushKeysChanged (PanelButtons::kPushKeys[(size_t) position], 0);
    }

    Sampler& sampler() { return static_cast<Sampler&> (corvel->getEngine().processor (ModuleType::SAM)); }
    Granular& granular() { return static_cast<Granular&> (corvel->getEngine().processor (ModuleType::GRA)); }
    WavetableOscillator& oscillator() { return static_cast<WavetableOscillator&> (corvel->getEngine().processor (ModuleType::WTO)); }
    MicrotonalQuantizer& quantizer() { return static_cast<MicrotonalQuantizer&> (corvel->getEngine().processor (ModuleType::MTQ)); }
};

// The lists show "<..>", folders as "<name>" and files without extension, sorted ignoring
// case; they are rebuilt whenever the page comes into view; both open folders but never
// the one above the samples or scales folder.
TEST_F (ModuleMediaPageTest, ListsShowTheFoldersFilesAndAreRebuiltWhenThePageIsShown)
{
    writeWav (samples.getChildFile ("b.WAV"), rampAudio (1, 10));
    writeWav (samples.getChildFile ("A.wav"), rampAudio (1, 10));
    writeWav (samples.getChildFile (".hidden.wav"), rampAudio (1, 10));
    writeWav (samples.getChildFile ("x/inner.wav"), rampAudio (1, 10));
    writeText (samples.getChildFile ("notes.txt"), "not listed");
    writeText (scales.getChildFile ("s.scl"), "s\n1\n3/2\n");
    writeText (scales.getChildFile ("T.SCL"), "t\n1\n3/2\n");
    writeText (scales.getChildFile ("u.Scl"), "u\n1\n3/2\n");
    writeText (scales.getChildFile ("sub/v.scl"), "v\n1\n3/2\n");
    auto& c = startAndLoad();

    showPageOf (ModuleType::SAM, 0);
    EXPECT_EQ (gui.moduleListType, ModuleType::SAM);
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "<x>", "A", "b" }));
    EXPECT_EQ (gui.moduleListDirectories, std::vector<bool> ({ true, true, false, false }));
    EXPECT_EQ (gui.moduleListSelection, 0);

    // A file copied onto the card shows when the page is shown again.
    writeWav (samples.getChildFile ("a2.wav"), rampAudio (1, 10));
    c.timerCallback();
    EXPECT_FALSE (gui.moduleListRows.contains ("a2"));
    gui.editorType = SubEditorType::Network;
    c.timerCallback();
    gui.editorType = SubEditorType::Proc;
    c.timerCallback();
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "<x>", "A", "a2", "b" }));

    // Into the folder and back; the parent row of the samples folder leads nowhere.
    ASSERT_TRUE (choose (ModuleType::SAM, "<x>"));
    pushKey (0);
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "inner" }));
    ASSERT_TRUE (choose (ModuleType::SAM, "<..>"));
    pushKey (0);
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "<x>", "A", "a2", "b" }));
    const int shown = gui.moduleListsShown;
    ASSERT_TRUE (choose (ModuleType::SAM, "<..>"));
    pushKey (0);
    EXPECT_EQ (gui.moduleListsShown, shown);
    EXPECT_EQ (c.getModuleMediaPage().getSampleList().getDirectory(), samples);

    // The scale list: ".scl" and ".SCL" only; folders open as on the sample list, and a
    // scale in one loads; the parent row of the scales folder is no scale file.
    const int mtq = showPageOf (ModuleType::MTQ, 1);
    EXPECT_EQ (gui.moduleListType, ModuleType::MTQ);
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "<sub>", "s", "T" }));
    ASSERT_TRUE (choose (ModuleType::MTQ, "<sub>"));
    gui.clear();
    pushKey (0);
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "v" }));
    ASSERT_TRUE (choose (ModuleType::MTQ, "v"));
    pushKey (0);
    const auto inSub = scales.getChildFile ("sub/v.scl").getFullPathName().toStdString();
    EXPECT_EQ (textOf (c, mtq, ModuleType::MTQ, "mtqScale"), inSub);
    EXPECT_TRUE (gui.messages.isEmpty()) << gui.lastMessage();
    ASSERT_TRUE (choose (ModuleType::MTQ, "<..>"));
    pushKey (0);
    EXPECT_EQ (gui.moduleListRows, juce::StringArray ({ "<..>", "<sub>", "s", "T" }));
    ASSERT_TRUE (choose (ModuleType::MTQ, "<..>"));
    pushKey (0);
    EXPECT_EQ (gui.lastMessage(), Page::kScaleMissing);
    EXPECT_EQ (c.getModuleMediaPage().getScaleList().getDirectory(), scales);
    EXPECT_EQ (textOf (c, mtq, ModuleType::MTQ, "mtqScale"), inSub);

    // The VST page shows its (empty) program list and description when it comes into view.
    const int shownDetails = gui.pluginDetailsShown;
    showPageOf (ModuleType::VST, 2);
    EXPECT_EQ (gui.pluginDetailsShown, shownDetails + 1);
    EXPECT_TRUE (gui.pluginPrograms.isEmpty());
    EXPECT_TRUE (gui.pluginDescription.isEmpty());
}

// From the panel: a sampler layer (push key 0 on its page, and the page's "Load"), a grain
// source and window, a wavetable (a stereo file: its left channel) and a scale; each
// module's data is what the file holds; the written preset restores every path.
TEST_F (ModuleMediaPageTest, LoadsFromThePanelFillTheSlotsAndAWrittenPresetRestoresThem)
{
    const auto layerFile = samples.getChildFile ("ramp.wav");
    writeWav (layerFile, rampAudio (2, 1000));
    writeWav (samples.getChildFile ("window.wav"), rampAudio (1, 800));
    writeWav (samples.getChildFile ("table.wav"), rampAudio (2, 600));
    writeText (scales.getChildFile ("fifths.scl"), "! comment\nfifths\n 2\n3/2\n2\n");
    auto& c = startAndLoad();
    gui.clear();

    const int sam = showPageOf (ModuleType::SAM, 0);
    ASSERT_TRUE (choose (ModuleType::SAM, "ramp"));
    pushKey (0);   // layer 0: the legend's page
    gui.encoderPage = 2;
    c.modulePageAction (2 * 8 + Page::Button::samLoad);   // "Load" of sample slot 2
    EXPECT_EQ (sampler().layerLength (sam, 0), 1000);
    EXPECT_EQ (sampler().layerChannels (sam, 2), 2);
    const auto waveform = sampler().layerWaveform (sam, 0, 1000);
    ASSERT_EQ (waveform.getNumSamples(), 1000);
    EXPECT_EQ (waveform.getSample (0, 9), 10.0f / 2048.0f);
    EXPECT_EQ (waveform.getSample (1, 9), -10.0f / 2048.0f);
    EXPECT_EQ (textOf (c, sam, ModuleType::SAM, "sample", 2), layerFile.getFullPathName().toStdString());
    EXPECT_TRUE (c.isModified());
    EXPECT_GT (gui.moduleMediaRefreshes, 0);
    // The rate switch (push key 3) flips the page's zoom between 1 and 200; a load sets 1.
    pushKey (3);
    EXPECT_EQ (c.getPanelMapping().getScreenValue (sam, 2 * 8 + 3), 200.0f);
    pushKey (3);
    EXPECT_EQ (c.getPanelMapping().getScreenValue (sam, 2 * 8 + 3), 1.0f);
    pushKey (3);
    c.modulePageAction (2 * 8 + Page::Button::samLoad);
    EXPECT_EQ (c.getPanelMapping().getScreenValue (sam, 2 * 8 + 3), 1.0f);
    c.modulePageAction (2 * 8 + Page::Button::samClear);
    EXPECT_EQ (sampler().layerLength (sam, 2), 0);
    EXPECT_EQ (textOf (c, sam, ModuleType::SAM, "sample", 2), "");

    gui.encoderPage = 0;
    const int gra = showPageOf (ModuleType::GRA, 1);
    ASSERT_TRUE (choose (ModuleType::GRA, "ramp"));
    pushKey (0);
    ASSERT_TRUE (choose (ModuleType::GRA, "window"));
    c.modulePageAction (Page::Button::graLoadWindow);
    EXPECT_EQ (granular().sourceLength (gra), 1000);
    EXPECT_EQ (granular().windowLength (gra), 100);

    const int wto = showPageOf (ModuleType::WTO, 2);
    ASSERT_TRUE (choose (ModuleType::WTO, "table"));
    pushKey (0);
    EXPECT_EQ (oscillator().wavetableLength (wto), 600);   // one channel of 600 frames

    const int mtq = showPageOf (ModuleType::MTQ, 3);
    ASSERT_TRUE (choose (ModuleType::MTQ, "fifths"));
    pushKey (0);
    const auto table = quantizer().frequencyTable (mtq);
    ASSERT_FALSE (table.empty());
    const float root = quantizer().rootHz (mtq);
    EXPECT_NE (std::find_if (table.begin(), table.end(), [&] (float f) { return std::abs (f - root * 1.5f) < 1.0e-3f * root; }),
               table.end());
    EXPECT_TRUE (gui.messages.isEmpty()) << gui.lastMessage();

    // Written to a new preset slot, then loaded by a fresh controller.
    c.globalPageAction (3);
    ASSERT_EQ (gui.lastMessage(), "Wrote preset to slot #1");
    const auto image = patchImage();
    auto& d = start();
    d.setCurrentPreset (1.0f);
    d.timerCallback();
    EXPECT_EQ (textOf (d, sam, ModuleType::SAM, "sample", 0), layerFile.getFullPathName().toStdString());
    EXPECT_EQ (textOf (d, gra, ModuleType::GRA, "grWin"), samples.getChildFile ("window.wav").getFullPathName().toStdString());
    EXPECT_EQ (textOf (d, wto, ModuleType::WTO, "waveTable"), samples.getChildFile ("table.wav").getFullPathName().toStdString());
    EXPECT_EQ (textOf (d, mtq, ModuleType::MTQ, "mtqScale"), scales.getChildFile ("fifths.scl").getFullPathName().toStdString());
    EXPECT_EQ (sampler().layerLength (sam, 0), 1000);
    EXPECT_EQ (granular().sourceLength (gra), 1000);
    EXPECT_EQ (oscillator().wavetableLength (wto), 600);
    EXPECT_EQ (patchImage(), image);
}

// Bad files from the page: the message, the holder empty, or as it was where the file was
// refused before it was read; nothing blocks (a FIFO with no writer would).
TEST_F (ModuleMediaPageTest, BadFilesShowTheirMessageAndLeaveTheSlotEmptyOrUnchanged)
{
    const auto good = samples.getChildFile ("good.wav");
    writeWav (good, rampAudio (2, 500));
    const auto outside = base.get().getChildFile ("outside.wav");
    writeWav (outside, rampAudio (1, 500));
    auto& c = startAndLoad();
    const int sam = showPageOf (ModuleType::SAM, 0);

    enum class After { empty, unchanged };
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* message;
        After after;
    };
    const auto bytes = [] (juce::MemoryBlock block) { return [block] (const juce::File& f) { f.replaceWithData (block.getData(), block.getSize()); }; };
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);
    const Case cases[] = {
        { "not a WAV file", [] (const juce::File& f) { f.replaceWithText ("Just some text, no RIFF header."); }, Page::kFileFailed, After::empty },
        { "truncated", bytes (juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2)), Page::kFileFailed, After::empty },
        { "0 channels", bytes (patchedWav (good, "fmt ", 2, 0u)), Page::kFileFailed, After::empty },
        { "0 frames", [] (const juce::File& f) { writeWav (f, SampleBuffer (2, 0)); }, Page::kFileFailed, After::empty },
        { "a rate of 10^9 Hz", bytes (patchedWav (good, "fmt ", 4, 1000000000u)), Page::kFileFailed, After::empty },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, Page::kFileFailed, After::empty },
        { "a device", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); }, Page::kFileFailed, After::unchanged },
        { "a link to ../outside.wav", [&] (const juce::File& f) { ASSERT_TRUE (outside.createSymbolicLink (f, true)); }, Page::kFileFailed, After::unchanged },
        { "gone since the list was built", [] (const juce::File& f) { f.create(); }, Page::kFileMissing, After::empty },
        // 256 Mi frames: refused from its header, before a byte of audio is read.
        { "1 GiB of audio", [] (const juce::File& f) { writeSparseWav (f, juce::int64 { 1 } << 28); }, Page::kFileTooLarge, After::unchanged },
    };
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto file = samples.getChildFile ("bad" + juce::String (n++) + ".wav");
        k.make (file);
        // The list is built with the file in it; the missing one goes afterwards.
        gui.editorType = SubEditorType::Network;
        c.timerCallback();
        gui.editorType = SubEditorType::Proc;
        c.timerCallback();
        ASSERT_TRUE (choose (ModuleType::SAM, "good"));
        pushKey (0);
        ASSERT_EQ (sampler().layerLength (sam, 0), 500);
        if (k.message == Page::kFileMissing)
            file.deleteFile();

        ASSERT_TRUE (choose (ModuleType::SAM, file.getFileNameWithoutExtension()));
        gui.clear();
        pushKey (0);
        EXPECT_EQ (gui.lastMessage(), k.message);
        if (k.after == After::empty)
        {
            EXPECT_EQ (sampler().layerLength (sam, 0), 0);
            EXPECT_EQ (textOf (c, sam, ModuleType::SAM, "sample", 0), "");
        }
        else
        {
            EXPECT_EQ (sampler().layerLength (sam, 0), 500);
            EXPECT_EQ (textOf (c, sam, ModuleType::SAM, "sample", 0), good.getFullPathName().toStdString());
        }
        file.deleteFile();
    }
    // The large file was announced while it was looked at, and the message went away.
    EXPECT_EQ (gui.busyMessages, juce::StringArray ({ "Loading bad9.wav ...", "" }));
}

// "SvW" writes the built-in grain window as the first free "win.wav", "win2.wav", ...,
// lists it, and the written file loads back as the same window.
TEST_F (ModuleMediaPageTest, TheBuiltInGrainWindowIsSavedAsANewFileThatLoadsBack)
{
    writeWav (samples.getChildFile ("win.wav"), rampAudio (1, 80));   // taken: the next name is used
    auto& c = startAndLoad();
    const int gra = showPageOf (ModuleType::GRA, 0);
    const int builtIn = granular().windowLength (gra);
    c.modulePageAction (Page::Button::graSaveWindow);
    const auto written = samples.getChildFile ("win2.wav");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (gui.moduleListRows.contains ("win2"));
    EXPECT_FALSE (samples.getChildFile ("win3.wav").exists());

    ASSERT_TRUE (choose (ModuleType::GRA, "win2"));
    c.modulePageAction (Page::Button::graLoadWindow);
    EXPECT_EQ (granular().loadedWindowLength (gra), builtIn);
    EXPECT_EQ (textOf (c, gra, ModuleType::GRA, "grWin"), written.getFullPathName().toStdString());
    c.modulePageAction (Page::Button::graClearWindow);
    EXPECT_EQ (granular().loadedWindowLength (gra), 0);
    EXPECT_EQ (granular().windowLength (gra), builtIn);
    EXPECT_EQ (textOf (c, gra, ModuleType::GRA, "grWin"), "");
}

// Scales: a file that is not a Scala file, one whose pitches are all 0, an empty one and a
// FIFO fail with their message and leave the slot without a scale; a missing file and a
// folder leave it as it was.
TEST_F (ModuleMediaPageTest, BadScaleFilesShowTheirMessage)
{
    const auto good = scales.getChildFile ("good.scl");
    writeText (good, "good\n2\n3/2\n2\n");
    auto& c = startAndLoad();
    const int mtq = showPageOf (ModuleType::MTQ, 0);

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* message;
        bool keeps;
    };
    const Case cases[] = {
        { "not a Scala file", [] (const juce::File& f) { f.replaceWithText ("RIFF\x01\x02 binary"); }, Page::kScaleFailed, false },
        { "every pitch 0", [] (const juce::File& f) { f.replaceWithText ("zero\n1\n0\n"); }, Page::kScaleFailed, false },
        { "empty", [] (const juce::File& f) { f.create(); }, Page::kScaleFailed, false },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, Page::kScaleFailed, false },
        { "gone since the list was built", [] (const juce::File& f) { f.create(); }, Page::kScaleMissing, true },
    };
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto file = scales.getChildFile ("bad" + juce::String (n++) + ".scl");
        k.make (file);
        gui.editorType = SubEditorType::Network;
        c.timerCallback();
        gui.editorType = SubEditorType::Proc;
        c.timerCallback();
        ASSERT_TRUE (choose (ModuleType::MTQ, "good"));
        pushKey (0);
        ASSERT_FALSE (quantizer().frequencyTable (mtq).empty());
        if (k.keeps)
            file.deleteFile();

        ASSERT_TRUE (choose (ModuleType::MTQ, file.getFileNameWithoutExtension()));
        gui.clear();
        pushKey (0);
        EXPECT_EQ (gui.lastMessage(), k.message);
        EXPECT_EQ (quantizer().frequencyTable (mtq).empty(), ! k.keeps);
        EXPECT_EQ (textOf (c, mtq, ModuleType::MTQ, "mtqScale"), k.keeps ? good.getFullPathName().toStdString() : "");
        file.deleteFile();
    }
}
} // namespace sonavor::test
