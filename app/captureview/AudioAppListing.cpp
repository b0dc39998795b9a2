#include "app/captureview/AudioAppListing.h"

#include "app/capture/AppIconCache.h"
#include "app/captureview/AppIconDrawing.h"

namespace zizivedi::app
{

void describeAudioApp (AudioAppInfo& app, const platform::AudioStream& stream, const platform::ProcessTable& processes)
{
    const auto iconName = nameAudioApp (app, stream, processes);
    // Made on the cache's thread: until then the entry has no icon, and a later listing has it.
    app.icon = AppIconCache::instance().find (iconName, makeAppIcon).value_or (juce::MemoryBlock());
}

std::vector<AudioAppInfo> listAudioApps (bool includeInactive)
{
    return listAudioApps (includeInactive, describeAudioApp);
}

} // namespace zizivedi::app
