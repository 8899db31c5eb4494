// The main screen and the controller on a temporary store, without audio devices and
// with the controller's timers stopped: for the screenshot command, the benchmark and
// the tests, which drive it step by step as the front panel would.
#pragma once

#include "controller/Corvel.h"
#include "gui/CorvelDesktop.h"
#include "media/MediaFileLoader.h"

#include <memory>

namespace sonavor
{
// Message thread, with the framework initialised.
class ScreenSession
{
public:
    // samples and scales: where presets' media files are found; empty folders of the
    // temporary store when not given.
    explicit ScreenSession (int hardwareVariant = 1, juce::File samples = {}, juce::File scales = {});
    ~ScreenSession();

    CorvelDesktop& getDesktop() noexcept { return *desktop; }
    Corvel& getController() noexcept { return *controller; }
    Sonavor& getEngine() noexcept { return controller->getEngine(); }
    // The temporary store (presets, settings, "/proc/stat"); deleted with the session.
    const juce::File& getFolder() const noexcept { return folder; }

    // Moves the grid cursor to the cell and makes its module the current one, as the
    // panel's cursor keys do.
    void cursorTo (int column, int row);
    // Switches to the page for the current module, as the panel's page keys do.
    void switchTo (SubEditorType page);

private:
    juce::File folder;
    std::unique_ptr<MediaFileLoader> loader;
    std::unique_ptr<CorvelDesktop> desktop;
    std::unique_ptr<Corvel> controller;
};
} // namespace sonavor
