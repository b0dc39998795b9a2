#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zizivedi::shots
{

/** One picture: a name (the file is name@1x.png and name@2x.png) and a factory of the component
    it shows, built with the product's look installed as the default look-and-feel. */
struct Scene
{
    const char* name;
    std::unique_ptr<juce::Component> (*make)();
};

/** Every scene, in the order they are drawn. */
const std::vector<Scene>& scenes();

std::unique_ptr<juce::Component> makeGallery();

/** The tonal view's scenes (TonalScenes.cpp). */
const std::vector<Scene>& tonalScenes();

/** The meters view's scenes (MetersScenes.cpp). */
const std::vector<Scene>& metersScenes();

/** The tour's, the about sheet's and the update check's scenes (AboutScenes.cpp). */
const std::vector<Scene>& aboutScenes();

/** The compare window's toolbar and its controls (ToolbarScenes.cpp). */
const std::vector<Scene>& toolbarScenes();

/** The references panel's scenes (ReferencesScenes.cpp). */
const std::vector<Scene>& referencesScenes();

/** The new-reference and settings sheets' scenes (SheetScenes.cpp). */
const std::vector<Scene>& sheetScenes();

/** The listen bar and its region popover (ListenScenes.cpp). */
const std::vector<Scene>& listenScenes();

/** The whole compare window: the tour, live data, the muted banner and the sheets (MainScenes.cpp). */
const std::vector<Scene>& mainScenes();

/** The app's window content and its header controls (AppScenes.cpp). */
const std::vector<Scene>& appScenes();

/** The app's settings sheet, action dialogs and menus (AppSheetScenes.cpp). */
const std::vector<Scene>& appSheetScenes();
/** The app's library browser (BrowserScenes.cpp). */
const std::vector<Scene>& browserScenes();

/** The app's capture screen and its record button (CaptureScenes.cpp). */
const std::vector<Scene>& captureScenes();

} // namespace zizivedi::shots
