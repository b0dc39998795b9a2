#pragma once

#include "library/Settings.h"
#include "ui/common/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi
{

/** A loudness or ceiling as the targets editor shows it: one decimal, with the minus sign
    U+2212 in place of "-" (−14.0, 0.5). */
juce::String formatTargetNumber (double value);

/** The number at the start of a field's text, "−" read as "-": an optional sign, digits, an
    optional point and digits; reading stops at the first other character. 0 when the text
    does not begin with a number. */
double parseTargetNumber (const juce::String& text);

/** One row of the streaming-targets editor: three single-line fields (name, loudness in LUFS,
    true-peak ceiling in dBTP) and a remove button. The components are children of the body that
    holds the row, added on construction; destroying the row takes them away.

    Each field shows all its text in 12 px medium, calls commit on Return and on losing focus;
    the number fields refuse a seventh character and anything but "-0123456789." and "−". */
class TargetRow
{
public:
    /** @param commit  what a field's Return or focus loss runs (the sheet's apply)
        @param remove  what the remove button runs; it may destroy this row */
    TargetRow (juce::Component& body, const StreamingTarget& target, std::function<void()> commit, std::function<void()> remove);
    ~TargetRow();

    /** The target as the fields read now: the name trimmed, the numbers parsed. */
    StreamingTarget target() const;

    /** Places the row's components at y in a body of width bodyWidth. */
    void setTop (int y, int bodyWidth);

    juce::TextEditor nameField, loudnessField, ceilingField;
    IconButton removeButton;

    static constexpr int maxNumberLength = 6;

private:
    JUCE_DECLARE_NON_COPYABLE (TargetRow)
};

} // namespace zizivedi
