/*
 * Stands between the panels and the live feed and decides on each call, by active, whether to pass
 * it on or answer from the example. The feed's meters, spectrum and scope are fetched in both
 * states; while the example shows, the results are dropped except the newest spectrum, which is
 * copied to lastSpectrum.
 */
#include "ui/compare/TourModel.h"

#include "ui/compare/TourExample.h"

namespace zizivedi
{

TourModel::TourModel (LiveFeed& innerFeed, ListenActions& innerListen)
    : feed (innerFeed)
    , listen (innerListen)
    , lastSpectrum (zeroSpectrum())
{
}

TourModel::~TourModel() = default;

bool TourModel::readMeters (MeterReadings& out)
{
    if (! active)
        return feed.readMeters (out);

    MeterReadings ignored;
    feed.readMeters (ignored);
    tourExampleMeters (out);
    return true;
}

const SpectrumSnapshot* TourModel::takeSpectrumSnapshot()
{
    const auto* frame = feed.takeSpectrumSnapshot();

    // Copied before active is checked, so getLastSpectrum stays current during the example.
    if (frame != nullptr)
        lastSpectrum = *frame;

    if (! active)
        return frame;

    // The example spectrum never changes, so it goes out once each time spectrumPending is set;
    // null means no new frame.
    if (! spectrumPending)
        return nullptr;

    spectrumPending = false;
    return &tourExampleSpectrum();
}

const ScopeSnapshot* TourModel::takeScopeSnapshot()
{
    const auto* frame = feed.takeScopeSnapshot();

    if (! active)
        return frame;

    // The returned pointer refers to this member, which the next call overwrites with a new cloud.
    tourExampleScope (scopeSeed++, exampleScope);
    return &exampleScope;
}

void TourModel::resetMeters()
{
    feed.resetMeters();
}

ListenState TourModel::getListenState()
{
    return active ? tourExampleListenState() : listen.getListenState();
}

// While the example shows, the listening commands would act on a reference the views do not show.

void TourModel::setListenB (bool listenB)
{
    if (! active)
        listen.setListenB (listenB);
}

void TourModel::restartPlayback()
{
    if (! active)
        listen.restartPlayback();
}

void TourModel::seek (double seconds)
{
    if (! active)
        listen.seek (seconds);
}

void TourModel::selectRegion (const juce::String& regionId)
{
    if (! active)
        listen.selectRegion (regionId);
}

void TourModel::setRegions (const std::vector<ReferenceCurve::Region>& regions)
{
    if (! active)
        listen.setRegions (regions);
}

void TourModel::setSource (const juce::File& audio)
{
    if (! active)
        listen.setSource (audio);
}

} // namespace zizivedi
