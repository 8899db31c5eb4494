// The hosted plug-in formats, and the LV2 search restricted to the searched folders.
#include "plugins/PluginFormats.h"

#include <lilv/lilv.h>

#include <set>

namespace sonavor
{
namespace
{
    // Below this depth the folder walk stops: a link back up the tree would otherwise
    // make it endless.
    constexpr int kMaxFolderDepth = 16;

    bool isBundle (const juce::File& folder)
    {
        return folder.getChildFile ("manifest.ttl").existsAsFile();
    }

    // The folder and, when recursive, every folder below it that is not itself a bundle:
    // LV2 looks for bundles one level below each of these.
    void collectFolders (const juce::File& folder, bool recursive, int depth, juce::StringArray& folders)
    {
        if (! folder.isDirectory() || depth > kMaxFolderDepth)
            return;
        folders.addIfNotAlreadyThere (folder.getFullPathName());
        if (! recursive)
            return;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            if (! isBundle (entry.getFile()))
                collectFolders (entry.getFile(), true, depth + 1, folders);
    }

    // The URIs of the plug-ins whose bundles lie directly in the folders, read by a world
    // of its own that knows nothing else (no plug-in code is loaded, only their data).
    std::set<juce::String> pluginUrisIn (const juce::StringArray& folders)
    {
        std::set<juce::String> uris;
        if (folders.isEmpty())
            return uris;
        auto* world = lilv_world_new();
        if (world == nullptr)
            return uris;
        auto* path = lilv_new_string (world, folders.joinIntoString (":").toRawUTF8());
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
        const auto* plugins = lilv_world_get_all_plugins (world);
        LILV_FOREACH (plugins, i, plugins)
            uris.insert (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (lilv_plugins_get (plugins, i)))));
        lilv_world_free (world);
        return uris;
    }
} // namespace

PluginFolderLV2Format::PluginFolderLV2Format() : inner (std::make_unique<juce::LV2PluginFormat>()) {}

PluginFolderLV2Format::~PluginFolderLV2Format() = default;

void PluginFolderLV2Format::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                 const juce::String& identifier)
{
    inner->findAllTypesForFile (results, identifier);
}

bool PluginFolderLV2Format::fileMightContainThisPluginType (const juce::String& identifier)
{
    return inner->fileMightContainThisPluginType (identifier);
}

juce::String PluginFolderLV2Format::getNameOfPluginFromIdentifier (const juce::String& identifier)
{
    return inner->getNameOfPluginFromIdentifier (identifier);
}

bool PluginFolderLV2Format::pluginNeedsRescanning (const juce::PluginDescription& description)
{
    return inner->pluginNeedsRescanning (description);
}

bool PluginFolderLV2Format::doesPluginStillExist (const juce::PluginDescription& description)
{
    return inner->doesPluginStillExist (description);
}

juce::StringArray PluginFolderLV2Format::searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive,
                                                                bool allowAsync)
{
    juce::StringArray folders;
    for (int i = 0; i < directories.getNumPaths(); ++i)
        collectFolders (directories[i], recursive, 0, folders);
    if (folders.isEmpty())
        return {};

    // The LV2 format's own world learns these bundles (so that their plug-ins can be
    // created later) and answers with every plug-in it knows; only those found in the
    // folders are kept, in the order of that answer.
    juce::FileSearchPath searchPath;
    for (const auto& folder : folders)
        searchPath.add (juce::File (folder));
    const auto known = inner->searchPathsForPlugins (searchPath, recursive, allowAsync);
    const auto inFolders = pluginUrisIn (folders);
    juce::StringArray result;
    for (const auto& uri : known)
        if (inFolders.count (uri) != 0)
            result.add (uri);
    return result;
}

void PluginFolderLV2Format::createPluginInstance (const juce::PluginDescription& description, double sampleRateHz,
                                                  int blockSize, PluginCreationCallback callback)
{
    juce::String error;
    auto instance = inner->createInstanceFromDescription (description, sampleRateHz, blockSize, error);
    callback (std::move (instance), error);
}

bool PluginFolderLV2Format::requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription& description) const
{
    // Through the base, where the question is public.
    const juce::AudioPluginFormat& format = *inner;
    return format.requiresUnblockedMessageThreadDuringCreation (description);
}

void addPluginFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new PluginFolderLV2Format());
    manager.addFormat (new juce::VST3PluginFormat());
}

std::unique_ptr<juce::AudioPluginFormat> createPluginFormat (const juce::String& name)
{
    if (name == "LV2")
        return std::make_unique<PluginFolderLV2Format>();
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return nullptr;
}
} // namespace sonavor
