// The app's settings sheet (a root outside the home folder, an error, a root under the home folder
// shown with "~"), the dialogs of the reference actions and the add and reference menus with their
// submenus, all made by the app view itself.

#include "app/AppView.h"
#include "library/CurveFile.h"
#include "shots/Scenes.h"
#include "support/UserFoldersSandbox.h"
#include "ui/common/Palette.h"

namespace zizivedi::shots
{
namespace
{

/** The app view on the service of a sandboxed user, set up by a function; the scene shows what
    the function returns to show (the view itself when it returns nothing). */
class AppSheetScene : public juce::Component
{
public:
    using SetUp = std::function<void (AppSheetScene&, app::AppView&)>;

    // Builds the service and view first and runs setUp last, because showDialogs() and showMenus()
    // hide the view and replace the size taken from it here.
    explicit AppSheetScene (const SetUp& setUp)
    {
        service = LibraryService::instance();
        view = std::make_unique<app::AppView> (*service);
        addAndMakeVisible (*view);
        setSize (view->getWidth(), view->getHeight());
        setUp (*this, *view);
    }

    ~AppSheetScene() override
    {
        // The dialogs and the view were made on the service, so they are released before it; the
        // sandbox member goes last of all.
        dialogs.clear();
        view = nullptr;
        service = nullptr;
    }

    juce::File home() const { return folders.home(); }
    LibraryService& getService() { return *service; }

    // Works on a copy of the current settings, so that applying it changes the library folder and
    // keeps the other values.
    void useRoot (const juce::File& root)
    {
        root.createDirectory();
        auto settings = service->getSettings();
        settings.libraryFolder = root;
        service->applySettings (settings);
    }

    // Writes a flat reference to the file the library assigns to this name and folder, then
    // rescans, so no separate rescan is needed after a call.
    void store (const juce::String& id, const juce::String& name, const juce::String& folder, const juce::String& colour)
    {
        ReferenceCurve curve;
        curve.id = id;
        curve.name = name;
        curve.colour = colour;
        curve.sourcePath = "/music/" + name + ".wav";
        curve.durationSeconds = 200.0;
        curve.sampleRate = 44100.0;
        curve.channels = 2;
        curve.analysisVersion = 2;
        curve.integrated = -9.0;

        // The two vectors grow in step, one entry each per window; the bins keep their default
        // value.
        for (int i = 0; i < 5; ++i)
        {
            curve.windowLoudness.push_back (-9.0f);
            curve.windowBins.push_back ({});
        }

        // Derives the curves from the windows pushed above, with the gates the curve already
        // holds, so this has to come after the loop.
        curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
        const auto file = service->getLibrary().fileFor (name, folder);
        file.getParentDirectory().createDirectory();
        CurveFile::save (curve, file);
        service->rescanLibrary();
    }

    /** Shows dialogs side by side on a dimmed copy of the window's background instead of the view. */
    void showDialogs (std::vector<std::unique_ptr<juce::AlertWindow>> made)
    {
        // Hiding the view is also the signal for paint() to draw the background.
        view->setVisible (false);
        int x = 24, height = 0;

        for (auto& dialog : made)
        {
            // An AlertWindow is a top-level window; it is taken off the desktop to become a child
            // here and so part of the scene's picture.
            dialog->removeFromDesktop();
            dialog->setTopLeftPosition (x, 24);
            addAndMakeVisible (*dialog);
            // x ends up including the right margin: dialogs 400 and 300 wide move it from 24 to
            // 448 and then 772, which is the scene's width.
            x += dialog->getWidth() + 24;
            height = juce::jmax (height, dialog->getHeight());
            // The move comes last because it leaves the loop's pointer null; from here the scene
            // owns the window until its destructor.
            dialogs.push_back (std::move (dialog));
        }

        setSize (x, height + 48);
    }

    /** Shows menus side by side, each drawn as the look draws an open popup menu. */
    void showMenus (std::vector<juce::PopupMenu> made)
    {
        view->setVisible (false);
        // Kept as a member because paint() draws the menus again on each call.
        menus = std::move (made);
        int width = 24, height = 0;

        for (const auto& menu : menus)
        {
            // paint() measures with the same function and the same gaps, so the size set below
            // fits what it draws.
            const auto size = menuSize (menu);
            width += size.x + 24;
            height = juce::jmax (height, size.y);
        }

        setSize (width, height + 48);
    }

    // Does nothing while the view covers the scene. With dialogs the menu list is empty, so only
    // the background is drawn and the dialogs paint themselves as children.
    void paint (juce::Graphics& g) override
    {
        if (view->isVisible())
            return;

        g.setGradientFill (juce::ColourGradient::vertical (Palette::panel, 0.0f, Palette::background, (float) getHeight()));
        g.fillAll();

        int x = 24;

        for (const auto& menu : menus)
        {
            const auto size = menuSize (menu);
            // Restores origin and clip at the end of each pass, so x is always counted from the
            // scene's own left edge and paintMenu() can draw from 0, 0.
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, 24);
            g.reduceClipRegion (0, 0, size.x, size.y);
            paintMenu (g, menu, size);
            x += size.x + 24;
        }
    }

private:
    // Adds up the item heights and takes the widest item, kept between 210 and 320. With a border
    // of 2, an item 300 wide with a shortcut needs 300 + 40 + 4 = 344 and is cut to 320; one 100
    // wide without a shortcut gives 210.
    juce::Point<int> menuSize (const juce::PopupMenu& menu)
    {
        auto& look = getLookAndFeel();
        const juce::PopupMenu::Options options;
        const auto border = look.getPopupMenuBorderSizeWithOptions (options);
        int width = 210, height = 2 * border;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            // The look writes the item's ideal size into w and h; 30 is the standard item height
            // offered to it.
            look.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, 30, w, h, options);
            width = juce::jmax (width, w + (item.shortcutKeyDescription.isNotEmpty() ? 40 : 0) + 2 * border);
            height += h;
        }

        return { juce::jmin (width, 320), height };
    }

    // Asks the look for the same border and item heights as menuSize(), so the rows fill exactly
    // the height measured there. A change to one of the two has to be made in the other.
    void paintMenu (juce::Graphics& g, const juce::PopupMenu& menu, juce::Point<int> size)
    {
        auto& look = getLookAndFeel();
        const juce::PopupMenu::Options options;
        look.drawPopupMenuBackgroundWithOptions (g, size.x, size.y, options);
        const auto border = look.getPopupMenuBorderSizeWithOptions (options);
        int top = border;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, 30, w, h, options);
            const juce::Rectangle<int> area (border, top, size.x - 2 * border, h);
            const juce::Graphics::ScopedSaveState state (g);
            // Keeps a text that is too long for the capped width inside its own row.
            g.reduceClipRegion (area);
            // A named copy, since the call below takes a pointer. A transparent colour means the
            // item has none of its own, and the null pointer then leaves the choice to the look.
            // No row is drawn highlighted and no icon is passed.
            const auto colour = item.colour;
            look.drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, false, item.isTicked, item.subMenu != nullptr, item.text,
                                    item.shortcutKeyDescription, nullptr, colour.isTransparent() ? nullptr : &colour);
            top += h;
        }
    }

    // Declared first, so the sandbox exists before the constructor body asks for the service and
    // is destroyed after the other members.
    test::UserFoldersSandbox folders;
    std::shared_ptr<LibraryService> service;
    std::unique_ptr<app::AppView> view;
    std::vector<std::unique_ptr<juce::AlertWindow>> dialogs;
    std::vector<juce::PopupMenu> menus;
};

std::unique_ptr<juce::Component> settingsOutsideHome()
{
    return std::make_unique<AppSheetScene> (
        [] (AppSheetScene& scene, app::AppView& view)
        {
            // Not created: the sheet shows the path as it stands.
            auto settings = scene.getService().getSettings();
            settings.libraryFolder = juce::File ("/mnt/studio/Studio Archive/Mastering References 2024/Client Work");
            scene.getService().applySettings (settings);
            // Opened after the settings are applied, so that the sheet starts with the new path.
            view.showSettings();
        });
}

std::unique_ptr<juce::Component> settingsError()
{
    return std::make_unique<AppSheetScene> (
        [] (AppSheetScene& scene, app::AppView& view)
        {
            // No folder can be created below a plain file, so choosing "References" inside this
            // one brings up the error. The choice is handed straight to the sheet, without a file
            // chooser.
            const auto blocker = scene.home().getChildFile ("plain file");
            blocker.replaceWithText ("x");
            view.showSettings();
            view.getSettingsSheet().handleChosenFolder (blocker.getChildFile ("References"));
        });
}

std::unique_ptr<juce::Component> settingsHome()
{
    return std::make_unique<AppSheetScene> (
        [] (AppSheetScene& scene, app::AppView& view)
        {
            scene.useRoot (scene.home().getChildFile ("Music/Zizivedi"));
            // Read again after useRoot(); a copy taken earlier would put the old library folder
            // back when applied.
            auto settings = scene.getService().getSettings();
            settings.captureTrimThreshold = -50.0;
            settings.streamingReminder = false;
            scene.getService().applySettings (settings);
            view.showSettings();
        });
}

std::unique_ptr<juce::Component> dialogs()
{
    return std::make_unique<AppSheetScene> (
        [] (AppSheetScene& scene, app::AppView& view)
        {
            std::vector<std::unique_ptr<juce::AlertWindow>> made;
            made.push_back (view.makeNewFolderDialog());
            made.push_back (view.makeRenameDialog ("Trailer mix v3"));
            // Only a path is passed; the scene does not create the file.
            made.push_back (view.makeReplaceQuestion (scene.home().getChildFile ("Desktop/Trailer mix v3.zarudor")));
            scene.showDialogs (std::move (made));
        });
}

std::unique_ptr<juce::Component> menus()
{
    return std::make_unique<AppSheetScene> (
        [] (AppSheetScene& scene, app::AppView& view)
        {
            scene.getService().createFolder ("Film");
            scene.getService().createFolder ("Pop/2024");
            // The id given here is the one buildRowMenu() is asked for below, so the reference has
            // to be stored first.
            scene.store ("m1", "Trailer mix v3", "Film", "#e48fd6");

            std::vector<juce::PopupMenu> made;
            made.push_back (view.buildAddMenu());
            auto row = view.buildRowMenu ("m1");
            made.push_back (row);

            // Copies each direct submenu, since the item owns the original; submenus nested deeper
            // are not added. row itself was copied into the list above and stays valid for this
            // loop.
            for (juce::PopupMenu::MenuItemIterator it (row); it.next();)
                if (it.getItem().subMenu != nullptr)
                    made.push_back (*it.getItem().subMenu);

            scene.showMenus (std::move (made));
        });
}

} // namespace

const std::vector<Scene>& appSheetScenes()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The entries hold functions, so listing the scenes creates no component.
    static const std::vector<Scene> all {
        { "app-settings", settingsOutsideHome },
        { "app-settings-error", settingsError },
        { "app-settings-home", settingsHome },
        { "app-dialogs", dialogs },
        { "app-menus", menus },
    };
    return all;
}

} // namespace zizivedi::shots
