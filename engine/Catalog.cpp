// The module catalog tables: types, outputs, picker layout, modulation targets and stored parameters.
#include "engine/Catalog.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace sonavor::catalog
{
namespace
{
    using namespace ModuleType;
    using enum TargetRule;
    using enum ValueKind;

    //==============================================================================
    // Output names. Lists shared by several types are written once.
    constexpr const char* kOut[] = { "Out" };
    constexpr const char* kOut1To8[] = { "Out1", "Out2", "Out3", "Out4", "Out5", "Out6", "Out7", "Out8" };
    constexpr const char* kSvfOutputs[] = { "High", "Band", "Low", "Peak", "Notch" };
    constexpr const char* kLfoOutputs[] = { "Sn", "Sw", "Sq", "Tr", "-Sn", "-Sw", "-Sq", "-Tr" };
    // INP numbers its 24 channels; BUS uses the first eight of the same names.
    constexpr const char* kNumbered[] = { "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                          "9",  "10", "11", "12", "13", "14", "15", "16",
                                          "17", "18", "19", "20", "21", "22", "23", "24" };
    constexpr const char* kSteOutputs[] = { "S", "G1", "G2", "L1", "L2", "Clk" };
    constexpr const char* kMidiOutputs[] = { "Pitch", "VelOn", "Gate", "VelOff", "ATouch",
                                             "CC-A",  "CC-B",  "CC-C", "CC-D",   "CC-E",
                                             "CC-F",  "CC-G",  "CC-H", "Bend",   "Clock",
                                             "Start", "Stop",  "Cont" };
    constexpr const char* kEflOutputs[] = { "E1", "E2", "E3", "E4", "G1", "G2", "G3", "G4" };
    constexpr const char* kSwiOutputs[] = { "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8" };
    constexpr const char* kArpOutputs[] = { "Out", "Gate", "Cl Multi" };
    constexpr const char* kStereo[] = { "L", "R" };
    constexpr const char* kMacOutputs[] = { "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8" };
    constexpr const char* kVcaOutputs[] = { "OUT1", "OUT2", "OUT3", "OUT4", "SUM" };

    using Outputs = std::span<const char* const>;
    static_assert (std::size (kNumbered) == kMaxOutputs);

    //==============================================================================
    struct ModuleInfo
    {
        const char* shortName;
        const char* longName;
        Rgb colour;
        Outputs outputs;
    };

    // Indexed by module type; the numbering is stored in presets.
    constexpr ModuleInfo kModules[] = {
        { "COM",  "Comb",                        { 255, 0, 127 },   Outputs (kOut) },
        { "WS",   "Waveshaper",                  { 127, 255, 127 }, Outputs (kOut) },
        { "SVF",  "SVF",                         { 255, 255, 255 }, Outputs (kSvfOutputs) },
        { "NOI",  "noise generator",             { 0, 255, 255 },   Outputs (kOut) },
        { "LFO",  "low frequency oscillator",    { 0, 255, 0 },     Outputs (kLfoOutputs) },
        { "SAM",  "Sampler",                     { 255, 127, 255 }, Outputs (kOut1To8) },
        { "GRA",  "Granular",                    { 255, 255, 127 }, Outputs (kOut1To8).first (2) },
        { "WTO",  "wavetable oscillator",        { 255, 127, 0 },   Outputs (kOut) },
        { "DCG",  "DC Gen",                      { 255, 0, 0 },     Outputs (kOut) },
        { "OUT",  "Output",                      { 255, 255, 0 },   Outputs() },
        // The input module has no long name of its own: the picker and editor show "INP".
        { "INP",  "INP",                         { 127, 127, 255 }, Outputs (kNumbered) },
        { "ENV",  "envelope generator",          { 0, 0, 255 },     Outputs (kOut) },
        { "STE",  "step sequencer",              { 255, 127, 127 }, Outputs (kSteOutputs) },
        { "MIDI", "Midi",                        { 255, 255, 255 }, Outputs (kMidiOutputs) },
        { "MTQ",  "microtonal quantizer",        { 200, 255, 127 }, Outputs (kOut) },
        { "VST",  "vst",                         { 100, 100, 100 }, Outputs (kOut1To8) },
        { "BCR",  "bitcrusher",                  { 255, 0, 152 },   Outputs (kOut) },
        { "EFL",  "env follower",                { 255, 0, 152 },   Outputs (kEflOutputs) },
        { "BUS",  "bus",                         { 255, 255, 152 }, Outputs (kNumbered).first (8) },
        { "SWI",  "switcher",                    { 255, 152, 255 }, Outputs (kSwiOutputs) },
        { "SDL",  "simple delay",                { 152, 255, 152 }, Outputs (kOut) },
        { "ARP",  "arpeggiator",                 { 152, 217, 152 }, Outputs (kArpOutputs) },
        { "PMM",  "physical modelling membrane", { 127, 208, 255 }, Outputs (kOut) },
        { "DLY",  "delay",                       { 127, 208, 255 }, Outputs (kStereo) },
        { "RVB",  "reverb",                      { 127, 208, 255 }, Outputs (kStereo) },
        { "MAC",  "macro",                       { 127, 0, 0 },     Outputs (kMacOutputs) },
        { "VCA",  "vca",                         { 255, 27, 77 },   Outputs (kVcaOutputs) },
        { "NO",   "None",                        { 30, 30, 30 },    Outputs() },
    };
    static_assert (std::size (kModules) == kNumModuleTypes + 1);

    constexpr bool isTypeOrNone (int type) noexcept { return type >= 0 && type <= kNoModule; }

    //==============================================================================
    // The module-type picker, column by column, top to bottom.
    constexpr const char* kPickerTitles[] = { "Out/Input", "Oscillators", "Samplers", "Noise",
                                              "Sequencers", "Filters", "Effects", "Midi" };
    constexpr int kPicker[][kPickerRows] = {
        { OUT, INP, BUS, DLY, RVB },
        { LFO, WTO, MAC, NO,  NO  },
        { SAM, GRA, NO,  NO,  NO  },
        { NOI, VCA, NO,  NO,  NO  },
        { STE, MTQ, NO,  NO,  NO  },
        { ENV, COM, SVF, EFL, SDL },
        { DCG, WS,  BCR, VST, SWI },
        { MIDI, ARP, PMM, NO, NO  },
    };
    static_assert (std::size (kPickerTitles) == kPickerColumns);
    static_assert (std::size (kPicker) == kPickerColumns);

    // A type's picker column is read off the layout so the two can never disagree.
    constexpr std::array<int, kNumModuleTypes + 1> findPickerColumns()
    {
        std::array<int, kNumModuleTypes + 1> columns {};
        columns.fill (-1);

        for (int column = 0; column < kPickerColumns; ++column)
            for (int row = 0; row < kPickerRows; ++row)
                if (const int type = kPicker[column][row]; type != kNoModule)
                    columns[(std::size_t) type] = columns[(std::size_t) type] < 0 ? column : -2; // -2: shown twice

        return columns;
    }

    constexpr auto kPickerColumnOfType = findPickerColumns();

    constexpr bool everyTypeShownOnce()
    {
        for (int type = 0; type < kNumModuleTypes; ++type)
            if (kPickerColumnOfType[(std::size_t) type] < 0)
                return false;

        return kPickerColumnOfType[kNoModule] == -1;
    }

    static_assert (everyTypeShownOnce());

    //==============================================================================
    // Indexed by target id. Ranges are stored max first; for `offset` targets the clamp
    // range belongs to the module, not to this table. The update interval is the number
    // of samples between applied values: 1 for audio, gate and clock inputs.
    constexpr TargetInfo kTargets[] = {
        // name            owner      max    min scale rule     interval
        { "COM: Damp",        COM,       1,     0, 0.5, offset,        4 }, // 0
        { "COM: Delay",       COM,       1,     0, 0.5, offset,        4 }, // 1
        { "COM: Feedback",    COM,       1,    -1, 0.5, offset,        4 }, // 2
        { "COM: Input",       COM,       1,    -1, 1,   signal,        1 }, // 3
        { "WS: Drive",        WS,        5,     0, 0.5, offset,        4 }, // 4
        { "WS: Amp",          WS,        1,    -1, 1,   level,         4 }, // 5
        { "WS: Input",        WS,        1,    -1, 1,   signal,        1 }, // 6
        { "SVF: Pitch",       SVF,       1,    -1, 1,   pitch,         4 }, // 7
        { "SVF: Cutoff",      SVF,    5000,   0.1, 0.5, signal,        4 }, // 8
        { "SVF: Reso",        SVF,    0.99,     0, 0.5, offset,        4 }, // 9
        { "SVF: Amp",         SVF,       1,    -1, 1,   levelClamped,  4 }, // 10
        { "SVF: Input",       SVF,       1,    -1, 1,   signal,        1 }, // 11
        { "NOI: Pitch",       NOI,       1,    -1, 1,   pitch,         4 }, // 12
        { "NOI: Freq",        NOI,    5000,     0, 0.5, signal,        4 }, // 13
        { "NOI: Amp",         NOI,       1,    -1, 1,   level,         4 }, // 14
        { "LFO: Pitch",       LFO,       1,    -1, 1,   pitch,         4 }, // 15
        { "LFO: Freq",        LFO,   20000,     0, 1,   signal,        1 }, // 16
        { "LFO: Amp",         LFO,       1,    -1, 1,   level,         1 }, // 17
        { "SAM: Pitch1",      SAM,       1,    -1, 1,   pitch,         4 }, // 18
        { "SAM: Start1",      SAM,       1,     0, 0.5, event,         4 }, // 19
        { "SAM: Gate1",       SAM,       1,    -1, 1,   event,         4 }, // 20
        { "SAM: Length1",     SAM,       1,     0, 0.5, event,         4 }, // 21
        { "SAM: Freq1",       SAM,    5000,     0, 0.5, signal,        4 }, // 22
        { "SAM: Amp1",        SAM,       1,    -1, 1,   level,         4 }, // 23
        { "GRA: Pitch",       GRA,       1,    -1, 1,   pitch,         4 }, // 24
        { "GRA: Start",       GRA,       1,     0, 1,   offset,        4 }, // 25
        { "GRA: Len",         GRA,       1,     0, 1,   offset,        4 }, // 26
        { "GRA: Freq",        GRA,    5000,     0, 0.5, signal,        4 }, // 27
        { "GRA: Amp",         GRA,       1,    -1, 1,   level,         4 }, // 28
        { "WTO: Pitch",       WTO,       1,    -1, 1,   pitch,         4 }, // 29
        { "WTO: Spread",      WTO,       2,     1, 0.5, offset,        4 }, // 30
        { "WTO: X",           WTO,       1,     0, 1,   offset,        4 }, // 31
        { "WTO: Y",           WTO,       1,     0, 1,   offset,        4 }, // 32
        { "WTO: Z",           WTO,       1,     0, 1,   offset,        4 }, // 33
        { "WTO: Freq",        WTO,    5000,     0, 0.5, signal,        4 }, // 34
        { "WTO: Amp",         WTO,       1,    -1, 1,   level,         1 }, // 35
        { "WTO: Sync",        WTO,       1,    -1, 1,   event,         4 }, // 36
        { "OUT: In1",         OUT,       1,    -1, 1,   signal,        1 }, // 37
        { "ENV: Gate",        ENV,       1,    -1, 1,   event,         4 }, // 38
        { "ENV: Amp",         ENV,       1,    -1, 1,   level,         4 }, // 39
        { "STE: StLen",       STE,       1,     0, 0.5, offset,        4 }, // 40
        { "STE: Tem",         STE,     480,  0.01, 0.5, offset,        4 }, // 41
        { "STE: Clock",       STE,       1,    -1, 1,   event,         1 }, // 42
        { "MIDI: In",         MIDI,      1,    -1, 1,   event,         1 }, // 43
        { "SAM: Gate 2",      SAM,       1,    -1, 1,   event,         4 }, // 44
        { "SAM: Gate 3",      SAM,       1,    -1, 1,   event,         4 }, // 45
        { "SAM: Gate 4",      SAM,       1,    -1, 1,   event,         4 }, // 46
        { "SAM: Gate 5",      SAM,       1,    -1, 1,   event,         4 }, // 47
        { "SAM: Gate 6",      SAM,       1,    -1, 1,   event,         4 }, // 48
        { "SAM: Gate 7",      SAM,       1,    -1, 1,   event,         4 }, // 49
        { "SAM: Gate 8",      SAM,       1,    -1, 1,   event,         4 }, // 50
        { "MTQ: Pitch",       MTQ,       1,    -1, 1,   signal,        4 }, // 51
        { "OUT: In2",         OUT,       1,    -1, 1,   signal,        1 }, // 52
        { "OUT: In3",         OUT,       1,    -1, 1,   signal,        1 }, // 53
        { "OUT: In4",         OUT,       1,    -1, 1,   signal,        1 }, // 54
        { "OUT: In5",         OUT,       1,    -1, 1,   signal,        1 }, // 55
        { "OUT: In6",         OUT,       1,    -1, 1,   signal,        1 }, // 56
        { "OUT: In7",         OUT,       1,    -1, 1,   signal,        1 }, // 57
        { "OUT: In8",         OUT,       1,    -1, 1,   signal,        1 }, // 58
        { "VST: In1",         VST,       1,    -1, 1,   direct,        1 }, // 59
        { "VST: In2",         VST,       1,    -1, 1,   direct,        1 }, // 60
        { "VST: In3",         VST,       1,    -1, 1,   direct,        1 }, // 61
        { "VST: In4",         VST,       1,    -1, 1,   direct,        1 }, // 62
        { "VST: In5",         VST,       1,    -1, 1,   direct,        1 }, // 63
        { "VST: In6",         VST,       1,    -1, 1,   direct,        1 }, // 64
        { "VST: In7",         VST,       1,    -1, 1,   direct,        1 }, // 65
        { "VST: In8",         VST,       1,    -1, 1,   direct,        1 }, // 66
        { "BCR: Input",       BCR,       1,    -1, 1,   signal,        1 }, // 67
        { "BCR: Bits",        BCR,      32,     1, 1,   offset,        4 }, // 68
        { "BCR: Rate",        BCR,       1,     0, 1,   offset,        4 }, // 69
        { "EFL: In1",         EFL,       1,    -1, 1,   direct,        1 }, // 70
        { "EFL: In2",         EFL,       1,    -1, 1,   direct,        1 }, // 71
        { "EFL: In3",         EFL,       1,    -1, 1,   direct,        1 }, // 72
        { "EFL: In4",         EFL,       1,    -1, 1,   direct,        1 }, // 73
        { "BUS: In1",         BUS,       1,    -1, 1,   direct,        1 }, // 74
        { "BUS: In2",         BUS,       1,    -1, 1,   direct,        1 }, // 75
        { "BUS: In3",         BUS,       1,    -1, 1,   direct,        1 }, // 76
        { "BUS: In4",         BUS,       1,    -1, 1,   direct,        1 }, // 77
        { "BUS: In5",         BUS,       1,    -1, 1,   direct,        1 }, // 78
        { "BUS: In6",         BUS,       1,    -1, 1,   direct,        1 }, // 79
        { "BUS: In7",         BUS,       1,    -1, 1,   direct,        1 }, // 80
        { "BUS: In8",         BUS,       1,    -1, 1,   direct,        1 }, // 81
        { "SWI: Sel",         SWI,       1,    -1, 1,   event,         4 }, // 82
        { "SWI: Sig",         SWI,       1,    -1, 1,   signal,        1 }, // 83
        { "SDL: In",          SDL,       1,    -1, 1,   signal,        1 }, // 84
        { "SDL: Dly",         SDL,    0.99,     0, 1,   offset,        4 }, // 85
        { "SAM: Pitch2",      SAM,       1,    -1, 1,   pitch,         4 }, // 86
        { "SAM: Start2",      SAM,       1,     0, 1,   event,         4 }, // 87
        { "SAM: Length2",     SAM,       1,     0, 1,   event,         4 }, // 88
        { "SAM: Freq2",       SAM,    5000,     0, 1,   signal,        4 }, // 89
        { "SAM: Amp2",        SAM,       1,    -1, 1,   level,         4 }, // 90
        { "SAM: Pitch3",      SAM,       1,    -1, 1,   pitch,         4 }, // 91
        { "SAM: Start3",      SAM,       1,     0, 1,   event,         4 }, // 92
        { "SAM: Length3",     SAM,       1,     0, 1,   event,         4 }, // 93
        { "SAM: Freq3",       SAM,    5000,     0, 1,   signal,        4 }, // 94
        { "SAM: Amp3",        SAM,       1,    -1, 1,   level,         4 }, // 95
        { "SAM: Pitch4",      SAM,       1,    -1, 1,   pitch,         4 }, // 96
        { "SAM: Start4",      SAM,       1,     0, 1,   event,         4 }, // 97
        { "SAM: Length4",     SAM,       1,     0, 1,   event,         4 }, // 98
        { "SAM: Freq4",       SAM,    5000,     0, 1,   signal,        4 }, // 99
        { "SAM: Amp4",        SAM,       1,    -1, 1,   level,         4 }, // 100
        { "SAM: Pitch5",      SAM,       1,    -1, 1,   pitch,         4 }, // 101
        { "SAM: Start5",      SAM,       1,     0, 1,   event,         4 }, // 102
        { "SAM: Length5",     SAM,       1,     0, 1,   event,         4 }, // 103
        { "SAM: Freq5",       SAM,    5000,     0, 1,   signal,        4 }, // 104
        { "SAM: Amp5",        SAM,       1,    -1, 1,   level,         4 }, // 105
        { "SAM: Pitch6",      SAM,       1,    -1, 1,   pitch,         4 }, // 106
        { "SAM: Start6",      SAM,       1,     0, 1,   event,         4 }, // 107
        { "SAM: Length6",     SAM,       1,     0, 1,   event,         4 }, // 108
        { "SAM: Freq6",       SAM,    5000,     0, 1,   signal,        4 }, // 109
        { "SAM: Amp6",        SAM,       1,    -1, 1,   level,         4 }, // 110
        { "SAM: Pitch7",      SAM,       1,    -1, 1,   pitch,         4 }, // 111
        { "SAM: Start7",      SAM,       1,     0, 1,   event,         4 }, // 112
        { "SAM: Length7",     SAM,       1,     0, 1,   event,         4 }, // 113
        { "SAM: Freq7",       SAM,    5000,     0, 1,   signal,        4 }, // 114
        { "SAM: Amp7",        SAM,       1,    -1, 1,   level,         4 }, // 115
        { "SAM: Pitch8",      SAM,       1,    -1, 1,   pitch,         4 }, // 116
        { "SAM: Start8",      SAM,       1,     0, 1,   event,         4 }, // 117
        { "SAM: Length8",     SAM,       1,     0, 1,   event,         4 }, // 118
        { "SAM: Freq8",       SAM,    5000,     0, 1,   signal,        4 }, // 119
        { "SAM: Amp8",        SAM,       1,    -1, 1,   level,         4 }, // 120
        { "ARP: In",          ARP,       1,    -1, 1,   signal,        4 }, // 121
        { "ARP: Clk In",      ARP,       1,    -1, 1,   event,         4 }, // 122
        { "ARP: Rst Gate",    ARP,       1,     0, 1,   event,         4 }, // 123
        { "PMM: Gte",         PMM,       1,    -1, 1,   event,         4 }, // 124
        { "PMM: Pwr",         PMM,      10,     0, 1,   offset,        4 }, // 125
        { "PMM: Tns",         PMM,     0.4,  0.01, 1,   offset,        4 }, // 126
        { "DLY: L",           DLY,       1,    -1, 1,   signal,        1 }, // 127
        { "DLY: R",           DLY,       1,    -1, 1,   signal,        1 }, // 128
        { "DLY: Len",         DLY,       3,     0, 1,   offset,        4 }, // 129
        { "RVB: L",           RVB,       1,    -1, 1,   signal,        1 }, // 130
        { "RVB: R",           RVB,       1,    -1, 1,   signal,        1 }, // 131
        { "GRA: In1",         GRA,       1,    -1, 1,   signal,        1 }, // 132
        { "GRA: RGate",       GRA,       1,    -1, 1,   levelClamped,  4 }, // 133
        { "GRA: GrF",         GRA,    5000,     0, 1,   offset,        4 }, // 134
        { "GRA: GrDur",       GRA,     200,     1, 1,   offset,        4 }, // 135
        { "GRA: NrGr",        GRA,    1000,     1, 1,   offset,        4 }, // 136
        { "GRA: Rand",        GRA,       1,     0, 1,   offset,        4 }, // 137
        { "GRA: Dub",         GRA,       1,     0, 1,   offset,        4 }, // 138
        { "GRA: Blend",       GRA,       1,     0, 1,   offset,        4 }, // 139
        { "GRA: Pan",         GRA,       1,    -1, 1,   offset,        4 }, // 140
        { "GRA: In2",         GRA,       1,    -1, 1,   signal,        1 }, // 141
        { "GRA: PRnd",        GRA,       1,     0, 1,   offset,        4 }, // 142
        { "LFO: Phase",       LFO,       1,    -1, 1,   event,         1 }, // 143
        { "LFO: Sync",        LFO,       1,    -1, 1,   event,         1 }, // 144
        { "RVB: Mix",         RVB,       1,     0, 1,   offset,        4 }, // 145
        { "RVB: Amb",         RVB,       1,     0, 1,   offset,        4 }, // 146
        { "RVB: Spd",         RVB,       1,     0, 1,   offset,        4 }, // 147
        { "RVB: Img",         RVB,       1,     0, 1,   offset,        4 }, // 148
        { "DLY: Mix",         DLY,       1,     0, 1,   offset,        4 }, // 149
        { "DLY: Drv",         DLY,       1,     0, 1,   offset,        4 }, // 150
        { "DLY: Fb",          DLY,       1,     0, 1,   offset,        4 }, // 151
        { "ENV: Attack",      ENV,       5, 0.001, 1,   offset,        4 }, // 152
        { "ENV: Decay",       ENV,       5, 0.001, 1,   offset,        4 }, // 153
        { "ENV: Sustain",     ENV,       5, 0.001, 1,   offset,        4 }, // 154
        { "ENV: Release",     ENV,       5, 0.001, 1,   offset,        4 }, // 155
        { "ENV: SustainLvl",  ENV,       1, 0.001, 1,   offset,        4 }, // 156
        { "ENV: TargetA",     ENV,     150,    10, 1,   offset,        4 }, // 157
        { "ENV: TargetDR",    ENV,     150,    10, 1,   offset,        4 }, // 158
        { "GRA: Text",        GRA,   0.999,     0, 1,   offset,        4 }, // 159
        { "GRA: Trig",        GRA,       1,    -1, 1,   event,         1 }, // 160
        { "OUT: In9",         OUT,       1,    -1, 1,   signal,        1 }, // 161
        { "OUT: In10",        OUT,       1,    -1, 1,   signal,        1 }, // 162
        { "OUT: In11",        OUT,       1,    -1, 1,   signal,        1 }, // 163
        { "OUT: In12",        OUT,       1,    -1, 1,   signal,        1 }, // 164
        { "OUT: In13",        OUT,       1,    -1, 1,   signal,        1 }, // 165
        { "OUT: In14",        OUT,       1,    -1, 1,   signal,        1 }, // 166
        { "OUT: In15",        OUT,       1,    -1, 1,   signal,        1 }, // 167
        { "OUT: In16",        OUT,       1,    -1, 1,   signal,        1 }, // 168
        { "OUT: In17",        OUT,       1,    -1, 1,   signal,        1 }, // 169
        { "OUT: In18",        OUT,       1,    -1, 1,   signal,        1 }, // 170
        { "OUT: In19",        OUT,       1,    -1, 1,   signal,        1 }, // 171
        { "OUT: In20",        OUT,       1,    -1, 1,   signal,        1 }, // 172
        { "OUT: In21",        OUT,       1,    -1, 1,   signal,        1 }, // 173
        { "OUT: In22",        OUT,       1,    -1, 1,   signal,        1 }, // 174
        { "OUT: In23",        OUT,       1,    -1, 1,   signal,        1 }, // 175
        { "OUT: In24",        OUT,       1,    -1, 1,   signal,        1 }, // 176
        { "VCA: A1",          VCA,       1,    -1, 1,   signal,        1 }, // 177
        { "VCA: A2",          VCA,       1,    -1, 1,   signal,        1 }, // 178
        { "VCA: A3",          VCA,       1,    -1, 1,   signal,        1 }, // 179
        { "VCA: A4",          VCA,       1,    -1, 1,   signal,        1 }, // 180
        { "VCA: C1",          VCA,       1,    -1, 1,   signal,        1 }, // 181
        { "VCA: C2",          VCA,       1,    -1, 1,   signal,        1 }, // 182
        { "VCA: C3",          VCA,       1,    -1, 1,   signal,        1 }, // 183
        { "VCA: C4",          VCA,       1,    -1, 1,   signal,        1 }, // 184
        { "STE: Begin",       STE,       1,    -1, 1,   event,         1 }, // 185
        { "STE: End",         STE,       1,    -1, 1,   event,         1 }, // 186
        { "STE: Pos",         STE,       1,    -1, 1,   event,         1 }, // 187
        { "STE: P",           STE,      63,     0, 1,   offset,       10 }, // 188
        { "STE: PLen",        STE,    64.5,     1, 1,   offset,        1 }, // 189
        { "STE: DivF",        STE,     128,  0.05, 1,   offset,        1 }, // 190
        { "STE: From",        STE,    63.5,     0, 1,   offset,        1 }, // 191
        { "STE: Dir",         STE,       1,    -1, 1,   event,         1 }, // 192
        { "STE: Start",       STE,       1,    -1, 1,   event,         1 }, // 193
        { "STE: Stop",        STE,       1,    -1, 1,   event,         1 }, // 194
        { "STE: DivIn",       STE,       1,    -1, 1,   event,         1 }, // 195
    };
    static_assert (std::size (kTargets) == kNumTargets);

    // List views end with "None"; it is never routed, so it owns nothing and scales to nothing.
    constexpr TargetInfo kNoneTarget { "None", kNoModule, 0, 0, 0, signal, 4 };

    constexpr bool startsWith (const char* text, const char* prefix)
    {
        for (; *prefix != 0; ++text, ++prefix)
            if (*text != *prefix)
                return false;

        return true;
    }

    // Catches rows pasted under the wrong owner or with a slip in the range or interval.
    constexpr bool targetsAreConsistent()
    {
        for (const auto& t : kTargets)
        {
            if (! isModuleType (t.owner))
                return false;

            const char* shortName = kModules[t.owner].shortName;
            std::size_t n = 0;

            while (shortName[n] != 0)
                ++n;

            if (! startsWith (t.name, shortName) || ! startsWith (t.name + n, ": "))
                return false;

            if (! (t.min < t.max) || (t.scale != 0.5f && t.scale != 1.0f))
                return false;

            if (t.updateInterval != 1 && t.updateInterval != 4 && t.updateInterval != 10)
                return false;
        }

        return true;
    }

    static_assert (targetsAreConsistent());

    //==============================================================================
    // Target ids grouped by owning type, each group in increasing id order.
    struct TargetsByType
    {
        std::array<int, kNumTargets> ids {};
        std::array<int, kNumModuleTypes + 2> begin {}; // group of type T is [begin[T], begin[T + 1])
    };

    constexpr TargetsByType groupTargetsByType()
    {
        TargetsByType groups;
        int n = 0;

        for (int type = 0; type <= kNoModule; ++type)
        {
            groups.begin[(std::size_t) type] = n;

            for (int t = 0; t < kNumTargets; ++t)
                if (kTargets[t].owner == type)
                    groups.ids[(std::size_t) n++] = t;
        }

        groups.begin[kNoModule + 1] = n;
        return groups;
    }

    constexpr auto kTargetsByType = groupTargetsByType();
    static_assert (kTargetsByType.begin[kNoModule + 1] == kNumTargets);

    //==============================================================================
    // Stored parameters per type, in the order the catalog lists them.
    // { id, kind, count1, count2, editor label, editor min, editor max }
    // Parameters set only by buttons or pages (flags, groups, files, routing) have no label.
    // Where a per-channel parameter has one control per channel ("Att1".."Att4"), the label
    // is that of the first channel; the others count on from it.
    constexpr int kLayers = 8;
    constexpr int kPatterns = 64;
    constexpr int kSteps = 64;
    constexpr int kInputChannels = 24;
    constexpr int kFollowerChannels = 4;
    constexpr int kVcaChannels = 4;

    constexpr StoredParameter kComParameters[] = {
        { "damp",     floatValue, 1, 1, "Damp",  0, 1 },
        { "feedback", floatValue, 1, 1, "Fb",   -1, 1 },
        { "delay",    floatValue, 1, 1, "Delay", 0, 1 },
    };

    constexpr StoredParameter kWsParameters[] = {
        { "drive",  floatValue, 1, 1, "Drive", 0, 5 },
        { "wet",    floatValue, 1, 1, "W/D",   0, 1 }, // the dry level is 1 - wet
        { "wsMode", floatValue, 1, 1, nullptr, 0, 0 },
    };

    constexpr StoredParameter kSvfParameters[] = {
        { "freq",     floatValue, 1, 1, "Coff",  0.1, 5000 },
        { "freqFine", floatValue, 1, 1, nullptr, 0,   0 },
        { "reso",     floatValue, 1, 1, "Reso",  0,   0.99 },
        { "svfMode",  floatValue, 1, 1, nullptr, 0,   0 },
    };

    constexpr StoredParameter kNoiParameters[] = {
        { "freq",          floatValue, 1, 1, "Coarse",  0, 20000 },
        { "freqFine",      floatValue, 1, 1, "Fine",  -50, 50 },
        { "noiseWaveform", floatValue, 1, 1, "Type",    0, 1 }, // shown as "Toggle" or "White"
    };

    constexpr StoredParameter kLfoParameters[] = {
        { "freq",        floatValue, 1, 1, "Coarse",  0,    20000 },
        { "freqFine",    floatValue, 1, 1, "Fine",   -50,   50 },
        { "lfoWaveform", floatValue, 1, 1, nullptr,   0,    0 },
        { "loRatio",     floatValue, 1, 1, "Ratio",   0.25, 64 },
        { "loDetune",    floatValue, 1, 1, "Detune", -15,   15 },
        { "loGroup",     intValue,   1, 1, nullptr,   0,    0 },
    };

    constexpr StoredParameter kSamParameters[] = {
        { "sample",             text,       kLayers, 1, nullptr, 0, 0 },
        { "msampStart",         floatValue, kLayers, 1, "Start", 0, 1 },
        { "msampLength",        floatValue, kLayers, 1, "Lgth",  0, 1 },
        { "msampXfade",         floatValue, kLayers, 1, "Xfd",   0, 1 },
        { "msampFreq",          floatValue, kLayers, 1, "Freq",  0, 20000 },
        { "msampTune",          floatValue, kLayers, 1, "Tune",  0, 20000 },
        { "msampLoop",          flag,       kLayers, 1, nullptr, 0, 0 },
        { "msampAuto",          flag,       kLayers, 1, nullptr, 0, 0 },
        { "samplerMultiChMode", intValue,   1,       1, nullptr, 0, 0 },
    };

    constexpr StoredParameter kGraParameters[] = {
        { "grSample",   text,       1, 1, nullptr,  0,     0 },
        { "grWin",      text,       1, 1, nullptr,  0,     0 },
        { "freq",       floatValue, 1, 1, "Crse",   0,     20000 },
        { "freqFine",   floatValue, 1, 1, "Fine",  -50,    50 },
        { "tune",       floatValue, 1, 1, "Tune",  -1200,  1200 },
        { "start",      floatValue, 1, 1, "Start",  0,     1 },
        { "length",     floatValue, 1, 1, "Lgth",   0,     1 },
        { "grfreq",     floatValue, 1, 1, "GrCo",   0,     20000 },
        { "grfreqFine", floatValue, 1, 1, "GrFi",  -50,    50 },
        { "grLevel",    floatValue, 1, 1, "Lvl",    0,     1 },
        { "grGrainDur", floatValue, 1, 1, "GrDur",  1,     200 },
        { "grNrGrains", floatValue, 1, 1, "NrGr",   1,     1000 },
        { "grSpread",   floatValue, 1, 1, nullptr,  0,     0 },
        { "grSpeed",    floatValue, 1, 1, nullptr,  0,     0 },
        { "grRandom",   floatValue, 1, 1, "Rand",   0,     1 },
        { "grDub",      floatValue, 1, 1, "Dub",    0,     1 },
        { "grBlend",    floatValue, 1, 1, "Blend",  0,     1 },
        { "grPan",      floatValue, 1, 1, "Pan",   -1,     1 },
        { "grPanRand",  floatValue, 1, 1, "PRnd",   0,     1 },
        { "grText",     floatValue, 1, 1, "Text",   0,     0.999 },
        { "grLive",     intValue,   1, 1, nullptr,  0,     0 },
    };

    constexpr StoredParameter kWtoParameters[] = {
        { "waveTable",       text,       1, 1, nullptr, 0,   0 },
        { "freq",            floatValue, 1, 1, "Crse",  0,   20000 },
        { "freqFine",        floatValue, 1, 1, "Fine", -50,  50 },
        { "wavetableX",      floatValue, 1, 1, "X",     0,   1 },
        { "wavetableY",      floatValue, 1, 1, "Y",     0,   1 },
        { "wavetableZ",      floatValue, 1, 1, "Z",     0,   1 },
        { "wavetableSpread", floatValue, 1, 1, "Sprd",  1,   2 },
        { "nrWaves",         intValue,   1, 1, "NrWav", 1,   256 },
        { "wavetableNrOscs", intValue,   1, 1, "NrOsc", 1,   4 },
    };

    constexpr StoredParameter kDcgParameters[] = {
        { "dcLevel", floatValue, 1, 1, "Lvl", -1, 1 },
    };

    constexpr StoredParameter kOutParameters[] = {
        // input row x device channel, set on the routing page
        { "outCh8", flag, kInputChannels, kInputChannels, nullptr, 0, 0 },
    };

    constexpr StoredParameter kInpParameters[] = {
        { "inGain",    floatValue, kInputChannels, 1, "Gain",     0, 3 },
        { "inBias",    floatValue, kInputChannels, 1, "Bias",    -1, 1 },
        { "inRouteTo", intValue,   kInputChannels, 2, "Target A", 0, 24 }, // entry 1 is "Target B"
    };

    constexpr StoredParameter kEnvParameters[] = {
        { "attack",      floatValue, 1, 1, "Ack",   0.001, 5 },
        { "decay",       floatValue, 1, 1, "Dcy",   0.001, 5 },
        { "sustain",     floatValue, 1, 1, "Sus",   0.001, 5 },
        { "release",     floatValue, 1, 1, "Rel",   0.001, 5 },
        { "sustainLvl",  floatValue, 1, 1, "SLvl",  0.001, 1 },
        { "targetA",     floatValue, 1, 1, "TA",    10,    150 },
        { "targetDR",    floatValue, 1, 1, "TDR",   10,    150 },
        { "loop",        flag,       1, 1, nullptr, 0,     0 },
        { "invert",      flag,       1, 1, nullptr, 0,     0 },
        { "sustainHold", flag,       1, 1, nullptr, 0,     0 },
        { "envGroup",    intValue,   1, 1, nullptr, 0,     0 },
    };

    constexpr StoredParameter kSteParameters[] = {
        { "tempo",            floatValue, 1,         1,      "Tem",    0.01, 480 },
        { "stepSeqDivFactor", floatValue, 1,         1,      "DivF",   0.05, 128 },
        { "duration",         floatValue, 1,         1,      "StLen",  0,    1 },
        { "velPatt",          intValue,   1,         1,      "P",      0,    63 },
        { "seqLen",           intValue,   1,         1,      "PLen",   1,    64.5 },
        { "stepSeqFrom",      intValue,   1,         1,      "From",   0,    63.5 },
        { "stepLvls",         intValue,   1,         1,      "StLs",   2,    1024 },
        { "run",              flag,       1,         1,      nullptr,  0,    0 },
        { "midiSync",         flag,       1,         1,      nullptr,  0,    0 },
        { "clockSync",        flag,       1,         1,      nullptr,  0,    0 },
        { "vel",              floatValue, kPatterns, kSteps, "StepV", -512,  512 },
        { "stepSeqGate1",     flag,       kPatterns, kSteps, nullptr,  0,    0 },
        { "stepSeqGate2",     flag,       kPatterns, kSteps, nullptr,  0,    0 },
    };

    constexpr StoredParameter kMidiParameters[] = {
        { "mmCH",          flag,       16, 1, nullptr, 0, 0 },   // channels 1..16
        { "mmCC",          intValue,   8,  1, "CC-A",  0, 127 }, // controller numbers of CC-A..CC-H
        { "midiModFactor", floatValue, 1,  1, nullptr, 0, 0 },
    };

    constexpr StoredParameter kMtqParameters[] = {
        { "mtqScale",        text,       1, 1, nullptr, 0,   0 },
        { "mtqRootFreq",     floatValue, 1, 1, "Crse",  1,   5000 },
        { "mtqRootFreqFine", floatValue, 1, 1, "Fine", -50,  50 },
    };

    constexpr StoredParameter kVstParameters[] = {
        { "vstFileOrId",   text,     1, 1, nullptr, 0, 0 },
        { "vstProgramNum", intValue, 1, 1, nullptr, 0, 0 },
    };

    constexpr StoredParameter kBcrParameters[] = {
        { "bcrBits", intValue,   1, 1, "Bits", 1, 32 },
        { "bcrRate", floatValue, 1, 1, "Rate", 0, 1 },
    };

    constexpr StoredParameter kEflParameters[] = {
        // times in ms; kept in double because the coefficients are computed from them
        { "efAttack",  doubleValue, kFollowerChannels, 1, "Att1", 0.5, 500 },
        { "efRelease", doubleValue, kFollowerChannels, 1, "Rel1", 0.5, 500 },
        { "efThresh",  floatValue,  kFollowerChannels, 1, "Trh1", -1,  1 },
    };

    constexpr StoredParameter kBusParameters[] = {
        // bus numbers stored plus one; the extra half lets the encoder reach bus 64
        { "buDest", intValue, 1, 1, "Dest", 1, 64.5 },
        { "buSrc",  intValue, 1, 1, "Src",  1, 64.5 },
    };

    constexpr StoredParameter kSdlParameters[] = {
        { "sdDelay", floatValue, 1, 1, "Delay", 0, 0.99 },
    };

    constexpr StoredParameter kArpParameters[] = {
        { "arpStep",   floatValue, 1, 1, "Step",  -1,   1 },
        { "arpRatio",  floatValue, 1, 1, "Ratio",  0.01, 16 },
        { "arpLength", intValue,   1, 1, "Length", 1,   48 },
        { "arpRandom", flag,       1, 1, nullptr,  0,   0 },
    };

    constexpr StoredParameter kPmmParameters[] = {
        { "pmmPower",   floatValue, 1, 1, "Power",   0,    10 },
        { "pmmTension", floatValue, 1, 1, "Tension", 0.01, 0.4 },
    };

    constexpr StoredParameter kDlyParameters[] = {
        { "dyDelayMix", floatValue, 1, 1, "D Mix", 0, 1 },
        { "dyDelayLen", floatValue, 1, 1, "D Len", 0, 3 },
        { "dyDelayDrv", floatValue, 1, 1, "D Drv", 0, 1 },
        { "dyDelayFb",  floatValue, 1, 1, "D Fb",  0, 1 },
    };

    constexpr StoredParameter kRvbParameters[] = {
        { "rvReverbMix",   floatValue, 1, 1, "Mix", 0, 1 },
        { "rvReverbDecay", floatValue, 1, 1, "Amb", 0, 1 },
        { "rvReverbPre",   floatValue, 1, 1, "Spd", 0, 1 },
        { "rvReverbWidth", floatValue, 1, 1, "Img", 0, 1 },
    };

    constexpr StoredParameter kVcaParameters[] = {
        { "vaAudioAtt",   floatValue, kVcaChannels, 1, "A1 Att", 0, 1 },
        { "vaGain",       floatValue, kVcaChannels, 1, "Gain1",  0, 1 },
        { "vaControlAtt", floatValue, kVcaChannels, 1, "C1 Att", 0, 1 },
    };

    using Parameters = std::span<const StoredParameter>;

    // Indexed by module type; SWI, MAC and NO store nothing of their own.
    constexpr Parameters kStoredParameters[] = {
        kComParameters, kWsParameters,   kSvfParameters,  kNoiParameters,  kLfoParameters,
        kSamParameters, kGraParameters,  kWtoParameters,  kDcgParameters,  kOutParameters,
        kInpParameters, kEnvParameters,  kSteParameters,  kMidiParameters, kMtqParameters,
        kVstParameters, kBcrParameters,  kEflParameters,  kBusParameters,  Parameters(),
        kSdlParameters, kArpParameters,  kPmmParameters,  kDlyParameters,  kRvbParameters,
        Parameters(),   kVcaParameters,  Parameters(),
    };
    static_assert (std::size (kStoredParameters) == kNumModuleTypes + 1);
} // namespace

//==============================================================================
const char* moduleShortName (int type) noexcept
{
    return isTypeOrNone (type) ? kModules[type].shortName : "";
}

const char* moduleLongName (int type) noexcept
{
    return isTypeOrNone (type) ? kModules[type].longName : "";
}

const char* pickerColumn (int type) noexcept
{
    return isModuleType (type) ? kPickerTitles[kPickerColumnOfType[(std::size_t) type]] : "";
}

Rgb moduleColour (int type) noexcept
{
    return isTypeOrNone (type) ? kModules[type].colour : kModules[kNoModule].colour;
}

const char* pickerColumnTitle (int column) noexcept
{
    return column >= 0 && column < kPickerColumns ? kPickerTitles[column] : "";
}

int pickerType (int column, int row) noexcept
{
    if (column < 0 || column >= kPickerColumns || row < 0 || row >= kPickerRows)
        return kNoModule;

    return kPicker[column][row];
}

int outputCount (int type) noexcept
{
    return isTypeOrNone (type) ? (int) kModules[type].outputs.size() : 0;
}

const char* outputName (int type, int output) noexcept
{
    if (output < 0 || output >= outputCount (type))
        return nullptr;

    return kModules[type].outputs[(std::size_t) output];
}

//==============================================================================
const TargetInfo& target (int t) noexcept
{
    return isTarget (t) ? kTargets[t] : kNoneTarget;
}

const char* targetName (int t) noexcept
{
    if (t == kTargetNone)
        return kNoneTarget.name;

    return isTarget (t) ? kTargets[t].name : "";
}

int targetOwner (int t) noexcept { return target (t).owner; }
float targetScale (int t) noexcept { return target (t).scale; }
TargetRule targetRule (int t) noexcept { return target (t).rule; }
int targetUpdateInterval (int t) noexcept { return target (t).updateInterval; }

float targetHalfRange (int t) noexcept
{
    const auto& info = target (t);
    return (info.max - info.min) * 0.5f;
}

float modulationValue (int t, float m) noexcept
{
    return targetHalfRange (t) * m;
}

std::span<const int> targetsOfType (int type) noexcept
{
    if (! isTypeOrNone (type))
        return {};

    const int begin = kTargetsByType.begin[(std::size_t) type];
    const int end = kTargetsByType.begin[(std::size_t) type + 1];
    return { kTargetsByType.ids.data() + begin, (std::size_t) (end - begin) };
}

std::span<const StoredParameter> storedParameters (int type) noexcept
{
    return isTypeOrNone (type) ? kStoredParameters[type] : Parameters();
}
} // namespace sonavor::catalog
