#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Text of bytes that should hold UTF-8, up to the first zero byte or the end. Every byte that
    does not start a well-formed sequence (overlong, cut short, beyond U+10FFFF) becomes U+FFFD,
    so one bad byte spoils only its own character. JUCE's own UTF-8 constructor must never see
    such bytes. [any thread] */
juce::String textFromUtf8 (const void* bytes, size_t size);

/** True when the zero-terminated bytes are well-formed UTF-8 (the decoder above keeps them as
    they are). */
bool isWellFormedUtf8 (const char* bytes);

/** Parsed JSON, or a void value for invalid text, for text nested more than maxJsonDepth
    levels deep (JUCE's parser recurses once per level) and for text with a number whose integer
    part has more than maxJsonIntegerDigits digits (JUCE's parser would overflow). [any thread] */
juce::var parseJson (const juce::String& text);

/** JUCE's JSON writer escapes a character beyond U+FFFF as a UTF-16 surrogate pair, but its
    parser turns each half into a character of its own: joins such pairs back into one. */
juce::String joinSurrogatePairs (const juce::String& text);

/** True for a parsed JSON number: JUCE keeps one as a double, an int or an int64. */
inline bool isJsonNumber (const juce::var& v) noexcept
{
    return v.isDouble() || v.isInt() || v.isInt64();
}

constexpr int maxJsonDepth = 256;
constexpr int maxJsonIntegerDigits = 18;

} // namespace zizivedi
