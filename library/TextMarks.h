#pragma once

#include "library/Utf8.h"

// The marks the texts of both programs share.

namespace zizivedi::marks
{

/** " · ": a space, U+00B7 MIDDLE DOT and a space, between the parts of one label. */
inline const juce::String separator = utf8 (" \xc2\xb7 ");

/** "—" (U+2014 EM DASH), in place of a value that was never measured. */
inline const juce::String emDash = utf8 ("\xe2\x80\x94");

/** "−" (U+2212 MINUS SIGN), the sign of a negative number shown. */
inline const juce::String minusSign = utf8 ("\xe2\x88\x92");

/** "…" (U+2026 HORIZONTAL ELLIPSIS). */
inline const juce::String ellipsis = utf8 ("\xe2\x80\xa6");

} // namespace zizivedi::marks
