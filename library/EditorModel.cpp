#include "library/EditorModel.h"

namespace zizivedi
{

//==================================================================================================
EditorModel::~EditorModel() = default;

const ScopeSnapshot* EditorModel::takeScopeSnapshot()
{
    return nullptr;
}

ListenState EditorModel::getListenState()
{
    return {};
}

void EditorModel::setListenB (bool) {}
void EditorModel::restartPlayback() {}
void EditorModel::seek (double) {}

void EditorModel::selectRegion (const juce::String& regionId)
{
    auto v = getView();
    v.listenRegion = regionId;
    setView (v);
}

void EditorModel::setRegions (const std::vector<ReferenceCurve::Region>&) {}
void EditorModel::setSource (const juce::File&) {}

int EditorModel::getSoloBand()
{
    return -1;
}

void EditorModel::setSoloBand (int) {}

} // namespace zizivedi
