/*
 * Supplies the fallback behaviour of the view models, so an implementation overrides just what it
 * can provide: no scope frame, a default listening state, no soloed band, and actions that do
 * nothing. The one fallback with an effect is EditorModel::selectRegion, which records the choice
 * through the view store and starts no playback.
 */
#include "library/EditorModel.h"

namespace zizivedi
{

LiveFeed::~LiveFeed() = default;

const ScopeSnapshot* LiveFeed::takeScopeSnapshot()
{
    return nullptr;
}

//==================================================================================================
ListenActions::~ListenActions() = default;

ListenState ListenActions::getListenState()
{
    return {};
}

void ListenActions::setListenB (bool) {}
void ListenActions::restartPlayback() {}
void ListenActions::seek (double) {}
void ListenActions::selectRegion (const juce::String&) {}
void ListenActions::setRegions (const std::vector<ReferenceCurve::Region>&) {}
void ListenActions::setSource (const juce::File&) {}

//==================================================================================================
ProtectionControl::~ProtectionControl() = default;

MonitorControls::~MonitorControls() = default;

int MonitorControls::getSoloBand()
{
    return -1;
}

void MonitorControls::setSoloBand (int) {}

ViewStore::~ViewStore() = default;
ReferenceChoice::~ReferenceChoice() = default;
HostServices::~HostServices() = default;

//==================================================================================================
EditorModel::~EditorModel() = default;

void EditorModel::selectRegion (const juce::String& regionId)
{
    // Changes a copy of the whole View, so its other fields go back to setView as they were read.
    auto v = getView();
    v.listenRegion = regionId;
    setView (v);
}

} // namespace zizivedi
