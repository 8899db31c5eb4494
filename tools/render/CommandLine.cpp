// Option parsing on top of juce::ArgumentList: both value forms, flags, file arguments.
#include "tools/render/CommandLine.h"

#include <algorithm>
#include <cstdio>

namespace sonavor::tools
{
namespace
{
    bool listed (const std::vector<const char*>& names, const juce::String& name)
    {
        return std::any_of (names.begin(), names.end(), [&] (const char* n) { return name == n; });
    }
} // namespace

bool CommandLine::parse (const juce::ArgumentList& args, int first,
                         const std::vector<const char*>& valueOptions, const std::vector<const char*>& flags,
                         std::string& error)
{
    for (int i = first; i < args.size(); ++i)
    {
        const auto arg = args[i];
        // A lone "--" ends option parsing: every argument after it, even one that starts with "-",
        // is added as a file argument in order, and the loop stops.
        if (arg.text == "--")
        {
            for (++i; i < args.size(); ++i)
                fileArguments.add (args[i].text);
            break;
        }
        // Anything that is not an option, and a bare "-" (standard input or output), is a file
        // argument and keeps its place in the order given.
        if (!arg.isOption() || arg.text == "-")
        {
            fileArguments.add (arg.text);
            continue;
        }
        // The name is the text before any "=", so "--seconds=5" is looked up as "--seconds"; an
        // inline value counts only on a long option.
        const auto name = arg.text.upToFirstOccurrenceOf ("=", false, false);
        const bool inlineValue = arg.isLongOption() && arg.text.containsChar ('=');
        if (listed (flags, name))
        {
            if (inlineValue)
            {
                error = "option " + name.toStdString() + " takes no value";
                return false;
            }
            // A flag given twice is stored once, so has() only tells whether it appeared.
            givenFlags.addIfNotAlreadyThere (name);
            continue;
        }
        // Names are matched exactly against both lists, so a misspelt or abbreviated option fails
        // the whole parse here.
        if (!listed (valueOptions, name))
        {
            error = "unknown option " + name.toStdString();
            return false;
        }
        if (inlineValue)
        {
            // Assignment overwrites, so the last occurrence wins: "--seconds 5 --seconds=7" leaves
            // "7".
            values[name] = arg.getLongOptionValue();
            continue;
        }
        // An option that is the last argument has no following value to take, which is an error.
        if (i + 1 >= args.size())
        {
            error = "option " + name.toStdString() + " needs a value";
            return false;
        }
        // The next argument is taken as the value as it stands, even if it begins with "-", and it
        // is skipped as an option.
        values[name] = args[++i].text;
    }
    return true;
}

std::optional<std::string> CommandLine::value (const char* option) const
{
    const auto found = values.find (option);
    if (found == values.end())
        return std::nullopt;
    return found->second.toStdString();
}

bool CommandLine::asksForHelp (const juce::ArgumentList& args, int first)
{
    for (int i = first; i < args.size(); ++i)
    {
        // A "--help" after "--" is a file name, not a request for help.
        if (args[i].text == "--")
            return false;
        if (args[i].text == "--help" || args[i].text == "-h")
            return true;
    }
    return false;
}

juce::ArgumentList argumentList (const char* programName, const std::vector<std::string>& arguments)
{
    juce::StringArray list;
    for (const auto& a : arguments)
        list.add (juce::String::fromUTF8 (a.c_str()));
    return {programName, list};
}
bool copyStandardInput (juce::TemporaryFile& copy, juce::int64 maxBytes, std::string& reason)
{
    juce::FileOutputStream stream (copy.getFile());
    if (! stream.openedOk())
    {
        reason = "cannot be copied (" + stream.getStatus().getErrorMessage().toStdString() + ")";
        return false;
    }
    char buffer[65536];
    juce::int64 total = 0;
    for (;;)
    {
        // Bytes are counted before they are written, so a chunk that passes maxBytes is never
        // written: with 16 MiB, 256 full chunks reach exactly the limit and pass, and one byte
        // more fails.
        const size_t n = std::fread (buffer, 1, sizeof (buffer), stdin);
        total += (juce::int64) n;
        if (total > maxBytes)
        {
            reason = "longer than " + std::to_string (maxBytes / (1024 * 1024)) + " MiB";
            return false;
        }
        if (n > 0 && ! stream.write (buffer, n))
        {
            reason = "cannot be copied (the temporary file cannot be written)";
            return false;
        }
        // A short read means end of input or a read error, and ferror below tells the two apart.
        if (n < sizeof (buffer))
            break;
    }
    if (std::ferror (stdin) != 0)
    {
        reason = "cannot be read";
        return false;
    }
    stream.flush();
    return true;
}
} // namespace sonavor::tools
