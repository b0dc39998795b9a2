#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zizivedi::test
{

/** A mouse event on the desktop's main mouse source at a position local to the component, pressed
    at downPosition (else at the position). */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1,
                                      std::optional<juce::Point<float>> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                             downPosition.value_or (position), now, clicks, dragged);
}

} // namespace zizivedi::test
