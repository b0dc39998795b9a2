#include "shots/Scenes.h"

namespace zizivedi::shots
{

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { "gallery", makeGallery },
    };
    return all;
}

} // namespace zizivedi::shots
