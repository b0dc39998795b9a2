/*
 * Puts the references panel into a series of fixed states, each offered as a named scene. A scene
 * is built from two callbacks: the first writes the library and sets the model before the panel
 * exists, the second acts on the finished panel, for instance with a pending job, a drag or a
 * failed import. The references are real curve files, saved and then found by a rescan, so the
 * panel gets them through the library service. Selection and open folders are plain fields of the
 * fake model and have to match the ids and folder names used when the files were written.
 */
#include "library/CurveFile.h"
#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "ui/common/Palette.h"
#include "ui/compare/ReferencesPanel.h"

namespace zizivedi::shots
{
namespace
{

using test::FakeEditorModel;

/** The references panel on the fake model over a library it writes, on the window's gradient,
    with a drag-and-drop container around it as the main view is. */
class ReferencesScene : public juce::Component, public juce::DragAndDropContainer
{
public:
    using SetUp = std::function<void (ReferencesScene&)>;

    // Fills the model and library first, so the panel is built over finished content; setUpPanel
    // comes last because it needs the panel, its size and its rows.
    ReferencesScene (const SetUp& fillLibrary, const SetUp& setUpPanel, bool collapsed = false)
    {
        model.view.referencesCollapsed = collapsed;
        fillLibrary (*this);
        panel = std::make_unique<ReferencesPanel> (model, model, model.getLibraryService());
        addAndMakeVisible (*panel);
        // The width has to agree with the collapsed flag set above. This also calls resized(),
        // which needs the panel.
        setSize (collapsed ? 52 : 248, 636);
        // The callback wrote the active reference straight into the model's fields, so the panel
        // is told of it here.
        panel->notifyActiveReference();
        setUpPanel (*this);
    }

    void resized() override { panel->setBounds (getLocalBounds()); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill ({ Palette::panel, 0.0f, 0.0f, Palette::background, 0.0f, (float) getHeight(), false });
        g.fillAll();
    }

    // Writes one reference as a curve file and rescans, so it is in the library on return. An
    // empty folder means the root; "Live/2024" gives nested directories. The file is named after
    // the id, so a repeated id in the same folder replaces the earlier file.
    void add (const juce::String& id, const juce::String& name, const juce::String& folder, const juce::String& colour, double lufs,
              double seconds)
    {
        ReferenceCurve curve;
        curve.id = id;
        curve.name = name;
        curve.colour = colour;
        curve.integrated = lufs;
        curve.durationSeconds = seconds;
        curve.sampleRate = 48000.0;
        curve.channels = 2;
        curve.analysisVersion = 2;
        curve.sourcePath = "/music/" + name + ".wav";
        curve.created = "2024-05-01T10:00:00Z";

        // Four equal windows with default bins give rebuildCurves() something to work on. They do
        // not follow the lufs argument, which is stored separately above.
        for (int i = 0; i < 4; ++i)
        {
            curve.windowLoudness.push_back (-12.0f);
            curve.windowBins.push_back ({});
        }

        curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
        const auto file = root().getChildFile (folder).getChildFile (id + ".zarudor");
        // The folder has to exist before the save; this creates missing parents as well.
        file.getParentDirectory().createDirectory();
        CurveFile::save (curve, file);
        model.getLibraryService().rescanLibrary();
    }

    juce::File root() { return model.getLibraryService().getLibrary().root; }

    /** The centre of the header of a folder, in panel coordinates. */
    juce::Point<int> headerCentre (const juce::String& folder)
    {
        // A row's bounds are relative to the list, so the viewport's place in the panel is added.
        // Scrolling is not counted, so this holds for a list at its top.
        for (auto& row : panel->getRows())
            if (row.kind == ReferencesPanel::RowKind::folderHeader && row.folder == folder)
                return row.bounds().getCentre() + panel->getViewport().getPosition();

        // An unknown folder gives the point (0, 0), so a misspelt name shows up as a wrong
        // position, not as an error.
        return {};
    }

    FakeEditorModel model;
    std::unique_ptr<ReferencesPanel> panel;
    // Serves only as the source component that drag details must name; it is never shown.
    juce::Component dragSource;
};

void mixedLibrary (ReferencesScene& s)
{
    s.add ("ref-1", "Bass Test-mix", {}, "#7D9CFF", -9.8, 214.0);
    // 187.5 s lies right on a half second and the 187.4 s of "Sunrise" just below it, which tells
    // rounding from truncation in the displayed time.
    s.add ("ref-2", "Kick the Drum", {}, "#5FC8B5", -11.24, 187.5);
    s.add ("ref-3", "Night Drive (club master)", "Electronic", "#E48FD6", -7.9, 402.0);
    // Minus infinity covers a reference without a finite loudness.
    s.add ("ref-4", "Sunrise", "Electronic", "#FF8A6B", -std::numeric_limits<double>::infinity(), 187.4);
    // 3725 s is 1 h 2 min 5 s, the one duration here beyond an hour; its folder is the one nested
    // path.
    s.add ("ref-5", "Live at the Hall", "Live/2024", "#E8B468", -16.1, 3725.0);
    s.add ("ref-6", "Quiet Piano", "Acoustic", "#6FD3FF", -18.3, 151.0);
    // Made through the service because add() creates a folder only along with a file, and this one
    // is to stay empty.
    s.model.getLibraryService().createFolder ("Trailers");
}

std::unique_ptr<juce::Component> expanded()
{
    return std::make_unique<ReferencesScene> (
        [] (ReferencesScene& s)
        {
            mixedLibrary (s);
            s.model.referenceId = "ref-2";
            s.model.referenceName = "Kick the Drum";
            s.model.view.openFolders = { "Electronic", "Trailers" };
        },
        [] (ReferencesScene&) {});
}

std::unique_ptr<juce::Component> activeInClosedFolder()
{
    return std::make_unique<ReferencesScene> (
        [] (ReferencesScene& s)
        {
            mixedLibrary (s);
            // "ref-6" lies in "Acoustic", which is left out here, so the active row is hidden in a
            // closed folder.
            s.model.referenceId = "ref-6";
            s.model.view.openFolders = { "Live/2024" };
        },
        [] (ReferencesScene&) {});
}

std::unique_ptr<juce::Component> pendingHighlightedAndDropTarget()
{
    return std::make_unique<ReferencesScene> (
        [] (ReferencesScene& s)
        {
            mixedLibrary (s);
            // No file in mixedLibrary() has this id, so the library cannot supply the name; it is
            // set on the model below.
            s.model.referenceId = "gone";
            s.model.referenceName = "Reference from the other studio";
            s.model.view.openFolders = { "Electronic" };
        },
        [] (ReferencesScene& s)
        {
            auto& service = s.model.getLibraryService();
            // The path is beside the library's root, and no such file is written here; the scene
            // needs the job's id for the row.
            const auto job = service.startAnalysis (s.root().getSiblingFile ("New master.wav"));
            LibraryService::Commit commit;
            commit.folder = "Electronic";
            commit.colour = "#A98BFF";
            // Folder and colour are filed with the service before the panel learns of the job, so
            // they are there when its row is added.
            service.requestCommit (job, commit);
            s.panel->addPendingJob (job);
            // Calls the drop target directly instead of dragging with a mouse. The position is in
            // panel coordinates, and "ref-1" comes from the root, so "Acoustic" is a new folder
            // for it.
            s.panel->itemDragMove ({ juce::var ("zizivedi-ref:ref-1"), &s.dragSource, s.headerCentre ("Acoustic") });
        });
}

std::unique_ptr<juce::Component> collapsed()
{
    return std::make_unique<ReferencesScene> (
        [] (ReferencesScene& s)
        {
            mixedLibrary (s);
            s.model.referenceId = "ref-3";
        },
        [] (ReferencesScene&) {}, true);
}

std::unique_ptr<juce::Component> emptyWithGlow()
{
    return std::make_unique<ReferencesScene> ([] (ReferencesScene&) {},
                                              [] (ReferencesScene& s)
                                              {
                                                  // Has to precede the ticks, which move the glow on
                                                  // by a fixed number of steps and so give the same
                                                  // picture each time.
                                                  s.panel->startAddPulse();

                                                  for (int i = 0; i < 20; ++i) // half way up the glow's swell
                                                      s.panel->tick();
                                              });
}

std::unique_ptr<juce::Component> longNames()
{
    return std::make_unique<ReferencesScene> (
        [] (ReferencesScene& s)
        {
            s.add ("l-1", "An extremely long reference name that runs past the row", {}, "#7D9CFF", -10.0, 200.0);
            s.add ("l-2", "Short", {}, "#FF8A6B", -12.0, 100.0);
            s.add ("l-3", "Another very long title (extended club mix, remastered 2024)",
                   "A folder whose name is far too long for the panel", "#5FC8B5", -8.0, 400.0);
            s.model.referenceId = "l-1";
            // Must repeat the folder name given to add() character for character, or the folder
            // stays closed and "l-3" is hidden.
            s.model.view.openFolders = { "A folder whose name is far too long for the panel" };
        },
        [] (ReferencesScene& s)
        {
            // Kept outside the library's root, so only the import below meets this file.
            const auto bad = s.root().getSiblingFile ("Broken.zarudor");
            bad.replaceWithText ("not a curve");
            s.panel->importChosenCurveFile (bad);
            // The scene's size does not change after this, so no layout would follow by itself; it
            // is asked for here.
            s.panel->resized();
        });
}

/** Names in scripts the embedded family lacks, drawn with the system's fallback faces. */
std::unique_ptr<juce::Component> otherScripts()
{
    return std::make_unique<ReferencesScene> (
        [] (ReferencesScene& s)
        {
            // Japanese, Cyrillic, Greek and Hebrew in one name, so a single row mixes several
            // scripts and both writing directions. fromUTF8 is needed because a juce::String made
            // from a plain literal expects ASCII.
            s.add ("o-1", juce::String::fromUTF8 ("東京 Ночь Ελλάδα שלום"), {}, "#7D9CFF", -10.0, 200.0);
            s.add ("o-2", juce::String::fromUTF8 ("Back ♫"), {}, "#FF8A6B", -12.0, 100.0);
            s.add ("o-3", juce::String::fromUTF8 ("夜の東京 (extended club mix with the long breakdown)"), {}, "#5FC8B5", -8.0, 400.0);
            s.model.referenceId = "o-1";
            s.model.referenceName = juce::String::fromUTF8 ("東京 Ночь Ελλάδα שלום");
        },
        [] (ReferencesScene&) {});
}

} // namespace

const std::vector<Scene>& referencesScenes()
{
    static const std::vector<Scene> all {
        { "references-expanded", expanded },
        { "references-active-in-closed-folder", activeInClosedFolder },
        { "references-pending-missing-drop", pendingHighlightedAndDropTarget },
        { "references-collapsed", collapsed },
        { "references-empty-glow", emptyWithGlow },
        { "references-long-names", longNames },
        { "references-other-scripts", otherScripts },
    };
    return all;
}

} // namespace zizivedi::shots
