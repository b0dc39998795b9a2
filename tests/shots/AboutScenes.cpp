// The guided tour's bubble on every side of a target and without one, the about card with and
// without its update button, the licence notices and the update check's three dialogs, each over
// a stand-in of a program window.

#include "shots/Scenes.h"
#include "ui/common/AboutSheet.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/TourOverlay.h"
#include "ui/common/UpdateCheck.h"

namespace zizivedi::shots
{

namespace
{

constexpr int sceneWidth = 720, sceneHeight = 520;

// The areas are set 16 px apart and 16 px from the window's edges. Across: 16 + 170 + 16 = 202 for
// the plot, 202 + 316 + 16 = 534 for the right panel, which ends at 704 of 720. Down: the panels
// end at 412, the bar starts at 428 and ends at 504 of 520. Changing one area means moving its
// neighbours.
const juce::Rectangle<int> toolbarArea { 0, 0, sceneWidth, 56 };
// Encloses the four pills that paint() draws from x = 262 to 462, with 12 px to spare on either
// side.
const juce::Rectangle<int> toolbarCentre { 250, 12, 220, 32 };
const juce::Rectangle<int> leftPanel { 16, 72, 170, 340 };
const juce::Rectangle<int> rightPanel { 534, 72, 170, 340 };
const juce::Rectangle<int> plotArea { 202, 72, 316, 340 };
const juce::Rectangle<int> listenBar { 16, 428, 688, 76 };

/** A plain stand-in of a program window: toolbar, two side panels, a plot and a bottom bar. */
class Backdrop : public juce::Component
{
public:
    // The size is set here so that derived scenes already have it when their constructors add and
    // centre children.
    Backdrop() { setSize (sceneWidth, sceneHeight); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (Palette::panel, 0.0f, Palette::background, (float) getHeight()));
        g.fillAll();

        g.setColour (Palette::toolbar);
        g.fillRect (toolbarArea);
        g.setColour (Palette::hairline);
        // Moving the top edge keeps the bottom one, which leaves a line one pixel high along the
        // toolbar's lower edge.
        g.fillRect (toolbarArea.withTop (toolbarArea.getBottom() - 1));

        for (int i = 0; i < 4; ++i)
        {
            g.setColour (i == 1 ? Palette::accent : Palette::field);
            g.fillRoundedRectangle (juce::Rectangle<float> (262.0f + (float) i * 52.0f, 16.0f, 44.0f, 24.0f), 12.0f);
        }

        for (const auto& panel : { leftPanel, rightPanel, plotArea, listenBar })
        {
            g.setColour (Palette::field.withAlpha (0.7f));
            g.fillRoundedRectangle (panel.toFloat(), 12.0f);
        }

        g.setFont (Fonts::get (9.5f, 700, 0.1f));
        g.setColour (Palette::textMuted);
        // removeFromTop() works on the temporary copy made by reduced(), so the shared panel
        // rectangle stays as it is.
        g.drawText ("REFERENCES", leftPanel.reduced (14, 12).removeFromTop (14), juce::Justification::centredLeft, false);
        g.drawText ("LOUDNESS", rightPanel.reduced (14, 12).removeFromTop (14), juce::Justification::centredLeft, false);

        for (int i = 0; i < 6; ++i)
        {
            g.setColour (i == 2 ? Palette::accent.withAlpha (0.35f) : Palette::hairline);
            // The rows are 34 px apart and the last ends at 108 + 5 × 34 + 26 = 304, well inside
            // the panel, whose bottom is at 412.
            g.fillRoundedRectangle (juce::Rectangle<float> (26.0f, 108.0f + (float) i * 34.0f, 150.0f, 26.0f), 6.0f);
        }

        // A mix curve and a reference curve over the plot.
        const auto plot = plotArea.reduced (14).toFloat();
        for (const auto& [colour, phase] : { std::pair { Palette::amber, 0.0f }, std::pair { Palette::accentLight, 1.3f } })
        {
            juce::Path curve;
            for (int x = 0; x <= 100; ++x)
            {
                const auto t = (float) x / 100.0f;
                // The offset from the centre stays between −0.28 and 0.30 of the plot's height, so
                // neither curve can leave the plot. The phase is what keeps the two curves apart.
                const auto y = plot.getCentreY() + plot.getHeight() * (0.18f * std::sin (t * 5.0f + phase) + 0.22f * t - 0.1f);
                if (x == 0)
                    curve.startNewSubPath (plot.getX() + t * plot.getWidth(), y);
                else
                    curve.lineTo (plot.getX() + t * plot.getWidth(), y);
            }
            g.setColour (colour);
            g.strokePath (curve, juce::PathStrokeType (1.8f));
        }

        for (int i = 0; i < 2; ++i)
        {
            const auto bar = rightPanel.reduced (24, 40).withWidth (26).translated (i * 40, 0);
            g.setColour (Palette::hairline);
            g.fillRoundedRectangle (bar.toFloat(), 4.0f);
            g.setColour (Palette::green);
            // The lit part starts a third of the way down, the second bar 20 px lower. With a
            // height of 260 that is 86 and 106 px below the top, leaving 174 and 154 px lit.
            g.fillRoundedRectangle (bar.withTop (bar.getY() + bar.getHeight() / 3 + i * 20).toFloat(), 4.0f);
        }
    }
};

/** The backdrop with a tour showing one step aimed at a target (none for an empty rectangle). */
class TourScene : public Backdrop
{
public:
    TourScene (juce::Rectangle<int> target, int stepIndex, const juce::String& title, const juce::String& text)
    {
        // Added without being made visible; showing it is left to start().
        addChildComponent (overlay);
        std::vector<TourOverlay::Step> steps;
        // Four copies of the same step, so that every index the scenes ask for, 0 to 3, exists and
        // shows the text given.
        for (int i = 0; i < 4; ++i)
        {
            TourOverlay::Step step { title, text, nullptr };
            // For an empty rectangle the step's target function stays unset, which is how a step
            // without a target is expressed. The lambda holds a copy of the rectangle because it
            // outlives this constructor.
            if (! target.isEmpty())
                step.target = [target] { return target; };
            steps.push_back (std::move (step));
        }
        overlay.start (std::move (steps));
        overlay.showStep (stepIndex);
        // With its timer stopped, nothing the overlay does on a tick can alter the picture after
        // this.
        overlay.stopTimer();
    }

    TourOverlay overlay;
};

// The text is decoded as UTF-8, while the title goes through the plain juce::String constructor,
// which expects ASCII only.
std::unique_ptr<juce::Component> tour (juce::Rectangle<int> target, int stepIndex, const char* title, const char* text)
{
    return std::make_unique<TourScene> (target, stepIndex, title, juce::String::fromUTF8 (text));
}

/** The backdrop with the about sheet open. */
class AboutScene : public Backdrop
{
public:
    AboutScene (bool withUpdate, bool notices)
    {
        addChildComponent (sheet);
        // The sheet offers its update button when this callback is set, so it is assigned before
        // show(). The empty function starts no check.
        if (withUpdate)
            sheet.onCheckForUpdates = [] {};
        sheet.show ({ ZIZIVEDI_VERSION });
        sheet.setShowNotices (notices);
    }

    AboutSheet sheet;
};

/** The backdrop with one of the update check's dialogs in the middle, over the about sheet as
    after a manual check. */
class DialogScene : public AboutScene
{
public:
    DialogScene (bool manual, const UpdateInfo& info)
        : AboutScene (true, false)
    {
        dialog = makeUpdateDialog (this, "1.0.2", manual, info);
        // There may be no dialog for a result; the scene then shows the about sheet alone, and the
        // destructor checks for the same case.
        if (dialog == nullptr)
            return;
        // Added after the sheet, so it is drawn on top of it.
        addAndMakeVisible (*dialog);
        dialog->setCentrePosition (getLocalBounds().getCentre());
    }

    // Takes the dialog out of the scene while both are still whole; the member is deleted only
    // after this body has run.
    ~DialogScene() override
    {
        if (dialog != nullptr)
            removeChildComponent (dialog.get());
    }

    std::unique_ptr<NoticeDialog> dialog;
};

UpdateInfo found (bool ok, bool newer, const char* version)
{
    UpdateInfo info;
    info.ok = ok;
    info.newer = newer;
    info.version = version;
    info.downloadPage = ok ? UpdateFeed::defaultDownloadPage() : juce::String();
    return info;
}
} // namespace

namespace
{
std::unique_ptr<juce::Component> makeTourBelow()
{
    // The toolbar is at the top edge, so the room for the bubble is below it.
    return tour (toolbarCentre, 0, "Mix or reference",
                 "A plays your mix, B the selected reference, level-matched so you compare tone, not loudness.");
}

std::unique_ptr<juce::Component> makeTourAbove()
{
    // The bar leaves only 16 px beneath it, so the bubble has to go above.
    return tour (listenBar, 3, "Listen to a region",
                 "Drag across the waveform to mark a region; loop it to hear the same passage on A and B.");
}

std::unique_ptr<juce::Component> makeTourRight()
{
    // This panel is at the left edge, which leaves the space to its right; the next scene is its
    // mirror image.
    return tour (leftPanel, 1, "Your references", "Tracks you trust, analysed once in the app. Pick one to see its curve beside your mix.");
}

std::unique_ptr<juce::Component> makeTourLeft()
{
    return tour (rightPanel, 2, "Loudness", "Momentary, short-term and integrated loudness with true peak, measured as the host plays.");
}

std::unique_ptr<juce::Component> makeTourCentred()
{
    // The empty rectangle gives a step with no target, so the bubble has nothing to point at.
    return tour ({}, 0, "Welcome to Zizivedi", "A short tour of the window: about a minute. Press Escape at any time to leave it.");
}

std::unique_ptr<juce::Component> makeAboutCard()
{
    return std::make_unique<AboutScene> (false, false);
}

std::unique_ptr<juce::Component> makeAboutCardWithUpdate()
{
    return std::make_unique<AboutScene> (true, false);
}

std::unique_ptr<juce::Component> makeAboutNotices()
{
    return std::make_unique<AboutScene> (false, true);
}

std::unique_ptr<juce::Component> makeUpdateAvailable()
{
    // Shown as the result of an automatic check; the two scenes after it pass true for a manual
    // one.
    return std::make_unique<DialogScene> (false, found (true, true, "1.0.3"));
}

std::unique_ptr<juce::Component> makeUpdateUpToDate()
{
    return std::make_unique<DialogScene> (true, found (true, false, "1.0.2"));
}

std::unique_ptr<juce::Component> makeUpdateFailed()
{
    return std::make_unique<DialogScene> (true, found (false, false, ""));
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. It holds only names and functions: a scene's components are created when its function
// is called.
const std::vector<Scene>& aboutScenes()
{
    static const std::vector<Scene> all {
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
