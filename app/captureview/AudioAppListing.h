#pragma once

#include "app/capture/AudioApps.h"

namespace zizivedi::app
{

/** The applications that play through the sound server now (listAudioApps with
    describeAudioApp), with their icons. Icons come from the process-wide AppIconCache, without
    waiting: one not made yet is missing from this listing (AppIconCache::madeCount() tells when
    to ask again). [one thread at a time; the message thread in the app] */
std::vector<AudioAppInfo> listAudioApps (bool includeInactive);

/** listAudioApps' description: nameAudioApp's names, and the icon it names drawn by
    makeAppIcon on the icon cache's thread. */
void describeAudioApp (AudioAppInfo& app, const platform::AudioStream& stream, const platform::ProcessTable& processes);

} // namespace zizivedi::app
