#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zizivedi::app
{

/** Checks on icon images that come from other programs, made before anything is decoded. Only
    PNG, JPEG and SVG are drawn; GIF and the rest are refused. [any thread] */
struct IconImage
{
    static constexpr juce::int64 largestSide = 1024;
    static constexpr size_t largestFileBytes = 4 * 1024 * 1024;

    struct Header
    {
        enum class Format
        {
            unknown,
            png,
            jpeg
        };

        Format format = Format::unknown;
        juce::int64 width = 0, height = 0;
    };

    /** The format and size a raster image's header gives: PNG from its IHDR chunk, JPEG from its
        first frame header. Unknown for other bytes and for a header cut short. */
    static Header readHeader (const void* data, size_t size);

    /** True for a PNG or JPEG whose header gives a size of 1 to largestSide on each side. */
    static bool isAcceptable (const Header& header) noexcept;

    /** The SVG document in text, made safe to hand to JUCE's SVG parser, or null when it is
        refused: nested more than 64 elements deep, a width or height above largestSide, or
        references (href="#id", url(#id)) that loop, chain deeper than 64 or expand beyond a
        million elements. The document type declaration (and with it any entity) is left out;
        an embedded image stays only when it is PNG or JPEG data with an acceptable header, so
        nothing outside the text is ever opened. */
    static std::unique_ptr<juce::XmlElement> parseSvg (const juce::String& text);

    IconImage() = delete;
};

} // namespace zizivedi::app
