#include "shots/Scenes.h"

namespace zizivedi::shots
{

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { "gallery", makeGallery },
        { "tour-below", makeTourBelow },
        { "tour-above", makeTourAbove },
        { "tour-right", makeTourRight },
        { "tour-left", makeTourLeft },
        { "tour-centred", makeTourCentred },
        { "about", makeAboutCard },
        { "about-update", makeAboutCardWithUpdate },
        { "about-notices", makeAboutNotices },
        { "update-available", makeUpdateAvailable },
        { "update-up-to-date", makeUpdateUpToDate },
        { "update-failed", makeUpdateFailed },
    };
    return all;
}

} // namespace zizivedi::shots
