/*
 * Draws a modal-style card over its parent and switches it in place between two views, product
 * details and a scrolling licence text, with one flag choosing the layout, painting and input
 * rules. Opening goes through show(), which resets to the details view before covering the parent;
 * every later switch goes through setShowNotices(), which updates the child components and then
 * lays out again. The link is painted text rather than a child component, so resized() stores its
 * rectangles for the mouse handlers and the painter to share. An optional update callback adds a
 * row, and it must be set before show() for its button to appear.
 */
#include "ui/common/AboutSheet.h"

#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/LogoMark.h"
#include "ui/common/Palette.h"

#include <ZizivediFonts.h>

#include <cmath>

namespace zizivedi
{

namespace
{
constexpr int padding = 28; ///< the card's content column starts this far in
constexpr int contentTop = 30;
constexpr int headerHeight = 44;
constexpr int logoSide = 40;
constexpr int versionGap = 8, versionHeight = 18;
constexpr int updateRowHeight = 42;
// Measured from the card's top. The text above ends at 30 + 44 + 8 + 18 = 100 and the update row
// adds 42, so a 28 high button starting at 114 ends exactly at the row's end, 142. Changing any of
// these means recalculating the top.
constexpr int updateButtonWidth = 150, updateButtonHeight = 28, updateButtonTop = 114;
constexpr int separatorGap = 18;
constexpr int makerGap = 16, makerHeight = 16;
constexpr int trademarkGap = 4, trademarkHeight = 14;
constexpr int linkGap = 14, linkHeight = 16;
constexpr float cardCorner = 16.0f;
constexpr int noticesTextWidth = 452;

const char* const productName = "Zizivedi";
const char* const makerLine = "Made by Vantrell";
const char* const trademarkLine = "VST is a trademark of Steinberg Media Technologies GmbH";
const char* const linkLabel = "Acknowledgements";

// ARGB: alpha 0x8c is 140 of 255, so about 45 percent of the parent still shows through.
const juce::Colour layerColour { 0x8c0a0c14 };

// Shared by resized(), which measures the link, and paintCard(), which draws it, so the clickable
// width matches the visible text.
juce::Font linkFont()
{
    return Fonts::get (12.0f, 600, 0.0f);
}

// Two open diagonals enclose no area, so this path has to be stroked; filling it would draw
// nothing.
juce::Path closeIcon()
{
    return juce::Drawable::parseSVGPath ("M4 4l8 8M12 4l-8 8");
}
} // namespace

//==================================================================================================

AboutSheet::Notices::Notices (int width)
{
    juce::AttributedString text;
    text.append (noticesText(), Fonts::get (11.0f, 500, 0.0f), Palette::textSecondary);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (2.0f);
    layout.createLayout (text, (float) width);
    setSize (width, (int) std::ceil (layout.getHeight()) + 8);
}

void AboutSheet::Notices::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds().toFloat());
}

//==================================================================================================

AboutSheet::AboutSheet()
    : closer ("Close", closeIcon(), 16.0f, true, 1.8f)
    , update (juce::String::fromUTF8 ("Check for updates\xe2\x80\xa6"))
{
    addAndMakeVisible (closer);
    closer.onClick = [this] { close(); };

    back.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    back.onClick = [this] { setShowNotices (false); };
    addChildComponent (back);

    update.onClick = [this]
    {
        if (onCheckForUpdates != nullptr)
            onCheckForUpdates();
    };
    addChildComponent (update);

    // Vertical scrolling only, as the notices are already wrapped to a fixed width.
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addChildComponent (viewport);

    setWantsKeyboardFocus (true);
    setVisible (false);
}

AboutSheet::~AboutSheet() = default;

juce::String AboutSheet::noticesText()
{
    return juce::String::fromUTF8 (ZizivediFonts::ThirdPartyLicenses_txt, ZizivediFonts::ThirdPartyLicenses_txtSize);
}

void AboutSheet::show (const Details& details)
{
    // The bounds are refreshed on each opening because the parent may have been resized since the
    // last one. Focus is taken last, since a JUCE component can't receive keyboard focus until it
    // is showing.
    version = details.version;
    setShowNotices (false);

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    setVisible (true);
    toFront (true);
    focus.take();
}

// Switches views. The flag is set first because resized() reads it to choose the card size, and
// resized() is called directly because the sheet's own bounds don't change here.
void AboutSheet::setShowNotices (bool showNotices)
{
    showingNotices = showNotices;

    if (showNotices)
    {
        // The text layout is built on first use and kept for later visits.
        if (notices == nullptr)
            notices = std::make_unique<Notices> (noticesTextWidth);

        // Passing false leaves ownership with the notices pointer, so the viewport won't delete
        // the component.
        viewport.setViewedComponent (notices.get(), false);
        viewport.setVisible (true);
        back.setVisible (true);
        update.setVisible (false);
        viewport.setViewPosition (0, 0);
        // The mouse handlers ignore hover while notices are showing, so without this the hand
        // cursor and bright link would persist.
        setHovered (false);
    }
    else
    {
        viewport.setVisible (false);
        back.setVisible (false);
        update.setVisible (onCheckForUpdates != nullptr);
    }

    resized();
    repaint();
}

void AboutSheet::close()
{
    setVisible (false);

    if (onClose != nullptr)
        onClose();
}

void AboutSheet::resized()
{
    const auto withUpdate = onCheckForUpdates != nullptr;
    const auto w = showingNotices ? noticesWidth : cardWidth;
    const auto h = showingNotices ? noticesHeight : (withUpdate ? cardHeightWithUpdate : cardHeight);
    card = { getWidth() / 2 - w / 2, getHeight() / 2 - h / 2, w, h };

    closer.setBounds (card.getRight() - 36, card.getY() + 12, 24, 24);

    if (withUpdate)
        update.setBounds (card.getX() + (w - updateButtonWidth) / 2, card.getY() + updateButtonTop, updateButtonWidth, updateButtonHeight);

    // The text area starts at 52, below the header rule at 46, and ends at h - 60, just above the
    // footer rule at h - 56. The clamp to zero avoids negative sizes.
    viewport.setBounds (card.getX() + padding, card.getY() + 52, juce::jmax (0, w - 2 * padding), juce::jmax (0, h - 112));
    back.setBounds (card.getX() + padding, card.getBottom() - 46, 84, 30);

    // The link row: the rows above it, each capped by the space the card has left.
    const auto columnWidth = w - 2 * padding;
    // Repeats the row order of paintCard(), so both must change together. The link lands 183 below
    // the card's top, or 225 with the update row.
    auto y = card.getY() + contentTop + headerHeight + versionGap + versionHeight;
    if (withUpdate)
        y += updateRowHeight;
    y += separatorGap + 1 + makerGap + makerHeight + trademarkGap + trademarkHeight + linkGap;

    const auto textW = (int) std::ceil (textWidth (linkFont(), linkLabel));
    linkText = { card.getX() + padding + (columnWidth - textW) / 2, y, textW, linkHeight };
    // The clickable area is 4 pixels wider on each side and 2 taller above and below than the
    // text.
    linkHit = linkText.expanded (4, 2);
}

void AboutSheet::paint (juce::Graphics& g)
{
    g.fillAll (layerColour);

    drawSheetCard (g, card, cardCorner);

    if (showingNotices)
        paintNotices (g);
    else
        paintCard (g);
}

void AboutSheet::paintNotices (juce::Graphics& g)
{
    const auto x = card.getX() + padding, w = card.getWidth() - 2 * padding;

    g.setFont (Fonts::get (15.0f, 700, 0.0f));
    g.setColour (Palette::textPrimary);
    g.drawText (linkLabel, x, card.getY() + 16, w, 24, juce::Justification::centredLeft, false);

    g.setColour (Palette::hairline);
    g.fillRect (x, card.getY() + 46, w, 1);
    g.fillRect (x, card.getBottom() - 56, w, 1);
}

void AboutSheet::paintCard (juce::Graphics& g)
{
    auto column = juce::Rectangle<int> (card.getX() + padding, card.getY() + contentTop, card.getWidth() - 2 * padding,
                                        card.getHeight() - contentTop);
    // Takes the next strip off the column, shortened to whatever is left, so rows can shrink to
    // nothing but never run past the card's bottom.
    const auto row = [&column] (int height) { return column.removeFromTop (juce::jmin (height, column.getHeight())); };
    const auto skip = [&row] (int height) { row (height); };

    // Logo, gap and name, centred as one group.
    {
        const auto header = row (headerHeight);
        const auto nameFont = Fonts::get (26.0f, 700, 0.01f);
        const auto nameW = (int) std::ceil (textWidth (nameFont, productName));
        // The 52 is the 40 pixel logo plus the 12 pixel gap before the name.
        const auto groupX = header.getX() + (header.getWidth() - (nameW + 52)) / 2;

        drawLogoMark (g, juce::Rectangle<int> (groupX, header.getY() + 2, logoSide, logoSide).toFloat());

        g.setFont (nameFont);
        g.setColour (Palette::textPrimary);
        g.drawText (productName, groupX + logoSide + 12, header.getY(), nameW + 10, header.getHeight(), juce::Justification::centredLeft,
                    false);
    }

    skip (versionGap);
    g.setFont (Fonts::get (12.5f, 500, 0.0f));
    g.setColour (Palette::textMuted);
    g.drawText ("Version " + version, row (versionHeight), juce::Justification::centred, false);

    if (onCheckForUpdates != nullptr)
        skip (updateRowHeight); // the button is a child

    skip (separatorGap);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (row (1));

    skip (makerGap);
    g.setFont (Fonts::get (12.0f, 500, 0.0f));
    g.setColour (Palette::textSecondary);
    g.drawText (makerLine, row (makerHeight), juce::Justification::centred, false);

    skip (trademarkGap);
    g.setFont (Fonts::get (10.5f, 500, 0.0f));
    g.setColour (Palette::textMuted);
    g.drawText (trademarkLine, row (trademarkHeight), juce::Justification::centred, false);

    skip (linkGap);
    const auto linkRow = row (linkHeight);
    const auto box = linkText.withY (linkRow.getY()).withHeight (linkRow.getHeight());
    g.setFont (linkFont());
    g.setColour (Palette::accentLight.withAlpha (linkHovered ? 1.0f : 0.85f));
    g.drawText (linkLabel, box, juce::Justification::centred, false);
    // The underline sits 15 pixels down, inside a full 16 pixel row. In a shortened row, say 10
    // pixels, it would fall outside, so it is left out.
    if (box.getHeight() >= linkHeight)
        g.fillRect (box.getX(), box.getY() + 15, box.getWidth(), 1);
}

void AboutSheet::setHovered (bool hovered)
{
    // Mouse moves arrive constantly, so the cursor and repaint are touched only when the state
    // changes.
    if (hovered == linkHovered)
        return;

    linkHovered = hovered;
    setMouseCursor (hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint (linkHit);
}

void AboutSheet::mouseMove (const juce::MouseEvent& e)
{
    if (! showingNotices)
        setHovered (linkHit.contains (e.getPosition()));
}

void AboutSheet::mouseExit (const juce::MouseEvent&)
{
    if (! showingNotices)
        setHovered (false);
}

void AboutSheet::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (! showingNotices && linkHit.contains (p))
    {
        setShowNotices (true);
        // Stops here because the switch has just changed the card's bounds, and the outside-click
        // test below would use the new ones.
        return;
    }

    // Clicking the dimmed area closes the sheet from either view.
    if (! card.contains (p))
        close();
}

bool AboutSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Escape goes back one level: from notices to the card, then from the card to closed.
        if (showingNotices)
            setShowNotices (false);
        else
            close();
        return true;
    }

    if (key == juce::KeyPress::returnKey && ! showingNotices)
    {
        close();
        return true;
    }

    // Other keys, including Return in the notices view, are decided by SheetFocus; a false result
    // lets JUCE offer the key to the parent.
    return SheetFocus::keepsKey (key);
}

} // namespace zizivedi
