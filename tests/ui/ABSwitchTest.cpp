/*
 * Tests the two-sided A/B switch by calling its mouse handlers directly and by rendering it into
 * images. The behaviour tests pair setState, which gives the selected side and whether B is
 * available, with a Recorded that collects what onChange reports. They pin down that the switch
 * reports a wish and leaves the change of side to its owner. The pixel tests install the look and
 * feel first, then compare rendered colours within small tolerances.
 */
#include "ui/compare/ABSwitch.h"
#include "support/ComponentImage.h"
#include "support/RepaintLog.h"
#include "support/TonalViewTestAccess.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace zizivedi
{
namespace
{

using test::mouseEventAt;

/** The sides reported by onChange. */
struct Recorded
{
    // One entry for each report, true for B, in the order they came.
    std::vector<bool> sides;

    void wire (ABSwitch& s)
    {
        // The callback keeps a pointer to this object, so a Recorded must stay in place for as
        // long as the switch may report.
        s.onChange = [this] (bool b) { sides.push_back (b); };
    }
};

TEST (ABSwitch, AtAnOddWidthTheMiddleColumnBelongsToB)
{
    struct Case
    {
        int width;
        float x;
        bool b;
    };
    // The split is at width / 2 in whole columns, and the column there belongs to B. Width 201
    // gives 100, so 99.4 rounds to 99 and is A, while 99.6 rounds to 100 and is B. Width 3 gives
    // 1, so column 1 is B.
    const Case cases[] = {
        { 201, 99.0f, false }, { 201, 99.4f, false }, // rounds to column 99
        { 201, 99.6f, true },                         // rounds to the middle column, 100
        { 201, 100.0f, true }, { 200, 99.0f, false }, { 200, 100.0f, true }, { 3, 0.0f, false }, { 3, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        ABSwitch s (false);
        s.setSize (c.width, 30);
        // B has to be available here, or its clicks would report nothing.
        s.setState (false, true);
        Recorded recorded;
        recorded.wire (s);
        s.mouseUp (mouseEventAt (s, { c.x, 15.0f }));
        // An assertion that ends the test, because the next line reads element 0.
        ASSERT_EQ (recorded.sides.size(), 1u) << c.width << " " << c.x;
        EXPECT_EQ (recorded.sides[0], c.b) << c.width << " " << c.x;

        // Hovering must split the sides at the same column as clicking; hoverSide() is 0 for A, 1
        // for B and -1 for neither.
        s.mouseMove (mouseEventAt (s, { c.x, 15.0f }));
        EXPECT_EQ (s.hoverSide(), c.b ? 1 : 0) << c.width << " " << c.x;
    }
}

TEST (ABSwitch, BIgnoresClicksWhileUnavailableAndAStillReports)
{
    ABSwitch s (true);
    s.setSize (200, 60);
    s.setState (false, false);
    Recorded recorded;
    recorded.wire (s);

    s.mouseUp (mouseEventAt (s, { 150.0f, 30.0f }));
    EXPECT_TRUE (recorded.sides.empty());

    s.mouseUp (mouseEventAt (s, { 50.0f, 30.0f }));
    EXPECT_EQ (recorded.sides, std::vector<bool> { false });

    // The same click on B now reports, which shows that availability alone held it back.
    s.setState (false, true);
    s.mouseUp (mouseEventAt (s, { 150.0f, 30.0f }));
    EXPECT_EQ (recorded.sides, (std::vector<bool> { false, true }));
}

TEST (ABSwitch, TheSelectedSideStillReportsAndTheSwitchNeverChangesSides)
{
    ABSwitch s (false);
    s.setSize (200, 30);
    Recorded recorded;
    recorded.wire (s);

    s.setState (true, true);
    s.mouseUp (mouseEventAt (s, { 150.0f, 15.0f })); // B, already selected
    s.mouseUp (mouseEventAt (s, { 50.0f, 15.0f }));  // A
    EXPECT_EQ (recorded.sides, (std::vector<bool> { true, false }));
    // The last click asked for A, yet B still shows: only setState moves the selection.
    EXPECT_TRUE (s.showsB()) << "the switch changed sides itself";

    s.setState (false, true);
    s.mouseUp (mouseEventAt (s, { 50.0f, 15.0f })); // A, already selected
    EXPECT_EQ (recorded.sides.back(), false);
    EXPECT_FALSE (s.showsB());
}

TEST (ABSwitch, AReleaseOutsideIsIgnored)
{
    ABSwitch s (false);
    s.setSize (200, 30);
    s.setState (false, true);
    Recorded recorded;
    recorded.wire (s);

    // The bounds are half-open: in a 200 by 30 switch the last column is 199 and the last row 29,
    // so x = 200 and y = 30 already lie outside.
    for (const auto at : { juce::Point<float> (-1.0f, 15.0f), { 200.0f, 15.0f }, { 150.0f, 30.0f }, { 50.0f, -2.0f } })
        s.mouseUp (mouseEventAt (s, at));

    EXPECT_TRUE (recorded.sides.empty());
}

TEST (ABSwitch, RepaintsOnlyOnAChange)
{
    ABSwitch s (false);
    s.setSize (200, 30);
    s.setVisible (true);
    const test::RepaintLog repaints (s);

    // Equal to the state after construction, so nothing has changed and no repaint is due.
    s.setState (false, false); // the initial pair
    EXPECT_EQ (repaints.count(), 0);

    s.setState (false, true);
    // The counts are running totals, so each step below must add exactly one repaint or none.
    EXPECT_EQ (repaints.count(), 1);
    s.setState (false, true);
    EXPECT_EQ (repaints.count(), 1);
    s.setState (true, true);
    EXPECT_EQ (repaints.count(), 2);

    s.mouseMove (mouseEventAt (s, { 20.0f, 15.0f }));
    EXPECT_EQ (repaints.count(), 3);
    s.mouseMove (mouseEventAt (s, { 40.0f, 15.0f })); // same side
    EXPECT_EQ (repaints.count(), 3);
    s.mouseMove (mouseEventAt (s, { 140.0f, 15.0f }));
    EXPECT_EQ (repaints.count(), 4);
    s.mouseExit (mouseEventAt (s, { 240.0f, 15.0f }));
    EXPECT_EQ (s.hoverSide(), -1);
    EXPECT_EQ (repaints.count(), 5);
}

//==================================================================================================
// Pixels

class ABSwitchPixels : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    // Resets the default before the fixture's look member is destroyed, so JUCE is not left
    // pointing at it.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    ZizivediLookAndFeel look;
};

int channelDistance (juce::Colour a, juce::Colour b)
{
    // The largest difference in one channel, not a sum: colours that differ by 2, 0, 3 and 1 are 3
    // apart.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()),
                       std::abs (a.getAlpha() - b.getAlpha()));
}

TEST_F (ABSwitchPixels, TheSelectedASideRunsFromAmberToCoral)
{
    for (const auto large : { true, false })
    {
        ABSwitch s (large);
        const auto h = large ? 60 : 30;
        s.setSize (201, h);
        s.setState (false, true);
        const auto image = test::renderComponent (s, 1.0f);

        // Half of 200 px from x 0.5: probes 1.5 px inside each end of the A half, at mid height.
        EXPECT_LE (channelDistance (image.getPixelAt (2, h / 2), juce::Colour (0xffffb547)), 3) << large;
        EXPECT_LE (channelDistance (image.getPixelAt (98, h / 2), juce::Colour (0xffff6a6a)), 3) << large;
        EXPECT_LT (image.getPixelAt (150, 3).getAlpha(), 100) << "B is not selected";
    }
}

TEST_F (ABSwitchPixels, AnUnavailableBIsDrawnFaint)
{
    for (const auto large : { true, false })
    {
        ABSwitch s (large);
        const auto w = 240, h = large ? 64 : 30;
        s.setSize (w, h);
        s.setState (false, false);
        s.mouseMove (mouseEventAt (s, { 200.0f, 10.0f })); // hovered: still no shade
        const auto image = test::renderComponent (s, 1.0f);

        int opaque = 0;

        for (int y = 3; y < h - 3; ++y)
            for (int x = w / 2 + 3; x < w - 3; ++x)
            {
                // Scans the B half, 3 px in from its edges: for w = 240 that is x from 123 to 236.
                const auto pixel = image.getPixelAt (x, y);

                // Antialiased edges are partly transparent and blend their colour, so just the
                // fully opaque pixels are compared.
                if (pixel.getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_LE (channelDistance (pixel, Palette::textFaint), 2) << x << ", " << y << (large ? " large" : "");
                }
            }

        // Without this, a B half with nothing drawn in it would pass the loop above.
        EXPECT_GT (opaque, 10) << "the letter and caption of B are drawn";

        // Unhovered and hovered B look the same while unavailable.
        s.mouseExit (mouseEventAt (s, { 300.0f, 10.0f }));
        const auto unhovered = test::renderComponent (s, 1.0f);
        EXPECT_EQ (unhovered.getPixelAt (w - 10, h / 2), image.getPixelAt (w - 10, h / 2));
    }
}

} // namespace
} // namespace zizivedi
