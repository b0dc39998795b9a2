/*
 * Vets icon data before anything is decoded or drawn. Raster bytes pass through readHeader and
 * then isAcceptable, which look at header fields only. SVG text takes a fixed path in parseSvg:
 * withoutDocumentType edits the raw text, JUCE parses the result, removeUnsafeImages prunes the
 * tree, and SvgExpansion works out what drawing the rest would cost. A refusal at any step gives
 * null, not a half-checked tree. Images embedded in an SVG are judged by the same two raster
 * checks.
 */
#include "app/capture/IconImage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zizivedi::app
{

namespace
{
constexpr int deepestSvgNesting = 64;
constexpr int deepestSvgExpansion = 256; // nesting plus reference hops
constexpr juce::int64 mostSvgElementsDrawn = 1000000;
constexpr juce::int64 mostSvgReferenceLookups = 20000000; // JUCE finds each id by a walk of the document

// The caller must have checked that all the bytes are there. The 64-bit result keeps a 4-byte size
// with its top bit set positive, so it fails the upper limit instead of turning negative.
juce::int64 bigEndian (const juce::uint8* p, int bytes)
{
    juce::int64 value = 0;

    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];

    return value;
}

// Hops from marker to marker until a frame header gives the size. Expects the two start bytes to
// be checked already, hence the start at 2.
IconImage::Header jpegHeader (const juce::uint8* bytes, size_t size)
{
    size_t at = 2;

    while (at + 4 <= size)
    {
        if (bytes[at] != 0xff)
            return {};

        const auto marker = bytes[at + 1];

        if (marker == 0xff) // fill byte
        {
            ++at;
            continue;
        }

        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) // no length of their own
        {
            at += 2;
            continue;
        }

        if (marker == 0xd9 || marker == 0xda) // the end, or a scan before any frame header
            return {};

        // The length counts its own two bytes but not the marker's two. A segment at 2 with length
        // 16 therefore puts the next marker at 2 + 2 + 16 = 20, and a length below 2 can't be
        // valid.
        const auto length = (size_t) bigEndian (bytes + at + 2, 2);

        if (length < 2)
            return {};

        // C4, C8 and CC lie within the range but are not frame headers: read as one, a Huffman
        // table (C4) would yield a made-up size.
        const auto isFrameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

        if (isFrameHeader)
        {
            // Length (2 bytes), precision (1), height (2) and width (2) make the 7. Height comes
            // first in the file, so the two reads below are in swapped order.
            if (at + 9 > size || length < 7)
                return {};

            return { IconImage::Header::Format::jpeg, bigEndian (bytes + at + 7, 2), bigEndian (bytes + at + 5, 2) };
        }

        at += 2 + length;
    }

    return {};
}

//==================================================================================================
/** The index of the '>' that closes the markup going on at from, outside quoted values (and,
    with brackets, outside [ ] as well), or text.size() when it is never closed. */
size_t closingBracket (const std::string& text, size_t from, bool brackets)
{
    // Holds the quote character that opened the value, so a '>' in a="x>y" is passed over and an
    // apostrophe inside double quotes closes nothing.
    char quote = 0;
    int depth = 0;

    for (auto end = from; end < text.size(); ++end)
    {
        const auto c = text[end];

        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (brackets && c == '[')
            ++depth;
        else if (brackets && c == ']')
            --depth;
        else if (c == '>' && depth <= 0)
            return end;
    }

    return text.size();
}

/** The text with the document type declaration left out, or nothing when it is nested too deep
    or a markup is never closed. */
std::optional<std::string> withoutDocumentType (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    int depth = 0;
    size_t at = 0;

    // Copies from at through the end mark and moves at past it. A '<' inside a comment, CDATA
    // section or processing instruction is thus never counted as a tag.
    const auto copyThrough = [&] (const char* end) -> bool
    {
        const auto found = text.find (end, at);

        if (found == std::string::npos)
            return false;

        const auto next = found + std::strlen (end);
        out.append (text, at, next - at);
        at = next;
        return true;
    };

    const auto startsWith = [&] (const char* prefix) { return text.compare (at, std::strlen (prefix), prefix) == 0; };

    while (at < text.size())
    {
        const auto open = text.find ('<', at);

        if (open == std::string::npos)
        {
            out.append (text, at, std::string::npos);
            break;
        }

        out.append (text, at, open - at);
        at = open;

        // Comments and CDATA sections also begin with "<!", so both must be tested before the
        // plain "<!" case, which would drop them from the output.
        if (startsWith ("<!--"))
        {
            if (! copyThrough ("-->"))
                return {};
        }
        else if (startsWith ("<![CDATA["))
        {
            if (! copyThrough ("]]>"))
                return {};
        }
        else if (startsWith ("<?"))
        {
            if (! copyThrough ("?>"))
                return {};
        }
        else if (startsWith ("<!"))
        {
            // <!DOCTYPE ... [ internal subset ] >: skipped whole, quotes and brackets respected.
            const auto end = closingBracket (text, at + 2, true);

            if (end >= text.size())
                return {};

            // Moving on without appending is what leaves the declaration out.
            at = end + 1;
        }
        else
        {
            const auto closing = text.compare (at, 2, "</") == 0;
            const auto end = closingBracket (text, at + 1, false);

            if (end >= text.size())
                return {};

            // Stops at 0, so surplus closing tags give no credit for deeper nesting later. A
            // self-closing tag leaves depth alone: <g><path/></g> goes 1, 1, 0. Counting on the
            // text refuses a deep document before any tree is built.
            if (closing)
                depth = std::max (0, depth - 1);
            else if (text[end - 1] != '/' && ++depth > deepestSvgNesting)
                return {};

            out.append (text, at, end + 1 - at);
            at = end + 1;
        }
    }

    return out;
}

/** An embedded image JUCE would decode: PNG or JPEG data with an acceptable header. */
bool isAcceptableEmbeddedImage (const juce::XmlElement& image)
{
    // A missing attribute reads as empty and is refused like a link to a file or address.
    const auto link = image.getStringAttribute ("xlink:href");

    if (! link.startsWith ("data:") || ! link.containsChar (','))
        return false;

    juce::MemoryOutputStream data;

    // The media type before the comma is not consulted; the decoded bytes decide. Whitespace is
    // taken out first because base64 in SVG files is often wrapped over lines.
    if (! juce::Base64::convertFromBase64 (data, link.fromFirstOccurrenceOf (",", false, false).removeCharacters ("\t\n\r ")))
        return false;

    return IconImage::isAcceptable (IconImage::readHeader (data.getData(), data.getDataSize()));
}

void removeUnsafeImages (juce::XmlElement& parent)
{
    // Collected first and removed afterwards, because removing a child during the loop would pull
    // it from under the iterator.
    std::vector<juce::XmlElement*> unsafe;

    for (auto* child : parent.getChildIterator())
    {
        if (child->getTagNameWithoutNamespace().equalsIgnoreCase ("image") && ! isAcceptableEmbeddedImage (*child))
            unsafe.push_back (child);
        else
            removeUnsafeImages (*child);
    }

    for (auto* child : unsafe)
        parent.removeChildElement (child, true);
}

/** How many elements drawing the document visits, references followed; fails on a loop, on a
    chain too deep and beyond the bound. */
class SvgExpansion
{
public:
    // Keeps pointers into the tree, so the tree must stay unchanged while this object is used, and
    // withinBounds must get the same root.
    explicit SvgExpansion (const juce::XmlElement& root) { index (root); }

    bool withinBounds (const juce::XmlElement& root)
    {
        // Prices each reference at one walk over all elements: 2000 references in 10000 elements
        // come to exactly 20000000 and pass, one more reference fails. The casts come before the
        // multiplication so that it can't overflow an int.
        if ((juce::int64) references * (juce::int64) elements > mostSvgReferenceLookups)
            return false;

        return count (root, 0) >= 0;
    }

private:
    std::multimap<juce::String, const juce::XmlElement*> ids; // every holder of an id: a duplicate may be the one found
    juce::StringArray styleReferences;                        // url(#id) in style sheets, reached through any class
    std::map<const juce::XmlElement*, juce::int64> counted;   // -1 while being counted
    int elements = 0, references = 0;

    static void addUrls (const juce::String& text, juce::StringArray& into)
    {
        // The 5 is the length of "url(#": "fill:url(#a);stroke:url(#b)" adds a and b.
        for (auto at = text.indexOf ("url(#"); at >= 0; at = text.indexOf (at + 1, "url(#"))
            into.add (text.substring (at + 5).upToFirstOccurrenceOf (")", false, false).trim());
    }

    juce::StringArray referencesOf (const juce::XmlElement& element) const
    {
        juce::StringArray found;

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto& value = element.getAttributeValue (i);
            addUrls (value, found);

            if (element.getAttributeName (i).endsWithIgnoreCase ("href") && value.startsWithChar ('#'))
                found.add (value.substring (1).trim());
        }

        // Which style rule applies to which class is not worked out, so an element with a class is
        // charged with every style sheet reference. That can overstate the cost.
        if (element.hasAttribute ("class"))
            found.addArray (styleReferences);

        return found;
    }

    // Must finish the whole tree before count runs, as an id or style sheet may come after the
    // elements that use it.
    void index (const juce::XmlElement& element)
    {
        ++elements;

        if (element.isTextElement())
            return;

        if (const auto id = element.getStringAttribute ("id"); id.isNotEmpty())
            ids.emplace (id, &element);

        if (element.getTagNameWithoutNamespace() == "style")
            addUrls (element.getAllSubText(), styleReferences);

        references += referencesOf (element).size();

        for (auto* child : element.getChildIterator())
            index (*child);
    }

    // Gives 1 for the element plus the totals of its children and of everything it refers to, or
    // -1 on failure. With a group of 10 shapes (11) and two elements that refer to it (12 each),
    // the root comes to 1 + 11 + 12 + 12 = 36.
    juce::int64 count (const juce::XmlElement& element, int depth)
    {
        if (depth > deepestSvgExpansion)
            return -1;

        // A finished element returns its stored total. Without this, a chain in which each element
        // refers twice to the next would double the work at every step.
        if (const auto found = counted.find (&element); found != counted.end())
            return found->second; // -1: a loop

        // Marked before going down, so a path that leads back here finds -1 and fails.
        counted[&element] = -1;
        juce::int64 total = 1;
        const auto add = [&] (const juce::XmlElement& next)
        {
            // Once total is -1, nothing further is counted and the failure passes up to the root.
            const auto n = total < 0 ? -1 : count (next, depth + 1);
            total = n < 0 || total + n > mostSvgElementsDrawn ? -1 : total + n;
        };

        for (auto* child : element.getChildIterator())
            add (*child);

        // A reference to an id nobody holds adds nothing; with duplicate ids every holder is
        // added.
        if (! element.isTextElement())
            for (const auto& id : referencesOf (element))
                for (auto [target, end] = ids.equal_range (id); target != end; ++target)
                    add (*target->second);

        counted[&element] = total;
        return total;
    }
};

// An absent side passes. Only the leading number is compared and units are not converted: "2000px"
// is refused, "100%" counts as 100.
bool sideWithinBounds (const juce::XmlElement& svg, const char* attribute)
{
    const auto value = svg.getStringAttribute (attribute).trim();
    return value.isEmpty() || value.getDoubleValue() <= (double) IconImage::largestSide;
}
} // namespace

//==================================================================================================
IconImage::Header IconImage::readHeader (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    static const juce::uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (bytes == nullptr)
        return {};

    // The 24 bytes are the signature (8), chunk length (4), chunk name (4), width (4) and height
    // (4).
    if (size >= 24 && std::memcmp (bytes, pngSignature, sizeof (pngSignature)) == 0)
    {
        if (std::memcmp (bytes + 12, "IHDR", 4) != 0)
            return {};

        return { Header::Format::png, bigEndian (bytes + 16, 4), bigEndian (bytes + 20, 4) };
    }

    if (size >= 4 && bytes[0] == 0xff && bytes[1] == 0xd8)
        return jpegHeader (bytes, size);

    return {};
}

bool IconImage::isAcceptable (const Header& header) noexcept
{
    return header.format != Header::Format::unknown && header.width >= 1 && header.height >= 1 && header.width <= largestSide
           && header.height <= largestSide;
}

std::unique_ptr<juce::XmlElement> IconImage::parseSvg (const juce::String& text)
{
    const auto cleaned = withoutDocumentType (text.toStdString());

    if (! cleaned)
        return nullptr;

    auto svg = juce::parseXML (juce::String::fromUTF8 (cleaned->data(), (int) cleaned->size()));

    if (svg == nullptr || ! svg->getTagNameWithoutNamespace().equalsIgnoreCase ("svg") || ! sideWithinBounds (*svg, "width")
        || ! sideWithinBounds (*svg, "height"))
        return nullptr;

    // Comes before the count, so removed images cost nothing and no pointer held by SvgExpansion
    // is left dangling.
    removeUnsafeImages (*svg);

    if (! SvgExpansion (*svg).withinBounds (*svg))
        return nullptr;

    return svg;
}

} // namespace zizivedi::app
