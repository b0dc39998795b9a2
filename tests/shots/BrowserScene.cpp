/*
 * Wires a sidebar, a list and a detail pane over one library service and supplies that service
 * with synthetic references. Added curves wait in memory until rescan() writes them below the
 * library root and has the service read them, so a scene adds, rescans and then shows. A pick in
 * the sidebar goes through show() and refilters the list, while a pick in the list changes only
 * the detail pane.
 */
#include "shots/BrowserScene.h"

#include "analysis/BandLayout.h"
#include "app/WindowBackground.h"
#include "library/CurveFile.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi::shots
{

BrowserScene::BrowserScene()
    : service (LibraryService::instance())
{
    sidebar = std::make_unique<app::LibrarySidebar> (*service);
    list = std::make_unique<app::ReferenceList> (*service);
    detail = std::make_unique<app::ReferenceDetail> (*service);

    // A new collection drops the search text but keeps the list's current selection.
    sidebar->onSelectionChanged = [this] (const juce::String& id) { show (id, {}, list->getSelectedId()); };
    list->onSelectionChanged = [this] (const juce::String& id) { detail->setReference (id); };

    addAndMakeVisible (*sidebar);
    addAndMakeVisible (*list);
    addAndMakeVisible (*detail);
    setSize (1240, 780);
}

BrowserScene::~BrowserScene()
{
    // The panes were built on a reference to the service, so they go before it.
    detail.reset();
    list.reset();
    sidebar.reset();
    service.reset(); // before the sandbox gives the user's folders back
}

// The returned reference points into the unsaved vector: change the curve through it before the
// next add(), which may move the elements, and before rescan(), which clears them. Equal arguments
// give equal data, as the random numbers come from the seed alone.
ReferenceCurve& BrowserScene::add (const juce::String& id, const juce::String& name, const juce::String& folder, int colourIndex,
                                   double lufs, double seconds, juce::Time created, std::uint32_t seed)
{
    juce::Random random ((juce::int64) seed);
    ReferenceCurve c;
    c.id = id;
    c.name = name;
    // A negative index leaves the colour empty; others wrap around, so 8 takes colour 1. The false
    // leaves alpha out of the hex text.
    c.colour = colourIndex < 0 ? juce::String() : "#" + Palette::referenceColours[(size_t) colourIndex % 7].toDisplayString (false);
    c.sourcePath = "/music/" + name + ".wav";
    c.sampleRate = seed % 3 == 0 ? 48000.0 : 44100.0;
    c.channels = 2;
    c.durationSeconds = seconds;
    c.created = created.toISO8601 (true);
    c.analysisVersion = 2;

    // A pink-ish balance with a few resonances of the seed's own; the spread widens at the ends.
    const auto bump = 1.0f + random.nextFloat() * 3.0f;
    const auto bumpAt = 60.0f + random.nextFloat() * 140.0f;

    for (int i = 0; i < ReferenceCurve::numBands; ++i)
    {
        // Distance from 1 kHz in octaves: 2 kHz gives 1 and 500 Hz gives -1.
        const auto octaves = (float) std::log2 (BandLayout::centreHz (i) / 1000.0);
        auto median = -18.0f - 3.0f * octaves + bump * std::sin ((float) i / 17.0f)
                      + 3.0f * std::exp (-std::pow (((float) i - bumpAt) / 12.0f, 2.0f));

        // Grows with the square of the distance, so the curve bends without a step: at 4.0 octaves
        // it takes off 9 * 0.8 * 0.8 = 5.76.
        if (octaves > 3.2f)
            median -= 9.0f * (octaves - 3.2f) * (octaves - 3.2f); // the top octave rolls off

        const auto spread = 3.0f + std::abs (octaves) * 0.9f;
        // The middle index runs from lower edge to median to upper edge. At 2 octaves the spread
        // is 4.8, so the edges lie 4.8 below and 3.36 above the median.
        c.curves[(size_t) ReferenceCurve::curveIndex (0, 0, i)] = median - spread;
        c.curves[(size_t) ReferenceCurve::curveIndex (0, 1, i)] = median;
        c.curves[(size_t) ReferenceCurve::curveIndex (0, 2, i)] = median + spread * 0.7f;
    }

    // Ten points a second: 214 seconds give 2140 points, and zero seconds leave the series empty.
    const auto points = (size_t) (seconds * 10.0);
    auto& ts = c.timeSeries;

    for (size_t k = 0; k < points; ++k)
    {
        const auto t = (double) k / 10.0;
        // A fade-in over the first 12 seconds: 12 below the level at t = 2, nothing from t = 12
        // on. The next line adds a dip of 7 between 55 % and 62 % of the length.
        const auto intro = t < 12.0 ? (12.0 - t) * 1.2 : 0.0;
        const auto shortTerm = lufs + 2.5 * std::sin (t / 23.0 + seed) - intro + (t > seconds * 0.55 && t < seconds * 0.62 ? -7.0 : 0.0);
        ts.shortTerm.push_back ((float) shortTerm);
        ts.momentary.push_back ((float) (shortTerm + 2.0 * (random.nextDouble() - 0.5) * 3.0));
        const auto peak = shortTerm + 9.0 + 1.5 * random.nextDouble();
        // About one point in 400 jumps to -0.3; the others stay at or below -1.2.
        ts.truePeak.push_back ((float) (random.nextInt (400) == 0 ? -0.3 : juce::jmin (peak, -1.2)));
    }

    // The statistics follow from lufs and seed and are not measured from the series above. With
    // lufs -9.8 the true peak is -1.0 and plr is 8.8.
    c.integrated = lufs;
    c.maxShortTerm = lufs + 2.6;
    c.maxMomentary = lufs + 4.1;
    c.truePeakMax = lufs > -9.0 ? -0.3 : -1.0;
    c.samplePeakMax = c.truePeakMax - 0.4;
    c.lra = 4.0 + (double) (seed % 50) / 10.0;
    c.plr = c.truePeakMax - lufs;

    unsaved.emplace_back (std::move (c), folder);
    return unsaved.back().first;
}

void BrowserScene::rescan()
{
    const auto root = service->getLibrary().root;

    for (const auto& [curve, folder] : unsaved)
    {
        // Named by id, so references with equal names do not overwrite each other. An empty folder
        // means the library root.
        const auto file = root.getChildFile (folder).getChildFile (curve.id + ".zarudor");
        file.getParentDirectory().createDirectory();
        const auto data = CurveFile::write (curve); // a scene needs no wait for the disk
        file.replaceWithData (data.getData(), data.getSize());
    }

    unsaved.clear();
    service->rescanLibrary();
}

void BrowserScene::show (const juce::String& collection, const juce::String& search, const juce::String& selected)
{
    // Set directly on the sidebar, hence the explicit repaint.
    sidebar->selectedId = collection;
    sidebar->repaint();
    list->setFilter (collection, search);
    list->setSelected (selected);
    detail->setReference (selected);
}

void BrowserScene::fillLibrary (int references, int folderCount)
{
    juce::StringArray folderNames;

    for (int f = 0; f < folderCount; ++f)
    {
        // Every third folder is a parent and the next two lie inside it: "Genre 1", "Genre 1/Set
        // 1", "Genre 1/Set 2", "Genre 2".
        const auto name = "Genre " + juce::String (f / 3 + 1) + (f % 3 == 0 ? juce::String() : "/Set " + juce::String (f % 3));
        folderNames.add (name);
        service->createFolder (name);
    }

    const auto now = juce::Time::getCurrentTime();

    // folderCount must be at least 1 if there are references, as it is a divisor here. The
    // multipliers scatter the values in a repeatable way: r = 5 gives -8.5 LUFS, 385 seconds and
    // an age of 55 hours.
    for (int r = 0; r < references; ++r)
        add ("ref-" + juce::String (r), "Track " + juce::String (r) + " (mix " + juce::String (r % 7) + ")", folderNames[r % folderCount],
             r % 7, -6.0 - (r * 37 % 160) / 10.0, 120.0 + (r * 53 % 300), now - juce::RelativeTime::hours ((double) (r * 11 % 900)),
             (std::uint32_t) r + 1);

    rescan();
}

void BrowserScene::paint (juce::Graphics& g)
{
    app::fillWindowBackground (g, getLocalBounds());
    g.setColour (juce::Colour (0x59141824));
    g.fillRect (0, 0, getWidth(), 52);
    g.setColour (Palette::hairline);
    g.fillRect (0, 51, getWidth(), 1);
}

void BrowserScene::resized()
{
    auto body = getLocalBounds().withTrimmedTop (52);
    // At the default width of 1240 the detail pane is left with 1240 - 214 - 404 = 622.
    sidebar->setBounds (body.removeFromLeft (214));
    list->setBounds (body.removeFromLeft (404));
    detail->setBounds (body);
}

} // namespace zizivedi::shots
