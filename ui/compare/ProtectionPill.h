#pragma once

#include "library/CompareState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi
{

/** The output protection's pill: off, armed, or tripped (the output is muted) with the level and
    time of the overload and a "Reset" zone at its right end. It shows only the status it is
    handed; a click reports a wish through the callbacks and the new status comes back later.
    Message thread only. */
class ProtectionPill : public juce::Component
{
public:
    ProtectionPill();
    ~ProtectionPill() override;

    /** A click while not tripped: true asks to arm, false to disarm. */
    std::function<void (bool armed)> onToggle;

    /** A click on the "Reset" zone while tripped. */
    std::function<void()> onReset;

    /** Copies the status; repaints when the state or the trip level changed (a NaN level always
        counts as changed), or else when the trip time changed. */
    void setState (const ProtectionStatus& newStatus);
    const ProtectionStatus& getState() const noexcept { return status; }

    /** The compact look (icon and switch, or icon and "Reset") of a narrow toolbar; repaints. */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    /** The overload as "+0.4 dB · 14:03:22": the trip level in dBFS with one decimal, "+" from
        full scale up, "NaN/Inf" for a non-finite level, then the trip time in local time. */
    juce::String formatEvent() const;

    /** 132 px (66 compact) while not tripped; tripped 110 px compact, else the event text's width
        plus 190 px. */
    int preferredWidth() const;

    /** While tripped the right-most min (width, 62) px over the full height; else empty. */
    juce::Rectangle<int> resetZone() const;

    /** While tripped, one step of the icon's 33-step pulse, and a repaint. */
    void advancePulse();

    /** Phase of the tripped pulse in [0, 1). */
    float getPulsePhase() const noexcept { return pulsePhase; }
    void setPulsePhase (float phase);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    static constexpr int resetZoneWidth = 62;
    static constexpr float pulseStep = 1.0f / 33.0f; ///< one pulse in 33 frames, about 1.1 s at 30 Hz

private:
    bool tripped() const noexcept { return status.state == ProtectionState::tripped; }

    ProtectionStatus status;
    bool compact = false;
    float pulsePhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProtectionPill)
};

} // namespace zizivedi
