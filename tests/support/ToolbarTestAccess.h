#pragma once

#include "ui/compare/Toolbar.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

/** What the tests and the pictures need to see inside a toolbar beyond its public interface. */
struct ToolbarTestAccess
{
    static IconToggle& tonalToggle (Toolbar& t) { return t.tonalToggle; }
    static IconToggle& metersToggle (Toolbar& t) { return t.metersToggle; }
    static IconToggle& listenBarToggle (Toolbar& t) { return t.listenBarToggle; }
    static ABSwitch& abSwitch (Toolbar& t) { return t.abSwitch; }
    static IconButton& settingsButton (Toolbar& t) { return t.settingsButton; }

    static bool monoShown (const Toolbar& t) { return t.monoShown; }
    static bool compact (const Toolbar& t) { return t.compact; }
    static juce::Rectangle<int> monoBadge (const Toolbar& t) { return t.monoBadge; }
    static juce::Rectangle<int> showCaption (const Toolbar& t) { return t.showCaption; }
    static juce::Rectangle<int> soloNotice (const Toolbar& t) { return t.soloNotice; }
    static const juce::String& soloLabel (const Toolbar& t) { return t.soloLabel; }
};

namespace test
{

/** The distance of two phases on the unit circle of [0, 1): 0.9999 and 0 lie close. */
inline double cyclicDistance (double a, double b)
{
    const auto d = std::fmod (std::abs (a - b), 1.0);
    return std::min (d, 1.0 - d);
}

} // namespace test
} // namespace zizivedi
