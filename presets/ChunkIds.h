// Chunk ids of the version 5 preset format and the table of their names.
#pragma once

namespace sonavor
{
// One past the largest id (stepSeqDivFactor = 213). Tables indexed by id, such as the chunk format
// table, have this many entries, and chunkName returns the empty string from this value on.
inline constexpr int kNumChunkIds = 214;

// The ids this system writes or still reads; the others name settings of older products
// and are skipped as unknown chunks.
namespace ChunkId
{
    // An unscoped enum with an int base, inside a namespace: the names convert to int without a
    // cast, so they serve directly as switch labels and as elements of constexpr int arrays.
    enum : int
    {
        // The ids are sparse: 0..42, 100..108, 114..117, 119, 122..133, 151 and 183..186 have no
        // name here, so a chunk carrying one of those ids is skipped as unknown.
        isLeader = 43, follow = 44, ugType = 45, modTarget = 46, modParam = 47, ovrr = 48,
        networkPos = 49, modBrightness = 50, depth = 51,
        // divFactor is only read: values written by earlier builds are passed to stepSeqDivFactor
        // (213), which is the id written now.
        velPatt = 52, seqLen = 53, divFactor = 54, stepLvls = 55, duration = 56, run = 57,
        tempo = 58, midiSync = 59, clockSync = 60, freq = 61, freqFine = 62,
        wavetableX = 63, wavetableY = 64, wavetableZ = 65, wavetableNrOscs = 66, wavetableSpread = 67,
        sample = 68, length = 69, start = 70, samplerLoop = 71, samplerLayer = 72, samplerAutoFreq = 73,
        damp = 74, feedback = 75, delay = 76, reso = 77, svfMode = 78, drive = 79, wet = 80, wsMode = 81,
        noiseWaveform = 82, lfoWaveform = 83, soloMode = 84, pitchCalib = 85, dcLevel = 86,
        midiModFactor = 87, attack = 88, decay = 89, sustain = 90, sustainLvl = 91, release = 92,
        targetA = 93, targetDR = 94, loop = 95, invert = 96, sustainHold = 97, inGain = 98, inBias = 99,
        vel = 109, waveTable = 110, nrWaves = 111, outCh = 112, wantMidiNote = 113, flashEn = 118,
        globalDelayEn = 120, globalReverbEn = 121,
        grSample = 134, grLevel = 135, grGrainDur = 136, grNrGrains = 137, grSpread = 138, grSpeed = 139,
        grRandom = 140, grfreq = 141, grfreqFine = 142, tune = 143, inToggle = 144,
        scalingModParam = 145, scalingModTarget = 146, rotMinMax = 147, loadEn = 148, rateEn = 149,
        samplerTuneFreq = 150, mtqRootFreq = 152, mtqRootFreqFine = 153, mtqScale = 154,
        stepSeqGate1 = 155, stepSeqGate2 = 156, samplerMultiChMode = 157, outCh8 = 158,
        vstFileOrId = 159, vstProgramNum = 160, bcrBits = 161, bcrRate = 162, xfade = 163,
        efAttack = 164, efRelease = 165, efThresh = 166, buDest = 167, buSrc = 168, sdDelay = 169,
        msampStart = 170, msampLength = 171, msampXfade = 172, msampFreq = 173, msampTune = 174,
        msampLoop = 175, msampAuto = 176, arpStep = 177, arpLength = 178, arpRatio = 179,
        arpRandom = 180, pmmPower = 181, pmmTension = 182, dyDelayLen = 187, grLive = 188,
        grDub = 189, grBlend = 190, grPan = 191, grPanRand = 192, loRatio = 193, loDetune = 194,
        envGroup = 195, loGroup = 196, rvReverbMix = 197, rvReverbDecay = 198, rvReverbPre = 199,
        rvReverbWidth = 200, dyDelayMix = 201, dyDelayDrv = 202, dyDelayFb = 203, grText = 204,
        grWin = 205, mmCC = 206, mmCH = 207, inRouteTo = 208, vaAudioAtt = 209, vaControlAtt = 210,
        // The largest id. A new id above it needs kNumChunkIds raised to match, or it falls
        // outside the id-indexed tables.
        vaGain = 211, stepSeqFrom = 212, stepSeqDivFactor = 213
    };
}

// "ugType__" for 45; the empty string outside 0..213. Any thread.
const char* chunkName (int id) noexcept;
} // namespace sonavor
