// The legend's tables, built once on first use.
#include "gui/LegendTables.h"

#include "controller/PageCommands.h"

#include "engine/EngineConstants.h"

#include <limits>

namespace sonavor::LegendTables
{
namespace
{
    using Params = std::vector<ParamInfo>;
    using Buttons = std::vector<ButtonInfo>;

    // A numeric column, optionally with the module's stored parameter behind it.
    ParamInfo num (juce::String name, float minimum, float maximum, float step, bool popup = false,
                   juce::String source = {}, int sourceIndex = 0)
    {
        ParamInfo p;
        p.name = std::move (name);
        p.minimum = minimum;
        p.maximum = maximum;
        p.step = step;
        p.popup = popup;
        p.source = std::move (source);
        p.sourceIndex = sourceIndex;
        return p;
    }

    // A column whose text comes from the text rule instead of the number.
    ParamInfo txt (juce::String name, float minimum, float maximum, float step, bool popup = false,
                   juce::String source = {}, int sourceIndex = 0)
    {
        auto p = num (std::move (name), minimum, maximum, step, popup, std::move (source), sourceIndex);
        p.translated = true;
        return p;
    }

    ParamInfo empty (float maximum = 0.0f, float step = 0.0f) { return num ({}, 0.0f, maximum, step); }

    ButtonInfo button (juce::String caption, bool toggle = false, juce::String stateSource = {}, int stateIndex = 0,
                       int radioValue = 0)
    {
        return { std::move (caption), toggle, std::move (stateSource), stateIndex, radioValue };
    }

    juce::String numbered (const char* prefix, int n, const char* suffix = "")
    {
        return juce::String (prefix) + juce::String (n) + suffix;
    }

    // Module page parameters, by type.
    Params buildModuleParameters (int type)
    {
        using namespace ModuleType;
        switch (type)
        {
            case COM: return { num ("Damp", 0, 1, 0.01f, true, "damp"), num ("Fb", -1, 1, 0.01f, true, "feedback"),
                               num ("Delay", 0, 1, 0.01f, true, "delay") };
            case WS: return { num ("Drive", 0, 5, 0.01f, true, "drive"), num ("W/D", 0, 1, 0.01f, true, "wet") };
            case SVF: return { txt ("Coff", 0.1f, 5000, 20, true, "freq"), num ("Reso", 0, 0.99f, 0.01f, true, "reso") };
            case NOI: return { txt ("Coarse", 0, 20000, 20, true, "freq"), txt ("Fine", -50, 50, 0.005f, true, "freqFine"),
                               txt ("Type", 0, 1, 0.01f, true, "noiseWaveform") };
            case LFO: return { txt ("Coarse", 0, 20000, 20, true, "freq"), txt ("Fine", -50, 50, 0.005f, true, "freqFine"),
                               num ("Ratio", 0.25f, 64, 0.01f, true, "loRatio"),
                               num ("Detune", -15, 15, 1, true, "loDetune") };
            case SAM:
            {
                Params p;
                for (int k = 0; k < 8; ++k)
                {
                    p.push_back (num ("Sel", 0, 1, 0.01f));
                    p.push_back (num ("Start", 0, 1, 0.001f, false, "msampStart", k));
                    p.push_back (num ("Lgth", 0, 1, 0.001f, false, "msampLength", k));
                    p.push_back (num ("Zoom", 1, 200, 1));
                    p.push_back (num ("Xfd", 0, 1, 0.001f, false, "msampXfade", k));
                    p.push_back (txt ("Freq", 0, 20000, 1, true, "msampFreq", k));
                    p.push_back (txt ("Tune", 0, 20000, 1, true, "msampTune", k));
                    p.push_back (empty());
                }
                return p;
            }
            case GRA: return { num ("Sel", 0, 1, 0.01f), num ("Start", 0, 1, 0.001f, false, "start"),
                               num ("Lgth", 0, 1, 0.001f, false, "length"), num ("Lvl", 0, 1, 0.01f, false, "grLevel"),
                               txt ("GrCo", 0, 20000, 20, false, "grfreq"), txt ("GrFi", -50, 50, 0.005f, false, "grfreqFine"),
                               num ("GrDur", 1, 200, 1, false, "grGrainDur"), num ("NrGr", 1, 1000, 5, false, "grNrGrains"),
                               num ("Tune", -1200, 1200, 5, false, "tune"), txt ("Crse", 0, 20000, 20, false, "freq"),
                               txt ("Fine", -50, 50, 0.005f, false, "freqFine"), num ("Rand", 0, 1, 0.01f, false, "grRandom"),
                               num ("Dub", 0, 1, 0.01f, false, "grDub"), num ("Blend", 0, 1, 0.01f, false, "grBlend"),
                               num ("Pan", -1, 1, 0.01f, false, "grPan"), num ("PRnd", 0, 1, 0.01f, false, "grPanRand"),
                               num ("Text", 0, 0.999f, 0.001f, false, "grText") };
            case WTO: return { num ("Sel", 0, 1, 0.01f), txt ("Crse", 0, 20000, 20, true, "freq"),
                               txt ("Fine", -50, 50, 0.005f, true, "freqFine"), num ("NrWav", 1, 256, 0.1f, true, "nrWaves"),
                               num ("X", 0, 1, 0.01f, false, "wavetableX"), num ("Y", 0, 1, 0.01f, false, "wavetableY"),
                               num ("Z", 0, 1, 0.01f, false, "wavetableZ"), num ("NrOsc", 1, 4, 0.1f, false, "wavetableNrOscs"),
                               num ("Sprd", 1, 2, 0.001f, false, "wavetableSpread") };
            case DCG: return { num ("Lvl", -1, 1, 0.01f, false, "dcLevel") };
            case INP:
            {
                Params p;
                for (int k = 0; k < kNumIoChannels; ++k)
                {
                    p.push_back (num ("Gain", 0, 3, 0.005f, false, "inGain", k));
                    p.push_back (num ("Bias", -1, 1, 0.005f, false, "inBias", k));
                    p.push_back (empty());
                    p.push_back (empty());
                    p.push_back (txt ("Target A", 0, 24, 0.1f, false, "inRouteTo", 2 * k));
                    p.push_back (txt ("Target B", 0, 24, 0.1f, false, "inRouteTo", 2 * k + 1));
                    p.push_back (empty());
                    p.push_back (empty());
                }
                return p;
            }
            case ENV: return { num ("Ack", 0.001f, 5, 0.01f, true, "attack"), num ("Dcy", 0.001f, 5, 0.01f, true, "decay"),
                               num ("Sus", 0.001f, 5, 0.01f, true, "sustain"), num ("Rel", 0.001f, 5, 0.01f, true, "release"),
                               num ("SLvl", 0.001f, 1, 0.01f, true, "sustainLvl"), num ("TA", 10, 150, 0.5f, true, "targetA"),
                               num ("TDR", 10, 150, 0.5f, true, "targetDR") };
            case STE:
            {
                Params p { txt ("Tem", 0.01f, 480, 0.05f, false, "tempo"),
                           num ("DivF", 0.05f, 128, 0.05f, false, "stepSeqDivFactor"),
                           num ("PLen", 1, 64.5f, 0.5f, false, "seqLen"), num ("StLen", 0, 1, 0.01f, false, "duration"),
                           num ("StLs", 2, 1024, 2, false, "stepLvls"), num ("P", 0, 63, 0.5f, false, "velPatt"),
                           num ("From", 0, 63.5f, 0.5f, false, "stepSeqFrom"), empty (1, 0.01f) };
                for (int page = 1; page <= 16; ++page)
                {
                    for (int c = 0; c < 4; ++c)
                    {
                        auto step = num ("StepV", -512, 512, 1, false, "vel", 4 * (page - 1) + c);
                        step.stepOfPattern = true;
                        p.push_back (step);
                    }
                    for (int c = 0; c < 4; ++c)
                        p.push_back (empty (0, 0.01f));
                }
                return p;
            }
            case MIDI:
            {
                Params p;
                for (int k = 0; k < 8; ++k)
                    p.push_back (txt (juce::String ("CC-") + juce::String::charToString ((juce::juce_wchar) ('A' + k)), 0, 127,
                                      1, false, "mmCC", k));
                return p;
            }
            case MTQ: return { num ("Sel", 0, 1, 0.01f), txt ("Crse", 1, 5000, 20, false, "mtqRootFreq"),
                               txt ("Fine", -50, 50, 0.005f, false, "mtqRootFreqFine") };
            case VST:
            {
                Params p { num ("Sel", 0, 1, 0.01f), num ("Sel", 0, 1, 0.01f) };
                for (int k = 2; k < 8; ++k)
                    p.push_back (empty (1, 0.01f));
                return p;
            }
            case BCR: return { num ("Bits", 1, 32, 0.25f, true, "bcrBits"), num ("Rate", 0, 1, 0.01f, true, "bcrRate") };
            case EFL:
            {
                Params p;
                for (int k = 1; k <= 4; ++k)
                {
                    p.push_back (num (numbered ("Att", k), 0.5f, 500, 0.5f, true, "efAttack", k - 1));
                    p.push_back (num (numbered ("Rel", k), 0.5f, 500, 0.5f, true, "efRelease", k - 1));
                    p.push_back (num (numbered ("Trh", k), -1, 1, 0.01f, true, "efThresh", k - 1));
                    p.push_back (empty (1, 0.01f));
                }
                return p;
            }
            case BUS: return { txt ("Dest", 1, 64.5f, 0.1f, true, "buDest"), txt ("Src", 1, 64.5f, 0.1f, true, "buSrc") };
            case SDL: return { num ("Delay", 0, 0.99f, 0.005f, true, "sdDelay") };
            case ARP: return { num ("Step", -1, 1, 0.01f, true, "arpStep"), num ("Length", 1, 48, 1, true, "arpLength"),
                               num ("Ratio", 0.01f, 16, 0.01f, true, "arpRatio") };
            case PMM: return { num ("Power", 0, 10, 0.01f, true, "pmmPower"),
                               num ("Tension", 0.01f, 0.4f, 0.001f, true, "pmmTension") };
            case DLY: return { num ("D Mix", 0, 1, 0.01f, false, "dyDelayMix"), num ("D Len", 0, 3, 0.01f, false, "dyDelayLen"),
                               num ("D Drv", 0, 1, 0.01f, false, "dyDelayDrv"), num ("D Fb", 0, 1, 0.01f, false, "dyDelayFb") };
            case RVB: return { num ("Mix", 0, 1, 0.005f, true, "rvReverbMix"), num ("Amb", 0, 1, 0.01f, true, "rvReverbDecay"),
                               num ("Spd", 0, 1, 0.01f, true, "rvReverbPre"), num ("Img", 0, 1, 0.01f, true, "rvReverbWidth") };
            case VCA:
            {
                Params p;
                for (int k = 1; k <= 4; ++k)
                    p.push_back (num (numbered ("A", k, " Att"), 0, 1, 0.001f, true, "vaAudioAtt", k - 1));
                for (int k = 1; k <= 4; ++k)
                    p.push_back (num (numbered ("Gain", k), 0, 1, 0.001f, true, "vaGain", k - 1));
                for (int k = 1; k <= 4; ++k)
                    p.push_back (num (numbered ("C", k, " Att"), 0, 1, 0.001f, true, "vaControlAtt", k - 1));
                for (int k = 0; k < 4; ++k)
                    p.push_back (empty (1, 0.01f));
                return p;
            }
            default: return {};   // OUT, SWI, MAC and the empty slot have no parameters
        }
    }

    // Four group buttons "Gr1".."Gr4", each on when the group value equals its number.
    void addGroupButtons (Buttons& b, const char* source)
    {
        for (int k = 1; k <= 4; ++k)
            b.push_back (button (numbered ("Gr", k), true, source, 0, k));
    }

    Buttons buildModuleButtons (int type)
    {
        using namespace ModuleType;
        Buttons b;
        switch (type)
        {
            case LFO: addGroupButtons (b, "loGroup"); break;
            case SAM:
                for (int k = 0; k < 8; ++k)
                {
                    b.push_back (button ("Auto", true, "msampAuto", k));
                    b.push_back (button ("Loop", true, "msampLoop", k));
                    b.push_back (button ("Load"));
                    b.push_back (button ("MCh", true, "samplerMultiChMode"));
                    b.push_back (button ("Clear"));
                    b.push_back (button ("Play"));
                    b.push_back (button ({}));
                    b.push_back (button ({}));
                }
                break;
            case GRA:
                b = { button ("Load"), button ("Clear"), button ("Live", true, "grLive"), button ("Rec", true),
                      button ("LdW"), button ("ClrW"), button ("SvW") };
                break;
            case WTO: b = { button ("Load") }; break;
            case ENV:
                b = { button ("Loop", true, "loop"), button ("Invert", true, "invert"), button ("Hold", true, "sustainHold"),
                      button ({}) };
                addGroupButtons (b, "envGroup");
                break;
            case STE:
                b = { button ("IntClk", true, "run"), button ("IntSyn", true, "midiSync"), button ({}), button ("Tap"),
                      button ("Reset"), button ("Begin"), button ("Copy"), button ("Paste") };
                for (int page = 1; page <= 16; ++page)
                    for (int c = 0; c < 8; ++c)
                        b.push_back (button (c < 4 ? "G1" : "G2"));
                break;
            case MIDI:
                for (int k = 1; k <= 16; ++k)
                    b.push_back (button (numbered ("CH", k), true, "mmCH", k - 1));
                break;
            case MTQ: b = { button ("Load") }; break;
            case VST:
                b = { button ("Load1"), button ("Load2"), button ("Unload") };
                for (int k = 3; k < 8; ++k)
                    b.push_back (button ({}));
                break;
            case ARP: b = { button ("Rand", true, "arpRandom") }; break;
            default: break;
        }
        return b;
    }

    Params buildPageParameters (SubEditorType page)
    {
        Params p;
        switch (page)
        {
            case SubEditorType::Network:
                p = { txt ("PosCol", 0, 63, 0.2f), txt ("PosRow", 0, 1, 0.1f), txt ("Select I", 0, 1, 0.01f),
                      txt ("Select O", 0, 1, 0.01f) };
                for (int c = 4; c < 8; ++c)
                    p.push_back (txt ({}, 0, 1, 0.01f));
                break;
            case SubEditorType::FX:
                p = { txt ("Sel", 0, 1, 0.01f), txt ("Char", 0, 1, 0.01f) };
                for (int c = 2; c < 8; ++c)
                {
                    p.push_back (empty());
                    p.back().translated = true;
                }
                for (int k = 1; k <= 8; ++k)
                    p.push_back (num (numbered ("M", k), -1, 1, 0.001f, true));
                break;
            case SubEditorType::Depth:
                p = { num ("Select", 0, 1, 0.01f) };
                for (int c = 1; c < 8; ++c)
                    p.push_back (empty (1, 0.01f));
                for (int k = 1; k <= 16; ++k)
                    p.push_back (num (numbered ("Cube ", k), 0, 1, 0.005f));
                break;
            case SubEditorType::Rec:
            {
                constexpr float maxFloat = std::numeric_limits<float>::max();
                for (int i = 0; i < 40; ++i)
                    p.push_back (empty());
                for (int first : { 0, 24, 32 })
                {
                    p[(size_t) first] = txt ("Select", 0, 1, 0.01f);
                    p[(size_t) first + 1] = txt ("Start", 0, maxFloat, 0.01f);
                    p[(size_t) first + 2] = txt ("Length", 0, maxFloat, 0.01f);
                    p[(size_t) first + 3] = num ("Zoom", 0, 1000, 1);
                }
                break;
            }
            default: break;
        }
        return p;
    }

    // Captions and kinds come from the table of page commands; buttons without a
    // command are empty.
    Buttons buildPageButtons (SubEditorType page)
    {
        Buttons b ((size_t) PageCommands::buttonCount (page));
        for (const auto& command : PageCommands::all())
            if (command.page == page && command.action >= 0 && command.action < (int) b.size())
                b[(size_t) command.action] = button (command.caption, command.toggle);
        return b;
    }

    template <typename T, typename Build>
    const std::vector<T>& byType (int type, Build build)
    {
        static const auto tables = [&] {
            std::array<std::vector<T>, kNoModule + 1> all;
            for (int t = 0; t <= kNoModule; ++t)
                all[(size_t) t] = build (t);
            return all;
        }();
        static const std::vector<T> none;
        return type >= 0 && type <= kNoModule ? tables[(size_t) type] : none;
    }

    int pageIndex (SubEditorType page)
    {
        switch (page)
        {
            case SubEditorType::FX: return 0;
            case SubEditorType::Depth: return 1;
            case SubEditorType::Rec: return 2;
            case SubEditorType::Network: return 3;
            default: return -1;
        }
    }

    template <typename T, typename Build>
    const std::vector<T>& byPage (SubEditorType page, Build build)
    {
        static const auto tables = [&] {
            std::array<std::vector<T>, 4> all;
            for (auto p : { SubEditorType::FX, SubEditorType::Depth, SubEditorType::Rec, SubEditorType::Network })
                all[(size_t) pageIndex (p)] = build (p);
            return all;
        }();
        static const std::vector<T> none;
        const int i = pageIndex (page);
        return i >= 0 ? tables[(size_t) i] : none;
    }
} // namespace

const std::vector<ParamInfo>& moduleParameters (int type) { return byType<ParamInfo> (type, buildModuleParameters); }
const std::vector<ButtonInfo>& moduleButtons (int type) { return byType<ButtonInfo> (type, buildModuleButtons); }

int modulePageCount (int type)
{
    using namespace ModuleType;
    switch (type)
    {
        case SAM: return 8;
        case GRA: return 3;
        case WTO: return 2;
        case INP: return 24;
        case STE: return 17;
        case MIDI: return 2;
        case EFL: return 2;
        case VCA: return 2;
        default: return 1;
    }
}

const std::vector<ParamInfo>& pageParameters (SubEditorType page) { return byPage<ParamInfo> (page, buildPageParameters); }
const std::vector<ButtonInfo>& pageButtons (SubEditorType page) { return byPage<ButtonInfo> (page, buildPageButtons); }

int pageCount (SubEditorType page, int hardwareVariant)
{
    if (page == SubEditorType::Rec)
        return 5;
    if (page == SubEditorType::FX)
        return 4;
    return hardwareVariant == 1 ? 24 : 12;
}

std::array<juce::String, 6> keyPadCaptions (SubEditorType page)
{
    switch (page)
    {
        case SubEditorType::Network: return { "S1", "LE", "DO", "UP", "RI", "S2" };
        case SubEditorType::Proc:
        case SubEditorType::FX: return { "", "-PG", "-EN", "+EN", "+PG", "" };
        case SubEditorType::Depth: return { "", "-PG", "+PG", "", "", "" };
        case SubEditorType::Rec: return { "", "-PG", "-CH", "+CH", "+PG", "" };
        default: return {};
    }
}
} // namespace sonavor::LegendTables
