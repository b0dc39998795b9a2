/*
 * Checks the application's look-and-feel, fonts, switch, segmented control and dialog buttons by
 * measuring them. A fixture installs the look as JUCE's default for the length of one test, so
 * components and fonts created without an explicit look also resolve to it. Tests either compare
 * returned values such as colours, typefaces, item sizes and tooltip bounds, or render into an
 * image and probe it. Direct calls to the look's draw methods paint on a clear image, so alpha
 * tells what was drawn; whole components go through the shared rendering helper. Expected
 * positions are computed from the same pixel geometry that the drawing has to keep.
 */
#include "support/ComponentImage.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

/** The look as the default look-and-feel for a test, as the programs install it. */
class LookTest : public ::testing::Test
{
protected:
    // The typeface cache outlives a single test. Clearing it after the look is installed makes the
    // next font lookup ask this look instead of reusing a typeface resolved under another one.
    LookTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        juce::Typeface::clearTypefaceCache();
    }

    // The default pointer is reset in the destructor body, which runs before the member look is
    // destroyed, so JUCE never holds a dangling default. The cache is cleared again so that
    // typefaces found through this look don't carry over into later tests.
    ~LookTest() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // Components local to a test body are destroyed before the fixture, so they can refer to this
    // look for their whole life.
    ZizivediLookAndFeel look;
};

// Runs the paint callback on an ARGB image that starts fully transparent. Pixels the callback
// leaves alone keep alpha 0, which the tests on outlines, links and corners rely on.
juce::Image drawn (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Visits each pixel once and counts those the predicate accepts. Counts suit text and outlines,
// whose exact pixels depend on antialiasing.
int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& match)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Compares channel by channel, alpha included, so a half-covered edge pixel of the right hue
// doesn't match an opaque colour.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

//==================================================================================================

TEST_F (LookTest, SetsTheColourTable)
{
    using namespace juce;
    // Expected value per JUCE colour id. Fully transparent entries are checked as exactly
    // 0x00000000, so a transparent colour with other RGB bits would fail too.
    const std::vector<std::pair<int, Colour>> table {
        { ResizableWindow::backgroundColourId, Palette::background },
        { TextButton::buttonColourId, Colour (0x00000000) },
        { TextButton::buttonOnColourId, Palette::accent },
        { TextButton::textColourOffId, Palette::textMuted },
        { TextButton::textColourOnId, Colour (0xffffffff) },
        { ComboBox::backgroundColourId, Colour (0x00000000) },
        { ComboBox::textColourId, Palette::textMuted },
        { ComboBox::outlineColourId, Palette::hairline },
        { ComboBox::arrowColourId, Palette::textMuted },
        { PopupMenu::backgroundColourId, Palette::popup },
        { PopupMenu::textColourId, Palette::textPrimary },
        { PopupMenu::highlightedBackgroundColourId, Palette::accent },
        { PopupMenu::highlightedTextColourId, Colour (0xffffffff) },
        { Label::textColourId, Palette::textSecondary },
        { TextEditor::backgroundColourId, Palette::field },
        { TextEditor::textColourId, Palette::textPrimary },
        { TextEditor::outlineColourId, Palette::hairline },
        { TextEditor::focusedOutlineColourId, Palette::accentLight },
        { TextEditor::highlightColourId, Colour (0x597d86ff) },
        { CaretComponent::caretColourId, Palette::textPrimary },
        { ToggleButton::textColourId, Palette::textSecondary },
        { ToggleButton::tickColourId, Palette::accentLight },
        { TooltipWindow::backgroundColourId, Palette::popup },
        { TooltipWindow::textColourId, Palette::textPrimary },
        { ScrollBar::thumbColourId, Palette::textFaint },
        { AlertWindow::backgroundColourId, Palette::cardBottom },
        { AlertWindow::textColourId, Palette::textPrimary },
        { AlertWindow::outlineColourId, Colour (0x00000000) },
    };

    // The id is printed in hex because that is how JUCE's headers define colour ids, which makes a
    // failing row easy to find.
    for (const auto& [id, colour] : table)
        EXPECT_EQ (look.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << juce::String::toHexString (id);
}

TEST_F (LookTest, EveryFontEndsAtTheEmbeddedFamily)
{
    // A font as a caller might hold it, and the style name of the typeface it has to end at.
    struct Case
    {
        juce::Font font;
        const char* style;
    };
    auto bold = Fonts::get (12.0f, 500);
    bold.setBold (true); // loses its typeface: found again by family and style
    auto boldDefault = juce::Font (13.0f);
    boldDefault.setBold (true);

    // Covers a plain font, bold set on a default and on an embedded font, and a named style. A
    // style that isn't matched, here "Italic", falls back to Medium, the same result as for a
    // plain font.
    const std::vector<Case> cases {
        { juce::Font (14.0f), "Medium" },
        { boldDefault, "Bold" },
        { bold, "Bold" },
        { Fonts::get (12.0f, 600).withTypefaceStyle ("Regular"), "Regular" },
        { Fonts::get (12.0f, 600).withTypefaceStyle ("Italic"), "Medium" },
    };

    for (const auto& c : cases)
    {
        const auto typeface = look.getTypefaceForFont (c.font);
        // Has to be an assertion that ends the test, since the next lines dereference the
        // typeface.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Manrope") << c.style;
        EXPECT_EQ (typeface->getStyle(), c.style);
        // The same lookup by the route real drawing takes: the font asks the default look through
        // the typeface cache. It therefore depends on the fixture having installed the look.
        EXPECT_EQ (c.font.getTypefacePtr()->getName(), "Manrope") << c.style;
    }

    // Other families are the system's business.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, 0))->getName() == "Manrope", false);
}

TEST_F (LookTest, PopupMenuItemSizes)
{
    const juce::PopupMenu::Options options;
    const auto titleFont = look.getPopupMenuFont();
    const auto descriptionFont = Fonts::get (11.0f, 400);

    struct Case
    {
        juce::String text;
        bool separator;
        int width, height;
    };
    // A line break splits an item into a title and a description, each measured in its own font.
    // The wider of the two sets the width, plus 44 px, and the height grows from 30 to 44. The
    // last row has the title as the wider line, the row before it takes the maximum of both.
    const std::vector<Case> cases {
        { {}, true, 50, 9 },
        { "Rename", false, (int) std::ceil (textWidth (titleFont, "Rename")) + 44, 30 },
        { "Loop region\nRepeat while playing", false,
          (int) std::ceil (juce::jmax (textWidth (titleFont, "Loop region"), textWidth (descriptionFont, "Repeat while playing"))) + 44,
          44 },
        { "A long title of a menu item\nshort", false, (int) std::ceil (textWidth (titleFont, "A long title of a menu item")) + 44, 44 },
    };

    for (const auto& c : cases)
    {
        // Starting at -1 makes an output that is never written show up as a failure. The 17 passed
        // as the standard item height must not appear in the results, which are 9, 30 or 44.
        int w = -1, h = -1;
        look.getIdealPopupMenuItemSizeWithOptions (c.text, c.separator, 17, w, h, options);
        EXPECT_EQ (w, c.width) << c.text;
        EXPECT_EQ (h, c.height) << c.text;
    }
}

TEST_F (LookTest, TooltipBoundsStayInsideTheParentArea)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const juce::String tip ("Level match (L)");
    const auto below = look.getTooltipBounds (tip, { 500, 300 }, parent);

    // The tip starts 18 px below the pointer, 300 + 18, and is centred on it horizontally.
    EXPECT_EQ (below.getY(), 318);
    EXPECT_EQ (below.getX(), 500 - below.getWidth() / 2);
    EXPECT_EQ (below.getWidth(), (int) std::ceil (textWidth (Fonts::get (12.0f, 500), tip)) + 20);

    // The box is the text layout plus 14 px of vertical padding, so this recovers the layout's own
    // height.
    const auto layoutHeight = below.getHeight() - 14;
    const auto above = look.getTooltipBounds (tip, { 500, 790 }, parent);
    // Near the bottom edge the tip flips above the pointer. With layout height L the top is 790 -
    // L - 24 and the box is L + 14 high, so its bottom edge is at 780, 10 px above the pointer.
    EXPECT_EQ (above.getY(), 790 - layoutHeight - 24);
    // Dropping the origin compares size only: moving the tip must not change how it is laid out.
    EXPECT_EQ (above.withZeroOrigin(), below.withZeroOrigin());

    const auto right = look.getTooltipBounds (tip, { 995, 300 }, parent);
    // Centred on x = 995 the tip would run past the parent, so it is shifted left until its right
    // edge touches 1000.
    EXPECT_EQ (right.getRight(), 1000);
    EXPECT_EQ (right.withZeroOrigin(), below.withZeroOrigin());

    // Long tips wrap at 280 px.
    const auto wrapped = look.getTooltipBounds (juce::String::repeatedString ("word ", 40), { 500, 300 }, parent);
    // The 280 px of text plus the 20 px of horizontal padding give the limit of 300.
    EXPECT_LE (wrapped.getWidth(), 300);
    // With line height L, two lines would give about 2L + 14, still under twice the single-line
    // box at 2L + 28, so this needs at least three lines.
    EXPECT_GT (wrapped.getHeight(), below.getHeight() * 2);
}

//==================================================================================================
// Buttons

TEST_F (LookTest, ALinkButtonHasNoFillOrOutlineInAnyState)
{
    // Goes through all eight combinations, because the toggled, hovered and disabled states could
    // each bring their own fill or outline.
    for (const auto on : { false, true })
        for (const auto highlighted : { false, true })
            for (const auto enabled : { false, true })
            {
                juce::TextButton button; // no text: only background and outline could draw
                button.setSize (80, 24);
                button.getProperties().set ("link", true);
                button.setClickingTogglesState (true);
                button.setToggleState (on, juce::dontSendNotification);
                button.setEnabled (enabled);

                const auto image = drawn (80, 24,
                                          [&] (juce::Graphics& g)
                                          {
                                              look.drawButtonBackground (g, button, {}, highlighted, false);
                                              look.drawButtonText (g, button, highlighted, false);
                                          });
                EXPECT_EQ (countPixels (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0)
                    << "on " << on << ", highlighted " << highlighted << ", enabled " << enabled;
            }
}

TEST_F (LookTest, ADisabledButtonFadesItsFillButKeepsItsOutline)
{
    juce::TextButton button;
    button.setSize (100, 30);
    button.setColour (juce::TextButton::buttonColourId, Palette::red);

    // Renders the button hovered in both cases and reads the middle pixel, far from the outline
    // and corners, so the alpha is that of the fill alone. Enabled gives 255, disabled 0.4 × 255 =
    // 102.
    const auto centreAlpha = [&] (bool enabled)
    {
        button.setEnabled (enabled);
        return drawn (100, 30, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, {}, true, false); })
            .getPixelAt (50, 15)
            .getAlpha();
    };
    EXPECT_EQ (centreAlpha (true), 255);
    EXPECT_NEAR (centreAlpha (false), 0.4 * 255, 1.5);

    // Transparent fill, disabled and hovered: the ordinary hairline outline, not the hover one.
    juce::TextButton plain;
    plain.setSize (100, 30);
    plain.setEnabled (false);
    const auto outline = drawn (100, 30, [&] (juce::Graphics& g) { look.drawButtonBackground (g, plain, {}, true, false); });
    // Alpha above 40 would mean a stronger outline than the hairline. The next check proves that
    // something was drawn: the perimeter is roughly 260 px, so 100 leaves room for antialiasing.
    EXPECT_EQ (countPixels (outline, [] (juce::Colour c) { return c.getAlpha() > 40; }), 0);
    EXPECT_GT (countPixels (outline, [] (juce::Colour c) { return c.getAlpha() > 0; }), 100);
}

TEST_F (LookTest, TheToggleKnobSitsFifteenOrTwoPixelsIntoTheTrack)
{
    for (const auto on : { true, false })
    {
        juce::ToggleButton toggle ("Show median");
        toggle.setSize (140, 24);
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = test::renderComponent (toggle, 1.0f);

        // The track is 28 × 15 px, flush with the right edge and centred vertically, so it starts
        // at x = 112, y = 4.5.
        const auto tx = 140.0f - 28.0f, ty = (24.0f - 15.0f) / 2.0f;
        // The knob's radius is 5.5. On, its centre is 112 + 15 + 5.5 = 132.5, which truncates to
        // 132; off, 112 + 2 + 5.5 = 119.5 becomes 119. Both are at y = 12.
        const auto knobCentre = juce::Point<float> (tx + (on ? 15.0f : 2.0f) + 5.5f, ty + 2.0f + 5.5f).toInt();
        EXPECT_EQ (image.getPixelAt (knobCentre.x, knobCentre.y).getARGB(), 0xffcfd6e2u) << "on " << on;

        // Where the knob would sit in the opposite state, the bare track has to show, and its
        // colour also depends on the state.
        const auto otherSide = juce::Point<float> (tx + (on ? 2.0f : 15.0f) + 5.5f, ty + 7.5f).toInt();
        EXPECT_EQ (image.getPixelAt (otherSide.x, otherSide.y).getARGB(), (on ? Palette::accentLight : Palette::textFaint).getARGB());
    }
}

TEST_F (LookTest, TheSwitchKnobFollowsTheState)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 34.0f, 18.0f);
    const auto on = drawn (34, 18, [&] (juce::Graphics& g) { drawSwitch (g, bounds, true, Palette::green); });
    const auto off = drawn (34, 18, [&] (juce::Graphics& g) { drawSwitch (g, bounds, false, Palette::green); });

    // d = 14: on, the knob spans x 18 ... 32; off, 2 ... 16.
    EXPECT_EQ (on.getPixelAt (25, 9).getARGB(), 0xffcfd6e2u);
    EXPECT_EQ (on.getPixelAt (9, 9).getARGB(), Palette::green.getARGB());
    EXPECT_EQ (off.getPixelAt (9, 9).getARGB(), 0xffcfd6e2u);
    EXPECT_EQ (off.getPixelAt (25, 9).getARGB(), Palette::textFaint.getARGB());
}

//==================================================================================================
// Popup items

TEST_F (LookTest, OnlyItemsStartingWithDeleteAndASpaceDrawInTheWarningColour)
{
    const juce::Colour warning (0xffff8fa6);
    // Counts pixels within 2 of the warning colour on a clear image, so mainly the solid inner
    // parts of glyphs count and blended edges don't. The zero results below also cover a
    // highlighted item, which gives up the warning colour.
    const auto warningPixels = [&] (const juce::String& text, bool highlighted)
    {
        const auto image = drawn (
            220, 30,
            [&] (juce::Graphics& g) {
                look.drawPopupMenuItem (g, { 0, 0, 220, 30 }, false, true, highlighted, false, false, text, {}, nullptr, nullptr);
            });
        return countPixels (image, [&] (juce::Colour c) { return near (c, warning, 2); });
    };

    EXPECT_GT (warningPixels ("Delete reference", false), 20);
    EXPECT_EQ (warningPixels ("Delete reference", true), 0);
    EXPECT_EQ (warningPixels ("Deleted items", false), 0);
    EXPECT_EQ (warningPixels ("Deleteable", false), 0);
}

//==================================================================================================
// Text editors

TEST_F (LookTest, EditorCornersAreEightPixelsOrAPill)
{
    for (const auto pill : { false, true })
    {
        juce::TextEditor editor;
        editor.setSize (120, 20);
        editor.getProperties().set ("pill", pill);
        const auto image = drawn (120, 20, [&] (juce::Graphics& g) { look.fillTextEditorBackground (g, 120, 20, editor); });

        // Four rounded corners leave 4 r² (1 − π/4) px uncovered: r = 8 without "pill", 10 (half the height) with.
        double uncovered = 0.0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x)
                uncovered += 1.0 - image.getPixelAt (x, y).getFloatAlpha();

        // The formula gives about 54.9 px for r = 8 and 85.8 px for r = 10, so a tolerance of 4
        // can't confuse the two. Summing fractional alpha counts antialiased edge pixels by their
        // share.
        const auto r = pill ? 10.0 : 8.0;
        EXPECT_NEAR (uncovered, 4.0 * r * r * (1.0 - juce::MathConstants<double>::pi / 4.0), 4.0) << "pill " << pill;
        EXPECT_EQ (image.getPixelAt (60, 10).getARGB(), Palette::field.getARGB());
    }
}

TEST_F (LookTest, AFocusedReadOnlyEditorShowsTheUnfocusedOutline)
{
    juce::TextEditor editor;
    // Pure red and pure green replace the themed colours so that the two outlines can be told
    // apart by channel alone.
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffff0000));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff00ff00));
    editor.setBounds (0, 0, 160, 28);
    // Keyboard focus needs a native window, so the editor goes on the desktop by itself. Focus may
    // arrive only through the message loop, hence the wait before the assertion.
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    test::runLoopUntil ([&] { return editor.hasKeyboardFocus (true); }, 2000);
    ASSERT_TRUE (editor.hasKeyboardFocus (true));

    // Draws afresh on each call, so it reflects the editor's state at that moment. Clear pixels
    // read as zero in both channels and count for neither colour.
    const auto outlineColours = [&]
    {
        const auto image = drawn (160, 28, [&] (juce::Graphics& g) { look.drawTextEditorOutline (g, 160, 28, editor); });
        const auto red = countPixels (image, [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() < 50; });
        const auto green = countPixels (image, [] (juce::Colour c) { return c.getGreen() > 100 && c.getRed() < 50; });
        return std::pair { red, green };
    };

    const auto [focusedRed, focusedGreen] = outlineColours();
    EXPECT_GT (focusedRed, 50);
    EXPECT_EQ (focusedGreen, 0);

    // Only the read-only flag is changed between the two readings, so the switch from red to green
    // comes from it.
    editor.setReadOnly (true);
    const auto [readOnlyRed, readOnlyGreen] = outlineColours();
    EXPECT_EQ (readOnlyRed, 0);
    EXPECT_GT (readOnlyGreen, 50);

    editor.removeFromDesktop();
}

//==================================================================================================
// What the controls fix in pixels

TEST_F (LookTest, TheSelectedSegmentIsFilledInTheAccentColour)
{
    SegmentedControl control ({ "Stereo", "Mid", "Side" });
    control.setSize (200, 26);
    // The middle segment is selected so that there is an unselected neighbour on each side to
    // compare with.
    control.selected = 1;
    const auto segments = control.segmentBounds();
    const auto image = test::renderComponent (control, 1.0f);

    // Just inside the top edge of each segment, clear of text and dividers.
    const auto probe = [&] (int i) { return image.getPixelAt ((int) segments[(size_t) i].getX() + 4, 3); };
    EXPECT_EQ (probe (1).getARGB(), Palette::accent.getARGB());
    EXPECT_NE (probe (0).getARGB(), Palette::accent.getARGB());
    EXPECT_NE (probe (2).getARGB(), Palette::accent.getARGB());
}

TEST_F (LookTest, ADestructiveConfirmationHasARedOkWithWhiteText)
{
    juce::AlertWindow window ("Delete reference?", "It is moved to the trash.", juce::MessageBoxIconType::NoIcon);
    // Only the confirming button's text is passed in; the Cancel button looked up further down has
    // to come from this call as well.
    addDialogButtons (window, "Delete", true, {}, {});
    auto* ok = findDialogButton (window, "Delete");
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffffffu);

    const auto image = test::renderComponent (*ok, 1.0f);
    // Half the height plus 4 px lies beyond the left corner even if the button is a full pill, and
    // y = 3 stays above the text, so the pixel shows plain fill.
    EXPECT_EQ (image.getPixelAt (4 + image.getHeight() / 2, 3).getARGB(), Palette::red.getARGB());
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return c.getRed() > 250 && c.getGreen() > 250 && c.getBlue() > 250; }), 10);

    auto* cancel = findDialogButton (window, "Cancel");
    ASSERT_NE (cancel, nullptr);
    // Only the confirming button gets the red fill; Cancel keeps a transparent one.
    EXPECT_TRUE (cancel->findColour (juce::TextButton::buttonColourId).isTransparent());
}

} // namespace
} // namespace zizivedi
