#pragma once

#include "library/CompareState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zizivedi
{

/** What one plug-in instance keeps in the host project: a ValueTree of type "DavudavaDuraziv",
    "schemaVersion" 4, stored in JUCE's binary tree form. A plain value. */
struct SessionState
{
    static constexpr int schemaVersion = 4;
    static constexpr size_t maxDataBytes = 16 * 1024 * 1024; ///< larger states are refused unread
    static constexpr int maxProperties = 1024;
    static constexpr int maxRegionIdLength = 64;
    static constexpr double maxListenPositionSeconds = 10000000.0;

    using Property = std::pair<juce::Identifier, juce::var>;

    bool mono = false;
    bool protectionArmed = true;
    juce::String referenceId;   ///< empty: no reference selected
    juce::String referenceName; ///< kept for a reference that has left the library
    bool listenB = false;
    double listenPosition = -1.0; ///< seconds into the reference; -1 = none
    View view;
    std::vector<Property> unknownProperties; ///< names this version does not know, in the order read; written first
};

/** The 36 names the reader treats as its own: the 35 the writer writes and the legacy
    "meterView". */
const std::array<juce::Identifier, 36>& knownSessionKeys();

/** The persisted tree: the unknown properties in their order, then the known ones. */
juce::ValueTree writeSessionTree (const SessionState& state);

/** Replaces block's content with the tree's binary form (juce::ValueTree::writeToStream). */
void writeSessionState (const SessionState& state, juce::MemoryBlock& block);

/** Parses the binary tree form defensively: refuses null or empty data, more than 16 MiB, another
    type name, a property count outside 0..1024, an empty name, a negative length or a length past
    the end. Array values and empty values are dropped; every known value is clamped or falls back
    to its initial value. */
std::optional<SessionState> readSessionState (const void* data, size_t numBytes);

/** The known keys of a tree of type "DavudavaDuraziv" read into a state; nothing for another type. */
std::optional<SessionState> readSessionTree (const juce::ValueTree& tree);

} // namespace zizivedi
