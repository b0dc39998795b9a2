// The app's window content at its design size in both modes, with the file-drop highlight and a
// status message too long for its box, and the header's two controls in each of their states.

#include "app/AppView.h"
#include "app/ModeSwitch.h"
#include "app/PillButton.h"
#include "shots/Scenes.h"
#include "support/UserFoldersSandbox.h"
#include "ui/common/Palette.h"

namespace zizivedi::shots
{
namespace
{

/** The app view on the service of a sandboxed user, set up by a function. */
class AppScene : public juce::Component
{
public:
    explicit AppScene (const std::function<void (app::AppView&)>& setUp)
    {
        service = LibraryService::instance();
        view = std::make_unique<app::AppView> (*service);
        addAndMakeVisible (*view);
        setSize (view->getWidth(), view->getHeight());
        setUp (*view);
    }

    ~AppScene() override
    {
        view = nullptr;
        service = nullptr;
    }

private:
    test::UserFoldersSandbox folders;
    std::shared_ptr<LibraryService> service;
    std::unique_ptr<app::AppView> view;
};

std::unique_ptr<juce::Component> libraryMode()
{
    return std::make_unique<AppScene> ([] (app::AppView&) {});
}

std::unique_ptr<juce::Component> captureMode()
{
    return std::make_unique<AppScene> ([] (app::AppView& view) { view.setMode (1); });
}

std::unique_ptr<juce::Component> dropHighlight()
{
    return std::make_unique<AppScene> ([] (app::AppView& view) { view.fileDragEnter ({ "/music/Song.wav" }, 600, 400); });
}

std::unique_ptr<juce::Component> longStatus()
{
    return std::make_unique<AppScene> (
        [] (app::AppView& view)
        {
            view.setStatus (
                "Couldn't add \"An Extremely Long Title of a Live Recording, Remastered, with Bonus Material and Liner "
                "Notes, Part Two of Three, Extended Version, Disc 4, Bonus Tracks and Alternate Takes\": This file is mostly silent.");
        });
}

/** The mode switch and the pill button side by side in each state, on the header's shade. */
class HeaderControls : public juce::Component
{
public:
    HeaderControls()
    {
        const juce::Path plus = juce::Drawable::parseSVGPath ("M8 3v10M3 8h10");

        for (int i = 0; i < 4; ++i)
        {
            auto& modeSwitch = switches.emplace_back (std::make_unique<app::ModeSwitch>());
            modeSwitch->selected = i % 2;
            modeSwitch->hover = i < 2 ? -1 : 1 - i % 2;
            addAndMakeVisible (*modeSwitch);
            modeSwitch->setBounds (16, 16 + i * 46, 244, 30);
        }

        for (int i = 0; i < 6; ++i)
        {
            auto& pill = pills.emplace_back (std::make_unique<app::PillButton> ("Add reference", plus, i < 3));
            addAndMakeVisible (*pill);
            const auto width = i % 3 == 2 ? pill->idealWidth() - 40 : pill->idealWidth();
            pill->setBounds (290 + (i / 3) * 170, 16 + (i % 3) * 46, width, 32);
            pill->setState (i % 3 == 1 ? juce::Button::buttonOver : juce::Button::buttonNormal);
        }

        setSize (640, 200);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::panel);
        g.fillAll (juce::Colour (0x59141824));
    }

private:
    std::vector<std::unique_ptr<app::ModeSwitch>> switches;
    std::vector<std::unique_ptr<app::PillButton>> pills;
};

std::unique_ptr<juce::Component> headerControls()
{
    return std::make_unique<HeaderControls>();
}

} // namespace

const std::vector<Scene>& appScenes()
{
    static const std::vector<Scene> all {
        { "app-library", libraryMode },
        { "app-capture", captureMode },
        { "app-drop", dropHighlight },
        { "app-long-status", longStatus },
        { "app-header-controls", headerControls },
    };
    return all;
}

} // namespace zizivedi::shots
