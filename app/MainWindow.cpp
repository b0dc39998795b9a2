#include "app/MainWindow.h"

#include "app/AppConstants.h"
#include "app/AppView.h"
#include "app/ScaledContent.h"
#include "ui/common/LogoMark.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
constexpr int windowIconSide = 128;
}

juce::Point<int> MainWindow::initialContentSize (juce::Rectangle<int> userArea)
{
    const auto scale = juce::jmin (((float) userArea.getWidth() - 40.0f) / (float) logicalWidth,
                                   ((float) userArea.getHeight() - 60.0f) / (float) logicalHeight, 1.0f);

    // Halves to even, as the nearest-integer rounding of the default floating-point mode does.
    return { (int) std::nearbyint ((float) logicalWidth * scale), (int) std::nearbyint ((float) logicalHeight * scale) };
}

MainWindow::MainWindow (LibraryService& service, juce::ApplicationCommandManager& commands, juce::PropertiesFile& windowState)
    : juce::DocumentWindow ("Zizivedi", Palette::background, juce::DocumentWindow::allButtons, true)
    , windowStateFile (windowState)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new ScaledContent (service), true);

    // The window's focus, where X puts it late when no window manager gave it earlier, goes on to
    // the view, which holds the keys and whatever is open over it; a top-level window would
    // otherwise keep it for itself.
    setWantsKeyboardFocus (false);

    setResizable (true, false);

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) logicalWidth / (double) logicalHeight);
        limits->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    }

    auto& view = getAppView();
    commands.registerAllCommandsForTarget (&view);
    commands.setFirstCommandTarget (&view);

    // Quit is the application's own command (the view's chain ends there): Ctrl+Q as on Linux
    // desktops, and Alt+F4, which only a window manager would otherwise turn into a close.
    if (auto* app = juce::JUCEApplication::getInstance())
    {
        commands.registerAllCommandsForTarget (app);
        commands.getKeyMappings()->addKeyPress (juce::StandardApplicationCommandIDs::quit,
                                                juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0));
    }

    addKeyListener (commands.getKeyMappings());

    const auto state = windowStateFile.getValue (windowStateKey);

    if (state.isEmpty() || ! restoreWindowStateFromString (state))
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto size = initialContentSize (display != nullptr ? display->userArea : juce::Rectangle<int> (logicalWidth, logicalHeight));
        centreWithSize (size.x, size.y);
    }

    setVisible (true);

    // The icon the window manager and the task bar show (_NET_WM_ICON); the title bar is native.
    if (auto* peer = getPeer())
        peer->setIcon (renderLogoMark (windowIconSide));

    view.grabKeyboardFocus();
}

MainWindow::~MainWindow()
{
    windowStateFile.setValue (windowStateKey, getWindowStateAsString());
    windowStateFile.getFile().getParentDirectory().createDirectory();
    windowStateFile.saveIfNeeded();
}

AppView& MainWindow::getAppView() noexcept
{
    return static_cast<ScaledContent*> (getContentComponent())->appView;
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

} // namespace zizivedi::app
