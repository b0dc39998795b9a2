/*
 * Draws JUCE's standard widgets as dark, rounded shapes in Palette colours, with text in the
 * embedded fonts. The constructor registers default colours, and many draw methods read them back
 * through findColour, so a single component can override them. Component properties choose
 * variants such as link buttons and pill-shaped editors. Measuring and drawing have to agree:
 * popup items are sized by one method and laid out by another, and tooltips are wrapped by the
 * same helper for both. drawSwitch is a free function that needs no look-and-feel object.
 */
#include "ui/common/ZizivediLookAndFeel.h"

#include "ui/common/FocusCaret.h"
#include "ui/common/Palette.h"
#include "ui/common/Symbols.h"

#include <cmath>

namespace zizivedi
{

namespace
{

const juce::Colour white { 0xffffffff };
const juce::Colour transparent { 0x00000000 };
const juce::Colour highlightedSecondText { 0xffe8eaff }; ///< shortcut and description on a highlighted item
const juce::Colour destructiveItemText { 0xffff8fa6 };
const juce::Colour knob { 0xffcfd6e2 };

/** x + 0.5, y + 0.5, width − 1, height − 1, never negative. */
juce::Rectangle<float> reducedByHalf (juce::Rectangle<float> r)
{
    // A one-pixel stroke is centred on its path, so the half-pixel inset lands it on whole pixels
    // and inside the bounds: 100 x 30 at the origin gives 99 x 29 at 0.5, 0.5. The clamp stops an
    // empty component from getting a size of minus one.
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

bool isLink (const juce::Component& c)
{
    return (bool) c.getProperties().getWithDefault ("link", false);
}
bool isPill (const juce::Component& c)
{
    return (bool) c.getProperties().getWithDefault ("pill", false);
}

// Both conditions are needed: a button whose toggle state is set in code but which does not toggle
// on clicks is drawn as off.
bool isOn (const juce::Button& b)
{
    return b.getToggleState() && b.getClickingTogglesState();
}

/** Eight hex digits ARGB as Colour::toString writes them; other characters are skipped. */
juce::Colour parseColour (const juce::String& text, juce::Colour fallback)
{
    const auto digits = text.retainCharacters ("0123456789abcdefABCDEF");
    // The value is parsed as 64 bits and cut to the low 32, so "ffcfd6e2" becomes opaque
    // 0xffcfd6e2. Six digits alone would leave the alpha at zero, which is invisible. A missing
    // property arrives as empty text and gives the fallback.
    return digits.isEmpty() ? fallback : juce::Colour ((juce::uint32) digits.getHexValue64());
}

/** A menu item's text: the title, then after the first line break an optional description. */
std::pair<juce::String, juce::String> splitItemText (const juce::String& text)
{
    // "Title\nMore" gives "Title" and "More". Later line breaks stay in the description, and a
    // break at the very end gives an empty one, which callers treat like no description.
    const auto lineBreak = text.indexOfChar ('\n');

    if (lineBreak < 0)
        return { text, {} };

    return { text.substring (0, lineBreak), text.substring (lineBreak + 1) };
}

// Used for measuring in getTooltipBounds and for painting in drawTooltip, so both wrap words with
// the same font. They agree only if both pass matching widths.
juce::TextLayout tooltipLayout (const juce::String& text, float maxWidth)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, Fonts::get (12.0f, 500), Palette::textPrimary);
    juce::TextLayout layout;
    layout.createLayout (s, maxWidth);
    return layout;
}

// Limits the text alone; getTooltipBounds adds 20 for the side padding, so a long wrapped tip
// comes out about 300 wide.
constexpr float tooltipMaxWidth = 280.0f;

} // namespace

// The base class starts from JUCE's dark scheme, which supplies the colour IDs not set below.
// Holding the shared Fonts instance as a member ties its lifetime to this object, so
// getTypefaceForFont can use it at any time.
ZizivediLookAndFeel::ZizivediLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
    , fonts (Fonts::instance())
{
    using namespace juce;

    setColour (ResizableWindow::backgroundColourId, Palette::background);
    // With this default, drawButtonBackground skips the fill and draws just the outline. A view
    // gets a filled button by setting the ID on that button.
    setColour (TextButton::buttonColourId, transparent);
    setColour (TextButton::buttonOnColourId, Palette::accent);
    setColour (TextButton::textColourOffId, Palette::textMuted);
    setColour (TextButton::textColourOnId, white);
    setColour (ComboBox::backgroundColourId, transparent);
    setColour (ComboBox::textColourId, Palette::textMuted);
    setColour (ComboBox::outlineColourId, Palette::hairline);
    setColour (ComboBox::arrowColourId, Palette::textMuted);
    setColour (PopupMenu::backgroundColourId, Palette::popup);
    setColour (PopupMenu::textColourId, Palette::textPrimary);
    setColour (PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (PopupMenu::highlightedTextColourId, white);
    setColour (Label::textColourId, Palette::textSecondary);
    setColour (TextEditor::backgroundColourId, Palette::field);
    setColour (TextEditor::textColourId, Palette::textPrimary);
    setColour (TextEditor::outlineColourId, Palette::hairline);
    setColour (TextEditor::focusedOutlineColourId, Palette::accentLight);
    setColour (TextEditor::highlightColourId, Palette::accentLight.withAlpha (0.35f));
    setColour (CaretComponent::caretColourId, Palette::textPrimary);
    setColour (ToggleButton::textColourId, Palette::textSecondary);
    setColour (ToggleButton::tickColourId, Palette::accentLight);
    setColour (TooltipWindow::backgroundColourId, Palette::popup);
    setColour (TooltipWindow::textColourId, Palette::textPrimary);
    setColour (ScrollBar::thumbColourId, Palette::textFaint);
    setColour (AlertWindow::backgroundColourId, Palette::cardBottom);
    setColour (AlertWindow::textColourId, Palette::textPrimary);
    // drawAlertBox strokes its border in translucent white and does not read this ID.
    setColour (AlertWindow::outlineColourId, transparent);
}

ZizivediLookAndFeel::~ZizivediLookAndFeel() = default;

juce::Typeface::Ptr ZizivediLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // Fonts created without a family carry JUCE's placeholder name, so ordinary juce::Font text
    // also ends up in the embedded family, at weight 700 when bold and 500 otherwise.
    if (name == juce::Font::getDefaultSansSerifFontName())
        return fonts->typeface (Fonts::weightIndex (font.isBold() ? 700 : 500));

    // Our own family without its typeface (after setBold or a style change): never the system's.
    if (name == Fonts::familyName)
    {
        // A negative weight is treated as a style name that was not recognised; the bold flag then
        // decides between 700 and 500.
        const auto weight = Fonts::weightOfStyle (font.getTypefaceStyle());
        return fonts->typeface (Fonts::weightIndex (weight >= 0 ? weight : (font.isBold() ? 700 : 500)));
    }

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==================================================================================================
// Buttons

void ZizivediLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool)
{
    if (isLink (button))
        return;

    const auto r = reducedByHalf (button.getLocalBounds().toFloat());
    // Half the reduced height makes the ends full semicircles at every button size.
    const auto radius = r.getHeight() / 2.0f;

    // An on button is just its fill: the early return leaves out the outline, and with it the
    // hover highlight.
    if (isOn (button))
    {
        g.setColour (button.findColour (juce::TextButton::buttonOnColourId));
        g.fillRoundedRectangle (r, radius);
        return;
    }

    const auto fill = button.findColour (juce::TextButton::buttonColourId);

    if (! fill.isTransparent())
    {
        g.setColour (fill.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
        g.fillRoundedRectangle (r, radius);
    }

    // A disabled button keeps the quiet outline even under the mouse, so it does not look
    // clickable.
    g.setColour (highlighted && button.isEnabled() ? Palette::accentLight : Palette::hairline.withAlpha (0.12f));
    g.drawRoundedRectangle (r, radius, 1.0f);
}

juce::Font ZizivediLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Fonts::get (12.0f, 500, 0.02f);
}

void ZizivediLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto on = isOn (button);
    auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    const auto enabledAlpha = button.isEnabled() ? 1.0f : 0.5f;
    const auto width = button.getWidth(), height = button.getHeight();

    if (isLink (button))
    {
        g.setColour (highlighted ? colour.brighter (0.2f) : colour);
        g.setFont (Fonts::get (11.5f, 600));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (4, 0), juce::Justification::centredLeft, 1);
        return;
    }

    // Hovering changes the text of off buttons only; an on button keeps the colour meant for its
    // filled background.
    if (! on && highlighted)
        colour = Palette::textPrimary;

    const auto font = getTextButtonFont (button, height);
    const auto glyph = button.getProperties().getWithDefault ("leadingGlyph", {}).toString();

    // Glyph, 8-pixel gap and text are centred as one group. In a 100-wide button with gw 10 and tw
    // 42, x0 is (100 - 10 - 8 - 42) / 2 = 20 and the text starts at 38. A group wider than the
    // button makes x0 negative and sticks out equally at both sides.
    if (glyph.isNotEmpty())
    {
        const auto glyphFont = Fonts::get (16.0f, 500);
        const auto gw = textWidth (glyphFont, glyph);
        const auto tw = textWidth (font, button.getButtonText());
        const auto x0 = ((float) width - gw - 8.0f - tw) / 2.0f;

        // Without a "leadingColour" the glyph takes the text colour, including its hover change.
        g.setColour (parseColour (button.getProperties().getWithDefault ("leadingColour", {}).toString(), colour));
        g.setFont (glyphFont);
        // The top of -1 with an unchanged height lifts the glyph by one pixel. The extra width
        // here and in the text's rectangle is slack: drawText drops characters that do not fit, so
        // a width rounded too tightly could lose the last one.
        g.drawText (glyph, juce::Rectangle<float> (x0, -1.0f, gw + 2.0f, (float) height), juce::Justification::centredLeft, false);

        g.setColour (colour.withMultipliedAlpha (enabledAlpha));
        g.setFont (font);
        g.drawText (button.getButtonText(), juce::Rectangle<float> (x0 + gw + 8.0f, 0.0f, tw + 4.0f, (float) height),
                    juce::Justification::centredLeft, false);
        return;
    }

    g.setColour (colour.withMultipliedAlpha (enabledAlpha));
    g.setFont (font);
    // One line at most: drawFittedText squeezes a long caption and then shortens it, instead of
    // running over the button's edge.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (8, 0), juce::Justification::centred, 1);
}

void ZizivediLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto sw = juce::jmin (w, 28.0f);
    // The 28 x 15 track sits at the right edge, centred vertically: for 120 x 24 it starts at x
    // 92, y 4.5, and the label gets 120 - 28 - 6 = 86. In a button narrower than 28, say 20, tx
    // becomes -4, so the track stays centred and overflows evenly.
    const auto tx = x + w - sw + (sw - 28.0f) / 2.0f;
    const auto ty = y + (h - 15.0f) / 2.0f;
    const auto on = button.getToggleState();

    g.setColour (on ? Palette::accentLight : Palette::textFaint);
    g.fillRoundedRectangle ({ tx, ty, 28.0f, 15.0f }, 7.5f);

    g.setColour (knob);
    // The 11-pixel knob keeps a margin of 2 at either end: off starts at 2, on starts at 15 and
    // ends at 26 of 28.
    g.fillEllipse (on ? tx + 15.0f : tx + 2.0f, ty + 2.0f, 11.0f, 11.0f);

    g.setColour ((highlighted ? Palette::textPrimary : Palette::textSecondary).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.45f));
    g.setFont (Fonts::get (11.5f, 500));
    g.drawFittedText (button.getButtonText(), juce::Rectangle<float> (x, y, juce::jmax (w - sw - 6.0f, 0.0f), h).toNearestInt(),
                      juce::Justification::centredLeft, 1);
}

// The knob's size follows the height: a 28 x 15 track gives a knob of 11, the same geometry as
// drawToggleButton. The height must be more than 4, or no knob is left.
void drawSwitch (juce::Graphics& g, const juce::Rectangle<float>& bounds, bool on, juce::Colour onColour)
{
    g.setColour (on ? onColour : Palette::textFaint);
    g.fillRoundedRectangle (bounds, bounds.getHeight() / 2.0f);

    const auto d = bounds.getHeight() - 4.0f;
    g.setColour (knob);
    g.fillEllipse (on ? bounds.getRight() - 2.0f - d : bounds.getX() + 2.0f, bounds.getY() + 2.0f, d, d);
}

//==================================================================================================
// Text editors

void ZizivediLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto h = (float) height;
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The cap at half the height keeps low fields valid: a 12-high editor gets a radius of 6, not
    // 8. drawTextEditorOutline uses the same rule, so change both together or the outline will
    // leave the fill's corners.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, h, isPill (editor) ? h / 2.0f : juce::jmin (h / 2.0f, 8.0f));
}

void ZizivediLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor keeps its background but has no outline at all.
    if (! editor.isEnabled())
        return;

    const auto r = reducedByHalf ({ (float) width, (float) height });
    const auto radius = isPill (editor) ? r.getHeight() / 2.0f : juce::jmin (r.getHeight() / 2.0f, 8.0f);

    // Passing true also counts focus held by a child component. A read-only editor falls through
    // to the normal outline even when focused.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        const auto colour = editor.findColour (juce::TextEditor::focusedOutlineColourId);

        // Setting this colour to transparent on an editor removes the focus ring; the return below
        // then leaves it with no outline while focused, not the normal one.
        if (! colour.isTransparent())
        {
            g.setColour (colour);
            g.drawRoundedRectangle (r, radius, 1.2f);
        }
        return;
    }

    const auto colour = editor.findColour (juce::TextEditor::outlineColourId);

    if (! colour.isTransparent())
    {
        // Raises faint outlines to a visible minimum: alpha 0.05 becomes 0.12, while 0.5 stays. A
        // fully transparent colour never gets here, so it still means no outline.
        g.setColour (colour.withAlpha (juce::jmax (colour.getFloatAlpha(), 0.12f)));
        g.drawRoundedRectangle (r, radius, 1.0f);
    }
}

//==================================================================================================
// Alert windows

void ZizivediLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                        juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();

    g.setGradientFill (juce::ColourGradient::vertical (Palette::cardTop, 0.0f, Palette::cardBottom, bounds.getHeight()));
    g.fillRoundedRectangle (bounds, 14.0f);

    g.setColour (white.withAlpha (0.1f));
    g.drawRoundedRectangle (reducedByHalf (bounds), 14.0f, 1.0f);

    // The text has to come last, because the gradient fill covers the whole window.
    textLayout.draw (g, textArea.toFloat());
}

int ZizivediLookAndFeel::getAlertWindowButtonHeight()
{
    return 30;
}
juce::Font ZizivediLookAndFeel::getAlertWindowTitleFont()
{
    return Fonts::get (15.0f, 700);
}
juce::Font ZizivediLookAndFeel::getAlertWindowMessageFont()
{
    return Fonts::get (12.0f, 500);
}
juce::Font ZizivediLookAndFeel::getAlertWindowFont()
{
    return Fonts::get (12.0f, 500);
}

//==================================================================================================
// Popup menus

void ZizivediLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (Palette::popup);
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (white.withAlpha (0.08f));
    g.drawRoundedRectangle (reducedByHalf (bounds), 12.0f, 1.0f);
}

// Lays out one row by taking columns off both ends: submenu arrow, tick and shortcut from the
// right, colour dot from the left. The title and optional description get what remains, so the
// order of these steps decides where things sit. The icon is ignored.
void ZizivediLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                             bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                             const juce::String& shortcutText, const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (white.withAlpha (0.08f));
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + 6.0f, (float) area.getCentreY() - 0.5f,
                                            juce::jmax (0.0f, (float) area.getWidth() - 12.0f), 1.0f));
        return;
    }

    // Taking one pixel off the top and bottom leaves a two-pixel gap between the highlights of
    // neighbouring rows.
    const auto r = area.withY (area.getY() + 1).withHeight (area.getHeight() - 2);
    const auto highlighted = isActive && isHighlighted;

    if (highlighted)
    {
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
    }

    // x is the left edge of the free space and remaining its width; each column drawn below must
    // update them. For a row 200 wide starting at 0 they begin as 10 and 180. A tick fills 174 to
    // 190 and leaves 164; a shortcut with w 30 then fills 144 to 174 and leaves 124 after its gap.
    auto x = r.getX() + 10;
    auto remaining = r.getWidth() - 20;
    const auto column = [&r] (int left, int width) { return juce::Rectangle<int> (left, r.getY(), width, r.getHeight()); };

    if (hasSubMenu)
    {
        const auto box = column (x + remaining - 12, 12).toFloat().withSizeKeepingCentre (8.0f, 8.0f);
        remaining -= 12;

        juce::Path chevron;
        chevron.startNewSubPath (box.getX() + 2.0f, box.getY());
        chevron.lineTo (box.getX() + 7.0f, box.getY() + 4.0f);
        chevron.lineTo (box.getX() + 2.0f, box.getY() + 8.0f);
        g.setColour (isHighlighted ? white : Palette::textMuted);
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (isTicked)
    {
        const auto tickArea = column (x + remaining - 16, 16);
        remaining -= 16;
        g.setColour (isHighlighted ? white : Palette::accentLight);
        drawSymbolText (g, juce::String::charToString (0x2713), Fonts::get (12.5f, 700), tickArea.toFloat(),
                        juce::Justification::centredRight);
    }

    // JUCE passes a colour for items added with one. It becomes a 10-pixel dot before the title
    // instead of colouring the text, and x moves too because this column is on the left.
    if (textColour != nullptr)
    {
        g.setColour (*textColour);
        g.fillEllipse (column (x, 12).toFloat().withSizeKeepingCentre (10.0f, 10.0f));
        x += 12 + 8;
        remaining -= 12 + 8;
    }

    if (shortcutText.isNotEmpty())
    {
        const auto font = Fonts::get (11.0f, 500);
        // Rounded up, plus 2 pixels of slack, so the shortcut fits its column; the further 10
        // taken off below keep the title away from it.
        const auto w = (int) std::ceil (symbolTextWidth (font, shortcutText)) + 2;
        g.setColour (isHighlighted ? highlightedSecondText : Palette::textMuted);
        drawSymbolText (g, shortcutText, font, column (x + remaining - w, w).toFloat(), juce::Justification::centredRight);
        remaining -= w + 10;
    }

    const auto [title, description] = splitItemText (text);
    // The warning colour depends on the title's wording: "Delete preset" gets it, "Deleted items"
    // does not, and a renamed or translated item loses it. An inactive delete item keeps the
    // colour, dimmed below.
    const auto colour = ! isHighlighted && title.startsWith ("Delete ") ? destructiveItemText
                                                                        : (isActive ? Palette::textPrimary : Palette::textMuted);

    g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.7f));
    g.setFont (getPopupMenuFont());
    // The columns may need more than a narrow row has, so the width is clamped before it is used
    // for text.
    remaining = juce::jmax (0, remaining);

    if (description.isEmpty())
    {
        g.drawFittedText (title, column (x, remaining), juce::Justification::centredLeft, 1);
        return;
    }

    // The two lines meet at the middle. An ideal 44-high item has r 42 high, so half is 21: the
    // title box takes 0 to 22, aligned to its bottom, and the description 22 to 42, aligned to its
    // top.
    const auto half = r.getHeight() / 2;
    g.drawFittedText (title, { x, r.getY(), remaining, r.getHeight() - half + 1 }, juce::Justification::bottomLeft, 1);

    g.setColour (isHighlighted ? highlightedSecondText : Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 400));
    g.drawFittedText (description, { x, r.getY() + half + 1, remaining, r.getBottom() - (r.getY() + half + 1) },
                      juce::Justification::topLeft, 1);
}

void ZizivediLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                 const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (9.5f, 700, 0.1f));
    // The inset of 10 lines the header up with the item titles, and the 6 pixels left free on top
    // set it off from the items above.
    g.drawText (sectionName.toUpperCase(), area.getX() + 10, area.getY() + 6, area.getWidth() - 20, area.getHeight() - 6,
                juce::Justification::centredLeft, false);
}

juce::Font ZizivediLookAndFeel::getPopupMenuFont()
{
    return Fonts::get (12.5f, 600);
}

// Must stay in step with drawPopupMenuItem: the same two fonts, and 44 extra pixels, of which 20
// are the row's side padding and 24 go towards its other columns. A widest line of 80.3 gives 81 +
// 44 = 125.
void ZizivediLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                                int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    const auto [title, description] = splitItemText (text);
    const auto widest = juce::jmax (textWidth (Fonts::get (11.0f, 400), description), textWidth (getPopupMenuFont(), title));
    idealWidth = (int) std::ceil (widest) + 44;
    idealHeight = description.isEmpty() ? 30 : 44;
}

void ZizivediLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    // The rounded background leaves the window's corners unpainted, and JUCE expects an opaque
    // component to paint every pixel.
    newWindow.setOpaque (false);
}

int ZizivediLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return 5;
}

//==================================================================================================
// Combo boxes, labels, tooltips

void ZizivediLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = reducedByHalf ({ (float) width, (float) height });

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, r.getHeight() / 2.0f);

    g.setColour (box.isMouseOver (true) ? Palette::accentLight : Palette::hairline.withAlpha (0.12f));
    g.drawRoundedRectangle (r, r.getHeight() / 2.0f, 1.0f);

    // The arrow is placed from the box's width, not from the button rectangle JUCE passes. At 120
    // x 24, cx is 106 and cy 10.5, so it spans x 103 to 109 and y 9 to 12.
    const auto cx = (float) width - 14.0f;
    const auto cy = (float) height / 2.0f - 1.5f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 3.0f, cy - 1.5f);
    arrow.lineTo (cx, cy + 1.5f);
    arrow.lineTo (cx + 3.0f, cy - 1.5f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

juce::Font ZizivediLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::get (12.0f, 500);
}

void ZizivediLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text runs from 8 to width - 18, one pixel short of the arrow drawn by drawComboBox at
    // width - 17. Moving the arrow means changing the 26 here.
    label.setBounds (8, 0, box.getWidth() - 26, box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

juce::Font ZizivediLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

// The caller takes ownership of the returned caret, as JUCE expects from this method.
juce::CaretComponent* ZizivediLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new FocusCaret (keyFocusOwner);
}

juce::Rectangle<int> ZizivediLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText, tooltipMaxWidth);
    const auto layoutHeight = (int) std::ceil (layout.getHeight());
    const auto w = (int) std::ceil (layout.getWidth()) + 20;
    const auto h = layoutHeight + 14;
    const auto x = screenPos.x - w / 2;
    // Placed 18 below the pointer if it fits, otherwise above with its bottom 10 over it. A
    // 14-high layout gives h 28: at y 300 in an area ending at 600 it goes to 318; at y 580 it
    // would reach 626, so it goes to 580 - 14 - 24 = 542. Sideways overflow is handled by
    // constrainedWithin.
    const auto y = screenPos.y + 18 + h <= parentArea.getBottom() ? screenPos.y + 18 : screenPos.y - layoutHeight - 24;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void ZizivediLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (Palette::popup);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (Palette::hairline.withAlpha (0.15f));
    g.drawRoundedRectangle (reducedByHalf (bounds), 8.0f, 1.0f);

    // Subtracting 20 gives back the text width that getTooltipBounds measured, rounded up, so
    // lines break where they did there. The 10 and 7 offsets are half of the 20 and 14 it adds;
    // change the padding in both.
    tooltipLayout (text, (float) width - 20.0f).draw (g, { 10.0f, 7.0f, (float) width - 20.0f, (float) height - 14.0f });
}

} // namespace zizivedi
