#pragma once

#include "library/EditorModel.h"
#include "ui/common/IconButton.h"
#include "ui/compare/ABSwitch.h"
#include "ui/compare/IconToggle.h"
#include "ui/compare/ProtectionPill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi
{

/** The strip along the top of the compare window: the logo, an A/B switch while the listen bar
    is hidden, the band-solo notice, the "MONO" badge, the protection pill, the three panel
    toggles and the settings button. It shows what the model says and sends every action to the
    model or to its owner; its owner calls refresh from its layout and tick at 30 Hz. Message
    thread only. */
class Toolbar : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The models outlive the toolbar. */
    Toolbar (ListenActions& listeningToUse, ProtectionControl& protectionToUse, MonitorControls& monitorToUse, ViewStore& viewStoreToUse);
    ~Toolbar() override;

    /** A panel toggle changed the view: the owner recomputes its size. */
    std::function<void()> onLayoutChanged;

    /** The settings button. */
    std::function<void()> onSettings;

    /** A click on the logo. */
    std::function<void()> onAbout;

    /** Brings the toggles, the A/B switch, the pill and the badge up to date with the model and lays out. */
    void refresh();

    /** The per-frame update: lays out or repaints only what changed (a tripped pill pulses). */
    void tick();

    /** "SOLO " and the soloed band's name (its number when the crossovers have no name for it),
        or empty when no band is soloed. */
    juce::String soloText();

    /** The protection pill, for those who point at it (the tour). */
    ProtectionPill& getPill() noexcept { return pill; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

    static constexpr int compactBelow = 760; ///< narrower: no toggle labels, no caption, compact pill
    static constexpr int narrowBelow = 420;  ///< narrower: no product name, a shorter logo zone

private:
    friend struct ToolbarTestAccess;

    void panelToggled();
    void listenBarToggled();
    void updatePill();
    bool overSoloNotice (juce::Point<int> position) const;
    bool overLogo (juce::Point<int> position) const;
    bool logoCovered() const;
    juce::String fittedSoloText() const;

    ListenActions& listening;
    ProtectionControl& protection;
    MonitorControls& monitor;
    ViewStore& viewStore;
    ProtectionPill pill;
    IconToggle tonalToggle;
    IconToggle metersToggle;
    IconToggle listenBarToggle;
    ABSwitch abSwitch { false };
    IconButton settingsButton;
    bool monoShown = false;
    bool compact = false;
    juce::Rectangle<int> monoBadge;
    juce::Rectangle<int> showCaption;
    juce::Rectangle<int> soloNotice;
    juce::String soloLabel;      ///< the notice's text without its "×"; empty while no band is soloed
    juce::String soloNoticeText; ///< as drawn: with its "×", the name cut to the notice's width
    bool logoHidden = false;     ///< a notice or the badge reaches the logo

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
};

} // namespace zizivedi
