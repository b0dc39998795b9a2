/*
 * Checks a segmented control on its own: how its width is shared out, which clicks report a change
 * and how the hover index follows the mouse. The second and third tests aim with the rectangles
 * from segmentBounds, so they rest on the layout the first one checks.
 */
#include "ui/common/SegmentedControl.h"
#include "support/MouseEvents.h"
#include "ui/common/Fonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    return test::mouseEventAt (c, p);
}

TEST (SegmentedControl, SegmentsAreTheirTextPlusEighteenScaledToFillTheWidth)
{
    const juce::StringArray cases[] = { { "Stereo", "Mid", "Side" }, { "Bars", "VU" }, { "Off", "1/12", "1/6", "1/3", "1 oct" } };
    const auto font = Fonts::get (12.0f, 500);

    for (const auto& items : cases)
    {
        // At 31 the padding alone, at least 2 x 18 = 36, no longer fits, so the segments have to
        // shrink and not run over.
        for (const auto width : { 200, 157, 31 })
        {
            SegmentedControl control (items);
            control.setSize (width, 26);
            const auto segments = control.segmentBounds();
            ASSERT_EQ ((int) segments.size(), items.size());

            // Each item weighs its text width, rounded up, plus 18, and takes that share of the
            // width. Weights of 60, 40 and 40 in a width of 210 would give 90, 60 and 60.
            float total = 0.0f;
            for (const auto& item : items)
                total += std::ceil (textWidth (font, item)) + 18.0f;

            float x = 0.0f;
            for (int i = 0; i < items.size(); ++i)
            {
                const auto& s = segments[(size_t) i];
                EXPECT_FLOAT_EQ (s.getX(), x);
                EXPECT_NEAR (s.getWidth(), (float) width * (std::ceil (textWidth (font, items[i])) + 18.0f) / total, 1.0e-4f);
                EXPECT_EQ (s.getY(), 0.0f);
                EXPECT_EQ (s.getHeight(), 26.0f);
                x += s.getWidth();
            }
            EXPECT_NEAR (x, (float) width, 1.0e-4f);
        }
    }

    // With no items the total weight is 0, so there is nothing to scale and the list stays empty.
    SegmentedControl none ({});
    none.setSize (100, 20);
    EXPECT_TRUE (none.segmentBounds().empty());
}

TEST (SegmentedControl, OnlyAClickOnAnotherSegmentFires)
{
    SegmentedControl control ({ "Stereo", "Mid", "Side" });
    control.setSize (210, 26);
    std::vector<int> fired;
    control.onChange = [&fired] (int i) { fired.push_back (i); };
    const auto segments = control.segmentBounds();

    control.mouseUp (mouseAt (control, segments[0].getCentre())); // already selected
    EXPECT_TRUE (fired.empty());

    control.mouseUp (mouseAt (control, segments[2].getCentre()));
    EXPECT_EQ (fired, std::vector<int> { 2 });
    EXPECT_EQ (control.selected, 2);

    control.mouseUp (mouseAt (control, segments[2].getCentre()));
    control.mouseUp (mouseAt (control, { 215.0f, 13.0f })); // outside every segment
    EXPECT_EQ (fired, std::vector<int> { 2 });

    // The owner's own change does not fire.
    control.selected = 0;
    EXPECT_EQ (fired.size(), 1u);

    // Left edges belong to their segment.
    control.mouseUp (mouseAt (control, segments[1].getPosition()));
    EXPECT_EQ (fired, (std::vector<int> { 2, 1 }));
}

TEST (SegmentedControl, HoverFollowsTheMouseAndClearsOnLeaving)
{
    SegmentedControl control ({ "Bars", "VU" });
    control.setSize (120, 26);
    const auto segments = control.segmentBounds();
    // -1 means that no segment is hovered, at the start and again after leaving.
    EXPECT_EQ (control.hovered, -1);

    control.mouseMove (mouseAt (control, segments[1].getCentre()));
    EXPECT_EQ (control.hovered, 1);
    control.mouseMove (mouseAt (control, segments[0].getCentre()));
    EXPECT_EQ (control.hovered, 0);

    control.mouseExit (mouseAt (control, { -5.0f, 13.0f }));
    EXPECT_EQ (control.hovered, -1);
}

} // namespace
} // namespace zizivedi
