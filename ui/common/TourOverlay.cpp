/*
 * Runs a step-by-step tour over the parent component. start() stores the steps and showStep()
 * picks one, sets the buttons and calls layoutBubble(), which works out the highlight, the bubble
 * and its side; paint() only reads those results. Buttons and keys both report through markSeen()
 * before they move or end the tour, as does the timer once its ticks run out. An empty steps
 * vector means that no tour is running, which is why most methods test it before they use index.
 */
#include "ui/common/TourOverlay.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi
{

namespace
{
constexpr int bubbleWidth = 340;
constexpr int bubblePadding = 18;
constexpr int bodyWidth = bubbleWidth - 2 * bubblePadding; // 304
// 114 = 18 padding + 24 heading + 8 gap + 18 gap + 28 button + 18 padding. The 68 in
// layoutBubble() and the 8 and 46 in paint() are parts of the same sum, so change them together.
constexpr int bubbleChrome = 114;                          ///< bubble height beyond the body: padding, heading, gaps, buttons
constexpr int gap = 17;                                    ///< between the target and the bubble
// The result equals gap 17 + bubble 340 + edge 12, so a bubble beside its target still keeps its
// distance from the overlay's edge.
constexpr int sideRoom = bubbleWidth + 2 * gap - 5;        // 369: room needed beside a target
constexpr int edge = 12;                                   ///< the bubble keeps this far inside the overlay
constexpr int buttonHeight = 28;
constexpr int buttonPadding = 34; ///< button width beyond its text
// Shared by the next button's text and the whole of the left button. With the next button's own
// padding of 34 that makes at most 304 px, the inner width, so the two cannot overlap.
constexpr int buttonsTextMax = 270;
constexpr int headingHeight = 24;
constexpr int counterWidth = 44;
constexpr float highlightCorner = 10.0f;
constexpr float bubbleCorner = 12.0f;
constexpr float pointer = 9.0f;
constexpr float pointerInset = 20.0f;

juce::Font buttonFont()
{
    return Fonts::get (12.0f, 500, 0.02f);
}

/** The pointer at the bubble's edge facing the target. */
void addPointer (juce::Path& path, juce::Rectangle<float> b, juce::Point<float> target, int side)
{
    // The tip points at the target's centre but stays 20 px from the bubble's corners. With a
    // bubble from x = 12 to 352 and a target centred at 20, the tip lands at 32.
    const auto px = juce::jlimit (b.getX() + pointerInset, b.getRight() - pointerInset, target.x);
    const auto py = juce::jlimit (b.getY() + pointerInset, b.getBottom() - pointerInset, target.y);

    switch (side)
    {
        case TourOverlay::below:
            // The base lies 1 px inside the bubble, so the two shapes overlap instead of just
            // touching.
            path.addTriangle (px - pointer, b.getY() + 1.0f, px, b.getY() - pointer, px + pointer, b.getY() + 1.0f);
            break;
        case TourOverlay::above:
            path.addTriangle (px - pointer, b.getBottom() - 1.0f, px, b.getBottom() + pointer, px + pointer, b.getBottom() - 1.0f);
            break;
        case TourOverlay::right:
            path.addTriangle (b.getX() + 1.0f, py - pointer, b.getX() - pointer, py, b.getX() + 1.0f, py + pointer);
            break;
        case TourOverlay::left:
            path.addTriangle (b.getRight() - 1.0f, py - pointer, b.getRight() + pointer, py, b.getRight() - 1.0f, py + pointer);
            break;
        default:
            break;
    }
}
} // namespace

TourOverlay::TourOverlay()
{
    for (auto* button : { &skip, &previous, &next })
    {
        // Clicking a button must not take the focus from the overlay, whose keyPressed() handles
        // the tour's keys.
        button->setWantsKeyboardFocus (false);
        addChildComponent (*button);
    }

    next.setColour (juce::TextButton::buttonColourId, Palette::accent);
    next.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    for (auto* button : { &skip, &previous })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    }

    skip.onClick = [this]
    {
        // Marking first means onSeen fires before onFinished, even when the tour is skipped at
        // once.
        markSeen();
        end();
    };
    previous.onClick = [this]
    {
        markSeen();
        showStep (index - 1);
    };
    next.onClick = [this]
    {
        markSeen();
        if (index + 1 < stepCount())
            showStep (index + 1);
        else
            end();
    };

    // Clicks on the dimmed area stop at the overlay and do not reach the components behind it.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setVisible (false);
}

TourOverlay::~TourOverlay() = default;

void TourOverlay::start (std::vector<Step> newSteps)
{
    steps = std::move (newSteps);

    if (steps.empty())
        return;

    // Each start counts from zero again and may fire onSeen once more.
    ticks = 0;
    seen = false;
    startTimer (tickMs);

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    // Must come before the focus is taken, since JUCE gives the focus only to a component that is
    // showing.
    setVisible (true);
    toFront (true);
    showStep (0);
}

void TourOverlay::showStep (int i)
{
    if (steps.empty())
        return;

    index = juce::jlimit (0, stepCount() - 1, i);
    const auto last = index == stepCount() - 1;

    // Skip appears only on the first step of a longer tour and previous only after it, so they are
    // never visible together and can share one place.
    skip.setVisible (index == 0 && ! last);
    previous.setVisible (index > 0);
    next.setVisible (true);
    // Set before layoutBubble(), which measures this text to size the button.
    next.setButtonText (last ? "Finish" : "Next");

    layoutBubble();
    repaint();

    focus.take();
}

bool TourOverlay::hasSiblingInFront() const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return false;

    // Later children are painted over earlier ones, so only those after this overlay can cover it.
    for (int i = parent->getIndexOfChildComponent (this) + 1; i < parent->getNumChildComponents(); ++i)
        if (parent->getChildComponent (i)->isVisible())
            return true;

    return false;
}

void TourOverlay::end()
{
    if (steps.empty())
        return;

    stopTimer();
    // The steps go before the callback runs, so a second end() does nothing and onFinished may
    // call start() again.
    steps.clear();
    setVisible (false);

    if (onFinished != nullptr)
        onFinished();
}

// Serves both layoutBubble(), which measures the height, and paint(), which draws; both pass 304
// px, so the lines break alike.
juce::TextLayout TourOverlay::layoutBody (float width) const
{
    juce::AttributedString body;
    body.append (steps.empty() ? juce::String() : steps[(size_t) index].text, Fonts::get (14.0f, 500, 0.0f), Palette::textSecondary);
    body.setLineSpacing (3.0f);
    body.setJustification (juce::Justification::topLeft);
    body.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (body, width);
    return layout;
}

void TourOverlay::markSeen()
{
    stopTimer();

    if (! seen)
    {
        seen = true;
        if (onSeen != nullptr)
            onSeen();
    }
}

void TourOverlay::timerCallback()
{
    // Time spent hidden does not count, but ticks already counted are kept.
    if (! isShowing())
        return;

    if (++ticks >= ticksUntilSeen)
        markSeen();
}

// Clicks outside the buttons neither move the tour nor call markSeen().
void TourOverlay::mouseDown (const juce::MouseEvent&) {}

bool TourOverlay::keyPressed (const juce::KeyPress& key)
{
    if (steps.empty())
        return false;

    markSeen();

    if (key == juce::KeyPress::escapeKey)
        end();
    else if (key == juce::KeyPress::returnKey || key == juce::KeyPress::rightKey)
        next.triggerClick();
    else if (key == juce::KeyPress::leftKey && index > 0)
        showStep (index - 1);
    else
        return SheetFocus::keepsKey (key);

    return true;
}

void TourOverlay::resized()
{
    layoutBubble();
}

void TourOverlay::layoutBubble()
{
    if (steps.empty() || getWidth() <= 0)
        return;

    const auto& step = steps[(size_t) index];
    const auto bounds = getLocalBounds();

    // The target is asked again on every layout, so a moved component is followed. A target wholly
    // outside the overlay leaves an empty highlight and the bubble is centred.
    highlight = {};
    if (step.target != nullptr)
        highlight = step.target().getIntersection (bounds);

    const auto bodyH = (int) std::ceil (layoutBody ((float) bodyWidth).getHeight());
    const auto bubbleH = bodyH + bubbleChrome;
    const auto W = getWidth(), H = getHeight();

    int x = 0, y = 0;

    if (highlight.isEmpty())
    {
        x = W / 2 - bubbleWidth / 2;
        y = H / 2 - bubbleH / 2;
        side = none;
    }
    else
    {
        const auto tx = highlight.getX(), ty = highlight.getY(), tw = highlight.getWidth(), th = highlight.getHeight();
        const auto spaceRight = W - (tx + tw);
        const auto spaceBelow = H - (ty + th);
        y = ty + th / 2 - bubbleH / 2;

        // Sides are tried in the order right, left, below, above. In an overlay 1000 px wide, a
        // target at x = 100 with width 200 leaves 700 px on the right, so the bubble goes to x =
        // 317.
        if (spaceRight >= sideRoom)
        {
            x = tx + tw + gap;
            side = right;
        }
        else if (tx >= sideRoom)
        {
            x = tx - bubbleWidth - gap;
            side = left;
        }
        else
        {
            x = tx + tw / 2 - bubbleWidth / 2;

            // 2 * gap - 5 is 29, the gap of 17 plus the edge of 12, as in sideRoom.
            if (spaceBelow >= bodyH + bubbleChrome + 2 * gap - 5)
            {
                y = ty + th + gap;
                side = below;
            }
            else if (ty >= bodyH + bubbleChrome + 2 * gap - 5)
            {
                y = ty - bubbleH - gap;
                side = above;
            }
            else
            {
                // No side has room, so the bubble goes to the overlay's edge on the roomier side
                // and may cover the target, without a pointer. At width 800, a target from 350 to
                // 600 leaves 200 on its right, so x becomes 12.
                x = spaceRight < tx ? edge : W - bubbleWidth - edge;
                side = none;
            }
        }
    }

    // The upper limit is W - 12 - 340, or 448 at width 800. The outer jmax keeps it from falling
    // below the lower limit in a narrow overlay.
    x = juce::jlimit (edge, juce::jmax (edge, edge + juce::jmax (W - 2 * edge, 0) - bubbleWidth), x);
    y = juce::jlimit (edge, juce::jmax (edge, edge + juce::jmax (H - 2 * edge, 0) - bubbleH), y);
    bubble = { x, y, bubbleWidth, bubbleH };

    const auto buttonY = bubble.getY() + bodyH + 68; // 18 px above the bubble's bottom
    const auto font = buttonFont();
    const auto nextText = juce::jlimit (44, buttonsTextMax, (int) std::ceil (textWidth (font, next.getButtonText())));
    const auto nextW = nextText + buttonPadding;
    next.setBounds (bubble.getRight() - bubblePadding - nextW, buttonY, nextW, buttonHeight);

    for (auto* button : { &previous, &skip })
    {
        const auto w = juce::jmin ((int) std::ceil (textWidth (font, button->getButtonText())) + buttonPadding, buttonsTextMax - nextText);
        button->setBounds (bubble.getX() + bubblePadding, buttonY, w, buttonHeight);
    }
}

void TourOverlay::paint (juce::Graphics& g)
{
    if (steps.empty())
        return;

    const auto& step = steps[(size_t) index];
    // Staying 2 px inside the overlay keeps the outline from being cut off at its edges.
    const auto h = highlight.isEmpty() ? juce::Rectangle<int>() : highlight.expanded (4).getIntersection (getLocalBounds().reduced (2));

    juce::Path dim;
    // With the even-odd rule the second shape cuts a hole in the first, which leaves the highlight
    // undimmed.
    dim.setUsingNonZeroWinding (false);
    dim.addRectangle (getLocalBounds().toFloat());
    if (! h.isEmpty())
        dim.addRoundedRectangle (h.toFloat(), highlightCorner);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillPath (dim);

    if (! h.isEmpty())
    {
        g.setColour (Palette::accentLight);
        g.drawRoundedRectangle (h.toFloat(), highlightCorner, 2.0f);
    }

    const auto b = bubble.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (b, bubbleCorner);
    if (side != none)
        addPointer (shape, b, highlight.toFloat().getCentre(), side);

    juce::DropShadow (juce::Colours::black.withAlpha (0.45f), 24, { 0, 8 }).drawForPath (g, shape);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::cardTop, b.getY(), Palette::cardBottom, b.getBottom()));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    const auto inner = bubble.reduced (bubblePadding);
    const auto iw = inner.getWidth(), ih = inner.getHeight();
    auto row = inner.withHeight (juce::jmin (headingHeight, ih));

    // The counter takes its share first, so a long title is shortened instead of running into it.
    const auto counterArea = row.removeFromRight (juce::jmin (iw, counterWidth));
    g.setFont (Fonts::get (12.0f, 600, 0.04f));
    g.setColour (Palette::textMuted);
    g.drawText (juce::String (index + 1) + " / " + juce::String (stepCount()), counterArea, juce::Justification::centredRight, false);

    g.setFont (Fonts::get (18.0f, 700, 0.0f));
    g.setColour (Palette::textPrimary);
    g.drawText (step.title, row, juce::Justification::centredLeft, true);

    const auto remaining = ih - headingHeight;
    const auto top = inner.getY() + headingHeight + juce::jmin (8, juce::jmax (remaining, 0));
    // 46 is the 18 px gap plus the 28 px button, which leaves exactly the body height measured in
    // layoutBubble().
    const auto bodyBox = juce::Rectangle<int> (inner.getX(), top, iw, juce::jmax (0, ih - headingHeight - 8 - 46));
    layoutBody ((float) iw).draw (g, bodyBox.toFloat());
}

} // namespace zizivedi
