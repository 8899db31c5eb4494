// The screenshot command: the real screen and controller on a temporary store, the
// preset loaded into it, and each page written through the screen's snapshot path.
#include "tools/screenshots/ScreenshotCommand.h"

#include "gui/ScreenSession.h"
#include "plugins/PluginModule.h"
#include "presets/PresetException.h"
#include "tools/preset/PatchCompiler.h"
#include "tools/render/JsonPatchFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace sonavor::screenshots
{
namespace
{
    // Printed to err after most command-line errors, and at the top of the --help text. The bad
    // --variant value message is the one error that leaves it out.
    constexpr const char* kUsage =
        "usage: sonavor-screenshots PATCH OUTPUT-FOLDER [--variant 0|1] [--samples DIR] [--scales DIR]\n"
        "       sonavor-screenshots --help\n"
        "PATCH is a preset file (version 5, version 4 or XML) or a JSON patch, which is compiled\n"
        "first as `sonavor-preset from-json` does.\n";

    // Printed only for --help, after kUsage and a blank line, before any framework start-up, so
    // help needs no display.
    constexpr const char* kHelp =
        "Writes a PNG of every page of the main screen with the patch loaded, as the panel shows\n"
        "it, into OUTPUT-FOLDER (created when missing), and prints each file's path:\n"
        "  network.png        the network page at the first module; network-2.png, ... for each\n"
        "                     further page of 8 columns that holds modules (each line names the\n"
        "                     slots the page shows)\n"
        "  module-NN-TYPE.png the module page of the first slot NN of each type\n"
        "  depth.png, preset.png, rec.png, chooser.png, message.png, overlay-left.png,\n"
        "  overlay-right.png\n"
        "A module the network pages cannot show (a cell beyond column 63 or row 1, or none) is a\n"
        "warning. Needs an X display (the simulated board's Xvfb, or DISPLAY).\n"
        "Options:\n"
        "  --variant 0|1   the board variant: 1 (16 in, 8 out, default) or 0 (2 in, 6 out)\n"
        "  --samples DIR   where the patch's samples and wavetables are found\n"
        "  --scales DIR    where its scale files are found\n"
        "Samples and scales default to the folders beside the preset's folder, as on the device.\n"
        "Exit status: 0 written, 1 bad command line, 2 the patch does not load or a picture\n"
        "cannot be written.\n";

    // The controller's silence: its start-up log lines are not the command's output.
    struct SilentLogger final : juce::Logger
    {
        // Drops every message, so the controller's start-up lines never mix with the file paths
        // printed to out.
        void logMessage (const juce::String&) override {}
    };

    // The parsed command line. Every file is resolved against the working directory, so relative
    // paths work.
    struct Options
    {
        juce::File preset, output, samples, scales;
        // Omitting --variant gives board variant 1.
        int variant = 1;
        bool help = false;
    };

    // Reads arguments left to right and returns false after printing why to err. --help or -h ends
    // parsing at once and returns true with only help set, so later bad arguments are never
    // checked.
    bool parse (const std::vector<std::string>& arguments, Options& options, std::FILE* err)
    {
        std::vector<juce::String> positional;
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const juce::String a (arguments[i]);
            if (a == "--help" || a == "-h")
            {
                options.help = true;
                return true;
            }
            // Checked before arguments[++i] is read, so a value-taking option given last is
            // reported instead of reading past the end.
            const bool hasValue = i + 1 < arguments.size();
            if ((a == "--variant" || a == "--samples" || a == "--scales") && ! hasValue)
            {
                std::fprintf (err, "%s needs a value\n%s", a.toRawUTF8(), kUsage);
                return false;
            }
            if (a == "--variant")
            {
                // The ++i consumes the value, so the loop does not take it as a positional
                // argument too.
                const juce::String v (arguments[++i]);
                // Only the exact strings "0" and "1" pass; "01" or " 1" is refused, so getIntValue
                // below always sees a clean digit.
                if (v != "0" && v != "1")
                {
                    std::fprintf (err, "--variant is 0 or 1\n");
                    return false;
                }
                options.variant = v.getIntValue();
            }
            else if (a == "--samples")
                options.samples = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (arguments[++i]));
            else if (a == "--scales")
                options.scales = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (arguments[++i]));
            else if (a.startsWith ("--"))
            {
                // Any other argument that starts with "--" is an error; a single-dash word such as
                // "-x" falls through and counts as positional.
                std::fprintf (err, "unknown option %s\n%s", a.toRawUTF8(), kUsage);
                return false;
            }
            else
                positional.push_back (a);
        }
        // Exactly PATCH and OUTPUT-FOLDER must be given; zero, one or three positional arguments
        // all print the usage and fail.
        if (positional.size() != 2)
        {
            std::fprintf (err, "%s", kUsage);
            return false;
        }
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        options.preset = cwd.getChildFile (positional[0]);
        options.output = cwd.getChildFile (positional[1]);
        // The folder two levels above the preset file. For /d/presets/007.lcp it is /d, so the
        // defaults become /d/samples and /d/scales.
        const auto device = options.preset.getParentDirectory().getParentDirectory();
        // An empty File means the option was not given, so an explicit --samples or --scales
        // always wins over the default.
        if (options.samples == juce::File())
            options.samples = device.getChildFile ("samples");
        if (options.scales == juce::File())
            options.scales = device.getChildFile ("scales");
        return true;
    }

    // Holds options by reference, so the Options object must outlive the Session; in
    // screenshotCommand it is a local of the enclosing scope.
    class Session
    {
    public:
        explicit Session (const Options& o) : options (o), session (o.variant, o.samples, o.scales) {}

        // Loads the preset, then writes every page in a fixed order. Returns 2 at once when
        // loading fails; after that it keeps writing the remaining pictures past any failed one
        // and returns 2 if any failed.
        int run (std::FILE* out, std::FILE* err)
        {
            if (! options.preset.existsAsFile())
            {
                std::fprintf (err, "no preset file %s\n", options.preset.getFullPathName().toRawUTF8());
                return 2;
            }
            // juce::File::createDirectory also succeeds when the folder already exists, so earlier
            // output is simply overwritten.
            if (! options.output.createDirectory())
            {
                std::fprintf (err, "cannot create %s\n", options.output.getFullPathName().toRawUTF8());
                return 2;
            }
            // compileJson may redirect this to the compiled file in the session folder;
            // options.preset still names the user's file in messages.
            auto presetFile = options.preset;
            if (render::isJsonPatchFile (presetFile) && ! compileJson (presetFile, err))
                return 2;
            auto& presets = session.getController().getPresetStore();
            juce::String name;
            if (! presets.loadPreset (presetFile, name))
            {
                std::fprintf (err, "%s is not a preset this system reads\n", options.preset.getFullPathName().toRawUTF8());
                return 2;
            }
            auto& desktop = session.getDesktop();
            // Takes the leading integer of the file name: "012" gives 12, and a name without
            // leading digits, such as the compiled "json-patch", gives 0.
            const int number = presetFile.getFileNameWithoutExtension().getIntValue();
            desktop.showPresetNumber (number);
            desktop.showPresetName (name);
            juce::StringArray names;
            for (const auto& n : presets.getPresetNames())
                names.add (n);
            // Puts the loaded name into the list at the preset's number, so the row selected below
            // shows what was actually loaded.
            names.set (number, name);
            desktop.showPresetList (names);
            desktop.selectPresetRow (number);

            auto& engine = session.getEngine();
            // The network pages come first; writeNetworkPages leaves the grid window back at 0
            // before the other pages.
            bool ok = writeNetworkPages (out, err);
            // Captured before the module pages move the cursor, so the depth, preset and rec pages
            // share the first module's cell.
            const auto first = firstPlacedCell();

            // One module page per type the preset holds, first slot of each.
            std::set<int> shown;
            // Slots are visited in ascending order, so the lowest slot of each type gets the page:
            // with the same type in slots 3 and 1, module-01-… is written.
            for (int slot = 0; slot < kNumSlots; ++slot)
            {
                const int type = engine.getType (slot);
                const int column = engine.patch().gridColumn (slot), row = engine.patch().gridRow (slot);
                // Cells outside columns 0..63 and rows 0..1 are skipped because the cursor cannot
                // reach them; writeNetworkPages has already warned about such modules.
                if (! isModuleType (type) || shown.count (type) != 0 || row < 0 || row > 1 || column < 0 || column > 63)
                    continue;
                shown.insert (type);
                session.cursorTo (column, row);
                session.switchTo (SubEditorType::Proc);
                // write is called before "&& ok", so every picture is still attempted after a
                // failure. The reverse order would short-circuit and skip the write.
                ok = write (juce::String::formatted ("module-%02d-", slot) + catalog::moduleShortName (type), out, err) && ok;
            }

            session.cursorTo (first.x, first.y);
            for (auto [page, file] : { std::pair { SubEditorType::Depth, "depth" }, std::pair { SubEditorType::FX, "preset" },
                                       std::pair { SubEditorType::Rec, "rec" } })
            {
                session.switchTo (page);
                ok = write (file, out, err) && ok;
            }

            // The chooser is opened on the network page with the current slot's type selected,
            // then closed so it does not cover the later pictures.
            session.switchTo (SubEditorType::Network);
            desktop.selectChooserType (session.getController().getCurrentSlotType());
            desktop.showUgTypeEditor (true);
            ok = write ("chooser", out, err) && ok;
            desktop.showUgTypeEditor (false);

            desktop.showMessage ("Loaded " + name.trimEnd(), 1000);
            ok = write ("message", out, err) && ok;
            desktop.hideConfirmation();

            // Each overlay is set, captured, then cleared with an empty string, so every picture
            // shows only its own overlay.
            desktop.setLeftOverlayText ("Left overlay");
            ok = write ("overlay-left", out, err) && ok;
            desktop.setLeftOverlayText ({});
            desktop.setRightOverlayText ("Right overlay");
            ok = write ("overlay-right", out, err) && ok;
            desktop.setRightOverlayText ({});
            return ok ? 0 : 2;
        }

    private:
        // A JSON patch is compiled into a preset in the session's folder, which then loads
        // as any preset; its warnings are printed.
        bool compileJson (juce::File& presetFile, std::FILE* err)
        {
            // The user's path, not the compiled file's, names the source in every message.
            const auto path = options.preset.getFullPathName();
            try
            {
                // Compiled with the plug-in-aware module factory. Warnings are printed but never
                // stop the load.
                const auto compiled = presettool::compileJsonPatch (options.preset.loadFileAsString(), createModuleProcessorsWithPlugins);
                for (const auto& warning : compiled.patch.warnings)
                    std::fprintf (err, "sonavor-screenshots: %s: warning: %s\n", path.toRawUTF8(), warning.c_str());
                // Written into the session's folder, replacing any earlier file of that name;
                // assigning it here also changes the caller's presetFile.
                presetFile = session.getFolder().getChildFile ("json-patch.lcp");
                if (presetFile.replaceWithData (compiled.preset.getData(), compiled.preset.getSize()))
                    return true;
                std::fprintf (err, "sonavor-screenshots: cannot write %s\n", presetFile.getFullPathName().toRawUTF8());
            }
            catch (const presettool::JsonPatchError& e)
            {
                // A JSON error or a preset-building error each print one line and fall through to
                // false, which makes run return 2.
                std::fprintf (err, "sonavor-screenshots: %s: %s\n", path.toRawUTF8(), e.what());
            }
            catch (const PresetException&)
            {
                std::fprintf (err, "sonavor-screenshots: %s: cannot be compiled into a preset\n", path.toRawUTF8());
            }
            return false;
        }

        // One network picture per page of 8 columns that holds modules, the cursor on its
        // first module; each line names the slots the page shows, read from the grid view
        // itself. A module no page showed is a warning.
        bool writeNetworkPages (std::FILE* out, std::FILE* err)
        {
            auto& engine = session.getEngine();
            auto& grid = session.getDesktop().getSonavorEditor().getNetworkEditor().getGrid();
            std::set<int> shown;
            bool ok = true;
            int pages = 0;
            // Steps through all kColumns columns a page of kVisibleColumns at a time. Pages
            // without a module produce no picture.
            for (int first = 0; first < TogglePatcher::kColumns; first += TogglePatcher::kVisibleColumns)
            {
                const auto cell = firstPlacedCell (first, first + TogglePatcher::kVisibleColumns);
                if (cell.x < 0)
                    continue;
                // The window index is the first column divided by 4: for example, first = 16 gives
                // 4.
                session.getDesktop().setGridWindow (first / 4);
                session.cursorTo (cell.x, cell.y);
                session.switchTo (SubEditorType::Network);
                juce::StringArray slots;
                for (int i = 0; i < TogglePatcher::kVisibleColumns; ++i)
                    for (int row = 0; row < TogglePatcher::kRows; ++row)
                        if (const int slot = grid.getCell (grid.getScrollColumn() + i, row).slot; isSlot (slot))
                        {
                            shown.insert (slot);
                            slots.add (juce::String (slot));
                        }
                ++pages;
                // Numbering counts only the pages written: the first is network, then network-2,
                // and so on. An empty stretch of columns leaves no gap in the names.
                ok = write (pages == 1 ? juce::String ("network") : "network-" + juce::String (pages), out, err,
                            ": slots " + slots.joinIntoString (" "))
                     && ok;
            }
            // With no placed module at all, one network picture is still taken at (0, 0), so
            // network.png is written even for an empty grid.
            if (pages == 0)
            {
                session.cursorTo (0, 0);
                session.switchTo (SubEditorType::Network);
                ok = write ("network", out, err) && ok;
            }
            // Any module not seen on a written page is reported with its cell; this is only a
            // warning and does not affect the exit status.
            for (int slot = 0; slot < kNumSlots; ++slot)
                if (const int type = engine.getType (slot); isModuleType (type) && shown.count (slot) == 0)
                    std::fprintf (err, "sonavor-screenshots: warning: slot %d (%s) is on no network page: its cell %d,%d is "
                                       "not in the panel's columns 0..63, rows 0..1\n",
                                  slot, catalog::moduleShortName (type), engine.patch().gridColumn (slot), engine.patch().gridRow (slot));
            session.getDesktop().setGridWindow (0);
            return ok;
        }

        // The first cell holding a module, column by column, within columns [from, to) of
        // the panel's two rows; (-1, -1) when there is none.
        juce::Point<int> firstPlacedCell (int from, int to)
        {
            auto& patch = session.getEngine().patch();
            // Column is the outer loop, so (5, 1) is found before (6, 0).
            for (int column = from; column < to; ++column)
                for (int row = 0; row < 2; ++row)
                    if (isSlot (patch.cell (column, row)))
                        return { column, row };
            return { -1, -1 };
        }

        // The first module's cell, (0, 0) for an empty grid.
        juce::Point<int> firstPlacedCell()
        {
            const auto cell = firstPlacedCell (0, TogglePatcher::kColumns);
            // Falling back to (0, 0) keeps the cursor on a real cell when the grid is empty.
            return cell.x < 0 ? juce::Point<int> { 0, 0 } : cell;
        }

        // On success prints the file's full path plus shows to out, for example "/o/network.png:
        // slots 0 3". On failure prints only to err and returns false.
        bool write (const juce::String& name, std::FILE* out, std::FILE* err, const juce::String& shows = {})
        {
            const auto file = options.output.getChildFile (name + ".png");
            if (! session.getDesktop().saveScreenshotTo (file))
            {
                std::fprintf (err, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return false;
            }
            std::fprintf (out, "%s%s\n", file.getFullPathName().toRawUTF8(), shows.toRawUTF8());
            return true;
        }

        const Options& options;
        ScreenSession session;
    };
} // namespace

// Parsing and help happen before the GUI framework starts, so a bad command line or --help needs
// no display.
int screenshotCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    Options options;
    if (! parse (arguments, options, err))
        return 1;
    if (options.help)
    {
        std::fprintf (out, "%s\n%s", kUsage, kHelp);
        return 0;
    }
    // The silent logger is installed before framework start-up and removed after it shuts down; it
    // is a local, so it must not stay installed past this function.
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    // Stays 2 only if run never assigns it.
    int result = 2;
    {
        // The inner scope destroys the Session and its screen before the framework shuts down, and
        // both before the logger is reset.
        juce::ScopedJuceInitialiser_GUI framework;
        Session session (options);
        result = session.run (out, err);
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
} // namespace sonavor::screenshots
