#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** A self-test's report: its lines, and "report.txt" in the output folder rewritten whole after
    every line, each line ending "\r\n", so a test that stops half-way leaves what it reported. */
class SelfCheckReport
{
public:
    explicit SelfCheckReport (const juce::File& outputFolder);

    /** Appends the line and rewrites the file. */
    void add (const juce::String& line);

    /** "ok   " or "FAIL " + text; a failed check clears pass. */
    void check (bool& pass, bool ok, const juce::String& text);

    juce::File file() const { return folder.getChildFile ("report.txt"); }

private:
    juce::File folder;
    juce::StringArray lines;
};

/** A number in the general form with six significant digits (48000, 44100, 32.2098). */
juce::String formatPlain (double value);

/** A number in fixed point with the given decimals, with an ASCII minus (-1.000). */
juce::String formatFixed (double value, int decimals);

} // namespace zizivedi::app
