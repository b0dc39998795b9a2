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

// Tour, about sheet and update dialogs (AboutScenes.cpp).
std::unique_ptr<juce::Component> makeTourBelow();
std::unique_ptr<juce::Component> makeTourAbove();
std::unique_ptr<juce::Component> makeTourRight();
std::unique_ptr<juce::Component> makeTourLeft();
std::unique_ptr<juce::Component> makeTourCentred();
std::unique_ptr<juce::Component> makeAboutCard();
std::unique_ptr<juce::Component> makeAboutCardWithUpdate();
std::unique_ptr<juce::Component> makeAboutNotices();
std::unique_ptr<juce::Component> makeUpdateAvailable();
std::unique_ptr<juce::Component> makeUpdateUpToDate();
std::unique_ptr<juce::Component> makeUpdateFailed();

} // namespace zizivedi::shots
