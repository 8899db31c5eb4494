// The sonavor-preset commands on top of the chunk walk, the JSON form and the preset code.
#include "tools/preset/PresetCommand.h"

#include "engine/Sonavor.h"
#include "presets/AtomicFileWriter.h"
#include "presets/ChunkIds.h"
#include "presets/PresetException.h"
#include "presets/PresetReaderV4.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"
#include "presets/RegularFile.h"
#include "tools/preset/CatalogReference.h"
#include "tools/preset/ChunkWalker.h"
#include "tools/preset/PatchCompiler.h"
#include "tools/preset/PresetJson.h"
#include "tools/render/CommandLine.h"
#include "tools/render/JsonPatchFile.h"
#include "tools/render/PatchNotes.h"
#include "tools/render/PresetFileReader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace sonavor::presettool
{
namespace
{
    // Prints "sonavor-preset: FILE: REASON" on err and returns badInput, so callers report and
    // return in one statement.
    ExitCode error (std::FILE* err, const std::string& file, const std::string& reason)
    {
        std::fprintf (err, "sonavor-preset: %s: %s\n", file.c_str(), reason.c_str());
        return ExitCode::badInput;
    }

    juce::File fileOf (const std::string& path)
    {
        // Relative paths resolve against the working directory; getChildFile takes an absolute
        // path as it is.
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    // The preset readers log what they skip to the framework's logger, which would print it;
    // the tool reports what it finds in its own words instead.
    class QuietLog final : public juce::Logger
    {
    public:
        // Installs itself as JUCE's current logger and puts the previous one back on destruction,
        // so only messages logged while an instance lives are dropped; instances must end in
        // reverse order of creation.
        QuietLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~QuietLog() override { juce::Logger::setCurrentLogger (previous); }

    private:
        void logMessage (const juce::String&) override {}
        juce::Logger* previous;
    };

    // The whole file, or a reason it could not be had.
    bool readImage (const std::string& path, std::vector<std::uint8_t>& image, std::string& reason)
    {
        // A FIFO or a device named as the preset would block or never end: only regular
        // files are read, and never past the largest preset there can be.
        juce::MemoryBlock block;
        juce::String refusal;
        // Any refusal from readRegularFile becomes the reason, and the image is left untouched.
        if (! readRegularFile (fileOf (path), kMaxPresetFileBytes, block, refusal))
        {
            reason = refusal.toStdString();
            return false;
        }
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        // Copied into the caller's vector because walkPreset takes a byte vector.
        image.assign (data, data + block.getSize());
        return true;
    }

    std::string fieldsText (const ChunkEntry& chunk)
    {
        std::string text;
        // Index fields joined with commas, so fields 3 and 0 give "3,0"; a chunk with none shows
        // "-".
        for (const auto f : chunk.fields)
            text += (text.empty() ? "" : ",") + std::to_string (f);
        return text.empty() ? "-" : text;
    }

    // Problems and warnings go to err, one line each, after whatever could be walked.
    ExitCode reportProblems (std::FILE* err, const std::string& path, const WalkResult& walk)
    {
        // All warnings first, then all problems; only problems make the status badInput, so a file
        // with warnings alone exits ok.
        for (const auto& warning : walk.warnings)
            std::fprintf (err, "sonavor-preset: %s: warning: %s\n", path.c_str(), warning.c_str());
        for (const auto& problem : walk.problems)
            error (err, path, problem);
        return walk.problems.empty() ? ExitCode::ok : ExitCode::badInput;
    }

    ExitCode dump (const std::string& path, std::FILE* out, std::FILE* err)
    {
        std::vector<std::uint8_t> image;
        std::string reason;
        if (! readImage (path, image, reason))
            return error (err, path, reason);
        const auto walk = walkPreset (image);
        // Without a readable header no table is printed, but the problems still are.
        if (walk.headerRead)
        {
            // The top bit is masked off for printing, so a value with it set prints its low 31
            // bits; the chunk count includes chunks of unknown ids.
            std::fprintf (out, "name \"%s\" version %u chunk-ids %u chunks %zu\n", walk.header.name.c_str(),
                          walk.header.version & 0x7fffffffu, walk.header.chunkIdCount & 0x7fffffffu, walk.chunks.size());
            std::fprintf (out, "id\tname\tslot\tfields\tvalue\n");
            for (const auto& chunk : walk.chunks)
            {
                const char* name = chunkName (chunk.id);
                // The string from to_string lives until the end of the full expression, so its
                // c_str pointer is valid throughout the fprintf. An id with no name prints "?", a
                // chunk without a value "-".
                std::fprintf (out, "%d\t%s\t%s\t%s\t%s\n", chunk.id, *name != 0 ? name : "?",
                              chunk.global ? "-" : std::to_string (chunk.slot).c_str(), fieldsText (chunk).c_str(),
                              chunk.value.empty() ? "-" : chunk.value.c_str());
            }
        }
        return reportProblems (err, path, walk);
    }

    // Declared ahead because check hands JSON files to it before its definition.
    ExitCode checkJsonPatch (const std::string& path, const juce::File& file, std::FILE* out, std::FILE* err);

    ExitCode check (const std::string& path, std::FILE* out, std::FILE* err)
    {
        // A JSON patch where a preset is expected is said to be one, and checked as a patch.
        if (const auto file = fileOf (path); render::isJsonPatchFile (file))
            return checkJsonPatch (path, file, out, err);
        std::vector<std::uint8_t> image;
        std::string reason;
        if (! readImage (path, image, reason))
            return error (err, path, reason);
        // Not const, so the reader's reason can be added to the walk's problems.
        auto walk = walkPreset (image);
        // The verdict is the reader's, which to-json and the renderer use: the walk names
        // the faults, and a fault the walk does not name still fails the check.
        if (walk.problems.empty())
        {
            // The reader runs only when the walk found nothing, into a throwaway engine, with
            // logging silenced until this block ends.
            const QuietLog quiet;
            auto engine = std::make_unique<Sonavor>();
            const auto read = render::readPresetFile (*engine, fileOf (path), pathRecordingLoader());
            if (! read.ok)
                walk.problems.push_back (read.reason);
        }
        // The ok line goes to out only when both walk and reader passed; reportProblems then
        // prints warnings and decides the status.
        if (walk.problems.empty())
            std::fprintf (out, "%s: ok, %zu chunks\n", path.c_str(), walk.chunks.size());
        return reportProblems (err, path, walk);
    }

    // The name in a version 5 or 4 header; the file name for a preset without one.
    juce::String presetName (const juce::File& file)
    {
        // If the file cannot be loaded the block stays empty, both header reads fail and the file
        // name is used: "bass.lcp" gives "bass".
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        juce::MemoryInputStream stream (block, false);
        juce::String name;
        PresetReaderV5 v5;
        PresetReaderV4 v4;
        if (v4.readHeader (stream, name) || v5.readHeader (stream, name))
            return name;
        return file.getFileNameWithoutExtension();
    }

    // Writes text to a file through a temporary file renamed into place; never over a folder.
    ExitCode writeOutput (std::FILE* err, const std::string& path, const void* data, size_t size)
    {
        const auto file = fileOf (path);
        // A path naming a folder, or inside a folder that does not exist, is refused before
        // anything is written.
        if (file.isDirectory())
            return error (err, path, "is a directory; give a file name");
        if (! file.getParentDirectory().isDirectory())
            return error (err, path, "its directory does not exist");
        AtomicFileWriter writer;
        if (! writer.write (file, data, size))
            return error (err, path, "cannot be written");
        return ExitCode::ok;
    }

    ExitCode toJson (const std::string& path, const std::string* outPath, JsonForm form, std::FILE* out, std::FILE* err)
    {
        // "-": the preset from standard input.
        juce::TemporaryFile standardInput (".lcp");
        // For "-", standard input is copied, up to kMaxPresetFileBytes, into a temporary file
        // ending in ".lcp" so the readers can take it as a file; the temporary file is deleted
        // when this function returns.
        if (std::string reason; path == "-" && ! tools::copyStandardInput (standardInput, kMaxPresetFileBytes, reason))
            return error (err, "standard input", reason);
        const auto file = path == "-" ? standardInput.getFile() : fileOf (path);
        // An output that resolves to the preset itself is refused before reading; no output and
        // "-" skip the comparison.
        if (outPath != nullptr && *outPath != "-" && fileOf (*outPath) == file)
            return error (err, *outPath, "is the preset itself; give another output file");
        auto engine = std::make_unique<Sonavor>();
        const auto read = render::readPresetFile (*engine, file, pathRecordingLoader());
        if (! read.ok)
            return error (err, path, read.reason);
        // A description kept beside a compiled preset comes back into its JSON.
        juce::MemoryBlock bytes;
        std::optional<render::PatchNotes> notes;
        // Notes are looked up only when the preset bytes load; without notes the description and
        // purpose are empty.
        if (file.loadFileAsData (bytes))
            notes = render::readPatchNotes (file, bytes.getData(), bytes.getSize());
        // The name comes from the preset's header, or the file name when there is none.
        const auto utf8 = patchToJson (*engine, presetName (file), form, notes ? notes->description : juce::String(),
                                       notes ? notes->purpose : juce::String())
                              .toStdString();
        if (outPath == nullptr || *outPath == "-")
        {
            // Both the full write and the flush must succeed, so a closed or full standard output
            // becomes an error and not a truncated result.
            const bool written = std::fwrite (utf8.data(), 1, utf8.size(), out) == utf8.size() && std::fflush (out) == 0;
            return written ? ExitCode::ok : error (err, "standard output", "cannot be written");
        }
        return writeOutput (err, *outPath, utf8.data(), utf8.size());
    }

    // A JSON patch named by the argument, or standard input for "-"; the text, or false
    // with the failure reported.
    bool readJsonArgument (const std::string& path, juce::String& text, std::FILE* err)
    {
        if (path == "-")
        {
            // The temporary copy is deleted when this block ends, after its text has been loaded.
            juce::TemporaryFile copy (".json");
            std::string reason;
            if (! tools::copyStandardInput (copy, kMaxJsonPatchBytes, reason))
            {
                error (err, "standard input", reason);
                return false;
            }
            text = copy.getFile().loadFileAsString();
            return true;
        }
        const auto file = fileOf (path);
        // A missing path and a folder get different messages.
        if (! file.existsAsFile())
        {
            error (err, path, file.isDirectory() ? "is a directory, not a JSON file" : "no such file");
            return false;
        }
        // A FIFO or device would block or never end, and a huge file would take the
        // machine's memory: only regular files up to the renderer's limit are read.
        juce::MemoryBlock bytes;
        juce::String refusal;
        // A file already over the limit is refused by its size before it is opened; other refusals
        // come from readRegularFile.
        if (file.getSize() > kMaxJsonPatchBytes)
            refusal = "larger than 16 MiB, not a patch";
        else if (readRegularFile (file, kMaxJsonPatchBytes, bytes, refusal))
        {
            // The bytes are decoded as UTF-8.
            text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
            return true;
        }
        error (err, path, refusal.toStdString());
        return false;
    }

    ExitCode fromJson (const std::string& jsonPath, const std::string& outPath, std::FILE* out, std::FILE* err)
    {
        const auto label = jsonPath == "-" ? std::string ("standard input") : jsonPath;
        // Resolved files are compared before anything is read, so giving the same JSON file as
        // input and output fails untouched; with "-" on either side there is nothing to compare.
        if (jsonPath != "-" && outPath != "-" && fileOf (outPath) == fileOf (jsonPath))
            return error (err, outPath, "is the JSON file itself; give another output file");
        juce::String text;
        if (! readJsonArgument (jsonPath, text, err))
            return ExitCode::badInput;
        juce::MemoryBlock preset;
        render::PatchNotes notes;
        try
        {
            // Uses the default processor factory; warnings are printed as soon as the patch
            // compiles, before the size and write checks.
            auto compiled = compileJsonPatch (text);
            const auto& patch = compiled.patch;
            notes = { patch.name, patch.description, patch.purpose };
            for (const auto& warning : patch.warnings)
                std::fprintf (err, "sonavor-preset: %s: warning: %s\n", label.c_str(), warning.c_str());
            preset = std::move (compiled.preset);
        }
        catch (const JsonPatchError& e)
        {
            return error (err, label, e.what());
        }
        catch (const PresetException&)
        {
            // A writing failure is reported against the output path, since the JSON itself was
            // read.
            return error (err, outPath, "the preset could not be written");
        }
        // Never a file the readers refuse for its size.
        if ((juce::int64) preset.getSize() > kMaxPresetFileBytes)
            return error (err, outPath, "the preset would take " + std::to_string (preset.getSize()) + " bytes, more than the "
                                            + std::to_string (kMaxPresetFileBytes) + " a preset file may hold; nothing written");
        // "-": the preset's bytes on standard output, without the notes file.
        if (outPath == "-")
        {
            const bool written = std::fwrite (preset.getData(), 1, preset.getSize(), out) == preset.getSize() && std::fflush (out) == 0;
            return written ? ExitCode::ok : error (err, "standard output", "cannot be written");
        }
        // writeOutput has already printed its error; its code is returned as it is.
        if (const auto written = writeOutput (err, outPath, preset.getData(), preset.getSize()); written != ExitCode::ok)
            return written;
        // The description and purpose stay beside the preset, for the renderer to show.
        if (! render::writePatchNotes (fileOf (outPath), preset.getData(), preset.getSize(), notes))
            std::fprintf (err, "sonavor-preset: %s: warning: cannot be written\n",
                          render::notesFileFor (fileOf (outPath)).getFullPathName().toRawUTF8());
        return ExitCode::ok;
    }

    // Compiles in memory and writes nothing; warnings go to err and the verdict to out.
    ExitCode checkJsonPatch (const std::string& path, const juce::File& file, std::FILE* out, std::FILE* err)
    {
        juce::String text;
        if (! readJsonArgument (path, text, err))
            return ExitCode::badInput;
        try
        {
            const auto compiled = compileJsonPatch (text);
            for (const auto& warning : compiled.patch.warnings)
                std::fprintf (err, "sonavor-preset: %s: warning: %s\n", path.c_str(), warning.c_str());
            // Reports the size the preset would have and the from-json command that would write
            // it.
            std::fprintf (out, "%s: a JSON patch, not a preset file: ok, compiles into a preset of %zu bytes "
                               "(sonavor-preset from-json %s OUT.lcp)\n",
                          path.c_str(), compiled.preset.getSize(), path.c_str());
            return ExitCode::ok;
        }
        catch (const JsonPatchError& e)
        {
            return error (err, path, "a JSON patch, not a preset file, and not a valid one: " + std::string (e.what()));
        }
        catch (const PresetException&)
        {
            return error (err, path, "a JSON patch, not a preset file, that cannot be compiled into a preset");
        }
    }

    // Write failures are not checked here; the status is always ok.
    ExitCode printText (std::FILE* out, const std::string& text)
    {
        std::fwrite (text.data(), 1, text.size(), out);
        return ExitCode::ok;
    }

    // What one sub-command was given, and where its results and messages go.
    struct Invocation
    {
        // Arguments after the sub-command name, as parsed for it.
        tools::CommandLine line;
        std::FILE* out;
        std::FILE* err;
    };

    // Name and arguments form the usage line; summary and details are what --help prints;
    // minFiles..maxFiles bound the positional arguments, so run may index files() within that
    // range; flags lists the only options parse accepts.
    struct SubCommand
    {
        const char* name;
        const char* arguments;
        const char* summary;
        const char* details;
        int minFiles, maxFiles;
        std::vector<const char*> flags;
        std::function<ExitCode (const Invocation&)> run;
    };

    ExitCode typeCommand (const Invocation& in, std::string (*list) (int))
    {
        // Every command using this requires at least one positional argument, and the count is
        // checked before run, so index 0 exists.
        const auto name = in.line.files()[0].toStdString();
        const int type = typeFromName (name);
        if (type < 0)
            return error (in.err, name, "not a module type (sonavor-preset types lists them)");
        return printText (in.out, list (type));
    }

    const std::vector<SubCommand>& subCommands()
    {
        // Built on the first call and kept for the program's run, so the references the registered
        // commands hold into it stay valid.
        static const std::vector<SubCommand> commands {
            { "dump", "PRESET", "lists the header and every chunk of a preset file",
              "One line per chunk: id, name, slot, index fields and value. Problems go to standard error; the exit status is 1 when there are any.",
              1, 1, {}, [] (const Invocation& in) { return dump (in.line.files()[0].toStdString(), in.out, in.err); } },
            { "check", "PRESET", "checks that a preset file is well formed",
              "Prints \"PRESET: ok, N chunks\" or one line per problem on standard error (exit status 1). "
              "A JSON patch given instead is named as one and checked as from-json would.",
              1, 1, {}, [] (const Invocation& in) { return check (in.line.files()[0].toStdString(), in.out, in.err); } },
            { "to-json", "PRESET [OUT.json|-] [--short]", "writes a preset (version 5, 4 or XML) as a JSON patch",
              "PRESET - reads standard input. Without OUT.json, or with -, the JSON goes to standard output. The full form keeps every stored value exactly; "
              "--short writes the form a patch is written in by hand: defaults left out, numbers as numbers.",
              1, 2, { "--short" }, [] (const Invocation& in) {
                  // out outlives the toJson call that receives its address; without a second
                  // argument a null pointer sends the JSON to standard output.
                  const auto out = in.line.files().size() > 1 ? in.line.files()[1].toStdString() : std::string();
                  return toJson (in.line.files()[0].toStdString(), in.line.files().size() > 1 ? &out : nullptr,
                                 in.line.has ("--short") ? JsonForm::brief : JsonForm::full, in.out, in.err);
              } },
            { "from-json", "FILE.json OUT.lcp", "compiles a JSON patch into a preset file",
              "Unknown keys, unknown names and targets a module does not own are errors, named by their JSON path. "
              "Values the engine will clamp and parts of the patch that cannot be heard are warnings. "
              "FILE.json - reads standard input; OUT.lcp - writes the preset's bytes to standard output.",
              2, 2, {}, [] (const Invocation& in) {
                  return fromJson (in.line.files()[0].toStdString(), in.line.files()[1].toStdString(), in.out, in.err);
              } },
            { "types", "[TYPE]", "lists the module types: code, name, outputs and what each does",
              "With TYPE (a short name such as SVF or a type code): what that type does, an example, and each output's "
              "meaning and range.",
              0, 1, {}, [] (const Invocation& in) {
                  // Without TYPE, the list of all types; with it, that type's outputs.
                  return in.line.files().isEmpty() ? printText (in.out, typesText()) : typeCommand (in, typeText);
              } },
            { "targets", "TYPE", "lists the targets a module type receives: range, rule and what each does",
              "TYPE is a short name such as SVF or a type code.", 1, 1, {},
              [] (const Invocation& in) { return typeCommand (in, targetsText); } },
            { "params", "TYPE", "lists the parameters a module type stores: range, default, unit, meaning",
              "TYPE is a short name such as SVF or a type code.", 1, 1, {},
              [] (const Invocation& in) { return typeCommand (in, paramsText); } },
            { "reference", "[OUT.md|-]", "writes the whole reference as one Markdown page", "", 0, 1, {},
              [] (const Invocation& in) {
                  const auto md = referenceMarkdown();
                  // No argument or "-" prints the page to out; a file name goes through
                  // writeOutput with its refusals.
                  if (in.line.files().isEmpty() || in.line.files()[0] == "-")
                      return printText (in.out, md);
                  return writeOutput (in.err, in.line.files()[0].toStdString(), md.data(), md.size());
              } },
        };
        return commands;
    }

    std::string usageLine (const SubCommand& sub)
    {
        // As "sonavor-preset dump PRESET"; an empty argument text adds no trailing space.
        return std::string ("sonavor-preset ") + sub.name + (*sub.arguments != 0 ? " " : "") + sub.arguments;
    }

    void printOverview (std::FILE* out, const juce::ConsoleApplication& app)
    {
        std::fprintf (out, "usage: sonavor-preset COMMAND [ARGUMENTS]  (COMMAND --help for more)\n\n");
        // Usage texts are padded to 42 columns; help and version are not registered commands, so
        // their lines are printed separately.
        for (const auto& command : app.getCommands())
            std::fprintf (out, "  %-42s %s\n", command.argumentDescription.toRawUTF8(), command.shortDescription.toRawUTF8());
        std::fprintf (out, "  %-42s %s\n  %-42s %s\n", "sonavor-preset --help", "prints this list",
                      "sonavor-preset --version", "prints the version");
    }
} // namespace

ExitCode presetCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    const auto args = tools::argumentList ("sonavor-preset", arguments);
    juce::ConsoleApplication app;
    ExitCode code = ExitCode::ok;
    for (const auto& sub : subCommands())
    {
        // ConsoleApplication callbacks return nothing, so the result leaves through code, captured
        // by reference; sub refers into the static list and stays valid.
        const auto run = [&code, &sub, out, err] (const juce::ArgumentList& list) {
            // A help request after the command name prints usage, summary and details and leaves
            // code at ok.
            if (tools::CommandLine::asksForHelp (list, 1))
            {
                std::fprintf (out, "usage: %s\n\n%s\n", usageLine (sub).c_str(), sub.summary);
                if (*sub.details != 0)
                    std::fprintf (out, "\n%s\n", sub.details);
                return;
            }
            Invocation in { {}, out, err };
            std::string problem;
            // Parsing starts after the command name and accepts only this command's flags; a parse
            // error, like a wrong count, prints the usage line and sets the usage status.
            if (! in.line.parse (list, 1, {}, sub.flags, problem))
            {
                std::fprintf (err, "sonavor-preset %s: %s\nusage: %s\n", sub.name, problem.c_str(), usageLine (sub).c_str());
                code = ExitCode::usage;
                return;
            }
            const int files = in.line.files().size();
            // "from-json a.json" gives one file where two are needed, and is refused here before
            // run.
            if (files < sub.minFiles || files > sub.maxFiles)
            {
                std::fprintf (err, "sonavor-preset %s: wrong number of arguments\nusage: %s\n", sub.name,
                              usageLine (sub).c_str());
                code = ExitCode::usage;
                return;
            }
            code = sub.run (in);
        };
        app.addCommand ({ sub.name, usageLine (sub), sub.summary, sub.details, run });
    }

    // No arguments print the overview on err with the usage status; an explicit help request
    // prints it on out with ok.
    if (args.size() == 0)
    {
        printOverview (err, app);
        return ExitCode::usage;
    }
    const auto first = args[0];
    // JUCE compares an argument with "|"-separated alternatives, so this matches either --help or
    // -h.
    if (first == "--help|-h")
    {
        printOverview (out, app);
        return ExitCode::ok;
    }
    if (first == "--version")
    {
        std::fprintf (out, "sonavor-preset %s\n", SONAVOR_VERSION);
        return ExitCode::ok;
    }
    // true requires the command name to be the first argument.
    const auto* command = app.findCommand (args, true);
    if (command == nullptr)
    {
        // The message says "option" when the unknown argument looks like an option, as one
        // starting with a dash.
        std::fprintf (err, "sonavor-preset: unknown %s \"%s\" (sonavor-preset --help lists the commands)\n",
                      first.isOption() ? "option" : "command", first.text.toRawUTF8());
        return ExitCode::usage;
    }
    // The callback runs before this returns, so code holds its result, or ok when only help was
    // printed.
    command->command (args);
    return code;
}
} // namespace sonavor::presettool
