// The application object: installs the logger, lists the devices for "showlist", and
// creates and deletes the one window.
#pragma once

#include "app/CorvelWindow.h"
#include "app/InstanceLock.h"
#include "app/MainLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonavor
{
// Message thread, as the framework calls it.
class JUCECorvelApplication final : public juce::JUCEApplication
{
public:
    JUCECorvelApplication() = default;

    const juce::String getApplicationName() override { return "SONAVOR"; }
    // The version placeholder is shown as it is, unexpanded, in the window title.
    const juce::String getApplicationVersion() override { return "$(SONAVORVER)"; }
    // The framework's own single-instance lock is one per machine, in the temporary
    // folder, and ends a second start silently with status 0; the instrument keeps its
    // own, scoped to its system root and home (InstanceLock).
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

    CorvelWindow* getWindow() noexcept { return window.get(); }

private:
    std::unique_ptr<MainLogger> logger;
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<CorvelWindow> window;
};
} // namespace sonavor
