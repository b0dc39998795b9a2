#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace zizivedi::test
{

/** A graphics context that draws nothing and logs every text drawn through juce::Graphics'
    drawText calls: the characters (read back from the glyphs), the area the text was asked into
    and where its first glyph went, both in the coordinates the drawing started in, with the
    font and the colour. Lets tests check texts, their places and their ellipses without
    depending on pixels. Only translations and scales are followed. */
class RecordingGraphicsContext : public juce::LowLevelGraphicsContext
{
public:
    struct Text
    {
        juce::String text;
        juce::Rectangle<int> area;     ///< the text's box, rounded out to whole pixels
        juce::Point<float> firstGlyph; ///< the first glyph's origin on the baseline
        juce::Font font;
        juce::Colour colour;

        /** From the first glyph to the end of the last, in this text's font. */
        float width() const;
        float left() const noexcept { return firstGlyph.x; }
        float right() const { return firstGlyph.x + width(); }
    };

    RecordingGraphicsContext();
    ~RecordingGraphicsContext() override;

    /** Every text with at least one visible glyph, in drawing order. */
    std::vector<Text> texts() const;

    /** The texts whose characters are exactly text. */
    std::vector<Text> find (const juce::String& text) const;

    /** Whether some text holds needle. */
    bool contains (const juce::String& needle) const;

    //==============================================================================================
    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return state.scale; }
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override { return state.clip.isEmpty(); }
    void saveState() override { stack.push_back (state); }
    void restoreState() override;
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override {}
    void fillRect (const juce::Rectangle<float>&) override {}
    void fillRectList (const juce::RectangleList<float>&) override {}
    void fillPath (const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& font) override { state.font = font; }
    const juce::Font& getFont() override { return state.font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct State
    {
        juce::Point<float> offset; ///< where local (0, 0) lies in the base coordinates
        float scale = 1.0f;
        juce::Rectangle<float> clip { -1.0e6f, -1.0e6f, 2.0e6f, 2.0e6f }; ///< in base coordinates
        juce::Font font;
        juce::Colour colour;
    };

    juce::Rectangle<float> toBase (juce::Rectangle<float> r) const noexcept;
    juce::juce_wchar characterOf (const juce::Font& font, int glyph);

    State state;
    std::vector<State> stack;
    std::vector<Text> logged;
    bool textOpen = false; ///< a drawText call began and its glyphs go to the last entry
    std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> glyphMaps;
};

} // namespace zizivedi::test
