// The block function, the route rebuild, the per-slot function and the shared buses.
#include "engine/Sonavor.h"

#include "engine/Catalog.h"
#include "engine/ProcessExit.h"
#include "engine/SampleVector.h"
#include "engine/WideVectors.h"
#include "engine/modules/BusModule.h"
#include "engine/modules/LevelModules.h"

#if SONAVOR_WIDE_VECTORS
    #include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <chrono>
#include <thread>

namespace sonavor
{
namespace
{
    float sanitiseSampleRate (double rateHz) noexcept
    {
        if (std::isnan (rateHz))
            return 44100.0f;
        return (float) std::min (rateHz, 192000.0);
    }

    // Blocks that have not come for this long have stopped (a device's block is a few
    // milliseconds; a loaded machine may hold one back for tens).
    constexpr double kBlocksStoppedSeconds = 0.1;
} // namespace

Sonavor::Sonavor (ProcessorFactory factory)
    : patchModel (std::make_unique<PatchModel>()),
      rendered (patchModel.get()),
      context { *patchModel, macroLevels },
      processorFactory (factory),
      processors (factory (context))
{
    busModule = dynamic_cast<BusModule*> (processors[ModuleType::BUS].get());
    outputModule = dynamic_cast<OutputModule*> (processors[ModuleType::OUT].get());
    routeFadeIndex.resize (kMaxRoutes);
    previousFadeIndex.resize (kMaxRoutes);
    routeRoles.resize (kMaxRoutes);
    nextRouteOfTarget.resize (kMaxRoutes);
    routeGains.resize (kMaxRoutes);
    slotRoutes.resize (kMaxRoutes);
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        resetSlot (slot);
        for (int t = 0; t < kNumTargets; ++t)
            slotState[(size_t) slot].countdowns[(size_t) t] = (float) catalog::targetUpdateInterval (t);
    }
    for (int i = 0; i < 2; ++i)
        workers[(size_t) i] = std::make_unique<SonavorThread> (i, this, i + 1);
}

Sonavor::~Sonavor() { stopWorkers(); }

//==============================================================================
// Patch operations

void Sonavor::resetSlot (int slot)
{
    if (! isSlot (slot))
        return;
    const int oldType = patchModel->ugType[slot];
    if (isModuleType (oldType))
        processors[(size_t) oldType]->releaseResources (slot);
    patchModel->ugType[slot] = kNoModule;
    patchModel->resetSlotFields (slot);
    for (auto& p : processors)
        p->resetSlot (slot);
}

void Sonavor::setType (int slot, int type)
{
    if (! isSlot (slot) || ! (isModuleType (type) || type == kNoModule))
        return;
    patchModel->ugType[slot] = type;
    if (isModuleType (type))
        processors[(size_t) type]->typeAssigned (slot);
}

void Sonavor::prepareType (int type)
{
    if (isModuleType (type))
        processors[(size_t) type]->prepareType();
}

bool Sonavor::setParameter (int slot, std::string_view id, int index, double value)
{
    const int type = getType (slot);
    return isModuleType (type) && processors[(size_t) type]->setParameter (slot, id, index, value);
}

std::optional<double> Sonavor::getParameter (int slot, std::string_view id, int index) const
{
    const int type = getType (slot);
    if (! isModuleType (type))
        return {};
    return processors[(size_t) type]->getParameter (slot, id, index);
}

void Sonavor::setMacroLevel (int macro, float level) noexcept
{
    if (macro >= 0 && macro < kNumMacros)
        macroLevels[(size_t) macro] = std::clamp (level, -1.0f, 1.0f);
}

float Sonavor::getMacroLevel (int macro) const noexcept
{
    return macro >= 0 && macro < kNumMacros ? macroLevels[(size_t) macro].get() : 0.0f;
}

int Sonavor::shownRouteCount (int target, int slot) const noexcept
{
    return isTarget (target) && isSlot (slot) ? shownRouteCounters[(size_t) slot][(size_t) target].get() : 0;
}

bool Sonavor::isModulated (int slot, int target) const noexcept
{
    return isTarget (target) && isSlot (slot) && slotState[(size_t) slot].modulatedFlags[(size_t) target].get() != 0;
}

const float* Sonavor::scopeChannel (int channel) const noexcept
{
    if (channel < 0 || channel >= kNumIoChannels || scopeStorage.empty())
        return nullptr;
    return scopeStorage.data() + (size_t) channel * (size_t) allocatedSize;
}

const float* Sonavor::modulationInput (int slot, int target) const noexcept
{
    if (! isSlot (slot) || ! isTarget (target) || allocatedSize == 0)
        return nullptr;
    return modulationStorage.data() + ((size_t) slot * kNumTargets + (size_t) target) * (size_t) allocatedSize;
}

const float* Sonavor::lastSlotOutput (int slot, int channel) const noexcept
{
    if (! isSlot (slot) || channel < 0 || channel >= kMaxOutputs || allocatedSize == 0)
        return nullptr;
    return outputStorage[(size_t) (1 - currentSet)].data()
           + ((size_t) slot * kMaxOutputs + (size_t) channel) * (size_t) allocatedSize;
}

//==============================================================================
// Device start and stop

void Sonavor::setBufferSize (int blockSize, double sampleRateHz)
{
    stopWorkers();
    const juce::ScopedLock engineHeld (engineLock);

    sampleRate = sanitiseSampleRate (sampleRateHz);
    for (auto& p : processors)
        for (int slot = 0; slot < kNumSlots; ++slot)
            p->setSampleRate (slot, sampleRate);
    for (int slot = 0; slot < kNumSlots; ++slot)
        for (int t = 0; t < kNumTargets; ++t)
            slotState[(size_t) slot].countdowns[(size_t) t] = (float) catalog::targetUpdateInterval (t);

    juce::Logger::writeToLog (juce::String::formatted ("Sonavor::setBufferSize: changing buffer size from %d to %d",
                                                       getBufferSize(), blockSize));
    blockSize = std::max (blockSize, 1);
    const auto n = (size_t) blockSize;
    for (auto& set : outputStorage)
        set.assign ((size_t) kNumSlots * kMaxOutputs * n, 0.0f);
    for (auto& state : slotState)
        state.channelsInUse = {};
    completeChannels.fill (~std::uint32_t { 0 });
    modulationStorage.assign ((size_t) kNumSlots * kNumTargets * n, 0.0f);
    scopeStorage.assign ((size_t) kNumIoChannels * n, 0.0f);
    busStorage.assign ((size_t) kNumBuses * kBusChannels * n, 0.0f);
    mixStorage.assign ((size_t) kNumIoChannels * n, 0.0f);
    mixChannelsInUse = 0;
    allocatedSize = blockSize;
    modulationPointers.resize ((size_t) kNumSlots * kNumTargets);
    for (int slot = 0; slot < kNumSlots; ++slot)
        for (int t = 0; t < kNumTargets; ++t)
            modulationPointers[(size_t) (slot * kNumTargets + t)] = modulationBuffer (slot, t);
    outputPointers.resize ((size_t) 2 * kNumSlots * kMaxOutputs);
    for (int set = 0; set < 2; ++set)
        for (int slot = 0; slot < kNumSlots; ++slot)
            for (int c = 0; c < kMaxOutputs; ++c)
                outputPointers[((size_t) set * kNumSlots + (size_t) slot) * kMaxOutputs + (size_t) c] = outputChannel (set, slot, c);
    for (auto& p : processors)
        for (int slot = 0; slot < kNumSlots; ++slot)
            p->prepare (slot, blockSize);

    // The slots of an interrupted cycle would read buffers that no longer exist.
    pendingSlots.store (0);
    unfinishedSlots.store (0);
    bufferSize.store (blockSize, std::memory_order_release);

    for (int i = 0; i < workerCount; ++i)
    {
        workers[(size_t) i]->setBlockSize (blockSize);
        workers[(size_t) i]->startThread (juce::Thread::Priority::highest);
    }
    started.store (true);
}

void Sonavor::stopWorkers()
{
    started.store (false);
    for (auto& w : workers)
    {
        if (w->isThreadRunning())
        {
            // A worker leaves at its next check, after the slot it is processing. Killing
            // it inside a slot could leave that slot's lock held and the cycle's count
            // unfinished, so a slow worker gets a longer grace before the forced stop.
            w->signalThreadShouldExit();
            w->notify();
            if (! w->waitForThreadToExit (10))
            {
                juce::Logger::writeToLog (juce::String::formatted ("worker thread %d slow to stop", w->getIndex()));
                w->stopThread (1000);
            }
        }
        w->clearIdle();
    }
    // With no worker running, only the slots still pending are unfinished; the next
    // block's drain takes them.
    const juce::ScopedLock engineHeld (engineLock);
    unfinishedSlots.store (std::popcount (pendingSlots.load()));
}

bool Sonavor::workersReady() const noexcept
{
    for (int i = 0; i < workerCount; ++i)
        if (! workers[(size_t) i]->isIdle())
            return false;
    return true;
}

bool Sonavor::workersRunning() const noexcept
{
    if (workerCount == 0)
        return started.load();
    for (int i = 0; i < workerCount; ++i)
        if (! workers[(size_t) i]->isThreadRunning())
            return false;
    return true;
}

//==============================================================================
// The block function

void Sonavor::process (int selectedSlot, const float* const* inputs, int numInputs, float* const* outputs,
                       int numOutputs, int numSamples) noexcept
{
    const juce::ScopedTryLock engineHeld (engineLock);
    if (! engineHeld.isLocked())
    {
        skippedBlocks.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    lastBlockTicks.store (juce::Time::getHighResolutionTicks(), std::memory_order_relaxed);
    // Filter and delay tails decay into denormals, which cost a hundred times a normal
    // multiply: flush them on every thread that processes slots.
    const juce::ScopedNoDenormals noDenormals;

    const int n = numSamples;
    if (n != getBufferSize())
        terminateProcess (ExitStatus::blockLengthMismatch);
    if (numOutputs < 6)
        terminateProcess (ExitStatus::tooFewOutputs);
    if (numInputs < 2)
        terminateProcess (ExitStatus::tooFewInputs);
    // The mix starts silent; only the channels the last block added to need clearing.
    for (int c = 0; c < kNumIoChannels; ++c)
        if ((mixChannelsInUse >> c) & 1u)
            std::fill_n (mixStorage.data() + (size_t) c * (size_t) n, n, 0.0f);
    mixChannelsInUse = 0;

    // Step 3: take the slots nobody has taken yet, then wait for those still running.
    drainPendingSlots (n);
    awaitRunningSlots();
    copyShownRouteCounters();

    // Step 5 (before the latch of step 4, which only prepares the next cycle): the
    // outputs of the cycle that has just finished, by the patch it was processed with.
    mixOutputs (numOutputs, n);

    // A preset switch: the finished cycle is the old patch's last, which fades out;
    // the next cycle is the new patch's first, from silence. Each output fades in over
    // its own first block that sounds: a chain of modules reaches the outputs a block
    // later for every module it passes, so one output may start sounding blocks after
    // another, and would step in at full level after a fade-in common to all.
    bool fadeOut = false;
    std::uint32_t fadeInChannels = 0;
    const int stage = switchStage.load (std::memory_order_acquire);
    if (stage == kSpareReady && spareFitsDevice())
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        takeSpare();
        switchTicks.store (juce::Time::getHighResolutionTicks() - t0, std::memory_order_relaxed);
        fadeOut = true;
        switchStage.store (kSpareTaken, std::memory_order_release);
    }
    else if (stage == kReturnToOwn)
    {
        // This engine's patch holds the spare's values now: the same routes, the same sound.
        rendered = patchModel.get();
        context.renderPatch (*rendered);
        switchStage.store (kBackOnOwn, std::memory_order_release);
    }
    if (! fadeOut && fadeInBlocksLeft > 0)
    {
        --fadeInBlocksLeft;
        fadeInChannels = soundingMixChannels (fadeInWaiting, n);
        fadeInWaiting &= ~fadeInChannels;
        if (fadeInWaiting == 0)
            fadeInBlocksLeft = 0;
    }

    auto& patch = *rendered;
    for (int s = 0; s < kNumSlots; ++s)
    {
        const int type = patch.ugType[s];
        if (isModuleType (type))
            processors[(size_t) type]->beginCycle (s);
    }

    for (int s = 0; s < kNumSlots; ++s)
    {
        const int type = patch.ugType[s];
        if (isModuleType (type) && patch.isProcessed (s))
            processors[(size_t) type]->feedInputs (s, inputs, numInputs, n);
    }

    if (selectedSlot >= 0 && selectedSlot < kNumSlots)
    {
        // A slot the screen has just selected may have left out outputs nothing read.
        completeOutputs (currentSet, selectedSlot, ~std::uint32_t { 0 });
        for (int c = 0; c < kNumIoChannels; ++c)
            std::copy_n (outputChannel (currentSet, selectedSlot, c), n,
                         scopeStorage.data() + (size_t) c * (size_t) n);
    }

    currentSet = 1 - currentSet;
    rebuildRoutes();
    // The routes of the next cycle read the outputs of the cycle just finished: a route
    // that reads an output nobody read before finds it as if it had always been computed.
    for (int s = 0; s < kNumSlots; ++s)
        if ((readOutputs[(size_t) s] & ~completeChannels[(size_t) s]) != 0)
            completeOutputs (1 - currentSet, s, readOutputs[(size_t) s]);
    cycleSelectedSlot = selectedSlot;

    if (workersRunning())
    {
        std::uint64_t mask = 0;
        for (int s = 0; s < kNumSlots; ++s)
        {
            const int type = patch.ugType[s];
            if (type != ModuleType::BUS && type != kNoModule)
                mask |= std::uint64_t { 1 } << s;
        }
        cycleTimed.store (cyclesUntilTimed == 0, std::memory_order_relaxed);
        cyclesUntilTimed = cyclesUntilTimed == 0 ? kTimedCycleStride - 1 : cyclesUntilTimed - 1;
        unfinishedSlots.store (std::popcount (mask), std::memory_order_relaxed);
        pendingSlots.store (mask, std::memory_order_release);
        for (int i = 0; i < workerCount; ++i)
            workers[(size_t) i]->notify();
    }

    processBuses (n);

    for (int c = 0; c < numOutputs; ++c)
    {
        if (outputs[c] == nullptr)
            terminateProcess (ExitStatus::missingOutputChannel);
        if (c < kNumIoChannels && ((mixChannelsInUse >> c) & 1u) != 0)
        {
            const float* mix = mixStorage.data() + (size_t) c * (size_t) n;
            float* out = outputs[c];
            using namespace samples;
            forBlock (
                n, [&] (int j) { store (out + j, clamp (load (mix + j), splat (-1.0f), splat (1.0f))); },
                [&] (int j) { out[j] = std::clamp (mix[j], -1.0f, 1.0f); });
            // The switch's fades: linear over the block, reaching 0 on the old patch's
            // last sample and 1 on the last sample of the output's first sounding block.
            if (fadeOut)
                for (int j = 0; j < n; ++j)
                    out[j] *= (float) (n - 1 - j) / (float) n;
            else if (((fadeInChannels >> c) & 1u) != 0)
                for (int j = 0; j < n; ++j)
                    out[j] *= (float) (j + 1) / (float) n;
        }
        else
        {
            std::fill_n (outputs[c], n, 0.0f);  // a silent mix channel: +0 throughout
        }
    }
}

void Sonavor::mixOutputs (int numOutputs, int n) noexcept
{
    const auto& patch = *rendered;
    const int mixChannels = std::min (numOutputs, kNumIoChannels);
    for (int s = 0; s < kNumSlots; ++s)
    {
        if (patch.ugType[s] != ModuleType::OUT || ! patch.isProcessed (s))
            continue;
        // A channel whose samples are all +0 adds nothing: the mix is never -0, so
        // adding +0 leaves every sample as it is.
        const std::uint32_t sounding = outputModule != nullptr ? outputModule->soundingChannels (s) : ~std::uint32_t { 0 };
        for (int c = 0; c < mixChannels; ++c)
        {
            if (((sounding >> c) & 1u) == 0)
                continue;
            mixChannelsInUse |= std::uint32_t { 1 } << c;
            const float* src = outputChannel (currentSet, s, c);
            float* mix = mixStorage.data() + (size_t) c * (size_t) n;
            using namespace samples;
            forBlock (
                n, [&] (int j) { store (mix + j, load (mix + j) + clamp (load (src + j), splat (-1.0f), splat (1.0f))); },
                [&] (int j) { mix[j] += std::clamp (src[j], -1.0f, 1.0f); });
        }
    }
}

std::uint32_t Sonavor::soundingMixChannels (std::uint32_t among, int n) const noexcept
{
    std::uint32_t sounding = 0;
    for (int c = 0; c < kNumIoChannels; ++c)
        if (((among & mixChannelsInUse) >> c) & 1u)
        {
            const float* mix = mixStorage.data() + (size_t) c * (size_t) n;
            for (int j = 0; j < n; ++j)
                if (mix[j] != 0.0f)
                {
                    sounding |= std::uint32_t { 1 } << c;
                    break;
                }
        }
    return sounding;
}

// Completion scheme. Slots are claimed by clearing their bit in one atomic mask (the
// lowest set bit first), so taking a slot never waits on anybody. unfinishedSlots counts
// the slots of the cycle that have been set pending and not yet finished; the thread that
// finishes a slot decrements it with release order. After its own drain the audio thread
// has nothing left to claim, so any slot still counted is inside processSlot on a worker:
// awaitRunningSlots spins for at most the duration of one slot before collecting outputs.
void Sonavor::drainPendingSlots (int numSamples) noexcept
{
    int slot = claimPendingSlot();
    if (slot < 0)
        return;
    // One clock read per claim in a timed cycle: the slots of a claim share the time since
    // the previous read on this thread, which is their processing plus the claim itself.
    const bool timed = cycleTimed.load (std::memory_order_relaxed);
    auto last = timed ? juce::Time::getHighResolutionTicks() : 0;
    for (; slot >= 0; slot = claimPendingSlot())
    {
        // A type that computes several slots together takes the other pending slots of
        // its type with this one.
        std::array<int, kMaxBatch> batch { slot };
        int count = 1;
        const int type = rendered->ugType[slot];
        if (isModuleType (type))
            count += claimPendingSlotsOfType (type, batch.data() + 1,
                                              std::min (processors[(size_t) type]->batchWidth(), kMaxBatch) - 1);
        if (count == 1)
            processSlot (slot, numSamples);
        else
            processSlots (batch.data(), count, type, numSamples);

        if (timed)
        {
            const auto now = juce::Time::getHighResolutionTicks();
            for (int i = 0; i < count; ++i)
            {
                auto& ticks = slotState[(size_t) batch[(size_t) i]].ticks;
                ticks.store (ticks.load (std::memory_order_relaxed) + (now - last) * kTimedCycleStride / count,
                             std::memory_order_relaxed);
            }
            last = now;
        }
        unfinishedSlots.fetch_sub (count, std::memory_order_release);
    }
}

int Sonavor::claimPendingSlotsOfType (int type, int* slots, int maxCount) noexcept
{
    if (maxCount <= 0)
        return 0;
    auto mask = pendingSlots.load (std::memory_order_acquire);
    for (;;)
    {
        std::uint64_t taken = 0;
        int count = 0;
        for (auto rest = mask; rest != 0 && count < maxCount; rest &= rest - 1)
        {
            const int s = std::countr_zero (rest);
            if (rendered->ugType[s] == type)
            {
                taken |= std::uint64_t { 1 } << s;
                slots[count++] = s;
            }
        }
        if (taken == 0)
            return 0;
        if (pendingSlots.compare_exchange_weak (mask, mask & ~taken, std::memory_order_acq_rel, std::memory_order_acquire))
            return count;
    }
}

int Sonavor::claimPendingSlot() noexcept
{
    auto mask = pendingSlots.load (std::memory_order_acquire);
    while (mask != 0)
    {
        const int slot = std::countr_zero (mask);
        if (pendingSlots.compare_exchange_weak (mask, mask & ~(std::uint64_t { 1 } << slot),
                                                std::memory_order_acq_rel, std::memory_order_acquire))
            return slot;
    }
    return -1;
}

void Sonavor::finishCycleInFlight() noexcept
{
    const auto cancelled = pendingSlots.exchange (0, std::memory_order_acq_rel);
    unfinishedSlots.fetch_sub (std::popcount (cancelled), std::memory_order_acq_rel);
    awaitRunningSlots();
    // The next block mixes this cycle's OUT buffers and the next cycle reads every slot's
    // buffers as inputs. A cancelled slot's buffer still holds what it wrote two cycles
    // ago, and a finished one the patch being replaced: silence them all, so the next
    // patch starts from silence and hears nothing of this one.
    for (auto& set : outputStorage)
        std::fill (set.begin(), set.end(), 0.0f);
    for (auto& state : slotState)
        state.channelsInUse = {};
    completeChannels.fill (~std::uint32_t { 0 });
}

void Sonavor::silenceSlotOutputs() noexcept
{
    // Only the channels that may hold something: the others are zero already.
    for (int set = 0; set < 2; ++set)
        for (int slot = 0; slot < kNumSlots; ++slot)
        {
            auto& inUse = slotState[(size_t) slot].channelsInUse[(size_t) set];
            for (int c = 0; c < inUse; ++c)
                std::fill_n (outputChannel (set, slot, c), allocatedSize, 0.0f);
            inUse = 0;
        }
}

//==============================================================================
// Preset switching

Sonavor& Sonavor::prepareSpare()
{
    if (spare == nullptr)
        spare = std::make_unique<Sonavor> (processorFactory);
    // The spare's processors are prepared for the device this engine runs, so that what
    // they hold can be rendered here as it is. Before the first device start there is
    // nothing to prepare for.
    const int blockSize = getBufferSize();
    if (blockSize > 0 && (spareBlockSize != blockSize || spareSampleRate != sampleRate))
    {
        for (auto& p : spare->processors)
            for (int slot = 0; slot < kNumSlots; ++slot)
            {
                p->setSampleRate (slot, sampleRate);
                p->prepare (slot, blockSize);
            }
        spare->sampleRate = sampleRate;
        spareBlockSize = blockSize;
        spareSampleRate = sampleRate;
    }
    return *spare;
}

bool Sonavor::spareFitsDevice() const noexcept
{
    return spareBlockSize == allocatedSize && spareSampleRate == sampleRate;
}

void Sonavor::clearSpare()
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        spare->resetSlot (slot);
}

void Sonavor::takeSpare() noexcept
{
    for (int type = 0; type < kNumModuleTypes; ++type)
        processors[(size_t) type]->exchangePatchState (*spare->processors[(size_t) type]);
    for (int macro = 0; macro < kNumMacros; ++macro)
        macroLevels[(size_t) macro] = spare->macroLevels[(size_t) macro].get();
    rendered = spare->patchModel.get();
    context.renderPatch (*rendered);
    // The new patch starts from silence: no slot reads what the old one wrote, and the
    // routes of the old patch are forgotten rather than faded (their targets belong to
    // records that have just left).
    silenceSlotOutputs();
    // Silent buffers are whole: nothing is left to fill in from the old patch's block.
    completeChannels.fill (~std::uint32_t { 0 });
    routesResetRequest.store (1);
    fadeInBlocksLeft = kFadeInWaitBlocks;
    fadeInWaiting = kAllMixChannels;
}

bool Sonavor::awaitSwitchStage (int from, int to) const
{
    // The next block takes the stage on. Blocks that stop coming (the device stopped
    // or is being restarted), or that keep declining it (the device changed under the
    // spare), end the wait; the caller then finishes under the engine lock.
    const auto start = juce::Time::getHighResolutionTicks();
    for (;;)
    {
        const int stage = switchStage.load (std::memory_order_acquire);
        if (stage == to)
            return true;
        jassert (stage == from);
        const auto now = juce::Time::getHighResolutionTicks();
        if (now - lastBlockTicks.load (std::memory_order_relaxed) > juce::Time::secondsToHighResolutionTicks (kBlocksStoppedSeconds)
            || now - start > juce::Time::secondsToHighResolutionTicks (1.0))
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (250));
    }
}

void Sonavor::switchToSpare()
{
    std::array<int, kNumSlots> oldTypes;
    for (int slot = 0; slot < kNumSlots; ++slot)
        oldTypes[(size_t) slot] = patchModel->ugType[slot];

    // Blocks are running when one ran lately: the block function takes the spare in.
    // Otherwise (no device, or it is stopped) nothing renders and the switch is made
    // here under the engine lock, as it is when the device stops in the middle.
    const auto sinceBlock = juce::Time::getHighResolutionTicks() - lastBlockTicks.load (std::memory_order_relaxed);
    const bool blocksRunning = started.load() && sinceBlock < juce::Time::secondsToHighResolutionTicks (kBlocksStoppedSeconds);
    bool taken = false;
    if (blocksRunning)
    {
        switchStage.store (kSpareReady, std::memory_order_release);
        taken = awaitSwitchStage (kSpareReady, kSpareTaken);
    }
    if (! taken)
    {
        const juce::ScopedLock engineHeld (engineLock);
        int expected = kSpareReady;
        if (! blocksRunning || switchStage.compare_exchange_strong (expected, kNoSwitch))
        {
            finishCycleInFlight();
            prepareSpare();  // the device may have changed since the spare was built
            takeSpare();
            patchModel->copyFrom (*spare->patchModel);
            rendered = patchModel.get();
            context.renderPatch (*rendered);
            switchStage.store (kNoSwitch, std::memory_order_release);
        }
        else
        {
            taken = true;  // the block function took it just before the lock
        }
    }
    if (taken)
    {
        // The block function renders the spare's patch: bring this engine's patch to the
        // same values, then let it render from there again.
        patchModel->copyFrom (*spare->patchModel);
        switchStage.store (kReturnToOwn, std::memory_order_release);
        if (! awaitSwitchStage (kReturnToOwn, kBackOnOwn))
        {
            const juce::ScopedLock engineHeld (engineLock);
            int expected = kReturnToOwn;
            if (switchStage.compare_exchange_strong (expected, kBackOnOwn))
            {
                rendered = patchModel.get();
                context.renderPatch (*rendered);
            }
        }
        switchStage.store (kNoSwitch, std::memory_order_release);
    }

    // The spare holds the old patch's records now: free what they own here. Its patch
    // names the old types again, so that each slot releases what its type built.
    for (int slot = 0; slot < kNumSlots; ++slot)
        spare->patchModel->ugType[slot] = oldTypes[(size_t) slot];
    clearSpare();
}

// The route counters are non-zero only for the targets in each slot's modulated list, so
// the shown copy changes only there and where the previous copy held counters.
void Sonavor::copyShownRouteCounters() noexcept
{
    for (int s = 0; s < kNumSlots; ++s)
    {
        auto& state = slotState[(size_t) s];
        auto& shown = shownRouteCounters[(size_t) s];
        for (int i = 0; i < state.shownCount; ++i)
            shown[state.shownTargets[(size_t) i]] = 0;
        for (int i = 0; i < state.modulatedCount; ++i)
        {
            const int t = state.modulatedTargets[(size_t) i];
            shown[(size_t) t] = state.routeCounters[(size_t) t];
            state.shownTargets[(size_t) i] = (std::uint8_t) t;
        }
        state.shownCount = state.modulatedCount;
    }
}

void Sonavor::awaitRunningSlots() const noexcept
{
    for (int spins = 0; unfinishedSlots.load (std::memory_order_acquire) > 0; ++spins)
        if (spins > 64)
            std::this_thread::yield();
}

//==============================================================================
// Route rebuild

void Sonavor::resetTarget (int slot, int target) noexcept
{
    applyTarget (slot, target, true, 0.0f);
}

void Sonavor::rebuildRoutes() noexcept
{
    auto& patch = *rendered;
    const bool forgetPrevious = routesResetRequest.exchange (0) != 0;

    // The modulated lists name exactly the (slot, target) pairs whose counters and flags
    // were set in the cycle that has just finished.
    for (auto& state : slotState)
    {
        for (int i = 0; i < state.modulatedCount; ++i)
        {
            const int t = state.modulatedTargets[(size_t) i];
            state.routeCounters[(size_t) t] = 0;
            state.modulatedFlags[(size_t) t] = 0;
        }
        state.modulatedCount = 0;
    }

    // Unless a routing field has been written since, the table built last time is what
    // enumerating the patch again would give; when it also holds no route that is still
    // fading out, the next table would be the same in every route, fade and flash.
    const auto revision = RoutingRevision::current();
    if (! forgetPrevious && revision == builtRevision && builtTableSettled)
        return;
    builtRevision = revision;

    currentTable = 1 - currentTable;
    auto& table = tables[(size_t) currentTable];
    const auto& previous = tables[(size_t) (1 - currentTable)];
    table.clear();
    const int previousCount = forgetPrevious ? 0 : previous.size();
    if (forgetPrevious)
        fades.clear();

    ++rebuildStamp;
    for (int i = 0; i < kNumSlots && ! table.full(); ++i)
    {
        const int destType = patch.ugType[i];
        if (destType == kNoModule || ! isModuleType (destType) || patch.active[i] == 0)
            continue;
        // The destination's targets that accept modulation, in the catalog's order.
        std::array<int, kNumTargets> received;
        int numReceived = 0;
        const auto& receive = patch.modParam[i];
        for (int t : catalog::targetsOfType (destType))
            if (receive[t] != 0)
                received[(size_t) numReceived++] = t;
        if (numReceived == 0)
            continue;
        for (int k = 0; k < kNumSlots; ++k)
        {
            if (k == i || patch.ovrr[i][k] == 0 || patch.active[k] == 0)
                continue;
            const int sourceType = patch.ugType[k];
            if (! isModuleType (sourceType))
                continue;
            const int outputs = catalog::outputCount (sourceType);
            for (int m = 0; m < outputs; ++m)
            {
                const auto& send = patch.modTarget[k][m];
                for (int r = 0; r < numReceived; ++r)
                    if (const int t = received[(size_t) r]; send[t] != 0)
                        table.add ({ t, i, k, m, 1.0f });
            }
        }
    }

    // The fade records of the previous table's routes, found at its rebuild: the map has
    // not moved a record since, so an unchanged route needs no search.
    std::swap (routeFadeIndex, previousFadeIndex);
    for (int r = 0; r < table.size(); ++r)
    {
        const auto& route = table[r];
        const bool same = r < previousCount && previous[r].key() == route.key() && previousFadeIndex[(size_t) r] >= 0;
        const int index = same ? previousFadeIndex[(size_t) r] : fades.findOrInsert (route.key());
        routeFadeIndex[(size_t) r] = index;
        if (index < 0)
            continue;
        auto& fade = fades.at (index);
        // A route that was fading out (or has faded) in the previous cycle comes back from 0.
        const bool carriedOver = fade.lastRebuild == rebuildStamp - 1 && fade.state == FadeState::fadingIn;
        if (! carriedOver)
        {
            fade.state = FadeState::fadingIn;
            fade.level = 0.0f;
            if (patch.flashEn != 0)
            {
                patch.flashCounter[route.destination] = 2;
                patch.flashCounter[route.source] = 2;
            }
        }
        fade.lastRebuild = rebuildStamp;
    }

    // An erase moves records, after which only a search finds them.
    bool recordsMoved = false;
    const int enumerated = table.size();
    for (int r = 0; r < previousCount; ++r)
    {
        const auto route = previous[r];
        const int index = recordsMoved ? fades.find (route.key()) : previousFadeIndex[(size_t) r];
        if (index < 0)
            continue;
        auto& fade = fades.at (index);
        if (fade.lastRebuild == rebuildStamp)
            continue;
        if (fade.state != FadeState::idle && table.add (route))
        {
            fade.state = FadeState::fadingOut;
            fade.lastRebuild = rebuildStamp;
            routeFadeIndex[(size_t) table.size() - 1] = index;
        }
        else
        {
            // Faded out (or no room left to fade): the target returns to its unmodulated state.
            fades.erase (route.key());
            recordsMoved = true;
            resetTarget (route.destination, route.target);
        }
    }

    if (recordsMoved)
        for (int r = 0; r < table.size(); ++r)
            routeFadeIndex[(size_t) r] = fades.find (table[r].key());
    indexRoutesByDestination();
    // Routes fading out leave at the next rebuild, which must then run.
    builtTableSettled = table.size() == enumerated;
}

void Sonavor::indexRoutesByDestination() noexcept
{
    const auto& patch = *rendered;
    const auto& table = tables[(size_t) currentTable];
    slotRouteBegin.fill (0);
    for (int r = 0; r < table.size(); ++r)
        ++slotRouteBegin[(size_t) table[r].destination + 1];
    for (int s = 0; s < kNumSlots; ++s)
        slotRouteBegin[(size_t) s + 1] += slotRouteBegin[(size_t) s];
    std::array<int, kNumSlots> fill {};
    readOutputs.fill (0);
    for (int r = 0; r < table.size(); ++r)
    {
        readOutputs[(size_t) table[r].source] |= std::uint32_t { 1 } << table[r].sourceOutput;
        const int d = table[r].destination;
        slotRoutes[(size_t) (slotRouteBegin[(size_t) d] + fill[(size_t) d]++)] = r;
    }

    // Which route of a slot's list is the first and which the last to reach its target:
    // the first starts the target's sum and the last finishes it, in the same pass.
    std::array<int, kNumTargets> lastRoute;
    std::array<int, kNumTargets> owner;
    owner.fill (-1);
    for (int s = 0; s < kNumSlots; ++s)
    {
        const int begin = slotRouteBegin[(size_t) s], end = slotRouteBegin[(size_t) s + 1];
        for (int idx = begin; idx < end; ++idx)
        {
            const int t = table[slotRoutes[(size_t) idx]].target;
            routeRoles[(size_t) idx] = owner[(size_t) t] != s ? kFirstRoute : 0;
            owner[(size_t) t] = s;
            lastRoute[(size_t) t] = idx;
        }
        for (int idx = begin; idx < end; ++idx)
            if (lastRoute[(size_t) table[slotRoutes[(size_t) idx]].target] == idx)
                routeRoles[(size_t) idx] |= kLastRoute;
        // Each target's routes as a chain in list order, so that its sum is built in one pass.
        for (int idx = end - 1; idx >= begin; --idx)
        {
            const int t = table[slotRoutes[(size_t) idx]].target;
            nextRouteOfTarget[(size_t) idx] = (routeRoles[(size_t) idx] & kLastRoute) != 0 ? -1 : lastRoute[(size_t) t];
            lastRoute[(size_t) t] = idx;
        }
        // The gains: the scalings are routing fields, so a table that is not rebuilt keeps
        // the products of the values they still hold.
        for (int idx = begin; idx < end; ++idx)
        {
            const auto& route = table[slotRoutes[(size_t) idx]];
            const int t = route.target;
            routeGains[(size_t) idx] = patch.scalingModParam[s][t] * patch.scalingModTarget[route.source][route.sourceOutput][t]
                                       * route.depth * catalog::targetScale (t);
        }
    }
}

//==============================================================================
// The per-slot function

void Sonavor::applyTarget (int slot, int target, bool force, float x) noexcept
{
    if (! isSlot (slot) || ! isTarget (target))
        return;
    if (! force)
    {
        float& countdown = slotState[(size_t) slot].countdowns[(size_t) target];
        if (countdown > 1.0f)
        {
            countdown -= 1.0f;
            return;
        }
        countdown = (float) catalog::targetUpdateInterval (target);
    }
    processors[(size_t) catalog::targetOwner (target)]->applyTarget (slot, target, force, x);
}

namespace
{
    // The clamped modulation: -1..1, and -1 for a sum that is not a number.
    inline float clampModulation (float v) noexcept { return v != v ? -1.0f : std::min (std::max (v, -1.0f), 1.0f); }

    // The modulation's clamp, -1..1 with -1 for not a number, lane by lane: the sample
    // vectors' clampNanLow, and with AVX2 its eight-lane form in one step.
#if SONAVOR_WIDE_VECTORS
    // Inlined into the AVX2 callers only.
    SONAVOR_WIDE void clampWide (LaneFloats<8>::Type& x) noexcept
    {
        x = (LaneFloats<8>::Type) _mm256_min_ps (_mm256_max_ps ((__m256) x, _mm256_set1_ps (-1.0f)), _mm256_set1_ps (1.0f));
    }
#endif
    template <int kLanes>
    [[gnu::always_inline]] inline void clampLanes (typename LaneFloats<kLanes>::Type& x) noexcept
    {
#if SONAVOR_WIDE_VECTORS
        if constexpr (kLanes == 8)
        {
            clampWide (x);
            return;
        }
#endif
        float lanes[kLanes];
        std::memcpy (lanes, &x, sizeof (lanes));
        for (int q = 0; q < kLanes; q += samples::kWidth)
            samples::store (lanes + q, samples::clampNanLow (samples::load (lanes + q), samples::splat (-1.0f), samples::splat (1.0f)));
        std::memcpy (&x, lanes, sizeof (lanes));
    }

    // Routes at full level summed into their target: the first route of the target starts
    // the sum (0 + contribution, as adding into a cleared sum gives), each further one adds
    // its contribution in turn, and the last one clamps the sum. The whole run of routes is
    // added within one vector of samples before the next, so the sum stays in registers,
    // with the same additions in the same order as one route after the other.
    template <bool first, bool last, int kLanes>
    [[gnu::always_inline]] inline void sumRoutesBody (const float* const* srcs, const float* gains, int count,
                                                      float* __restrict sum, int numSamples) noexcept
    {
        using V = typename LaneFloats<kLanes>::Type;
        constexpr int kVectors = 4;  // vectors of samples in flight at once
        constexpr int kStep = kVectors * kLanes;
        int j = 0;
        for (; j + kStep <= numSamples; j += kStep)
        {
            V v[kVectors], x;
            int r = 0;
            if constexpr (first)
            {
                const V g = gains[0] - V {};  // x - 0 is x in every lane, -0 included
                for (int u = 0; u < kVectors; ++u)
                {
                    std::memcpy (&x, srcs[0] + j + u * kLanes, sizeof (x));
                    v[u] = V {} + x * g;
                }
                r = 1;
            }
            else
            {
                for (int u = 0; u < kVectors; ++u)
                    std::memcpy (&v[u], sum + j + u * kLanes, sizeof (x));
            }
            for (; r < count; ++r)
            {
                const V g = gains[r] - V {};
                const float* const src = srcs[r] + j;
                for (int u = 0; u < kVectors; ++u)
                {
                    std::memcpy (&x, src + u * kLanes, sizeof (x));
                    v[u] = v[u] + x * g;
                }
            }
            for (int u = 0; u < kVectors; ++u)
            {
                x = v[u];
                if constexpr (last)
                    clampLanes<kLanes> (x);  // as clampModulation: not a number gives -1
                std::memcpy (sum + j + u * kLanes, &x, sizeof (x));
            }
        }
        for (; j < numSamples; ++j)
        {
            float v = first ? 0.0f + srcs[0][j] * gains[0] : sum[j];
            for (int r = first ? 1 : 0; r < count; ++r)
                v = v + srcs[r][j] * gains[r];
            sum[j] = last ? clampModulation (v) : v;
        }
    }

    using SumRoutesFn = void (*) (const float* const*, const float*, int, float*, int);

    template <bool first, bool last>
    void sumRoutesBaseline (const float* const* srcs, const float* gains, int count, float* sum, int numSamples) noexcept
    {
        sumRoutesBody<first, last, 4> (srcs, gains, count, sum, numSamples);
    }
#if SONAVOR_WIDE_VECTORS
    template <bool first, bool last>
    SONAVOR_WIDE void sumRoutesWide (const float* const* srcs, const float* gains, int count, float* sum, int numSamples) noexcept
    {
        sumRoutesBody<first, last, 8> (srcs, gains, count, sum, numSamples);
    }
#endif

    SumRoutesFn sumRoutesFor (bool first, bool last) noexcept
    {
#if SONAVOR_WIDE_VECTORS
        if (wideVectors::enabled())
            return first ? (last ? sumRoutesWide<true, true> : sumRoutesWide<true, false>)
                         : (last ? sumRoutesWide<false, true> : sumRoutesWide<false, false>);
#endif
        return first ? (last ? sumRoutesBaseline<true, true> : sumRoutesBaseline<true, false>)
                     : (last ? sumRoutesBaseline<false, true> : sumRoutesBaseline<false, false>);
    }
} // namespace

void Sonavor::gatherModulation (int slot, int numSamples) noexcept
{
    const auto& table = tables[(size_t) currentTable];
    const int previousSet = 1 - currentSet;
    auto& state = slotState[(size_t) slot];
    auto& list = state.modulatedTargets;
    int& listCount = state.modulatedCount;
    auto clampAll = [numSamples] (float* sum) {
        for (int j = 0; j < numSamples; ++j)
            sum[j] = clampModulation (sum[j]);
    };
    const int begin = slotRouteBegin[(size_t) slot], end = slotRouteBegin[(size_t) slot + 1];

    // Only the targets that routes reach are touched, listed in the order of their first route.
    for (int idx = begin; idx < end; ++idx)
    {
        const int t = table[slotRoutes[(size_t) idx]].target;
        int& counter = state.routeCounters[(size_t) t];
        if (counter == 0)
            list[(size_t) listCount++] = (std::uint8_t) t;
        ++counter;
        if ((routeRoles[(size_t) idx] & kLastRoute) != 0)
            state.modulatedFlags[(size_t) t] = 1;
    }

    // Each target's sum, its routes in list order: the first starts the sum and the last
    // clamps it. Routes at full level are summed a run at a time; a fading route adds its
    // own contribution sample by sample.
    constexpr int kRunLength = 16;
    for (int head = begin; head < end; ++head)
    {
        if ((routeRoles[(size_t) head] & kFirstRoute) == 0)
            continue;
        float* __restrict sum = modulationBuffer (slot, table[slotRoutes[(size_t) head]].target);
        std::array<const float*, kRunLength> runSources;
        std::array<float, kRunLength> runGains;
        int runCount = 0;
        bool runFirst = false;
        auto flush = [&] (bool last) {
            if (runCount > 0)
                sumRoutesFor (runFirst, last) (runSources.data(), runGains.data(), runCount, sum, numSamples);
            runCount = 0;
        };
        for (int idx = head; idx >= 0; idx = nextRouteOfTarget[(size_t) idx])
        {
            const int r = slotRoutes[(size_t) idx];
            const auto& route = table[r];
            const bool first = (routeRoles[(size_t) idx] & kFirstRoute) != 0;
            const bool last = (routeRoles[(size_t) idx] & kLastRoute) != 0;
            const float gain = routeGains[(size_t) idx];
            const float* __restrict src = outputChannel (previousSet, route.source, route.sourceOutput);

            const int fadeIndex = routeFadeIndex[(size_t) r];
            auto* fade = fadeIndex >= 0 ? &fades.at (fadeIndex) : nullptr;
            if (fade != nullptr && fade->state == FadeState::fadingIn && fade->level >= 1.0f)
            {
                if (runCount == kRunLength)
                    flush (false);
                if (runCount == 0)
                    runFirst = first;
                runSources[(size_t) runCount] = src;
                runGains[(size_t) runCount] = gain;
                ++runCount;
                if (last)
                    flush (true);
                continue;
            }
            flush (false);
            if (first)
                std::fill_n (sum, numSamples, 0.0f);
            if (fade != nullptr)
            {
                for (int j = 0; j < numSamples; ++j)
                {
                    if (fade->state == FadeState::fadingIn)
                    {
                        fade->level = std::min (fade->level + fade->rise, 1.0f);
                    }
                    else if (fade->state == FadeState::fadingOut)
                    {
                        fade->level -= fade->fall;
                        if (fade->level <= 0.0f)
                        {
                            fade->level = 0.0f;
                            fade->state = FadeState::idle;
                        }
                    }
                    if (! isNormalFinite (fade->level))
                        fade->level = 0.0f;
                    sum[j] += src[j] * gain * fade->level;
                }
            }
            if (last)
                clampAll (sum);
        }
    }
}

void Sonavor::clearOutputs (int slot, int firstChannel, int endChannel) noexcept
{
    for (int c = firstChannel; c < endChannel; ++c)
        std::fill_n (outputChannel (currentSet, slot, c), allocatedSize, 0.0f);
}

void Sonavor::completeOutputs (int set, int slot, std::uint32_t wanted) noexcept
{
    const std::uint32_t missing = wanted & ~completeChannels[(size_t) slot];
    if (missing == 0)
        return;
    completeChannels[(size_t) slot] |= missing;
    const int type = processedType[(size_t) slot];
    if (type < 0)
        return;
    processors[(size_t) type]->completeOutputs (slot, outputPointers.data() + ((size_t) set * kNumSlots + (size_t) slot) * kMaxOutputs,
                                                missing);
}

int Sonavor::prepareSlot (int slot, int numSamples, SlotIo& io) noexcept
{
    gatherModulation (slot, numSamples);

    auto& patch = *rendered;
    const int type = patch.ugType[slot];
    auto& inUse = slotState[(size_t) slot].channelsInUse[(size_t) currentSet];
    if (! isModuleType (type) || ! patch.isProcessed (slot))
    {
        clearOutputs (slot, 0, inUse);
        inUse = 0;
        completeChannels[(size_t) slot] = ~std::uint32_t { 0 };
        processedType[(size_t) slot] = -1;
        return -1;
    }

    // The buffer starts cleared, as the module expects; the channels it is sure to
    // overwrite at every sample and those known to be zero already are left alone.
    const auto footprint = processors[(size_t) type]->outputFootprint();
    clearOutputs (slot, footprint.filled, std::max ((int) inUse, footprint.extent));
    inUse = (std::uint8_t) footprint.extent;

    io.slot = slot;
    io.numSamples = numSamples;
    io.outputs = outputPointers.data() + ((size_t) currentSet * kNumSlots + (size_t) slot) * kMaxOutputs;
    io.modulation = modulationPointers.data() + (size_t) slot * kNumTargets;
    io.modulatedTargets = slotState[(size_t) slot].modulatedTargets.data();
    io.numModulated = slotState[(size_t) slot].modulatedCount;
    io.countdowns = slotState[(size_t) slot].countdowns.data();
    io.updateIntervals = TargetTables::get().updateIntervals.data();
    io.halfRanges = TargetTables::get().halfRanges.data();
    io.readOutputs = computeAllOutputs || slot == cycleSelectedSlot ? ~std::uint32_t { 0 } : readOutputs[(size_t) slot];
    completeChannels[(size_t) slot] = io.readOutputs;
    processedType[(size_t) slot] = type;
    return type;
}

void Sonavor::processSlot (int slot, int numSamples) noexcept
{
    SlotIo io;
    const int type = prepareSlot (slot, numSamples, io);
    if (type >= 0)
        processors[(size_t) type]->process (io);
}

void Sonavor::processSlots (const int* slots, int count, int type, int numSamples) noexcept
{
    std::array<SlotIo, kMaxBatch> ios;
    std::array<SlotIo*, kMaxBatch> batch;
    int numBatch = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& io = ios[(size_t) numBatch];
        const int slotType = prepareSlot (slots[i], numSamples, io);
        if (slotType == type)
            batch[(size_t) numBatch++] = &io;
        else if (slotType >= 0)  // changed type since it was claimed
            processors[(size_t) slotType]->process (io);
    }
    if (numBatch > 0)
        processors[(size_t) type]->processBatch (batch.data(), numBatch);
}

//==============================================================================
// Shared buses

void Sonavor::processBuses (int numSamples) noexcept
{
    if (busModule == nullptr)
        return;
    auto& patch = *rendered;
    const auto n = (size_t) numSamples;
    for (int s = 0; s < kNumSlots; ++s)
    {
        if (patch.ugType[s] != ModuleType::BUS)
            continue;
        const int bus = busModule->destinationBus (s);
        const juce::SpinLock::ScopedLockType held (busLocks[(size_t) bus]);
        std::fill_n (busChannel (bus, 0), n * kBusChannels, 0.0f);
    }

    // The bus inputs read the outputs of the cycle that has just finished: the set that
    // became the previous set at the swap, exactly as the slots of the next cycle do.
    for (int s = 0; s < kNumSlots; ++s)
    {
        if (patch.ugType[s] != ModuleType::BUS)
            continue;
        gatherModulation (s, numSamples);
        if (! patch.isProcessed (s))
            continue;
        const int bus = busModule->destinationBus (s);
        const juce::SpinLock::ScopedLockType held (busLocks[(size_t) bus]);
        const auto& state = slotState[(size_t) s];
        for (int i = 0; i < state.modulatedCount; ++i)
        {
            const int channel = state.modulatedTargets[(size_t) i] - 74;  // "BUS: In1" is 74
            if (channel < 0 || channel >= kBusChannels)
                continue;
            const float* m = modulationBuffer (s, channel + 74);
            float* dst = busChannel (bus, channel);
            for (size_t j = 0; j < n; ++j)
                dst[j] += m[j];
        }
    }

    for (int s = 0; s < kNumSlots; ++s)
    {
        if (patch.ugType[s] != ModuleType::BUS)
            continue;
        auto& inUse = slotState[(size_t) s].channelsInUse[(size_t) currentSet];
        clearOutputs (s, 0, inUse);
        inUse = 0;
        if (! patch.isProcessed (s))
            continue;
        inUse = (std::uint8_t) kBusChannels;
        const int bus = busModule->sourceBus (s);
        const juce::SpinLock::ScopedLockType held (busLocks[(size_t) bus]);
        for (int c = 0; c < kBusChannels; ++c)
            std::copy_n (busChannel (bus, c), n, outputChannel (currentSet, s, c));
    }
}
} // namespace sonavor
