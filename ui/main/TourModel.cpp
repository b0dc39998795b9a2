/*
 * Wraps a whole EditorModel and splits its calls in two: protection, view, library, reference,
 * solo and settings calls go straight through, while meters, spectrum, scope and listening calls
 * depend on active. Switching active takes effect on the next call, as nothing else needs to be
 * started or stopped. Setting spectrumPending along with it lets the example spectrum out.
 */
#include "ui/main/TourModel.h"

#include "ui/main/TourExample.h"

namespace zizivedi
{

TourModel::TourModel (EditorModel& inner)
    : innerModel (inner)
    , lastSpectrum (zeroSpectrum())
{
}

TourModel::~TourModel() = default;

bool TourModel::readMeters (MeterReadings& out)
{
    if (! active)
        return innerModel.readMeters (out);

    // The inner model is still read, into a throwaway object, so its meter reads go on at the same
    // pace as without the example.
    MeterReadings ignored;
    innerModel.readMeters (ignored);
    tourExampleMeters (out);
    return true;
}

const SpectrumSnapshot* TourModel::takeSpectrumSnapshot()
{
    const auto* frame = innerModel.takeSpectrumSnapshot();

    // A null frame leaves the last copy in place, so lastSpectrum holds real mix data or the
    // initial zeros, never the example.
    if (frame != nullptr)
        lastSpectrum = *frame;

    if (! active)
        return frame;

    // Null here also withholds a live frame that has just arrived; it can still be had from
    // getLastSpectrum.
    if (! spectrumPending)
        return nullptr;

    spectrumPending = false;
    return &tourExampleSpectrum();
}

const ScopeSnapshot* TourModel::takeScopeSnapshot()
{
    const auto* frame = innerModel.takeScopeSnapshot();

    if (! active)
        return frame;

    // The seed moves on with every frame, so successive clouds differ and yet repeat from run to
    // run.
    tourExampleScope (scopeSeed++, exampleScope);
    return &exampleScope;
}

ProtectionStatus TourModel::getProtectionStatus()
{
    return innerModel.getProtectionStatus();
}
void TourModel::setProtectionArmed (bool armed)
{
    innerModel.setProtectionArmed (armed);
}
void TourModel::resetProtection()
{
    innerModel.resetProtection();
}
void TourModel::setMono (bool mono)
{
    innerModel.setMono (mono);
}
bool TourModel::isMono()
{
    return innerModel.isMono();
}
void TourModel::resetMeters()
{
    // Not held back by active: a reset during the example clears the real meters, while the
    // example readings stay as they are.
    innerModel.resetMeters();
}
View TourModel::getView()
{
    return innerModel.getView();
}
void TourModel::setView (const View& view)
{
    innerModel.setView (view);
}
LibraryService& TourModel::getLibraryService()
{
    return innerModel.getLibraryService();
}
juce::String TourModel::getReferenceId()
{
    return innerModel.getReferenceId();
}
juce::String TourModel::getReferenceName()
{
    return innerModel.getReferenceName();
}
void TourModel::setReference (const juce::String& id, const juce::String& name)
{
    innerModel.setReference (id, name);
}
int TourModel::getSoloBand()
{
    return innerModel.getSoloBand();
}
void TourModel::setSoloBand (int band)
{
    innerModel.setSoloBand (band);
}
void TourModel::settingsChanged()
{
    innerModel.settingsChanged();
}
juce::String TourModel::hostDescription()
{
    return innerModel.hostDescription();
}

ListenState TourModel::getListenState()
{
    // The example state is built anew on each call, so nothing done to a returned copy carries
    // over.
    return active ? tourExampleListenState() : innerModel.getListenState();
}

// While the example shows, the listening commands would act on a reference the views do not show.

void TourModel::setListenB (bool listenB)
{
    if (! active)
        innerModel.setListenB (listenB);
}

void TourModel::restartPlayback()
{
    if (! active)
        innerModel.restartPlayback();
}

void TourModel::seek (double seconds)
{
    if (! active)
        innerModel.seek (seconds);
}

void TourModel::selectRegion (const juce::String& regionId)
{
    if (! active)
        innerModel.selectRegion (regionId);
}

void TourModel::setRegions (const std::vector<ReferenceCurve::Region>& regions)
{
    if (! active)
        innerModel.setRegions (regions);
}

void TourModel::setSource (const juce::File& audio)
{
    if (! active)
        innerModel.setSource (audio);
}

} // namespace zizivedi
