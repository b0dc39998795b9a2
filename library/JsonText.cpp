/*
 * Stands between raw text and JUCE's JSON parser. textFromUtf8 decodes bytes into a String,
 * marking broken sequences, and isWellFormedUtf8 reuses it as a round-trip test. parseJson scans
 * the text first and calls the parser only when its limits hold, while joinSurrogatePairs merges
 * characters held as two halves. The functions share no state.
 */
#include "library/JsonText.h"

#include <cstring>

namespace zizivedi
{

namespace
{
/** Whether JUCE's parser can read the text safely: arrays and objects nested at most
    maxJsonDepth levels deep, and no integer part of a number longer than maxJsonIntegerDigits
    (the parser gathers it in 64 bits without a check). Strings are skipped as the parser reads
    them (double or single quotes, backslash escapes); digits after a point or an exponent are
    read another way and may run on. */
bool isWithinParserLimits (const juce::String& text)
{
    int depth = 0, digits = 0;
    bool integerPart = false;
    juce::juce_wchar quote = 0, previous = 0, beforePrevious = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\' && ! p.isEmpty())
                p.getAndAdvance();
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c >= '0' && c <= '9')
        {
            // Decided at the first digit and kept for the run: in -12.5e-7 only 12 counts, as 5
            // follows a point and 7 an exponent's sign.
            if (digits++ == 0)
                integerPart = ! (previous == '.' || previous == 'e' || previous == 'E'
                                 || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E')));

            if (integerPart && digits > maxJsonIntegerDigits)
                return false;
        }
        else
        {
            digits = 0;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            // Held at 0, or stray closing brackets would earn later text extra depth.
            depth = std::max (0, depth - 1);
        }

        beforePrevious = previous;
        previous = c;
    }

    return true;
}
} // namespace

juce::String textFromUtf8 (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    constexpr juce::juce_wchar replacement = 0xfffd;
    std::vector<juce::juce_wchar> chars;
    chars.reserve (size + 1);

    // Stops at a zero byte, which would end the String anyway.
    for (size_t i = 0; i < size && bytes[i] != 0;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            chars.push_back (lead);
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::juce_wchar c = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
            extra = 1, c = lead & 0x1f, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, c = lead & 0x0f, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, c = lead & 0x07, smallest = 0x10000;

        // False for a stray continuation byte (extra stays 0) and for a sequence cut off by the
        // end, which keeps the loop below inside the data.
        bool wellFormed = extra > 0 && i + extra < size;

        for (size_t k = 1; wellFormed && k <= extra; ++k)
        {
            wellFormed = (bytes[i + k] & 0xc0) == 0x80;
            c = (c << 6) | (bytes[i + k] & 0x3f);
        }

        // The smallest check rejects overlong forms: C0 AF would decode to 0x2f, below 0x80.
        if (! wellFormed || c < smallest || c > 0x10ffff)
        {
            // Advances one byte only, so E2 41 gives the replacement and then A.
            chars.push_back (replacement);
            ++i;
            continue;
        }

        chars.push_back (c);
        i += 1 + extra;
    }

    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

bool isWellFormedUtf8 (const char* bytes)
{
    const auto size = std::strlen (bytes);
    // A broken byte comes back as EF BF BD and differs; a genuine U+FFFD comes back unchanged.
    return std::strcmp (textFromUtf8 (bytes, size).toRawUTF8(), bytes) == 0;
}

juce::var parseJson (const juce::String& text)
{
    // Refused text gives a void var, just as invalid JSON does.
    if (! isWithinParserLimits (text))
        return {};

    return juce::JSON::parse (text);
}

juce::String joinSurrogatePairs (const juce::String& text)
{
    const auto isHigh = [] (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
    const auto isLow = [] (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };

    auto p = text.getCharPointer();

    // Only searches; p stays at the start for the rebuild, and text without a high surrogate is
    // returned as it is.
    for (auto q = p; ! q.isEmpty(); ++q)
    {
        if (isHigh (*q))
        {
            juce::String joined;
            joined.preallocateBytes (text.getNumBytesAsUTF8());

            while (! p.isEmpty())
            {
                auto c = p.getAndAdvance();

                // D83D DE00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600. An unpaired half is kept,
                // also at the end, where *p is the terminator.
                if (isHigh (c) && isLow (*p))
                    c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);

                joined += c;
            }

            return joined;
        }
    }

    return text;
}

} // namespace zizivedi
