/*
 * Renders a panel through a CachedPanelImage and, in a second window, without that help, then
 * compares the pixels while counters tell how often something was really drawn. Changes of look,
 * place or size are made to both windows before the next comparison. The counters run on for a
 * window's whole life, so the expected numbers depend on the order of the steps. In the tests with
 * an opaque panel both windows have a cache, and they differ in whether it was given the panel's
 * background.
 */
#include "ui/common/CachedPanelImage.h"
#include "support/ComponentImage.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

/** A translucent panel with an anti-aliased shape, text and a child of its own, counting its paints. */
struct Panel : juce::Component
{
    struct Dot : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (colour);
            g.fillEllipse (getLocalBounds().toFloat().reduced (1.5f));
        }

        juce::Colour colour { 0xffe0a030 };
    };

    Panel()
    {
        addAndMakeVisible (dot);
        dot.setBounds (50, 8, 21, 21);
    }

    void paint (juce::Graphics& g) override
    {
        // Counts this method alone; the dot paints itself and leaves the number as it is.
        ++paints;
        g.setColour (fill);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (2.5f), 6.0f);
        g.setColour (juce::Colours::white);
        g.setFont (13.0f);
        g.drawText ("Track 10", 6, 30, 70, 16, juce::Justification::centredLeft, false);
    }

    // Alpha 0x99 is 60 percent, so the window's gradient shows through and a wrong blend of the
    // cached image changes pixels.
    juce::Colour fill { 0x9930a0e0 };
    Dot dot;
    int paints = 0;
};

struct Window : juce::Component
{
    explicit Window (bool cached)
    {
        addAndMakeVisible (panel);
        // Odd coordinates put the panel off the pixel grid at a fractional scale: at 1.5 its
        // corner falls on (19.5, 10.5).
        panel.setBounds (13, 7, 81, 53);

        if (cached)
            cache = &CachedPanelImage::attach (panel);
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill ({ juce::Colour (0xff20242e), 0.0f, 0.0f, juce::Colour (0xff101218), 0.0f, (float) getHeight(), false });
        g.fillAll();
    }

    Panel panel;
    // Stays null in the window without a cache, so only the cached window's counters may be read
    // through it. Nothing here deletes it.
    CachedPanelImage* cache = nullptr;
};

/** The largest difference of any channel between two images of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Two 8-bit channels differ by 255 at most, so 256 fails whatever tolerance a test allows.
    if (a.getBounds() != b.getBounds())
        return 256;

    auto largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            // The 8-bit channel values become int before the subtraction, so a negative difference
            // reaches std::abs without wrapping.
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }

    return largest;
}

TEST (CachedPanelImage, WholeScalesDrawOnceAndLookAsDrawnDirectly)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Window cached (true), direct (false);
        cached.setSize (120, 70);
        direct.setSize (120, 70);

        const auto first = test::renderComponent (cached, scale);
        const auto again = test::renderComponent (cached, scale);
        EXPECT_EQ (cached.panel.paints, 1);
        EXPECT_EQ (cached.cache->getRenderCount(), 1);
        // A translucent panel drawn into an image and then blended over the gradient is rounded
        // more than once, hence the tolerance of 2. Two renders from the same cached image have no
        // such excuse and must be equal.
        EXPECT_LE (largestDifference (first, test::renderComponent (direct, scale)), 2);
        EXPECT_EQ (largestDifference (first, again), 0);

        // A child's repaint reaches the cache, and only then is the panel drawn again.
        for (auto* window : { &cached, &direct })
        {
            // Setting the field tells JUCE nothing; without the repaint below, the cache would go
            // on showing the old colour.
            window->panel.dot.colour = juce::Colour (0xff40d070);
            window->panel.dot.repaint();
        }

        const auto afterDot = test::renderComponent (cached, scale);
        EXPECT_EQ (cached.cache->getRenderCount(), 2);
        EXPECT_LE (largestDifference (afterDot, test::renderComponent (direct, scale)), 2);
        // The dot's centre is (60, 18) in the panel and (73, 25) in the window, so (146, 50) at
        // scale 2. The dot is opaque there, so the pixel must be its colour exactly.
        const auto centre = ((cached.panel.getPosition() + cached.panel.dot.getBounds().getCentre()).toFloat() * scale).toInt();
        EXPECT_EQ (afterDot.getPixelAt (centre.x, centre.y).getARGB(), 0xff40d070u);

        // A resize draws it whole again.
        cached.panel.setSize (90, 60);
        direct.panel.setSize (90, 60);
        EXPECT_LE (largestDifference (test::renderComponent (cached, scale), test::renderComponent (direct, scale)), 2);
        EXPECT_EQ (cached.cache->getRenderCount(), 3);
    }
}

TEST (CachedPanelImage, FractionalScalesDrawDirectlyEachTime)
{
    Window cached (true), direct (false);
    cached.setSize (120, 70);
    direct.setSize (120, 70);

    // One window goes through all the scales, with a whole one between fractional ones, so the
    // change between cached and direct drawing is tested both ways.
    for (const auto scale : { 1.5f, 1.25f, 2.0f, 1.13f })
    {
        SCOPED_TRACE (scale);
        const auto before = cached.cache->getRenderCount();
        EXPECT_LE (largestDifference (test::renderComponent (cached, scale), test::renderComponent (direct, scale)), scale == 2.0f ? 2 : 0);
        // The count also rises for a fractional scale, so it includes direct draws and not just
        // draws into the image.
        EXPECT_EQ (cached.cache->getRenderCount(), before + 1);
    }
}

/** An opaque panel over a gradient, with cards and a label that stay (its background) and a row
    that changes; with a cache it paints the background only when the cache has not. */
struct OpaquePanel : juce::Component
{
    // An opaque component must cover its whole bounds, since JUCE may leave out what lies behind
    // it. The fillAll in paintBackground keeps that promise.
    OpaquePanel() { setOpaque (true); }

    void paintBackground (juce::Graphics& g)
    {
        // Counts calls from paint() as well as those the cache makes through the function given to
        // setBackground.
        ++backgroundPaints;
        g.setGradientFill ({ juce::Colour (0xff20242e), 0.0f, 0.0f, juce::Colour (0xff101218), 0.0f, (float) getHeight(), false });
        g.fillAll();
        g.setColour (juce::Colour (0x2effffff));
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (4.5f), 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.setFont (11.0f);
        g.drawText ("LEVEL", 10, 6, 60, 14, juce::Justification::centredLeft, false);
    }

    void paint (juce::Graphics& g) override
    {
        if (cache == nullptr || ! cache->isPaintingOverBackground())
            paintBackground (g);

        g.setColour (row);
        g.fillRoundedRectangle (8.0f, 24.0f + (float) rowOffset, 60.0f, 14.0f, 4.0f);
    }

    CachedPanelImage* cache = nullptr;
    // Half transparent, so a row painted twice or left behind at its old place would show in the
    // comparison.
    juce::Colour row { 0x8040d070 };
    int rowOffset = 0;
    int backgroundPaints = 0;
};

struct OpaqueWindow : juce::Component
{
    /** Always cached; withBackground gives the cache the panel's background. */
    explicit OpaqueWindow (bool withBackground)
    {
        addAndMakeVisible (panel);
        panel.setBounds (13, 7, 81, 53);
        panel.cache = &CachedPanelImage::attach (panel);

        if (withBackground)
            panel.cache->setBackground ([this] (juce::Graphics& g) { panel.paintBackground (g); });
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff303030)); }

    OpaquePanel panel;
};

TEST (CachedPanelImage, BackgroundIsDrawnOnceAndLooksAsPaintedWithTheRest)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        OpaqueWindow cached (true), direct (false); // direct: the panel paints its background itself
        cached.setSize (120, 70);
        direct.setSize (120, 70);

        // Renders both windows anew at each call, so it has to come after a change and before the
        // counters are read. Both go through a cache, so no tolerance is given.
        const auto expectSame = [&]
        { EXPECT_EQ (largestDifference (test::renderComponent (cached, scale), test::renderComponent (direct, scale)), 0); };

        expectSame();
        EXPECT_EQ (cached.panel.cache->getBackgroundRenderCount(), 1);

        // A part drawn again gets the background copied under it, not painted.
        for (auto* window : { &cached, &direct })
        {
            window->panel.row = juce::Colour (0xc0e0a030);
            window->panel.rowOffset = 6;
            // The row moves from y 24-38 to y 30-44. The strip from 20 to 50 holds both places, so
            // the old row is wiped as the new one is drawn.
            window->panel.repaint (0, 20, 81, 30);
        }

        const auto paintsBefore = cached.panel.backgroundPaints;
        expectSame();
        EXPECT_EQ (cached.panel.cache->getBackgroundRenderCount(), 1);
        EXPECT_EQ (cached.panel.backgroundPaints, paintsBefore);

        // A move (the gradient behind it differs), a resize and an invalidation draw it again.
        cached.panel.setTopLeftPosition (13, 9);
        direct.panel.setTopLeftPosition (13, 9);
        expectSame();
        EXPECT_EQ (cached.panel.cache->getBackgroundRenderCount(), 2);

        cached.panel.setSize (90, 50);
        direct.panel.setSize (90, 50);
        expectSame();
        EXPECT_EQ (cached.panel.cache->getBackgroundRenderCount(), 3);

        // No pixel should change here, so it is the count that shows the background was drawn
        // again.
        cached.panel.cache->invalidateBackground();
        cached.panel.repaint();
        expectSame();
        EXPECT_EQ (cached.panel.cache->getBackgroundRenderCount(), 4);
    }
}

TEST (CachedPanelImage, FractionalScalesPaintTheBackgroundDirectly)
{
    OpaqueWindow cached (true), direct (false);
    cached.setSize (120, 70);
    direct.setSize (120, 70);
    EXPECT_EQ (largestDifference (test::renderComponent (cached, 1.5f), test::renderComponent (direct, 1.5f)), 0);
    // No background image is made at this scale, yet the equal pixels show that the background was
    // painted.
    EXPECT_EQ (cached.panel.cache->getBackgroundRenderCount(), 0);
}

} // namespace
} // namespace zizivedi
