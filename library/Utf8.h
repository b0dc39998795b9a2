#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** The text of a UTF-8 string literal in the source, such as "\xe2\x88\x92" for the minus sign.
    Only for bytes known to be well formed: bytes from outside go through textFromUtf8(). */
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

} // namespace zizivedi
