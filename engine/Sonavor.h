// The engine: renders the patch block by block on the audio thread and two workers.
#pragma once

#include "engine/EngineConstants.h"
#include "engine/ModuleProcessor.h"
#include "engine/PatchModel.h"
#include "engine/Relaxed.h"
#include "engine/Routes.h"
#include "engine/modules/ModuleRegistry.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonavor
{
class BusModule;
class OutputModule;

class Sonavor
{
public:
    class SonavorThread;

    using ProcessorFactory = ModuleProcessorSet (*) (const ModuleContext&);

    // Builds the module processors with the factory (the registry of every family by
    // default; tests substitute their own probes).
    explicit Sonavor (ProcessorFactory factory = createModuleProcessors);
    ~Sonavor();
    Sonavor (const Sonavor&) = delete;
    Sonavor& operator= (const Sonavor&) = delete;

    // The block function (audio thread). Input and output channels are arrays of float
    // pointers; the callback passes 24 and 24. numSamples must equal the buffer size.
    // selectedSlot is the slot copied to the scope buffer; 64 or more means none.
    void process (int selectedSlot, const float* const* inputs, int numInputs, float* const* outputs,
                  int numOutputs, int numSamples) noexcept;

    // The per-slot function (audio thread and workers).
    void processSlot (int slot, int numSamples) noexcept;

    // Makes x the modulation of the target for one sample by the target's rule. Without
    // force the slot's update countdown decides whether the value is taken; with force
    // it always is (x = 0 returns the target to its unmodulated state).
    void applyTarget (int slot, int target, bool force, float x) noexcept;

    // Device start (message or device thread, never concurrently with process): stops the
    // workers, takes the sample rate, allocates every buffer for blockSize samples and
    // restarts the workers. A rate that is not a number becomes 44100; 192000 is the top.
    void setBufferSize (int blockSize, double sampleRateHz);
    // Device stop: stops both workers; slots left pending run at the next block.
    void stopWorkers();
    // The workers in use are running (with none in use: the engine is started), so each
    // block hands out the next cycle.
    bool workersRunning() const noexcept;
    // The workers in use have finished starting up and wait for work.
    bool workersReady() const noexcept;

    // Worker threads that share each cycle with the audio thread: 2 (the default), 1 or 0.
    // With 0 the audio thread processes every slot itself at the start of the next block:
    // no hand-over and no thread wake-ups, for offline rendering on one core. The result
    // is the same for every count. Takes effect at the next setBufferSize (message thread,
    // before the device starts).
    void setWorkerCount (int count) noexcept { workerCount = std::clamp (count, 0, 2); }
    int getWorkerCount() const noexcept { return workerCount; }
    // True while slots of the cycle started by the last block are pending or running.
    bool cycleInFlight() const noexcept
    {
        return pendingSlots.load (std::memory_order_acquire) != 0 || unfinishedSlots.load (std::memory_order_acquire) > 0;
    }

    int getBufferSize() const noexcept { return bufferSize.load (std::memory_order_acquire); }
    float getSampleRate() const noexcept { return sampleRate; }

    // Changing the patch from outside the audio thread ---------------------------
    //
    // What the audio thread and the workers see, and how each kind of write reaches them:
    //
    // - Patch arrays (PatchModel: types excepted, connections, sends and receives, their
    //   scalings, the grid, the per-slot flags) and plain module parameters (setParameter
    //   on a slot whose type stays): written directly, any time, without a lock. Each
    //   field is a relaxed atomic word; the block function rebuilds the routes from the
    //   arrays every block and relies on no order between fields.
    // - Objects a slot owns that are built or freed (delay lines, reverbs, plug-in
    //   instances, samples, wavetables, scale tables, the input module's buffer): built
    //   on the caller's thread, swapped in under that slot's own lock (SlotObject and the
    //   holders' exchange functions), the old one freed on the caller's thread after the
    //   swap. The audio side holds the slot lock for one sample or one run of samples.
    // - Everything that rewrites a module's record or a slot's type (a preset load, an
    //   edit command, an undo or redo step, a JSON patch, a type change, a slot reset):
    //   only inside editPatch. No block runs while the edit does, no worker is left inside
    //   a slot of the cycle handed out before it, and every slot's output buffers are
    //   silent afterwards, so nothing of the patch being replaced is heard once the new
    //   one sounds (a stale cycle is never mixed).
    //
    // - A whole new patch (a preset load): replacePatch builds it in a spare engine
    //   beside the running one, with no lock held, and the block function takes it in
    //   at a block boundary. No block is skipped.
    //
    // Callers never take the engine lock themselves.

    // Runs edit (message thread) with the engine held: blocks that fall inside the edit
    // are skipped, so keep to the rewrite itself; read files, decode media and build
    // objects before calling. Returns what edit returns.
    template <typename Edit>
    decltype (auto) editPatch (Edit&& edit)
    {
        const juce::ScopedLock engineHeld (engineLock);
        finishCycleInFlight();
        return edit();
    }

    // Runs write, which answers whether it wrote, unless an edit holds the engine or a
    // new patch is being taken in (then false at once). For writes of the first kind
    // above that must neither wait for an edit nor meet a slot whose type it is
    // changing: the audio thread's own encoder steps.
    template <typename Write>
    bool tryWriteBesideEdits (Write&& write) noexcept
    {
        if (switchStage.load (std::memory_order_acquire) != kNoSwitch)
            return false;
        const juce::ScopedTryLock engineHeld (engineLock);
        return engineHeld.isLocked() && write();
    }

    // Replaces the whole patch (message thread) without holding up the audio thread.
    // build (Sonavor& next) writes the new patch into a spare engine that the audio
    // thread never sees: it finds every slot reset and may read files, decode media,
    // build delay lines, reverbs and plug-in instances there, through the same calls
    // as on this engine. Then the block function takes the new patch in at the start of
    // a block: the last block of the old patch fades out, every slot's output buffers
    // are silenced (nothing of the old patch is mixed once the new one sounds), and
    // each output fades in over the first block in which the new patch sounds on it
    // (within 64 blocks of the switch). The old patch's objects
    // are freed here afterwards, never on the audio thread. When build throws, nothing
    // changes and the exception passes on. When no block is running (the device is
    // stopped, or offline use), the new patch is put in place under the engine lock.
    template <typename Build>
    void replacePatch (Build&& build)
    {
        Sonavor& next = prepareSpare();
        try
        {
            build (next);
        }
        catch (...)
        {
            clearSpare();
            throw;
        }
        switchToSpare();
    }

    // How many samples the fades of a preset switch take: the old patch's last block
    // fades out over it, each output's first block of the new patch that sounds fades
    // in over it.
    int switchFadeSamples() const noexcept { return getBufferSize(); }
    // The audio thread's time for its part of the last switch (taking the new patch in),
    // in juce::Time high-resolution ticks. Any thread.
    std::int64_t lastSwitchTicks() const noexcept { return switchTicks.load (std::memory_order_relaxed); }

    // Blocks the block function skipped because an edit held the engine. Any thread.
    std::int64_t getSkippedBlocks() const noexcept { return skippedBlocks.load (std::memory_order_relaxed); }

    // The lock behind editPatch, held by the block function for a whole block. Tests
    // observe it to prove what runs under an edit; code changes the patch through
    // editPatch instead.
    juce::CriticalSection& getEngineLock() noexcept { return engineLock; }

    // With the engine lock held (so no new cycle starts): cancels the slots of the cycle
    // in flight that no worker has taken and waits for the ones being processed, at most
    // one slot's time each, then silences every slot's output buffers. editPatch calls it;
    // tests that hold the lock themselves call it too.
    void finishCycleInFlight() noexcept;

    // The next rebuild forgets the previous routes: no fade-outs, no target resets.
    void requestRoutesReset() noexcept { routesResetRequest.store (1); }

    // Patch operations (message thread) ------------------------------------------
    PatchModel& patch() noexcept { return *patchModel; }
    const PatchModel& patch() const noexcept { return *patchModel; }
    // Frees what the slot's module owns, empties the slot and restores every per-slot
    // field and every type's runtime record of the slot to its defaults.
    void resetSlot (int slot);
    // Stores the type and builds what the type owns.
    void setType (int slot, int type);
    // Builds what every slot of the type shares (message thread, before an edit gives a
    // slot the type), so that the edit holds the engine only briefly.
    void prepareType (int type);
    int getType (int slot) const noexcept { return isSlot (slot) ? patchModel->ugType[slot].get() : kNoModule; }

    // Stored parameters of the slot's current type; false when the type has none of that name.
    bool setParameter (int slot, std::string_view id, int index, double value);
    std::optional<double> getParameter (int slot, std::string_view id, int index) const;

    ModuleProcessor& processor (int type) noexcept { return *processors[(size_t) type]; }

    // The eight global macro levels read by every MAC module (-1..1).
    void setMacroLevel (int macro, float level) noexcept;
    float getMacroLevel (int macro) const noexcept;

    // Read by the screens (message thread) ---------------------------------------
    int shownRouteCount (int target, int slot) const noexcept;
    bool isModulated (int slot, int target) const noexcept;
    const float* scopeChannel (int channel) const noexcept;
    // The summed modulation input of a slot's target in the cycle now running (audio
    // thread, after process); null for a slot or target out of range or before the first
    // setBufferSize. Read by the scope snapshot.
    const float* modulationInput (int slot, int target) const noexcept;
    // A slot's outputs of the last completed cycle (stable between two blocks); for
    // views and tests. Complete for the outputs a route reads and for the slot the last
    // block selected; a module may leave its other outputs out (setComputeAllOutputs).
    const float* lastSlotOutput (int slot, int channel) const noexcept;
    int routeCount() const noexcept { return tables[(size_t) currentTable].size(); }
    // Time spent processing the slot, summed since the engine was built, in
    // juce::Time high-resolution ticks: measured in one cycle of four and counted four
    // times. Differences of two readings give the slot's share of an interval. Any thread.
    std::int64_t slotProcessingTicks (int slot) const noexcept
    {
        return isSlot (slot) ? slotState[(size_t) slot].ticks.load (std::memory_order_relaxed) : 0;
    }
    const Route& route (int i) const noexcept { return tables[(size_t) currentTable][i]; }

    // Cores the workers are pinned to (bit n = core n). The board keeps core 0 for the
    // rest of the system; tests and the simulated board may choose others.
    void setWorkerAffinity (std::uint64_t coreMask) noexcept { workerAffinity = coreMask; }
    std::uint64_t getWorkerAffinity() const noexcept { return workerAffinity; }

    // The route rebuild on its own (the block function runs it at step 9); for benchmarks.
    void rebuildRoutes() noexcept;
    // Every module computes all its outputs, read or not, instead of only those a route
    // or the screen reads; the outputs are the same either way. For comparisons and
    // benchmarks; any thread, taking effect for the slots prepared after it.
    void setComputeAllOutputs (bool all) noexcept { computeAllOutputs = all; }

private:
    friend class SonavorThread;

    // Preset switching (see replacePatch). The stages the message thread and the block
    // function hand the switch through; each is stored by the side that finishes it.
    enum SwitchStage : int
    {
        kNoSwitch = 0,
        kSpareReady,      // message thread: the spare holds the next patch
        kSpareTaken,      // block function: the processors hold it, rendered from the spare's patch
        kReturnToOwn,     // message thread: this engine's patch now holds the same values
        kBackOnOwn,       // block function: rendering from this engine's patch again
    };
    Sonavor& prepareSpare();
    void switchToSpare();
    void clearSpare();
    // Waits until the block function has moved the switch from `from` to `to`; false
    // when no block came in time.
    bool awaitSwitchStage (int from, int to) const;
    bool spareFitsDevice() const noexcept;
    // The block function's part: the processors take the spare's state, the engine
    // renders the spare's patch and starts it from silence.
    void takeSpare() noexcept;
    void silenceSlotOutputs() noexcept;
    void mixOutputs (int numOutputs, int numSamples) noexcept;
    // The mix channels among `among` that hold a sample other than 0 in this block.
    std::uint32_t soundingMixChannels (std::uint32_t among, int numSamples) const noexcept;

    void drainPendingSlots (int numSamples) noexcept;
    int claimPendingSlot() noexcept;
    // Claims up to maxCount more pending slots that hold the type; returns how many.
    int claimPendingSlotsOfType (int type, int* slots, int maxCount) noexcept;
    // Gathers the slot's modulation and clears what the module will not write; returns the
    // type to process with io, or -1 when the slot is not processed.
    int prepareSlot (int slot, int numSamples, SlotIo& io) noexcept;
    void processSlots (const int* slots, int count, int type, int numSamples) noexcept;
    static constexpr int kMaxBatch = 8;
    void awaitRunningSlots() const noexcept;
    void gatherModulation (int slot, int numSamples) noexcept;
    void processBuses (int numSamples) noexcept;
    void indexRoutesByDestination() noexcept;
    void resetTarget (int slot, int target) noexcept;
    void clearOutputs (int slot, int firstChannel, int endChannel) noexcept;
    // Makes the wanted outputs of the slot's last processed block in the buffer set
    // complete, computing those its module left out.
    void completeOutputs (int set, int slot, std::uint32_t wanted) noexcept;
    void copyShownRouteCounters() noexcept;

    float* outputChannel (int set, int slot, int channel) noexcept
    {
        return outputStorage[(size_t) set].data() + ((size_t) slot * kMaxOutputs + (size_t) channel) * (size_t) allocatedSize;
    }
    float* modulationBuffer (int slot, int target) noexcept
    {
        return modulationStorage.data() + ((size_t) slot * kNumTargets + (size_t) target) * (size_t) allocatedSize;
    }
    float* busChannel (int bus, int channel) noexcept
    {
        return busStorage.data() + ((size_t) bus * kBusChannels + (size_t) channel) * (size_t) allocatedSize;
    }

    std::unique_ptr<PatchModel> patchModel;
    // The patch the block function and the workers render: patchModel, or the spare's
    // during a switch. Written by the block function at a block boundary (or under the
    // engine lock); workers read it after taking a slot of the cycle it started.
    PatchModel* rendered = nullptr;
    std::array<Relaxed<float>, kNumMacros> macroLevels {};
    ModuleContext context;
    ProcessorFactory processorFactory;
    ModuleProcessorSet processors;

    std::unique_ptr<Sonavor> spare;                 // message thread; built at the first switch
    std::atomic<int> switchStage { kNoSwitch };
    std::atomic<std::int64_t> lastBlockTicks { 0 };  // when the block function last ran
    std::atomic<std::int64_t> switchTicks { 0 };
    int spareBlockSize = 0;                         // what the spare's processors were prepared for
    float spareSampleRate = 0.0f;
    int fadeInBlocksLeft = 0;                       // audio thread: blocks the fade-ins still wait for sound
    std::uint32_t fadeInWaiting = 0;                // audio thread: mix channels whose fade-in is still to come
    static constexpr int kFadeInWaitBlocks = 64;
    static constexpr std::uint32_t kAllMixChannels = (std::uint32_t { 1 } << kNumIoChannels) - 1;
    BusModule* busModule = nullptr;
    OutputModule* outputModule = nullptr;

    juce::CriticalSection engineLock;
    std::atomic<std::int64_t> skippedBlocks { 0 };
    std::atomic<int> bufferSize { 0 };
    int allocatedSize = 0;
    float sampleRate = 44100.0f;

    // Sample buffers, allocated by setBufferSize.
    std::array<std::vector<float>, 2> outputStorage;     // two sets of 64 slots x 24 channels
    int currentSet = 0;                                  // the set modules write this cycle
    std::vector<float> modulationStorage;                // 64 slots x 196 targets: the sum, clamped in place
    std::vector<const float*> modulationPointers;        // 64 x 196 pointers into modulationStorage
    std::vector<float*> outputPointers;                  // 2 sets x 64 slots x 24 pointers into outputStorage
    std::vector<float> scopeStorage;                     // 24 channels
    std::vector<float> busStorage;                       // 64 buses x 8 channels
    std::vector<float> mixStorage;                       // 24 channels
    std::uint32_t mixChannelsInUse = 0;                  // mix channels that may hold something other than +0
    std::array<juce::SpinLock, kNumBuses> busLocks;

    // Routing state.
    std::array<RouteTable, 2> tables;
    int currentTable = 0;
    RouteFadeMap fades;
    std::uint64_t rebuildStamp = 10;
    std::vector<int> routeFadeIndex;                     // per route of the current table
    std::vector<int> previousFadeIndex;                  // per route of the previous table
    std::array<int, kNumSlots + 1> slotRouteBegin {};    // routes of slot s: slotRoutes[begin[s] .. begin[s+1])
    std::vector<int> slotRoutes;
    std::vector<std::uint8_t> routeRoles;                // per entry of slotRoutes: first and last route of its target
    std::vector<int> nextRouteOfTarget;                  // per entry of slotRoutes: the slot's next entry with its target, or -1
    std::vector<float> routeGains;                       // per entry of slotRoutes: its scalings x depth x the target's scale
    // Which outputs are computed. Per slot: the outputs a route of the current table
    // reads (bit c: output c); the outputs its last processed block holds (the rest left
    // out by the module; all of them once setBufferSize or a silence has cleared the
    // buffers) and the type that processed it.
    std::array<std::uint32_t, kNumSlots> readOutputs {};
    std::array<std::uint32_t, kNumSlots> completeChannels {};
    std::array<int, kNumSlots> processedType {};
    int cycleSelectedSlot = -1;                          // the slot the screen shows, all of whose outputs are computed
    Relaxed<bool> computeAllOutputs { false };
    static constexpr std::uint8_t kFirstRoute = 1, kLastRoute = 2;
    std::atomic<int> routesResetRequest { 0 };
    std::uint64_t builtRevision = ~std::uint64_t { 0 };  // routing revision the current table was built at
    bool builtTableSettled = false;                      // it holds no route that is fading out

    // The routing state of one slot that the thread processing it writes. One record per
    // slot, each starting on its own cache line, so that threads processing neighbouring
    // slots never write to the same line.
    struct alignas (64) SlotState
    {
        std::array<float, kNumTargets> countdowns {};               // update countdowns
        std::array<int, kNumTargets> routeCounters {};              // routes seen this cycle
        std::array<std::uint8_t, kNumTargets> modulatedTargets {};  // in order of first arrival
        int modulatedCount = 0;
        std::array<Relaxed<std::uint8_t>, kNumTargets> modulatedFlags {};  // read by the screens
        // Leading output channels that may hold non-zero samples, per buffer set; the
        // others are known to be zero and need no clearing.
        std::array<std::uint8_t, 2> channelsInUse {};
        // Time spent processing the slot (written only by the thread that processed the
        // slot in a cycle; read by the screens).
        std::atomic<std::int64_t> ticks { 0 };
        // The targets whose counters the shown copy holds (audio thread, step 3).
        std::array<std::uint8_t, kNumTargets> shownTargets {};
        int shownCount = 0;
    };
    std::array<SlotState, kNumSlots> slotState;
    std::array<std::array<Relaxed<int>, kNumTargets>, kNumSlots> shownRouteCounters {};

    // Hand-over of a cycle's slots between the audio thread and the workers; see
    // drainPendingSlots for the completion scheme. Each on a line of its own: every thread
    // writes them while taking and finishing slots.
    alignas (64) std::atomic<std::uint64_t> pendingSlots { 0 };
    // The slots' processing time is measured in one cycle of kTimedCycleStride and counted
    // that many times over: a clock read per claim costs a few percent of a patch of many
    // light slots, and the shares shown once a second do not need every cycle.
    static constexpr int kTimedCycleStride = 4;
    int cyclesUntilTimed = 0;                  // audio thread
    std::atomic<bool> cycleTimed { true };     // written before the cycle's slots are published
    alignas (64) std::atomic<int> unfinishedSlots { 0 };
    alignas (64) int workerCount = 2;
    std::atomic<bool> started { false };      // setBufferSize done and not stopped since

    std::array<std::unique_ptr<SonavorThread>, 2> workers;
    std::uint64_t workerAffinity = 0xE;
};

// A worker: woken at the end of each block, takes pending slots until none is left.
class Sonavor::SonavorThread : public juce::Thread
{
public:
    SonavorThread (int index, Sonavor* engine, int core);
    ~SonavorThread() override;
    void run() override;

    int getIndex() const noexcept { return index; }
    int getCore() const noexcept { return core; }
    void setBlockSize (int samples) noexcept { bufferSize = samples; }
    int getBlockSize() const noexcept { return bufferSize; }
    bool isIdle() const noexcept { return idle.load() != 0; }
    void clearIdle() noexcept { idle.store (0); }
    int getWakeToggle() const noexcept { return wakeToggle.load(); }

private:
    void pinToCores() const;
    void raisePriority() const;

    std::atomic<int> idle { 0 };
    std::atomic<int> wakeToggle { 0 };
    int index;
    Sonavor* engine;
    int core;
    int bufferSize = 512;
};
} // namespace sonavor
