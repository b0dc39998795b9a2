/*
 * Joins the separate scene groups into one list, built on the first call of scenes() and kept
 * until the program ends. The gallery comes first and the other groups follow in the order of
 * their inserts, which is also the drawing order.
 */
#include "shots/Scenes.h"

namespace zizivedi::shots
{

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all = []
    {
        std::vector<Scene> list {
            { "gallery", makeGallery },
        };
        // Both iterators must point into one vector, so tonalScenes() has to return a reference to
        // the same list on both calls.
        list.insert (list.end(), tonalScenes().begin(), tonalScenes().end());
        list.insert (list.end(), metersScenes().begin(), metersScenes().end());
        list.insert (list.end(), aboutScenes().begin(), aboutScenes().end());
        list.insert (list.end(), toolbarScenes().begin(), toolbarScenes().end());
        list.insert (list.end(), referencesScenes().begin(), referencesScenes().end());
        list.insert (list.end(), sheetScenes().begin(), sheetScenes().end());
        list.insert (list.end(), listenScenes().begin(), listenScenes().end());
        list.insert (list.end(), mainScenes().begin(), mainScenes().end());
        list.insert (list.end(), appScenes().begin(), appScenes().end());
        list.insert (list.end(), captureScenes().begin(), captureScenes().end());
        list.insert (list.end(), appSheetScenes().begin(), appSheetScenes().end());
        list.insert (list.end(), browserScenes().begin(), browserScenes().end());
        return list;
    }();
    return all;
}

} // namespace zizivedi::shots
