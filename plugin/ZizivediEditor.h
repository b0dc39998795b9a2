#pragma once

#include "plugin/ProcessorBridge.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zizivedi
{

class MainView;
class ZizivediProcessor;

/** The plug-in's window. It shows the MainView, built on a ProcessorBridge to the processor,
    scaled between 0.75 and 2.0 at the aspect ratio of the view's preferred size, saves the scale
    in the settings 400 ms after the last resize, and switches A/B with the "b" key.
    It opens at the stored scale or at the largest that fits the work area of its display, whichever
    is smaller (never below 0.75), without storing the fitted scale.
    It shares with the audio and analysis threads only the lock-free records and atomics of the
    processor. [message thread] */
class ZizivediEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr float minScale = 0.75f, maxScale = 2.0f;
    static constexpr int scaleSaveDelayMs = 400;

    explicit ZizivediEditor (ZizivediProcessor& owner);
    ~ZizivediEditor() override;

    /** Sizes the window to the view's preferred size times s (clamped to 0.75..2.0) and sets the
        window's aspect ratio and size limits to match. */
    void setScale (float s);

    float getScale() const noexcept { return scale; }

    /** The largest scale up to stored (clamped to 0.75..2.0) at which a window of w × h logical
        pixels, plus the host's frame allowance in height, fits into workArea; never below 0.75. */
    static float fittedScale (float stored, int w, int h, juce::Rectangle<int> workArea) noexcept;

    /** Height in pixels kept free for the host's title bar and plug-in toolbar when fitting. */
    static constexpr int hostFrameAllowance = 48;

    /** Replaces the displays' work area for the fitting (empty: the displays' own). For tests. */
    static void setWorkAreaOverride (juce::Rectangle<int> area) noexcept;

    /** The work area of the display the window is on (the main display before it is on screen). */
    juce::Rectangle<int> currentWorkArea() const;
    bool isScaleSavePending() const noexcept { return isTimerRunning(); }
    MainView& getMainView() noexcept { return *mainView; }

    /** Toggles A/B on a plain "b" typed anywhere but into a text field. */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** Fits the stored scale to the display once the host has put the window on screen. */
    void parentHierarchyChanged() override;

    /** The model the compare view works through. */
    ProcessorBridge& getModel() noexcept { return model; }

private:
    /** The scale save: 400 ms after the last resize by the user or the host. */
    void timerCallback() override;

    ZizivediProcessor& processor;
    ProcessorBridge model;
    ZizivediLookAndFeel lookAndFeel;
    std::unique_ptr<MainView> mainView;
    float scale = 1.0f;
    bool applyingScale = false; // setScale sizes the window: resized() is not a user resize
    bool fittedOnScreen = false;
    juce::Rectangle<int> appliedSize; // the size setScale gave: a host echoing it back is no user resize

    /** The stored scale, fitted to the current display. */
    float openingScale() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZizivediEditor)
};

} // namespace zizivedi
