// The file hook of the preset readers that actually loads what a preset names.
#include "media/MediaFileLoader.h"

#include "engine/Sonavor.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "media/ScaleFileLoader.h"
#include "media/SlotMediaLoads.h"

namespace sonavor
{
namespace
{
    juce::File besideExecutable (const char* name)
    {
        // getSiblingFile names an entry in the executable's own directory, so the media folders
        // move with the installed binary; whether the entry exists is not checked here.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    }

    // The module type a media parameter belongs to; kNoModule for one that only records a path.
    int owningType (std::string_view parameter) noexcept
    {
        if (parameter == "sample")
            return ModuleType::SAM;
        if (parameter == "grSample" || parameter == "grWin")
            return ModuleType::GRA;
        if (parameter == "waveTable")
            return ModuleType::WTO;
        if (parameter == "mtqScale")
            return ModuleType::MTQ;
        // Any other name, an unknown one included, falls through to kNoModule, so loadFile records
        // it as text instead of reading a file.
        return kNoModule;
    }
} // namespace

juce::File defaultSamplesDirectory() { return besideExecutable ("samples"); }
juce::File defaultScalesDirectory() { return besideExecutable ("scales"); }

MediaFileLoader::MediaFileLoader (juce::File samplesDirectory, juce::File scalesDirectory, juce::int64 budget)
    : samplesDirectory (std::move (samplesDirectory)), scalesDirectory (std::move (scalesDirectory)), budgetBytes (budget)
{
}

juce::File MediaFileLoader::resolve (std::string_view parameter, const std::string& path) const
{
    const auto text = juce::String::fromUTF8 (path.c_str());
    // An absolute path is used as given. A relative one is joined to a base directory:
    // "kits/kick.wav" becomes samplesDirectory/kits/kick.wav, or scalesDirectory/kits/kick.wav for
    // "mtqScale".
    if (juce::File::isAbsolutePath (text))
        return juce::File (text);
    return (parameter == "mtqScale" ? scalesDirectory : samplesDirectory).getChildFile (text);
}

void MediaFileLoader::loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                                const std::string& path)
{
    const int type = engine.getType (slot);
    // A slot whose type is not a module type takes nothing, not even the recorded path.
    if (! isModuleType (type))
        return;
    const int owner = owningType (parameter);
    if (owner == kNoModule)
    {
        engine.processor (type).setTextParameter (slot, parameter, index, path);
        return;
    }
    // A media parameter meant for another module type, such as "waveTable" on a SAM slot, is
    // dropped without recording its path.
    if (owner != type)
        return;

    const auto file = resolve (parameter, path);
    bool loaded = false;
    // Here owner equals the slot's type. The final else is reached only by "mtqScale", whose owner
    // is MTQ, which is why the cast to MicrotonalQuantizer matches the slot's processor.
    if (parameter == "sample")
        loaded = loadSamplerLayer (engine, slot, index, file, budgetBytes);
    else if (parameter == "grSample")
        loaded = loadGrainSource (engine, slot, file, budgetBytes);
    else if (parameter == "grWin")
        loaded = loadGrainWindow (engine, slot, file, budgetBytes);
    else if (parameter == "waveTable")
        loaded = loadWavetable (engine, slot, file, budgetBytes);
    else
        loaded = loadScale (static_cast<MicrotonalQuantizer&> (engine.processor (type)), slot, file);

    // The loads have logged why; the reference stays for the next save.
    if (! loaded)
        engine.processor (type).setTextParameter (slot, parameter, index, path);
}

MediaFileLoader& deviceMediaLoader()
{
    // A function-local static is built once, on the first call, with the default budget. Every
    // later call returns the same object.
    static MediaFileLoader loader (defaultSamplesDirectory(), defaultScalesDirectory());
    return loader;
}
} // namespace sonavor
