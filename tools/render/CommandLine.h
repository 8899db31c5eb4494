// The options and file arguments of one tool command, read from a JUCE argument list.
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonavor::tools
{
// What one command was given: flags, options with values and the remaining (file)
// arguments in order. "--name=value" and "--name value" give the same value; "-" alone is
// a file argument (standard output where a command allows it); after "--" every argument
// is a file argument. Any thread.
class CommandLine
{
public:
    // Reads args from index first on. valueOptions take a value ("--seconds"), flags do
    // not ("--quiet"). False with error set for an unknown option, a flag given a value
    // or an option without one.
    bool parse (const juce::ArgumentList& args, int first, const std::vector<const char*>& valueOptions,
                const std::vector<const char*>& flags, std::string& error);

    bool has (const char* flag) const { return givenFlags.contains (flag); }
    // The value of the last occurrence of the option; nullopt when it was not given.
    std::optional<std::string> value (const char* option) const;
    const juce::StringArray& files() const noexcept { return fileArguments; }

    // True when the arguments from index first on ask for help ("--help" or "-h").
    static bool asksForHelp (const juce::ArgumentList& args, int first);

private:
    juce::StringArray givenFlags;
    std::map<juce::String, juce::String> values;
    juce::StringArray fileArguments;
};

// Copies standard input, as "-" in a file argument names it, into the temporary file:
// at most maxBytes, read to its end. False with reason set when it is longer or cannot be
// read. Message thread (blocks until standard input ends).
bool copyStandardInput (juce::TemporaryFile& copy, juce::int64 maxBytes, std::string& reason);

// An argument list of a tool from the arguments after the program name.
juce::ArgumentList argumentList (const char* programName, const std::vector<std::string>& arguments);
} // namespace sonavor::tools
