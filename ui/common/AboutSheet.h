#pragma once

#include "ui/common/IconButton.h"
#include "ui/common/SheetFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zizivedi
{

/** The about box of both programs: a translucent layer over the owner's whole area with a
    centred card (logo, name, version, an optional "Check for updates…" button, the maker and
    trademark lines and an "Acknowledgements" link). The link turns the card into a larger
    scrolling view of the licence notices. The owner adds the sheet as a hidden child, sets the
    callbacks and calls show() from its about action. Message thread only. */
class AboutSheet : public juce::Component
{
public:
    struct Details
    {
        juce::String version; ///< the running version, e.g. "1.0.2"
    };

    /** The notices text laid out at a width, as tall as it needs. */
    class Notices : public juce::Component
    {
    public:
        explicit Notices (int width);
        void paint (juce::Graphics&) override;

    private:
        juce::TextLayout layout;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notices)
    };

    AboutSheet();
    ~AboutSheet() override;

    /** Shows the card over the whole parent, with keyboard focus. */
    void show (const Details& details);

    /** Switches between the notices view (true, scrolled to the top) and the card. */
    void setShowNotices (bool showNotices);

    /** Hides the sheet, then fires onClose. */
    void close();

    std::function<void()> onClose;
    /** Behind the "Check for updates…" button, which the card has only while this is set. */
    std::function<void()> onCheckForUpdates;

    bool isShowingNotices() const noexcept { return showingNotices; }
    bool isLinkHovered() const noexcept { return linkHovered; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    /** The link's text box grown by 4 px left and right and 2 px top and bottom. */
    juce::Rectangle<int> getLinkHitBounds() const noexcept { return linkHit; }

    juce::Button& closeButton() noexcept { return closer; }
    juce::TextButton& backButton() noexcept { return back; }
    juce::TextButton& updateButton() noexcept { return update; }
    juce::Viewport& noticesViewport() noexcept { return viewport; }

    /** The embedded notices text: one section per library, SDK and font the programs ship. */
    static juce::String noticesText();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr int cardWidth = 380, cardHeight = 223, cardHeightWithUpdate = 265;
    static constexpr int noticesWidth = 520, noticesHeight = 460;

private:
    void setHovered (bool hovered);
    void paintCard (juce::Graphics&);
    void paintNotices (juce::Graphics&);

    juce::String version;
    bool showingNotices = false;
    bool linkHovered = false;

    IconButton closer;
    juce::TextButton back { "Back" };
    juce::TextButton update;
    juce::Viewport viewport;
    std::unique_ptr<Notices> notices;

    juce::Rectangle<int> card, linkText, linkHit;
    SheetFocus focus { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutSheet)
};

} // namespace zizivedi
