// The main screen under Xvfb with the dense 64-slot patch: a full repaint of the window,
// and the controller's 30 ms tick with its incremental screen updates, each including
// the paint handed to the X server (without shared memory, so each frame goes out whole).
#include "BenchmarkMain.h"
#include "DensePatch.h"
#include "controller/Corvel.h"
#include "gui/CorvelDesktop.h"
#include "gui/XvfbDisplay.h"

#include <memory>

namespace
{
using namespace sonavor;

// The screen and the controller on a temporary store, the dense patch loaded, the window
// on the private X server.
struct Screen
{
    Screen()
    {
        store.createDirectory();
        store.getChildFile ("proc").createDirectory();
        store.getChildFile ("proc/stat").replaceWithText ("cpu  0 0 0 0 0 0 0 0 0 0\n");
        CorvelEnvironment environment;
        environment.baseDirectory = store;
        environment.systemRoot = ::Sonavor::SystemRoot (store);
        corvel = std::make_unique<Corvel> (desktop, environment);
        corvel->stopTimer();
        corvel->getCpuStats().stopTimer();
        corvel->timerCallback();   // the store's first load, out of the measured ticks

        auto& engine = corvel->getEngine();
        bench::buildDensePatch (engine);
        for (int slot = 0; slot < kNumSlots; ++slot)
            desktop.setSlotModuleType (slot, engine.getType (slot));
        desktop.patchViewChanged();
        desktop.addToDesktop (0);
        desktop.setVisible (true);
        paint();
    }

    ~Screen()
    {
        corvel.reset();
        store.deleteRecursively();
    }

    // Everything marked dirty reaches the X server now.
    void paint()
    {
        if (auto* peer = desktop.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    void cursorOnSlot (int slot)
    {
        auto& patch = corvel->getEngine().patch();
        desktop.setGridCursor (patch.gridColumn (slot), patch.gridRow (slot));
        corvel->selectSlotUnderCursor();
        desktop.setSelectedModuleType (corvel->getCurrentSlotType());
        desktop.refreshRoutingViews();
    }

    void switchTo (SubEditorType page)
    {
        std::array<int, kNumSlots> types {};
        for (int s = 0; s < kNumSlots; ++s)
            types[(size_t) s] = corvel->getEngine().getType (s);
        desktop.switchEditor (corvel->getCurrentSlot(), types, page);
        paint();
    }

    juce::File store { juce::File::createTempFile ("gui_bench") };
    CorvelDesktop desktop;
    std::unique_ptr<Corvel> corvel;
};

std::unique_ptr<test::XvfbDisplay> display;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
std::unique_ptr<Screen> screen;

Screen& theScreen()
{
    if (screen == nullptr)
        screen = std::make_unique<Screen>();
    return *screen;
}

// The whole window repainted: the grid of 64 modules, lists, legend and top bar.
void BM_FullRepaint (benchmark::State& state)
{
    auto& s = theScreen();
    s.cursorOnSlot (0);
    s.switchTo (SubEditorType::Network);
    for (auto _ : state)
    {
        s.desktop.repaint();
        s.paint();
    }
    state.SetLabel ("ms per frame = time / 1e6 ns");
}
BENCHMARK (BM_FullRepaint)->Unit (benchmark::kMillisecond);

// A tick on the network page: route counters, slot colours (one slot blinking), scope
// hand-off, and the paint of what changed.
void BM_NetworkTick (benchmark::State& state)
{
    auto& s = theScreen();
    s.cursorOnSlot (5);
    s.switchTo (SubEditorType::Network);
    s.corvel->globalPageToggle (26, true);   // the selected slot blinks: a cell changes every few ticks
    for (auto _ : state)
    {
        s.corvel->timerCallback();
        s.paint();
    }
    s.corvel->globalPageToggle (26, false);
}
BENCHMARK (BM_NetworkTick)->Unit (benchmark::kMillisecond);

// A tick after an encoder turn on a bus module's page: the value text, the value popup
// and their paint, as at 30 detents per second (one turn per tick).
void BM_EncoderTurnTick (benchmark::State& state)
{
    auto& s = theScreen();
    const int bus = 60;
    s.cursorOnSlot (bus);
    s.switchTo (SubEditorType::Proc);
    int step = 0;
    for (auto _ : state)
    {
        s.corvel->getEngine().setParameter (bus, "buDest", 0, 1 + (step++ % 60));
        s.corvel->markParameterChanged (0);
        s.corvel->timerCallback();
        s.paint();
    }
}
BENCHMARK (BM_EncoderTurnTick)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    display = std::make_unique<test::XvfbDisplay> (false);
    if (! display->isRunning())
    {
        std::fprintf (stderr, "Xvfb did not start\n");
        return 1;
    }
    test::useApplicationDisplaySetup();
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    const int result = bench::runBenchmarks (argc, argv);
    screen.reset();
    framework.reset();
    display.reset();
    return result;
}
