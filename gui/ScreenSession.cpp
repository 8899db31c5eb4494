// The detached screen's set-up and its two navigation steps.
#include "gui/ScreenSession.h"

namespace sonavor
{
ScreenSession::ScreenSession (int hardwareVariant, juce::File samples, juce::File scales)
    : folder (juce::File::createTempFile ("screen"))
{
    folder.createDirectory();
    // An empty File means the folder was not given; it then points at the store's own folder,
    // which is created just below.
    if (samples == juce::File())
        samples = folder.getChildFile ("samples");
    if (scales == juce::File())
        scales = folder.getChildFile ("scales");
    for (const auto& dir : { folder.getChildFile ("samples"), folder.getChildFile ("scales"), folder.getChildFile ("proc") })
        dir.createDirectory();
    // A fixed one-line stat file under the store's system root, so the CPU statistics have a file
    // to read.
    folder.getChildFile ("proc/stat").replaceWithText ("cpu  100 0 100 800 0 0 0 0 0 0\n");
    loader = std::make_unique<MediaFileLoader> (samples, scales);
    desktop = std::make_unique<CorvelDesktop> (hardwareVariant);

    CorvelEnvironment environment;
    environment.baseDirectory = folder;
    environment.systemRoot = SystemRoot (folder);
    environment.fileLoader = loader.get();
    controller = std::make_unique<Corvel> (*desktop, environment);
    // Both timers are stopped, so the session changes only when the caller drives it.
    controller->stopTimer();
    controller->getCpuStats().stopTimer();
}

ScreenSession::~ScreenSession()
{
    // The controller unregisters from the screen, so it goes first.
    controller.reset();
    desktop.reset();
    // The store is deleted last, once nothing that was given it is left.
    folder.deleteRecursively();
}

void ScreenSession::cursorTo (int column, int row)
{
    // The steps follow in order: the cursor moves, the controller takes the slot under it, then
    // the desktop is given that slot's type and redraws its routing views.
    desktop->setGridCursor (column, row);
    controller->selectSlotUnderCursor();
    desktop->setSelectedModuleType (controller->getCurrentSlotType());
    desktop->refreshRoutingViews();
}

void ScreenSession::switchTo (SubEditorType page)
{
    // Each slot's module type is collected from the engine, because switchEditor takes all of them
    // along with the current slot.
    std::array<int, kNumSlots> types {};
    for (int slot = 0; slot < kNumSlots; ++slot)
        types[(size_t) slot] = getEngine().getType (slot);
    desktop->switchEditor (controller->getCurrentSlot(), types, page);
}
} // namespace sonavor
