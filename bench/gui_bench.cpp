// The main screen under Xvfb with the dense 64-slot patch: a full repaint of the window,
// and the controller's 30 ms tick with its incremental screen updates, each including
// the paint handed to the X server through shared memory, as the instrument's own window
// does, and the wait for the server to take it.
// The X declarations, for the wait on the server's completion of a shared-memory paint.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "BenchmarkMain.h"
#include "DensePatch.h"
#include "devices/ScopeData.h"
#include "gui/ScreenSession.h"
#include "gui/XvfbDisplay.h"

#include <cmath>
#include <memory>

namespace
{
using namespace sonavor;

// Slots of the dense patch that the screen benchmark gives a type with views of its own.
struct ContentSlot
{
    int slot, type;
};
constexpr ContentSlot kContentSlots[] = {
    { 40, ModuleType::NOI }, { 41, ModuleType::LFO }, { 42, ModuleType::GRA }, { 43, ModuleType::WTO },
    { 44, ModuleType::ENV }, { 45, ModuleType::STE }, { 46, ModuleType::MIDI }, { 47, ModuleType::MTQ },
};
constexpr int kInputSlot = 39;

// The dense patch in the screen, its window on the private X server.
struct Screen
{
    Screen()
    {
        controller().timerCallback();   // the store's first load, out of the measured ticks
        auto& engine = session.getEngine();
        bench::buildDensePatch (engine);
        // The content editors' types in the last DCG slots, so each has its page.
        for (size_t i = 0; i < std::size (kContentSlots); ++i)
            engine.setType (kContentSlots[i].slot, kContentSlots[i].type);
        engine.setType (kInputSlot, ModuleType::INP);
        for (int slot = 0; slot < kNumSlots; ++slot)
            desktop().setSlotModuleType (slot, engine.getType (slot));
        desktop().patchViewChanged();
        desktop().addToDesktop (0);
        desktop().setVisible (true);
        paint();
    }

    ~Screen() { desktop().removeFromDesktop(); }

    CorvelDesktop& desktop() { return session.getDesktop(); }
    Corvel& controller() { return session.getController(); }

    // Everything marked dirty reaches the X server now. With shared memory the window's
    // next paint waits for the server's completion event, which the event loop would
    // collect: here the server is synchronised and the event collected at once, so every
    // iteration paints.
    void paint()
    {
        auto* peer = desktop().getPeer();
        if (peer == nullptr)
            return;
        peer->performAnyPendingRepaintsNow();
        auto* windows = juce::XWindowSystem::getInstance();
        juce::X11Symbols::getInstance()->xSync (windows->getDisplay(), False);
        windows->processPendingPaintsForWindow ((::Window) peer->getNativeHandle());
    }

    void cursorOnSlot (int slot)
    {
        auto& patch = session.getEngine().patch();
        session.cursorTo (patch.gridColumn (slot), patch.gridRow (slot));
    }

    void switchTo (SubEditorType page)
    {
        session.switchTo (page);
        paint();
    }

    ScreenSession session;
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
        s.desktop().repaint();
        s.paint();
    }
}
BENCHMARK (BM_FullRepaint)->Unit (benchmark::kMillisecond);

// A tick on the network page: route counters, slot colours (one slot blinking), scope
// hand-off, and the paint of what changed.
void BM_NetworkTick (benchmark::State& state)
{
    auto& s = theScreen();
    s.cursorOnSlot (5);
    s.switchTo (SubEditorType::Network);
    s.controller().globalPageToggle (26, true);   // the selected slot blinks: a cell changes every few ticks
    for (auto _ : state)
    {
        s.controller().timerCallback();
        s.paint();
    }
    s.controller().globalPageToggle (26, false);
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
        s.session.getEngine().setParameter (bus, "buDest", 0, 1 + (step++ % 60));
        s.controller().markParameterChanged (0);
        s.controller().timerCallback();
        s.paint();
    }
}
BENCHMARK (BM_EncoderTurnTick)->Unit (benchmark::kMillisecond);
// A snapshot as the audio callback leaves it: every channel a moving sine.
void fillScope (ScopeData& scope, int tick)
{
    if (scope.allocatedSamples == 0)
        scope.prepare (128);
    scope.numSamples = 128;
    for (int c = 0; c < kNumIoChannels; ++c)
        for (int i = 0; i < 128; ++i)
        {
            const float v = std::sin (0.05f * (float) (i + 7 * tick + c));
            scope.slotOutputs[(size_t) c][(size_t) i] = v;
            scope.inputs[(size_t) c][(size_t) i] = v;
            scope.outputs[(size_t) c][(size_t) i] = v;
        }
    scope.complete.raise();
}

// A tick with live scopes on a module page (arg: the slot): the snapshot handed to the
// page's scopes (the input page's 24 for the INP slot) and the network page's, and the
// paint of what changed.
void BM_ModulePageScopeTick (benchmark::State& state)
{
    auto& s = theScreen();
    const int slot = (int) state.range (0);
    s.cursorOnSlot (slot);
    s.switchTo (SubEditorType::Proc);
    state.SetLabel (catalog::moduleShortName (s.session.getEngine().getType (slot)));
    int tick = 0;
    for (auto _ : state)
    {
        fillScope (s.controller().getScopeData(), tick++);
        s.controller().timerCallback();
        s.paint();
    }
}
BENCHMARK (BM_ModulePageScopeTick)
    ->Arg (40)->Arg (41)->Arg (42)->Arg (43)->Arg (44)->Arg (45)->Arg (46)->Arg (47)->Arg (kInputSlot)->Arg (50)
    ->Unit (benchmark::kMillisecond);

// The whole window repainted on a module page (arg: the slot).
void BM_ModulePageRepaint (benchmark::State& state)
{
    auto& s = theScreen();
    const int slot = (int) state.range (0);
    s.cursorOnSlot (slot);
    s.switchTo (SubEditorType::Proc);
    state.SetLabel (catalog::moduleShortName (s.session.getEngine().getType (slot)));
    fillScope (s.controller().getScopeData(), 0);
    s.controller().timerCallback();
    for (auto _ : state)
    {
        s.desktop().repaint();
        s.paint();
    }
}
BENCHMARK (BM_ModulePageRepaint)
    ->Arg (40)->Arg (41)->Arg (42)->Arg (43)->Arg (44)->Arg (45)->Arg (46)->Arg (47)->Arg (kInputSlot)->Arg (50)
    ->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    display = std::make_unique<test::XvfbDisplay>();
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
