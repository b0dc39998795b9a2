// The new-reference sheet in each of its states (just opened, analysing with a partial curve,
// done, failed, an unusable file, the name-clash and duplicate notices, the capture variant) and
// the settings sheet at its top and scrolled to the streaming targets, each over a plain window.
// Every scene has a sandboxed library of its own, so the pictures never show the user's folders.

#include "library/CurveFile.h"
#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/TestSignals.h"
#include "ui/common/NewReferenceSheet.h"
#include "ui/common/Palette.h"
#include "ui/compare/SettingsSheet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace zizivedi::shots
{
namespace
{
constexpr int sceneWidth = 720, sceneHeight = 620;
constexpr double rate = 44100.0;

// Hands the file back, so a call can stand directly as the argument of an open call.
juce::File writeWav (const juce::File& file, double seconds, std::uint32_t seed)
{
    test::writeWav (file, test::pinkNoise (seed, seconds, rate, -2.0f, 3.0f), rate, 24);
    return file;
}

/** A window with a sheet over it, and the sandboxed service the sheet works on. */
class SheetScene : public juce::Component
{
public:
    // Runs before the constructor of a derived scene, so getLocalBounds() there already gives 720
    // x 620 for the sheet.
    SheetScene() { setSize (sceneWidth, sceneHeight); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (Palette::panel, 0.0f, Palette::background, (float) getHeight()));
        g.fillAll();
        g.setColour (Palette::toolbar);
        g.fillRect (0, 0, getWidth(), 56);

        // The boxes have fixed places that fit the 720 x 620 scene. The right one ends at x = 202
        // + 502 = 704 and the lower one at y = 508 + 96 = 604, which leaves 16 pixels to each
        // edge; a new scene size needs new numbers here.
        for (const auto& panel :
             { juce::Rectangle<int> (16, 72, 170, 420), juce::Rectangle<int> (202, 72, 502, 420), juce::Rectangle<int> (16, 508, 688, 96) })
        {
            g.setColour (Palette::field.withAlpha (0.7f));
            g.fillRoundedRectangle (panel.toFloat(), 12.0f);
        }
    }

    LibraryService& service() { return model.getLibraryService(); }
    juce::File audio (const juce::String& name, double seconds, std::uint32_t seed = 3)
    {
        return writeWav (files.get().getChildFile (name), seconds, seed);
    }

    // The model and the folder belong to the base class, so they are built before the sheet of a
    // derived scene and destroyed after it. The sheets hold on to the model or its service and
    // rely on this order.
    test::FakeEditorModel model;
    test::TempFolder files;
};

// Lays the sheet over the whole scene but adds it without making it visible. A factory therefore
// has to open it, with openForFile or openForCapture, and may then call showState to replace the
// live job with a chosen one.
class NewReferenceScene : public SheetScene
{
public:
    NewReferenceScene()
    {
        addChildComponent (sheet);
        sheet.setBounds (getLocalBounds());
    }

    // Covers scenes that skip showState. The job is cancelled here, while the sheet and the
    // service both still exist; an id of 0 means there is nothing to cancel.
    ~NewReferenceScene() override
    {
        if (sheet.getJobId() != 0)
            service().cancelJob (sheet.getJobId());
    }

    // Puts a reference into the sandboxed library by writing its curve file directly. Call it
    // before opening the sheet, so that the sheet meets the stored entry when it opens. The hash
    // and size stay empty unless the entry should match a file by its content.
    void store (const juce::String& name, const juce::String& colour, const juce::String& hash = {}, juce::int64 size = 0)
    {
        auto curve = *test::analyseReference (test::pinkNoise (11, 12.0, rate), rate, "stored-" + name, name);
        curve.colour = colour;
        curve.sourceHash = hash;
        curve.sourceSize = size;
        const auto file = service().getLibrary().fileFor (name, {});
        // The folder for the curve may not exist yet in a new library.
        file.getParentDirectory().createDirectory();
        auto written = CurveFile::save (curve, file);
        juce::ignoreUnused (written);
        // The file was not written through the service, so the service is told to read the library
        // again.
        service().rescanLibrary();
    }

    /** Shows a job state and stops the real analysis, so nothing runs behind the picture. */
    void showState (std::optional<LibraryService::JobInfo> info)
    {
        // Call this after the sheet was opened, because the id of the job to cancel comes from the
        // sheet. Passing nullopt gives the sheet no job state, as just after opening.
        sheet.showJobInfoForTesting (std::move (info));
        service().cancelJob (sheet.getJobId());
    }

    NewReferenceSheet sheet { model.getLibraryService(), "Make it the active reference when ready" };
};

/** A job's state part of the way through, done or failed. */
LibraryService::JobInfo jobState (double progress, bool finished, const juce::String& error = {}, bool gaps = false)
{
    // The arguments choose between three forms: finished = false is a job under way, finished with
    // an empty error is a success, and finished with an error text is a failure. All three carry a
    // curve.
    LibraryService::JobInfo info;
    info.progress = progress;
    info.finished = finished;
    info.error = error;

    auto curve = *test::analyseReference (test::pinkNoise (5, 40.0, rate, -3.0f, 4.0f), rate, "partial", "Partial");
    // NaN marks a band without a value. The loops clear the first 18 bands in all three
    // statistics, 54 values, and only for curve group 0; the other groups keep theirs.
    if (gaps) // bands no window has passed the gates for yet
        for (int s = 0; s < 3; ++s)
            for (int band = 0; band < 18; ++band)
                curve.curves[(size_t) ReferenceCurve::curveIndex (0, s, band)] = std::numeric_limits<float>::quiet_NaN();

    // The curve becomes const here, so the gaps have to be cut before this line.
    info.curve = std::make_shared<const ReferenceCurve> (std::move (curve));
    // Results belong to a success alone; other states keep the defaults of JobInfo. With 412 of
    // 420 windows used, 8 were left out.
    if (finished && error.isEmpty())
    {
        info.loudness = -14.2;
        info.windowsUsed = 412;
        info.windowsTotal = 420;
    }
    return info;
}

// A real 60 second file is written and opened the normal way, which may start a real job;
// showState then stops it.
std::unique_ptr<juce::Component> makeNewReferenceOpened()
{
    auto scene = std::make_unique<NewReferenceScene>();
    scene->sheet.openForFile (scene->audio ("Northern Lights (Master v3).wav", 60.0));
    scene->showState (std::nullopt);
    return scene;
}

std::unique_ptr<juce::Component> makeNewReferencePartial()
{
    auto scene = std::make_unique<NewReferenceScene>();
    scene->sheet.openForFile (scene->audio ("Northern Lights (Master v3).wav", 60.0));
    scene->showState (jobState (0.42, false, {}, true));
    return scene;
}

std::unique_ptr<juce::Component> makeNewReferenceDone()
{
    auto scene = std::make_unique<NewReferenceScene>();
    scene->sheet.openForFile (scene->audio ("Northern Lights (Master v3).wav", 60.0));
    scene->showState (jobState (1.0, true));
    return scene;
}

// The audio is the same kind of noise as in the other scenes. The failure comes from the error
// text given to jobState, not from an analysis.
std::unique_ptr<juce::Component> makeNewReferenceFailed()
{
    auto scene = std::make_unique<NewReferenceScene>();
    scene->sheet.openForFile (scene->audio ("Room tone.wav", 60.0));
    scene->showState (jobState (1.0, true, "This file is mostly silent."));
    return scene;
}

// There is no showState call here: what the sheet shows for this 4 second file comes from
// openForFile itself.
std::unique_ptr<juce::Component> makeNewReferenceUnusable()
{
    auto scene = std::make_unique<NewReferenceScene>();
    scene->sheet.openForFile (scene->audio ("Snare one-shot.wav", 4.0));
    return scene;
}

// The stored name equals the file name without its extension, and no hash is stored, so the two
// agree in name but not in content. The entry must be stored before the sheet opens.
std::unique_ptr<juce::Component> makeNewReferenceClash()
{
    auto scene = std::make_unique<NewReferenceScene>();
    scene->store ("Song", "#7D9CFF");
    scene->sheet.openForFile (scene->audio ("Song.wav", 20.0));
    scene->showState (jobState (0.66, false));
    return scene;
}

// The reverse of the clash: the names differ, but the stored entry carries the hash and size of
// the very file that is opened. The file therefore has to be written and described first, then the
// entry stored, then the sheet opened.
std::unique_ptr<juce::Component> makeNewReferenceDuplicate()
{
    auto scene = std::make_unique<NewReferenceScene>();
    const auto file = scene->audio ("Mix 12 final final.wav", 20.0);
    const auto described = scene->service().describeAudioFile (file);
    scene->store ("Mix 12", "#5FC8B5", described.hash, described.size);
    scene->sheet.openForFile (file);
    scene->showState (jobState (1.0, true));
    return scene;
}

// Drawn in code, so no icon file or installed app is needed. The image starts cleared, which
// leaves the corners outside the rounded square transparent. The stem ends at x = 31 + 3 = 34,
// flush with the right side of the note's head.
juce::Image appIcon()
{
    juce::Image icon (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (icon);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfffc5c7d), 0.0f, juce::Colour (0xff6a82fb), 64.0f));
    g.fillRoundedRectangle (2.0f, 2.0f, 60.0f, 60.0f, 14.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (20.0f, 36.0f, 14.0f, 12.0f);
    g.fillRect (31.0f, 14.0f, 3.0f, 28.0f);
    return icon;
}

// The kept length of 185.2 seconds is only a detail handed to the sheet; the file behind it lasts
// 30 seconds, which keeps the scene quick to build.
std::unique_ptr<juce::Component> makeCapture (double trimStart, double trimEnd, const juce::String& note, bool icon)
{
    auto scene = std::make_unique<NewReferenceScene>();
    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    details.icon = icon ? appIcon() : juce::Image();
    details.keptSeconds = 185.2;
    details.trimmedStartSeconds = trimStart;
    details.trimmedEndSeconds = trimEnd;
    details.name = "Captured from Music";
    details.note = note;
    scene->sheet.openForCapture (scene->audio ("capture-0001.wav", 30.0), details);
    scene->showState (jobState (0.3, false));
    return scene;
}

std::unique_ptr<juce::Component> makeCaptureTrims()
{
    return makeCapture (1.2, 0.4, {}, true);
}
std::unique_ptr<juce::Component> makeCaptureNote()
{
    return makeCapture (0.0, 0.0, "Music quit, so the capture stopped early", true);
}
/** A capture shorter than a reference may be: the error says what to do in this sheet. */
std::unique_ptr<juce::Component> makeCaptureShort()
{
    // The file and the kept length are both 6.3 seconds, so they agree. As with the unusable file,
    // showState is left out because the sheet has to reach its error by itself.
    auto scene = std::make_unique<NewReferenceScene>();
    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    details.icon = appIcon();
    details.keptSeconds = 6.3;
    details.name = "Captured from Music";
    details.note = "The app quit, so the capture stopped. What was captured is kept.";
    scene->sheet.openForCapture (scene->audio ("capture-0002.wav", 6.3), details);
    return scene;
}
// Joins both trims with the long note, so the sheet has more capture text to fit than in the other
// capture scenes.
std::unique_ptr<juce::Component> makeCaptureLongNote()
{
    return makeCapture (1.2, 0.4, "The app quit, so the capture stopped. What was captured is kept.", true);
}
// An invalid image stands for an app without an icon.
std::unique_ptr<juce::Component> makeCaptureNoIcon()
{
    return makeCapture (0.0, 0.0, {}, false);
}

class SettingsScene : public SheetScene
{
public:
    // The order matters: a Viewport keeps its position within its content, so the sheet gets its
    // bounds and is shown before it is scrolled. An earlier scroll could be cut short.
    explicit SettingsScene (int scrollY)
    {
        addChildComponent (sheet);
        sheet.setBounds (getLocalBounds());
        sheet.show();
        sheet.getViewport().setViewPosition (0, scrollY);
    }

    SettingsSheet sheet { model };
};

std::unique_ptr<juce::Component> makeSettingsTop()
{
    return std::make_unique<SettingsScene> (0);
}
std::unique_ptr<juce::Component> makeSettingsScrolled()
{
    return std::make_unique<SettingsScene> (330);
}
} // namespace

const std::vector<Scene>& sheetScenes()
{
    // The names become file names and command line arguments, so they must be unique across every
    // group: a repeated name would overwrite the earlier picture.
    static const std::vector<Scene> all {
        { "new-reference-opened", makeNewReferenceOpened },
        { "new-reference-partial", makeNewReferencePartial },
        { "new-reference-done", makeNewReferenceDone },
        { "new-reference-failed", makeNewReferenceFailed },
        { "new-reference-unusable", makeNewReferenceUnusable },
        { "new-reference-clash", makeNewReferenceClash },
        { "new-reference-duplicate", makeNewReferenceDuplicate },
        { "new-reference-capture-trims", makeCaptureTrims },
        { "new-reference-capture-note", makeCaptureNote },
        { "new-reference-capture-no-icon", makeCaptureNoIcon },
        { "new-reference-capture-short", makeCaptureShort },
        { "new-reference-capture-long-note", makeCaptureLongNote },
        { "settings", makeSettingsTop },
        { "settings-targets", makeSettingsScrolled },
    };
    return all;
}

} // namespace zizivedi::shots
