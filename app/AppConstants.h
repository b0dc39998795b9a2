#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** Collection ids of the sidebar: the byte 0x01, then a word. No folder path starts with 0x01,
    so any other id names a library folder (its path relative to the library root). */
inline const juce::String collectionAll { "\x01"
                                          "all" };
inline const juce::String collectionRecent { "\x01"
                                             "recent" };
inline const juce::String collectionCaptured { "\x01"
                                               "captured" };

/** Start of the drag description of a reference inside the app; the reference id follows. */
inline const juce::String referenceDragPrefix { "qlref:" };

/** The version shown in the about sheet and compared by the update checks. */
inline const juce::String appVersion { ZIZIVEDI_VERSION };

/** The size at which the whole app view is laid out; the window scales it. */
constexpr int logicalWidth = 1240;
constexpr int logicalHeight = 780;

} // namespace zizivedi::app
