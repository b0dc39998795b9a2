/*
 * Lays out and paints the strip, and passes clicks on to the models or to the owner's callbacks.
 * refresh() copies the stored view and the protection status into the child controls, while tick()
 * polls for solo, mono, listening and pill changes made elsewhere. resized() computes the
 * rectangles that paint() and the mouse handlers read, so a change to soloLabel or monoShown has
 * to be followed by resized() and then a repaint.
 */
#include "ui/compare/Toolbar.h"

#include "ui/common/Fonts.h"
#include "ui/common/LogoMark.h"
#include "ui/common/Palette.h"
#include "ui/views/CrossoverBands.h"

#include <cmath>

namespace zizivedi
{

namespace
{

// Layout, in pixels; items are placed from the right end of the content area.
constexpr int sideMargin = 14;
constexpr int settingsSide = 26;
constexpr int toggleHeight = 26;
constexpr int toggleGap = 6;
constexpr int captionGap = 8, captionWidth = 36;
constexpr int groupGap = 14; // settings to toggles, toggles (or caption) to pill
constexpr int pillHeight = 30;
constexpr int badgeGap = 10, badgeWidth = 52, badgeHeight = 20;
constexpr int noticeGap = 10, noticeHeight = 20, noticePadding = 20;
// The A/B switch is the one item placed from the left; it gets the width the others leave over, up
// to switchMaxWidth.
constexpr int switchX = 174, narrowSwitchX = 50, switchMaxWidth = 214, switchHeight = 30, switchGap = 10;

constexpr float logoSide = 24.0f, logoX = 14.0f;
constexpr int nameX = 46, nameWidth = 120;
// Click zone of the logo, with the end exclusive. It is fixed, whereas logoCovered() measures the
// drawn name.
constexpr int logoZoneStart = 8, logoZoneEnd = 158, narrowLogoZoneEnd = 48;

const juce::Colour monoText { 0xff1d1a14 };

const char* const soloTooltip = "You hear one band only (Band Solo). Click to hear everything.";

juce::Font nameFont()
{
    return Fonts::get (14.0f, 600, 0.02f);
}
juce::Font captionFont()
{
    return Fonts::get (10.0f, 500, 0.11f);
}
juce::Font badgeFont()
{
    return Fonts::get (11.0f, 700, 0.0f);
}

/** The notice's text after the band: two spaces and a multiplication sign. */
const juce::String& closeMark()
{
    static const auto mark = juce::String ("  ") + juce::String::charToString (0x00d7);
    return mark;
}

//==================================================================================================
// Icons: the toggles' on a 16-unit grid, the settings gear on a 24-unit grid.

juce::Path tonalIcon()
{
    return juce::Drawable::parseSVGPath ("M1.5 11 C4 4 6 4 8 8 S12 12 14.5 4");
}

juce::Path metersIcon()
{
    juce::Path p;
    p.addRoundedRectangle (2.0f, 7.0f, 3.0f, 7.0f, 1.0f);
    p.addRoundedRectangle (6.5f, 3.0f, 3.0f, 11.0f, 1.0f);
    p.addRoundedRectangle (11.0f, 9.0f, 3.0f, 5.0f, 1.0f);
    return p;
}

/** A frame split in two with its left half filled. */
juce::Path listenBarIcon()
{
    juce::Path p;
    p.addRoundedRectangle (1.5f, 3.0f, 13.0f, 10.0f, 2.0f);
    p.addRoundedRectangle (2.8f, 4.3f, 10.4f, 7.4f, 1.0f);
    // Even-odd filling applies to the whole path, including what is added below. Inside the inner
    // rectangle two layers cancel out and leave a hole; the left half and the divider add a third
    // layer there and are filled again.
    p.setUsingNonZeroWinding (false);
    p.addRoundedRectangle (2.5f, 4.0f, 5.0f, 8.0f, 1.0f);
    p.addRectangle (7.6f, 3.0f, 0.9f, 10.0f);
    return p;
}

juce::Path settingsIcon()
{
    auto p = juce::Drawable::parseSVGPath (
        "M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 0 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 "
        "1.65 0 0 0-1 1.51V21a2 2 0 0 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 0 "
        "1-2.83-2.83l.06-.06a1.65 1.65 0 0 0 .33-1.82 1.65 1.65 0 0 0-1.51-1H3a2 2 0 0 1 0-4h.09A1.65 1.65 0 0 0 "
        "4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 0 1 2.83-2.83l.06.06a1.65 1.65 0 0 0 1.82.33H9a1.65 1.65 0 "
        "0 0 1-1.51V3a2 2 0 0 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 0 1 2.83 "
        "2.83l-.06.06a1.65 1.65 0 0 0-.33 1.82V9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 0 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z");
    // The hub: a circle 6 wide starting at 9 has its centre at 12, the middle of the 24-unit grid.
    p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
    return p;
}

} // namespace

//==================================================================================================
Toolbar::Toolbar (ListenActions& listeningToUse, ProtectionControl& protectionToUse, MonitorControls& monitorToUse,
                  ViewStore& viewStoreToUse)
    : listening (listeningToUse)
    , protection (protectionToUse)
    , monitor (monitorToUse)
    , viewStore (viewStoreToUse)
    , tonalToggle ("Tonal", tonalIcon(), true)
    , metersToggle ("Meters", metersIcon(), false)
    , listenBarToggle ("A | B", listenBarIcon(), false)
    , settingsButton ("Settings", settingsIcon(), 24.0f, true, 1.8f)
{
    tonalToggle.setTooltip ("Show or hide the tonal view");
    metersToggle.setTooltip ("Show or hide Meters");
    listenBarToggle.setTooltip ("Show or hide the A | B listen bar");

    pill.onToggle = [this] (bool armed) { protection.setProtectionArmed (armed); };
    pill.onReset = [this] { protection.resetProtection(); };
    tonalToggle.onClick = [this] { panelToggled(); };
    metersToggle.onClick = [this] { panelToggled(); };
    listenBarToggle.onClick = [this] { listenBarToggled(); };
    abSwitch.onChange = [this] (bool b) { listening.setListenB (b); };
    // onSettings is looked up at the click, so the owner can assign it after construction.
    settingsButton.onClick = [this]
    {
        if (onSettings)
            onSettings();
    };

    addAndMakeVisible (pill);
    addAndMakeVisible (tonalToggle);
    addAndMakeVisible (metersToggle);
    addAndMakeVisible (listenBarToggle);
    addAndMakeVisible (settingsButton);
    // Added hidden; the refresh() below shows it if the listen bar is off.
    addChildComponent (abSwitch);

    refresh();
}

Toolbar::~Toolbar() = default;

// Runs for both panel toggles. It changes two flags in a copy of the current view, so the other
// view settings survive. The view is stored before refresh(), which reads it back and would
// otherwise revert the toggles; the owner is told last, when the toolbar already matches the new
// view.
void Toolbar::panelToggled()
{
    auto view = viewStore.getView();
    view.showTonal = tonalToggle.getToggleState();
    view.showMeters = metersToggle.getToggleState();
    viewStore.setView (view);
    refresh();

    if (onLayoutChanged)
        onLayoutChanged();
}

// Same order as panelToggled(): store, refresh, then tell the owner. The refresh also swaps the
// A/B switch in or out, as it is visible only while the listen bar is hidden.
void Toolbar::listenBarToggled()
{
    auto view = viewStore.getView();
    view.listenBar = listenBarToggle.getToggleState();
    viewStore.setView (view);
    refresh();

    if (onLayoutChanged)
        onLayoutChanged();
}

juce::String Toolbar::soloText()
{
    const auto band = monitor.getSoloBand();

    if (band < 0)
        return {};

    // Crossovers separate bands, so three of them make four bands. The band index starts at 0:
    // index 4 with only four names falls back to "SOLO 5".
    const auto names = CrossoverBands::bandNames ((int) viewStore.getView().crossovers.size() + 1);
    return "SOLO " + (band < names.size() ? names[band] : juce::String (band + 1));
}

void Toolbar::updatePill()
{
    pill.setState (protection.getProtectionStatus());
}

void Toolbar::refresh()
{
    const auto view = viewStore.getView();
    tonalToggle.setToggleState (view.showTonal, juce::dontSendNotification);
    metersToggle.setToggleState (view.showMeters, juce::dontSendNotification);

    // The last panel shown cannot be switched off.
    tonalToggle.setEnabled (! view.showTonal || view.showMeters);
    // With only the tonal view shown, its toggle is disabled and this one stays enabled, so the
    // user has to show Meters before hiding the tonal view.
    metersToggle.setEnabled (! view.showMeters || view.showTonal);

    listenBarToggle.setToggleState (view.listenBar, juce::dontSendNotification);
    abSwitch.setVisible (! view.listenBar);

    updatePill();

    // The badge is painted by the toolbar itself and not by a child, so a change needs an explicit
    // repaint. As the two values differ here, flipping monoShown makes it equal to the monitor's.
    if (monitor.isMono() != monoShown)
    {
        monoShown = ! monoShown;
        resized();
        repaint();
    }

    // Needed without a mono change too, since the pill's preferred width may differ after
    // updatePill().
    resized();
}

void Toolbar::tick()
{
    auto label = soloText();

    // The label is compared with the one last laid out, so an unchanged solo costs no layout. It
    // must be stored before resized(), which sizes the notice from it.
    if (label != soloLabel)
    {
        soloLabel = std::move (label);
        resized();
        repaint();
    }

    if (abSwitch.isVisible())
    {
        const auto listen = listening.getListenState();
        const auto ready = listen.state == ListenState::ready;
        // Side B is passed on only when listening is ready; in other states the switch gets false
        // for both values.
        abSwitch.setState (ready && listen.listeningB, ready);
    }

    updatePill();
    pill.advancePulse(); // only while tripped

    if (monitor.isMono() != monoShown)
        refresh();

    // Checked last, after the status update and a possible refresh(), either of which can affect
    // the pill's width.
    if (pill.getWidth() != pill.preferredWidth())
        resized();
}

//==================================================================================================
void Toolbar::resized()
{
    const auto width = getWidth(), height = getHeight();
    compact = width < compactBelow;
    // The pill's compact state and the toggles' labels are set before any preferredWidth() call
    // below, so the widths match what will be drawn.
    pill.setCompact (compact);

    for (auto* toggle : { &tonalToggle, &metersToggle, &listenBarToggle })
        toggle->setShowLabel (! compact);

    // Pieces cut from the right end of the content area: the wanted width, or what is left.
    const auto left = sideMargin;
    auto right = left + juce::jmax (width - 2 * sideMargin, 0);

    // Takes a full-height piece off the right end and moves right along; gaps are cut the same way
    // with the result dropped. At width 900 right starts at 886, the settings button takes 860 to
    // 886, and the gap after it leaves right at 846. Once right reaches left, pieces have zero
    // width.
    const auto cut = [&] (int wanted)
    {
        const auto w = juce::jmin (wanted, right - left);
        right -= w;
        return juce::Rectangle<int> (right, 0, w, height);
    };

    const auto centred = [height] (juce::Rectangle<int> piece, int w, int h)
    { return juce::Rectangle<int> (piece.getX() + (piece.getWidth() - w) / 2, (height - h) / 2, w, h); };

    // Only the piece is cut short, not the component: it keeps its width w and overhangs a
    // narrower piece on both sides. The pill therefore gets exactly its preferred width, which
    // tick() compares against.
    const auto place = [&] (juce::Component& c, int w, int h) { c.setBounds (centred (cut (w), w, h)); };

    place (settingsButton, settingsSide, settingsSide);
    cut (groupGap);
    place (listenBarToggle, listenBarToggle.preferredWidth(), toggleHeight);
    cut (toggleGap);
    place (metersToggle, metersToggle.preferredWidth(), toggleHeight);
    cut (toggleGap);
    place (tonalToggle, tonalToggle.preferredWidth(), toggleHeight);

    // Reset first, so that a compact layout does not keep the caption area of an earlier wide one.
    showCaption = {};

    if (! compact)
    {
        cut (captionGap);
        showCaption = cut (captionWidth);
    }

    cut (groupGap);
    place (pill, pill.preferredWidth(), pillHeight);

    // monoBadge keeps its old bounds while no badge is shown, so readers must check monoShown
    // before using it.
    if (monoShown)
    {
        cut (badgeGap);
        monoBadge = centred (cut (badgeWidth), badgeWidth, badgeHeight);
    }

    soloNotice = {};

    if (soloLabel.isNotEmpty())
    {
        // Measured with the full label and its closing mark; fittedSoloText() uses the same font
        // and padding, so an uncut notice needs no ellipsis.
        const auto w = (int) textWidth (badgeFont(), soloLabel + closeMark()) + noticePadding;
        cut (noticeGap);
        const auto piece = cut (w);
        soloNotice = centred (piece, juce::jmin (w, piece.getWidth()), noticeHeight); // cut short, never past the edge
    }

    // Both calls read the notice's rectangle, and logoCovered() the badge's too, so they come
    // after all pieces are placed.
    soloNoticeText = soloLabel.isEmpty() ? juce::String() : fittedSoloText();
    logoHidden = logoCovered();

    const auto x = width < narrowBelow ? narrowSwitchX : switchX;
    // right is now the left edge of the last item cut. With x at 174, a right of 300 leaves 300 -
    // 174 - 10 = 116 pixels, and a right of 184 or less leaves a width of 0.
    abSwitch.setBounds (x, (height - switchHeight) / 2, juce::jmin (switchMaxWidth, juce::jmax (right - x - switchGap, 0)), switchHeight);
}

void Toolbar::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    g.fillAll (Palette::toolbar);
    g.setColour (Palette::hairline);
    g.fillRect (0, height - 1, width, 1);

    if (! logoHidden)
    {
        drawLogoMark (g, { logoX, ((float) height - logoSide) * 0.5f, logoSide, logoSide });

        if (width >= narrowBelow)
        {
            g.setColour (Palette::textPrimary);
            g.setFont (nameFont());
            g.drawText ("Zizivedi", nameX, 0, nameWidth, height, juce::Justification::centredLeft, false);
        }
    }

    if (! compact && ! showCaption.isEmpty())
    {
        g.setColour (Palette::textMuted);
        g.setFont (captionFont());
        g.drawText ("SHOW", showCaption, juce::Justification::centredRight, false);
    }

    if (soloLabel.isNotEmpty())
    {
        const auto area = soloNotice.toFloat();
        const auto radius = area.getHeight() / 2.0f;
        // The highlight depends on the mouse position at paint time, which is why mouseMove()
        // repaints the notice.
        g.setColour (Palette::yellow.withAlpha (soloNotice.contains (getMouseXYRelative()) ? 0.28f : 0.16f));
        g.fillRoundedRectangle (area, radius);
        g.setColour (Palette::yellow);
        // Inset by half the line width, so the one-pixel outline stays within the notice's area.
        g.drawRoundedRectangle (area.reduced (0.5f), radius, 1.0f);
        g.setFont (badgeFont());
        g.drawText (soloNoticeText, soloNotice, juce::Justification::centred, false);
    }

    if (monoShown)
    {
        g.setColour (Palette::yellow);
        g.fillRoundedRectangle (monoBadge.toFloat(), (float) monoBadge.getHeight() / 2.0f);
        g.setColour (monoText);
        g.setFont (badgeFont());
        g.drawText ("MONO", monoBadge, juce::Justification::centred, false);
    }
}

juce::String Toolbar::fittedSoloText() const
{
    // A notice cut short keeps its "×" and loses the end of the band's name.
    const auto fits = [this] (const juce::String& text)
    { return (int) textWidth (badgeFont(), text + closeMark()) + noticePadding <= soloNotice.getWidth(); };

    if (fits (soloLabel))
        return soloLabel + closeMark();

    const auto ellipsis = juce::String::charToString (0x2026);
    auto label = soloLabel;

    // Drops one character per pass and trims trailing spaces, so the ellipsis follows a letter:
    // "SOLO Low M" becomes "SOLO Low" and not "SOLO Low ". If nothing fits, the label ends up
    // empty and only the ellipsis and closing mark remain.
    while (label.isNotEmpty() && ! fits (label + ellipsis))
        label = label.dropLastCharacters (1).trimEnd();

    return label + ellipsis + closeMark();
}

bool Toolbar::overSoloNotice (juce::Point<int> position) const
{
    return soloLabel.isNotEmpty() && soloNotice.contains (position);
}

bool Toolbar::overLogo (juce::Point<int> position) const
{
    const auto end = getWidth() >= narrowBelow ? logoZoneEnd : narrowLogoZoneEnd;
    // A hidden logo takes no clicks. logoHidden comes from the last resized().
    return ! logoHidden && position.x >= logoZoneStart && position.x < end && position.y >= 0 && position.y < getHeight();
}

bool Toolbar::logoCovered() const
{
    // In a narrow toolbar the notices reach the logo: they matter more, so the logo and its name
    // give way, and a click there only ends the solo.
    const auto logoEnd = getWidth() >= narrowBelow ? nameX + (int) std::ceil (textWidth (nameFont(), "Zizivedi"))
                                                   : (int) (logoX + logoSide);
    // Covers what is drawn, not the click zone: in a narrow toolbar the logo ends at 14 + 24 = 38,
    // so the rectangle runs from 8 to 38.
    const juce::Rectangle<int> logo (logoZoneStart, 0, logoEnd - logoZoneStart, getHeight());
    return (soloLabel.isNotEmpty() && soloNotice.intersects (logo)) || (monoShown && monoBadge.intersects (logo));
}

void Toolbar::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    // Tested before the solo is ended, because the new layout below can bring the logo back under
    // the same click.
    if (overLogo (position) && onAbout)
        onAbout();

    if (overSoloNotice (position))
    {
        monitor.setSoloBand (-1);
        // Cleared at once instead of at the next tick, so the notice disappears with the click and
        // a second click does not find it.
        soloLabel.clear();
        resized();
        repaint();
    }
}

void Toolbar::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const auto overNotice = overSoloNotice (position);
    setMouseCursor (overNotice || overLogo (position) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The tooltip belongs to the whole toolbar, so it is emptied when the mouse is not over the
    // notice.
    setTooltip (overNotice ? juce::String (soloTooltip) : juce::String());

    if (soloLabel.isNotEmpty())
        repaint (soloNotice);
}

} // namespace zizivedi
