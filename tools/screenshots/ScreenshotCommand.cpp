// The screenshot command: the real screen and controller on a temporary store, the
// preset loaded into it, and each page written through the screen's snapshot path.
#include "tools/screenshots/ScreenshotCommand.h"

#include "gui/ScreenSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace sonavor::screenshots
{
namespace
{
    constexpr const char* kUsage =
        "usage: sonavor-screenshots PRESET OUTPUT-FOLDER [--variant 0|1] [--samples DIR] [--scales DIR]\n"
        "Writes network.png, one module-NN-TYPE.png per module type in the preset, depth.png,\n"
        "preset.png, rec.png, chooser.png, message.png, overlay-left.png and overlay-right.png.\n"
        "Samples and scales default to the folders beside the preset's folder, as on the device.\n";

    // The controller's silence: its start-up log lines are not the command's output.
    struct SilentLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    struct Options
    {
        juce::File preset, output, samples, scales;
        int variant = 1;
    };

    bool parse (const std::vector<std::string>& arguments, Options& options, std::FILE* err)
    {
        std::vector<juce::String> positional;
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const juce::String a (arguments[i]);
            const bool hasValue = i + 1 < arguments.size();
            if ((a == "--variant" || a == "--samples" || a == "--scales") && ! hasValue)
            {
                std::fprintf (err, "%s needs a value\n%s", a.toRawUTF8(), kUsage);
                return false;
            }
            if (a == "--variant")
            {
                const juce::String v (arguments[++i]);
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
                std::fprintf (err, "unknown option %s\n%s", a.toRawUTF8(), kUsage);
                return false;
            }
            else
                positional.push_back (a);
        }
        if (positional.size() != 2)
        {
            std::fprintf (err, "%s", kUsage);
            return false;
        }
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        options.preset = cwd.getChildFile (positional[0]);
        options.output = cwd.getChildFile (positional[1]);
        const auto device = options.preset.getParentDirectory().getParentDirectory();
        if (options.samples == juce::File())
            options.samples = device.getChildFile ("samples");
        if (options.scales == juce::File())
            options.scales = device.getChildFile ("scales");
        return true;
    }

    class Session
    {
    public:
        explicit Session (const Options& o) : options (o), session (o.variant, o.samples, o.scales) {}

        int run (std::FILE* out, std::FILE* err)
        {
            if (! options.preset.existsAsFile())
            {
                std::fprintf (err, "no preset file %s\n", options.preset.getFullPathName().toRawUTF8());
                return 2;
            }
            if (! options.output.createDirectory())
            {
                std::fprintf (err, "cannot create %s\n", options.output.getFullPathName().toRawUTF8());
                return 2;
            }
            auto& presets = session.getController().getPresetStore();
            juce::String name;
            if (! presets.loadPreset (options.preset, name))
            {
                std::fprintf (err, "%s is not a preset this system reads\n", options.preset.getFullPathName().toRawUTF8());
                return 2;
            }
            auto& desktop = session.getDesktop();
            const int number = options.preset.getFileNameWithoutExtension().getIntValue();
            desktop.showPresetNumber (number);
            desktop.showPresetName (name);
            juce::StringArray names;
            for (const auto& n : presets.getPresetNames())
                names.add (n);
            names.set (number, name);
            desktop.showPresetList (names);
            desktop.selectPresetRow (number);

            // The network page with the cursor on the first module in the grid.
            auto& engine = session.getEngine();
            const auto first = firstPlacedCell();
            session.cursorTo (first.x, first.y);
            bool ok = write ("network", out, err);

            // One module page per type the preset holds, first slot of each.
            std::set<int> shown;
            for (int slot = 0; slot < kNumSlots; ++slot)
            {
                const int type = engine.getType (slot);
                const int column = engine.patch().gridColumn (slot), row = engine.patch().gridRow (slot);
                if (! isModuleType (type) || shown.count (type) != 0 || row < 0 || row > 1 || column < 0 || column > 63)
                    continue;
                shown.insert (type);
                session.cursorTo (column, row);
                session.switchTo (SubEditorType::Proc);
                ok = write (juce::String::formatted ("module-%02d-", slot) + catalog::moduleShortName (type), out, err) && ok;
            }

            session.cursorTo (first.x, first.y);
            for (auto [page, file] : { std::pair { SubEditorType::Depth, "depth" }, std::pair { SubEditorType::FX, "preset" },
                                       std::pair { SubEditorType::Rec, "rec" } })
            {
                session.switchTo (page);
                ok = write (file, out, err) && ok;
            }

            session.switchTo (SubEditorType::Network);
            desktop.selectChooserType (session.getController().getCurrentSlotType());
            desktop.showUgTypeEditor (true);
            ok = write ("chooser", out, err) && ok;
            desktop.showUgTypeEditor (false);

            desktop.showMessage ("Loaded " + name.trimEnd(), 1000);
            ok = write ("message", out, err) && ok;
            desktop.hideConfirmation();

            desktop.setLeftOverlayText ("Left overlay");
            ok = write ("overlay-left", out, err) && ok;
            desktop.setLeftOverlayText ({});
            desktop.setRightOverlayText ("Right overlay");
            ok = write ("overlay-right", out, err) && ok;
            desktop.setRightOverlayText ({});
            return ok ? 0 : 2;
        }

    private:
        juce::Point<int> firstPlacedCell()
        {
            auto& patch = session.getEngine().patch();
            for (int column = 0; column < 64; ++column)
                for (int row = 0; row < 2; ++row)
                    if (isSlot (patch.cell (column, row)))
                        return { column, row };
            return { 0, 0 };
        }

        bool write (const juce::String& name, std::FILE* out, std::FILE* err)
        {
            const auto file = options.output.getChildFile (name + ".png");
            if (! session.getDesktop().saveScreenshotTo (file))
            {
                std::fprintf (err, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return false;
            }
            std::fprintf (out, "%s\n", file.getFullPathName().toRawUTF8());
            return true;
        }

        const Options& options;
        ScreenSession session;
    };
} // namespace

int screenshotCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    Options options;
    if (! parse (arguments, options, err))
        return 1;
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    int result = 2;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        Session session (options);
        result = session.run (out, err);
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
} // namespace sonavor::screenshots
