/*
 * Checks the switch and the pill button without a window: state is written straight into the
 * component, it is rendered into an image at scale 1, and single pixels are compared with palette
 * colours. Mouse behaviour is tested by calling the handlers with made-up events and counting
 * repaints or collecting the reported segments. The probe points and expected widths follow from
 * fixed sizes, 244 by 30 for the switch and a height of 32 for the buttons, so a change of layout
 * moves them too.
 */
#include "app/ModeSwitch.h"
#include "app/PillButton.h"

#include "support/ComponentImage.h"
#include "support/MouseEvents.h"
#include "support/RepaintLog.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi::app
{
namespace
{

/** Probe points of the switch clear of icons and labels: near each end of the pill. */
constexpr int leftProbe = 18, rightProbe = 244 - 18, middleY = 15;

// Builds a fresh component on each call, so no state carries over between drawings. A hover of -1
// means the mouse is over neither half.
juce::Image drawSwitch (int selected, int hover)
{
    ModeSwitch modeSwitch;
    modeSwitch.setSize (244, 30);
    modeSwitch.selected = selected;
    modeSwitch.hover = hover;
    return test::renderComponent (modeSwitch, 1.0f);
}

// Walks the bounds of the first image only, so both must have the same size, as two results of
// drawSwitch do.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (ModeSwitch, FillsTheSelectedHalfInTheAccentAlsoUnderTheMouse)
{
    for (const auto selected : { 0, 1 })
    {
        const auto image = drawSwitch (selected, -1);
        const auto chosen = selected == 0 ? leftProbe : rightProbe;
        const auto other = selected == 0 ? rightProbe : leftProbe;
        EXPECT_EQ (image.getPixelAt (chosen, middleY), Palette::accent) << selected;
        EXPECT_EQ (image.getPixelAt (other, middleY).getAlpha(), 31) << selected; // black at 0.12
        EXPECT_EQ (image.getPixelAt (other, middleY).getRed(), 0);

        // Under the mouse the selected half looks the same; the other one lightens.
        EXPECT_TRUE (sameImages (image, drawSwitch (selected, selected))) << selected;
        // Segments are 0 and 1, so 1 - selected is the half that is not chosen.
        const auto hovered = drawSwitch (selected, 1 - selected);
        EXPECT_GT (hovered.getPixelAt (other, middleY).getAlpha(), 31) << selected;
        EXPECT_EQ (hovered.getPixelAt (chosen, middleY), Palette::accent);
    }
}

TEST (ModeSwitch, RepaintsOncePerChangeOfSideAndReportsClicks)
{
    ModeSwitch modeSwitch;
    modeSwitch.setSize (244, 30);
    modeSwitch.setVisible (true);
    test::RepaintLog log (modeSwitch);

    // The halves meet at 244 / 2 = 122, which belongs to the right one. The moves give sides 0 0 0
    // 0 1 1 1 0 0, so the side changes at 10, 122 and 50: three repaints for nine moves.
    for (const auto x : { 10, 20, 100, 121, 122, 130, 200, 50, 40 })
        modeSwitch.mouseMove (test::mouseEventAt (modeSwitch, { (float) x, 15.0f }));

    EXPECT_EQ (log.count(), 3);
    EXPECT_EQ (modeSwitch.hover, 0);

    modeSwitch.mouseExit (test::mouseEventAt (modeSwitch, { -5.0f, 15.0f }));
    EXPECT_EQ (modeSwitch.hover, -1);
    EXPECT_EQ (log.count(), 4);

    // Leaving clears the highlight even without a move inside.
    modeSwitch.hover = 1;
    modeSwitch.mouseExit (test::mouseEventAt (modeSwitch, { 300.0f, 15.0f }));
    EXPECT_EQ (modeSwitch.hover, -1);

    std::vector<int> reported;
    modeSwitch.onChange = [&] (int segment) { reported.push_back (segment); };
    // Only x decides the side, even outside the bounds: 400 counts as right and -3 as left, as
    // when a drag ends beyond the component.
    for (const auto x : { 10, 121, 122, 243, 400, -3 })
        modeSwitch.mouseUp (test::mouseEventAt (modeSwitch, { (float) x, 15.0f }));

    EXPECT_EQ (reported, (std::vector<int> { 0, 0, 1, 1, 1, 0 }));
    EXPECT_EQ (modeSwitch.selected, 0); // the owner sets it
}

TEST (ModeSwitch, AtZeroSizeDrawsNothingAndReportsTheSecondSegment)
{
    // Without setSize the component is 0 by 0, so its middle lies at x = 0. A click at 0 is not
    // left of that middle and therefore reports segment 1.
    ModeSwitch modeSwitch;
    std::vector<int> reported;
    modeSwitch.onChange = [&] (int segment) { reported.push_back (segment); };

    for (const auto x : { 0, 5 })
        modeSwitch.mouseUp (test::mouseEventAt (modeSwitch, { (float) x, 0.0f }));
    EXPECT_EQ (reported, (std::vector<int> { 1, 1 }));

    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        // The inner scope ends the graphics context before the pixels are read, so that drawing is
        // complete by then. The image starts cleared, so any alpha above 0 would come from paint.
        juce::Graphics g (image);
        modeSwitch.paint (g);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

//==================================================================================================
/** The leftmost and rightmost columns holding content ink (near-white in the accent style). */
juce::Range<int> inkColumns (const juce::Image& image, const std::function<bool (juce::Colour)>& isInk)
{
    // Columns are scanned from left to right: the first hit fixes the start and later hits move
    // the end. The range excludes its end, and its start stays at -1 if no pixel matches.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (isInk (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
    return { first, last + 1 };
}

TEST (PillButton, IdealWidthLeavesThirteenPixelsOnEachSide)
{
    PillButton button ("Add reference", juce::Drawable::parseSVGPath ("M8 3v10M3 8h10"), true);
    // The 46 added pixels are 13 on each side plus 20 for the icon's 13 px box and the 7 px up to
    // the text.
    const auto text = textWidth (Fonts::get (12.5f, 600, 0.0f), "Add reference");
    EXPECT_EQ (button.idealWidth(), (int) std::ceil (text) + 46);

    button.setSize (button.idealWidth(), 32);
    const auto image = test::renderComponent (button, 1.0f);
    EXPECT_EQ (image.getPixelAt (6, 16), Palette::accent);

    // The icon's ink begins 1.6 px into its 13 px box (3 units of 16, less half the stroke); the
    // text's ink ends within a pixel or two of its measured width.
    const auto ink = inkColumns (image, [] (juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.25f; });
    // Rounding the text width up leaves less than one spare pixel, split between both sides. A
    // text of 80.4 gives a width of 127 and a left of 0.5 + (126 - 100.4) / 2 = 13.3, so left
    // stays between 13 and 13.5.
    const auto left = 0.5f + ((float) button.getWidth() - 1.0f - (text + 20.0f)) / 2.0f;
    EXPECT_NEAR (left, 13.0f, 0.5f);
    EXPECT_NEAR ((float) ink.getStart(), left + 1.6f, 1.0f);
    EXPECT_GE (ink.getEnd(), button.getWidth() - 13 - 2);
    EXPECT_LE (ink.getEnd(), button.getWidth() - 13 + 1);
}

TEST (PillButton, AccentBrightensUnderTheMouseAndOutlineShowsNoPress)
{
    PillButton accent ("Add reference", juce::Drawable::parseSVGPath ("M8 3v10M3 8h10"), true);
    accent.setSize (accent.idealWidth(), 32);
    PillButton outline ("Add reference", juce::Drawable::parseSVGPath ("M8 3v10M3 8h10"), false);
    outline.setSize (outline.idealWidth(), 32);

    struct Case
    {
        // A reference, so the rows share the two buttons above and the loop changes their state in
        // place.
        PillButton& button;
        juce::Button::ButtonState state;
        juce::Point<int> probe;
        juce::Colour expected;
    };
    const Case cases[] {
        { accent, juce::Button::buttonNormal, { 6, 16 }, Palette::accent },
        { accent, juce::Button::buttonOver, { 6, 16 }, Palette::accent.brighter (0.12f) },
        { accent, juce::Button::buttonDown, { 6, 16 }, Palette::accent.brighter (0.12f).darker (0.1f) },
        { outline, juce::Button::buttonNormal, { 6, 16 }, juce::Colours::transparentBlack },
        { outline, juce::Button::buttonDown, { 6, 16 }, juce::Colours::transparentBlack },
    };

    for (const auto& c : cases)
    {
        c.button.setState (c.state);
        const auto image = test::renderComponent (c.button, 1.0f);
        const auto pixel = image.getPixelAt (c.probe.x, c.probe.y);
        EXPECT_EQ (pixel.getAlpha(), c.expected.getAlpha()) << (int) c.state;
        // A fully transparent pixel carries no usable colour, so the channels are compared for
        // opaque cases only. The tolerance of 1 allows for rounding while blending.
        if (c.expected.getAlpha() == 255)
        {
            EXPECT_NEAR (pixel.getRed(), c.expected.getRed(), 1) << (int) c.state;
            EXPECT_NEAR (pixel.getBlue(), c.expected.getBlue(), 1) << (int) c.state;
        }
    }

    // The outline's top edge: faint at rest, the light accent under the mouse.
    outline.setState (juce::Button::buttonNormal);
    const auto rest = test::renderComponent (outline, 1.0f).getPixelAt (outline.getWidth() / 2, 0);
    outline.setState (juce::Button::buttonOver);
    const auto over = test::renderComponent (outline, 1.0f).getPixelAt (outline.getWidth() / 2, 0);
    EXPECT_NEAR (rest.getAlpha(), 31, 1); // white at 0.12
    EXPECT_GT (over.getAlpha(), 100);
    // The mask drops the alpha, so the line's colour is compared however translucent it is drawn.
    EXPECT_EQ (over.withAlpha ((juce::uint8) 255).getARGB() & 0xffffff, Palette::accentLight.getARGB() & 0xffffff);
}

} // namespace
} // namespace zizivedi::app
