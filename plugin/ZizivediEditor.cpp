/*
 * Keeps the view's preferred size, the scale and the real window size in step. setScale turns a
 * scale into a window size and remembers it; resized goes the other way, turning a size set by the
 * user or host into a scale and starting the delayed save. Fitted scales go through setScale,
 * which starts no save. The view must exist before the first setScale, since the preferred size
 * comes from it.
 */
#include "plugin/ZizivediEditor.h"

#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "ui/compare/MainView.h"

#include <cmath>

namespace zizivedi
{
namespace
{

constexpr float scaleSaveThreshold = 0.01f; // smaller changes are not worth a settings write

juce::Rectangle<int>& workAreaOverride() noexcept
{
    static juce::Rectangle<int> area;
    return area;
}

} // namespace

ZizivediEditor::ZizivediEditor (ZizivediProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processor (owner)
    , model (owner)
{
    setLookAndFeel (&lookAndFeel);
    processor.setEditorAttached (true);

    mainView = std::make_unique<MainView> (model);
    // A view whose preferred size changes keeps the current scale unless the window would outgrow
    // the work area; this path cannot enlarge the scale.
    mainView->onSizeChanged = [this]
    { setScale (juce::jmin (scale, fittedScale (scale, mainView->preferredWidth(), mainView->preferredHeight(), currentWorkArea()))); };
    mainView->onScaleChanged = [this] { setScale (processor.getLibraryService().getSettings().uiScale); };
    addAndMakeVisible (*mainView);

    setResizable (true, true);
    setWantsKeyboardFocus (true);
    setScale (openingScale());
}

ZizivediEditor::~ZizivediEditor()
{
    // A resize less than 400 ms old has not been saved yet, so the save runs now, before the view
    // is torn down.
    if (isTimerRunning())
        timerCallback();

    processor.setEditorAttached (false);
    mainView.reset();
    setLookAndFeel (nullptr);
}

//==================================================================================================
float ZizivediEditor::fittedScale (float stored, int w, int h, juce::Rectangle<int> workArea) noexcept
{
    auto s = juce::jlimit (minScale, maxScale, stored);

    if (w <= 0 || h <= 0 || workArea.isEmpty())
        return s;

    // Stored 1.0, view 1200 × 700, area 1000 × 748: the width allows 0.8333 and the height (748 -
    // 48) / 700 = 1, so the result is 0.833 and the window width rounds to 1000.
    const auto fitsWidth = (float) workArea.getWidth() / (float) w;
    const auto fitsHeight = (float) (workArea.getHeight() - hostFrameAllowance) / (float) h;

    // Rounded sizes of the fitted scale stay within the area.
    const auto fits = std::floor (juce::jmin (fitsWidth, fitsHeight) * 1000.0f) / 1000.0f;
    return juce::jmax (minScale, juce::jmin (s, fits));
}

void ZizivediEditor::setWorkAreaOverride (juce::Rectangle<int> area) noexcept
{
    workAreaOverride() = area;
}

juce::Rectangle<int> ZizivediEditor::currentWorkArea() const
{
    if (! workAreaOverride().isEmpty())
        return workAreaOverride();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = getPeer() != nullptr || isOnDesktop() || getParentComponent() != nullptr
                              ? displays.getDisplayForRect (getScreenBounds())
                              : displays.getPrimaryDisplay();

    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

float ZizivediEditor::openingScale() const
{
    return fittedScale (processor.getLibraryService().getSettings().uiScale, mainView->preferredWidth(), mainView->preferredHeight(),
                        currentWorkArea());
}

void ZizivediEditor::parentHierarchyChanged()
{
    // Takes effect once per editor, at the first call with a native window. A scale already below
    // the fitted one is not enlarged again.
    if (fittedOnScreen || mainView == nullptr || getPeer() == nullptr)
        return;

    fittedOnScreen = true;
    const auto fitted = openingScale();

    if (fitted < scale)
        setScale (fitted);
}

void ZizivediEditor::setScale (float s)
{
    scale = juce::jlimit (minScale, maxScale, s);
    const auto w = mainView->preferredWidth();
    const auto h = mainView->preferredHeight();

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) w / (double) h);
        limits->setSizeLimits ((int) std::lround (w * 0.75), (int) std::lround (h * 0.75), 2 * w, 2 * h);
    }

    // The flag lets resized() tell this sizing from a drag. The explicit resized() call is needed
    // because setSize skips it when the window size stays the same, although the view's preferred
    // size may have changed.
    const juce::ScopedValueSetter<bool> applying (applyingScale, true);
    appliedSize = { (int) std::lround (w * scale), (int) std::lround (h * scale) };
    setSize (appliedSize.getWidth(), appliedSize.getHeight());
    resized();
}

void ZizivediEditor::resized()
{
    if (mainView == nullptr)
        return;

    const auto w = mainView->preferredWidth();
    const auto h = mainView->preferredHeight();

    // Each real resize restarts the timer, so a long drag leads to one save after it pauses.
    if (! applyingScale && getLocalBounds() != appliedSize)
    {
        scale = juce::jlimit (minScale, maxScale, (float) getWidth() / (float) w);
        startTimer (scaleSaveDelayMs);
    }

    mainView->setBounds (0, 0, w, h);
    mainView->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) w, (float) getHeight() / (float) h));
}

void ZizivediEditor::timerCallback()
{
    stopTimer();
    auto settings = processor.getLibraryService().getSettings();

    if (std::abs (settings.uiScale - scale) > scaleSaveThreshold)
    {
        settings.uiScale = scale;
        processor.getLibraryService().applySettings (settings);
    }
}

bool ZizivediEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Returning false leaves the key to other handlers; a capital B typed with caps lock does not
    // match either.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || key.getTextCharacter() != 'b')
        return false;

    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    processor.setListenB (! processor.getListenState().listeningB);
    return true;
}

} // namespace zizivedi
