// The capture screen at its size in the app (1240 x 728) in each state: idle without apps, idle
// with apps (an icon, a cut name, the player hint), armed, live with meters and a growing curve,
// preparing, saving and a notice; and the record button with its four flag combinations.

#include "analysis/BandLayout.h"
#include "app/captureview/CaptureView.h"
#include "shots/Scenes.h"
#include "support/CaptureViewTestAccess.h"
#include "support/UserFoldersSandbox.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi::shots
{
namespace
{
using app::CaptureView;
using app::CaptureViewTestAccess;

// Draws a coloured disc with two dark bars and returns it as PNG data, the form in which
// AudioAppInfo carries an icon here.
juce::MemoryBlock iconPng (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    {
        // The inner scope ends the Graphics object before the image is encoded, so that all
        // drawing has reached the image.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillEllipse (2.0f, 2.0f, 60.0f, 60.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (14.0f, 24.0f, 36.0f, 6.0f, 3.0f);
        g.fillRoundedRectangle (17.0f, 34.0f, 30.0f, 5.0f, 2.5f);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Without the last argument the icon data is empty, which gives the rows without an icon.
app::AudioAppInfo appInfo (const juce::String& name, const juce::String& appId, bool playing, juce::MemoryBlock icon = {})
{
    app::AudioAppInfo info;
    info.name = name;
    info.appId = appId;
    info.playing = playing;
    info.icon = std::move (icon);
    return info;
}

// Covers three kinds of row: playing with an icon, playing without one, and silent with a name
// that has to be cut.
std::vector<app::AudioAppInfo> someApps()
{
    return { appInfo ("Spotify", "spotify", true, iconPng (juce::Colour (0xff1ed760))), appInfo ("Firefox", "firefox", true),
             appInfo ("A player whose name is far too long for the row", "longplayer", false) };
}

/** A capture screen on the service of a sandboxed user, set up by a function. */
class CaptureScene : public juce::Component
{
public:
    // Puts the given rows into the view by hand and keeps it from changing them: listing apps
    // returns nothing and the timer is stopped. setUp runs last, on a view that is sized, filled
    // and no longer ticking.
    CaptureScene (std::vector<app::AudioAppInfo> apps, const juce::String& selected, const std::function<void (CaptureView&)>& setUp)
    {
        service = LibraryService::instance();
        // Made before the view, which is given a reference to it.
        sheet = std::make_unique<NewReferenceSheet> (*service, "Select it in the library when ready");
        view = std::make_unique<CaptureView> (*service, *sheet);
        // Replaces the listing of the apps on this machine, so the picture does not depend on what
        // is running.
        view->listApps = [] (bool) { return std::vector<app::AudioAppInfo>(); };
        setSize (1240, 728);
        view->setBounds (getLocalBounds());
        addAndMakeVisible (*view);
        // Added without being made visible; it lies above the view if it is opened.
        addChildComponent (*sheet);
        CaptureViewTestAccess::setRows (*view, std::move (apps), selected);
        // Later ticks could change the rows and states set by the scene.
        view->stopTimer();
        setUp (*view);
    }

    ~CaptureScene() override
    {
        // The reverse of the order of creation: the view refers to the sheet and the service, and
        // the sheet to the service.
        view = nullptr;
        sheet = nullptr;
        service = nullptr;
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (Palette::panel, 0.0f, 0.0f, Palette::background, 0.0f, (float) getHeight(), false));
        g.fillAll();
    }

private:
    // As the first member it is created before the constructor body asks for the service and
    // destroyed last.
    test::UserFoldersSandbox folders;
    std::shared_ptr<LibraryService> service;
    std::unique_ptr<NewReferenceSheet> sheet;
    std::unique_ptr<CaptureView> view;
};

// Readings that agree with each other: on both sides the recent peak lies above the peak and the
// peak above the RMS (left -3.1, -6.2, -15.8), and the true peak maximum is above them all.
MeterReadings liveMeters()
{
    MeterReadings m;
    m.integrated = -14.2f;
    m.shortTerm = -13.1f;
    m.momentary = -12.4f;
    m.truePeakMax = -0.8f;
    m.left.peak = -6.2f;
    m.right.peak = -7.5f;
    m.left.rms = -15.8f;
    m.right.rms = -16.9f;
    m.left.peakRecent = -3.1f;
    m.right.peakRecent = -4.0f;
    m.correlation = 0.62f;
    m.blockCount = 4200;
    return m;
}

// Fills every band with a falling line, a dip and a ripple, and a range around it that is wider
// below than above.
SpectrumSnapshot liveSnapshot()
{
    SpectrumSnapshot s;
    s.hasRange = 1;
    s.windowCount = 14;

    for (int band = 0; band < ReferenceCurve::numBands; ++band)
    {
        const auto octaves = std::log2 (BandLayout::centreHz (band) / 1000.0);
        // Falls 3 per octave from -18 at 1 kHz, with a dip of 4 centred 3.5 octaves lower, near 88
        // Hz. There the value is -18 + 10.5 - 4 = -11.5 before the ripple of at most 0.8, and the
        // range runs from 4.5 below to 3.5 above it.
        const auto median = (float) (-18.0 - 3.0 * octaves - 4.0 * std::exp (-std::pow (octaves + 3.5, 2.0)) + 0.8 * std::sin (band * 0.4));
        s.current[(size_t) band] = median;
        s.lower[(size_t) band] = median - 4.5f;
        s.upper[(size_t) band] = median + 3.5f;
    }

    return s;
}

// Also the starting point of the preparing, saving and discarded scenes, so a change here shows in
// those as well.
void makeLive (CaptureView& view)
{
    CaptureViewTestAccess::setCaptureApp (view, "Spotify", "spotify", "Nadia Rell - Harbour Lights (Extended Version)");
    CaptureViewTestAccess::setState (view, CaptureView::State::live);
    CaptureViewTestAccess::setMeters (view, liveMeters());
    CaptureViewTestAccess::setSnapshot (view, liveSnapshot());
    // With the timer stopped the tick does not advance, so a fixed value gives the same picture on
    // every run.
    CaptureViewTestAccess::setTick (view, 7);
}

std::unique_ptr<juce::Component> idleEmpty()
{
    return std::make_unique<CaptureScene> (std::vector<app::AudioAppInfo>(), juce::String(), [] (CaptureView&) {});
}

std::unique_ptr<juce::Component> idleApps()
{
    return std::make_unique<CaptureScene> (someApps(), "spotify", [] (CaptureView& view) { CaptureViewTestAccess::setTick (view, 11); });
}

std::unique_ptr<juce::Component> idleOther()
{
    // Selects the row that is not playing and has the overlong name.
    return std::make_unique<CaptureScene> (someApps(), "longplayer", [] (CaptureView&) {});
}

std::unique_ptr<juce::Component> armed()
{
    return std::make_unique<CaptureScene> (someApps(), "firefox",
                                           [] (CaptureView& view)
                                           {
                                               // The empty last argument means no title is given,
                                               // and neither meters nor a snapshot are set in this
                                               // state.
                                               CaptureViewTestAccess::setCaptureApp (view, "Firefox", "firefox", {});
                                               CaptureViewTestAccess::setState (view, CaptureView::State::armed);
                                           });
}

std::unique_ptr<juce::Component> live()
{
    return std::make_unique<CaptureScene> (someApps(), "spotify", makeLive);
}

std::unique_ptr<juce::Component> preparing()
{
    return std::make_unique<CaptureScene> (someApps(), "spotify",
                                           [] (CaptureView& view)
                                           {
                                               // Has to come first, since makeLive() sets the live
                                               // state itself and would undo the one set below.
                                               makeLive (view);
                                               CaptureViewTestAccess::setState (view, CaptureView::State::preparing);
                                           });
}

std::unique_ptr<juce::Component> saving()
{
    return std::make_unique<CaptureScene> (someApps(), "spotify",
                                           [] (CaptureView& view)
                                           {
                                               makeLive (view);
                                               CaptureViewTestAccess::setState (view, CaptureView::State::saving);
                                           });
}

std::unique_ptr<juce::Component> notice()
{
    return std::make_unique<CaptureScene> (someApps(), "firefox",
                                           [] (CaptureView& view)
                                           {
                                               CaptureViewTestAccess::setCaptureApp (view, "Firefox", "firefox", {});
                                               // The text comes from the app's own function, so the
                                               // scene follows its wording. The state is left as
                                               // the constructor made it.
                                               CaptureViewTestAccess::setNotice (view, app::nothingCapturedNotice ("Firefox", -60.0));
                                           });
}

/** A take discarded in the save sheet: the screen is back to where it was before recording. */
std::unique_ptr<juce::Component> discarded()
{
    return std::make_unique<CaptureScene> (someApps(), "spotify",
                                           [] (CaptureView& view)
                                           {
                                               // Sets up a take first, so that there is something
                                               // to discard.
                                               makeLive (view);
                                               CaptureViewTestAccess::discardTake (view);
                                           });
}

/** An app whose long name makes the status line wrap. */
std::unique_ptr<juce::Component> statusWrapped()
{
    auto apps = someApps();
    // Goes to the front of the list and has an id of its own, so selecting it does not pick the
    // other Firefox row.
    apps.insert (apps.begin(),
                 appInfo ("Firefox: a browser window whose title names a long live album and its version", "firefox-long", true));
    return std::make_unique<CaptureScene> (apps, "firefox-long", [] (CaptureView&) {});
}

/** The record button: idle, capturing, and each disabled. */
class RecordButtons : public juce::Component
{
public:
    RecordButtons()
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& b = buttons[(size_t) i];
            // The two flags combine over the four passes: idle, capturing, idle disabled,
            // capturing disabled.
            b.capturing = (i % 2) == 1;
            b.setEnabled (i < 2);
            // Each step of 72 is a button of 56 and a gap of 16, so the last one ends at 288 and
            // the width of 304 leaves the same margin on the right.
            b.setBounds (16 + i * 72, 16, 56, 56);
            addAndMakeVisible (b);
        }

        setSize (16 + 4 * 72, 88);
    }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::background); }

private:
    std::array<app::RecordButton, 4> buttons;
};

std::unique_ptr<juce::Component> recordButtons()
{
    return std::make_unique<RecordButtons>();
}

} // namespace

const std::vector<Scene>& captureScenes()
{
    // Created once on the first call, so callers can keep the reference. The names identify the
    // scenes and need to stay distinct.
    static const std::vector<Scene> list {
        { "capture-idle-empty", idleEmpty },
        { "capture-idle-apps", idleApps },
        { "capture-idle-cut-name", idleOther },
        { "capture-armed", armed },
        { "capture-live", live },
        { "capture-preparing", preparing },
        { "capture-saving", saving },
        { "capture-notice", notice },
        { "capture-record-buttons", recordButtons },
        { "capture-discarded", discarded },
        { "capture-status-wrapped", statusWrapped },
    };
    return list;
}

} // namespace zizivedi::shots
