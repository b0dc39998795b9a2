#pragma once

#include "library/EditorModel.h"
#include "library/Settings.h"
#include "ui/common/FileChooserSeam.h"
#include "ui/common/IconButton.h"
#include "ui/common/SheetFocus.h"
#include "ui/compare/StreamingTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zizivedi
{

/** The settings sheet of the compare window: a dimmed layer over the owner with a 520 px card,
    the title "Settings", a close button and a scrolling body in six sections (PROTECTION,
    LIBRARY, STREAMING TARGETS, METERS, DISPLAY, ABOUT).

    Every control applies at once; closing applies nothing. An apply starts from the service's
    settings as they are at that moment and writes only the sheet's own keys (the window scale
    only after the user picked one), so what a resize, another instance or the app saved while
    the sheet was open survives. Showing writes nothing. Message thread only. */
class SettingsSheet : public juce::Component
{
public:
    /** The scrolling body. */
    class Content : public juce::Component
    {
    public:
        explicit Content (SettingsSheet& owner);
        ~Content() override;

        /** Sets every control from s without notifications; clears scaleTouched; rebuilds the
            target rows. */
        void load (const Settings& s);

        /** base with the sheet's keys set from the controls: limit, mode, armed, RMS, VU
            calibration (kept when no level is selected), window scale (only when touched),
            library folder and streaming targets (as the rows read). */
        Settings collect (Settings base) const;

        /** The folder chooser behind "Change...". */
        void chooseLibrary();

        /** Destroys the target rows, builds one per working target, lays the body and the sheet
            out again. */
        void rebuildTargets();
        void addTarget();
        void removeTarget (int index);
        void resetTargets();

        void paint (juce::Graphics&) override;
        void resized() override;

        int getContentHeight() const noexcept { return contentHeight; }
        bool isScaleTouched() const noexcept { return scaleTouched; }

        /** The text of the ABOUT section as painted now. */
        juce::String aboutText() const;

        static constexpr int width = 470;
        static constexpr int targetsTop = 352;

        SettingsSheet& sheet;
        juce::ComboBox limitBox, modeBox, vuBox, scaleBox;
        juce::ToggleButton armedToggle { "Armed in new instances" };
        juce::ToggleButton rmsToggle { "RMS reads a full-scale sine as 0 dBFS (AES17)" };
        juce::Label libraryLabel;
        juce::TextButton changeButton { "Change..." }, revealButton { "Show folder" }, rescanButton { "Rescan" };
        juce::TextButton addTargetButton { "+ Add target" }, resetTargetsButton { "Reset to defaults" };
        std::vector<std::unique_ptr<TargetRow>> rows;
        FileChooserSeam chooser;

    private:
        int targetsBottom() const noexcept;

        bool scaleTouched = false;
        std::vector<StreamingTarget> targets;
        juce::Rectangle<int> protectionHelpArea, libraryHelpArea, aboutArea;
        int contentHeight = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    explicit SettingsSheet (HostServices& hostToUse);
    ~SettingsSheet() override;

    /** Loads the body from the service's current settings, lays out, shows itself in front and
        asks for focus. The owner sets the bounds first. */
    void show();

    /** Writes the body's keys into the service's current settings and applies them; tells the
        model; fires onScaleChanged when the applied scale differs from the one before. */
    void apply();

    /** Fired by the close button and a mouse-up outside the card; the owner hides the sheet. */
    std::function<void()> onClose;
    /** Fired by apply() when the window scale changed. */
    std::function<void()> onScaleChanged;

    Content& getContent() noexcept { return *content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** The sheet acts on no key (Esc and Return leave it open) and keeps them all, so none
        reaches the view behind it. */
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr int cardWidth = 520;

private:
    HostServices& host;
    IconButton closeButton;
    juce::Viewport viewport;
    std::unique_ptr<Content> content;
    juce::Rectangle<int> card;
    SheetFocus focus { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSheet)
};

} // namespace zizivedi
