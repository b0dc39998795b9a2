/*
 * Collects a self-test's lines and mirrors them to disk after each one, and formats the numbers
 * they quote.
 */
#include "app/selftest/SelfCheckReport.h"

#include <cstdio>

namespace zizivedi::app
{

SelfCheckReport::SelfCheckReport (const juce::File& outputFolder)
    : folder (outputFolder)
{
}

void SelfCheckReport::add (const juce::String& line)
{
    lines.add (line);
    juce::String text;

    for (const auto& l : lines)
        text << l << "\r\n";

    // Written as bytes so that no line ending is translated a second time.
    file().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void SelfCheckReport::check (bool& pass, bool ok, const juce::String& text)
{
    add ((ok ? "ok   " : "FAIL ") + text);

    // Never set back to true, so one flag can run through many checks and stay false after the
    // first failure.
    if (! ok)
        pass = false;
}

juce::String formatPlain (double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%g", value);
    return buffer;
}

juce::String formatFixed (double value, int decimals)
{
    // The largest double has 309 digits before the point; with a sign, the point and 17 decimals
    // it still fits.
    char buffer[512];
    std::snprintf (buffer, sizeof (buffer), "%.*f", juce::jlimit (0, 17, decimals), value);
    return buffer;
}

} // namespace zizivedi::app
