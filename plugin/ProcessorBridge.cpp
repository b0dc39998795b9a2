/*
 * Forwards the editor's calls to the processor and keeps nothing but a reference to it, so what is
 * read here is the processor's current answer. The spectrum worker, listen controller and library
 * service are fetched through the processor at the time of a call rather than cached. A few
 * methods add logic of their own: getProtectionStatus merges a published record with live flags,
 * and setView saves changed display defaults before it passes the view on.
 */
#include "plugin/ProcessorBridge.h"

#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"

#include <cmath>

namespace zizivedi
{
namespace
{

constexpr double displayTolerance = 1.0e-9;

} // namespace

ProcessorBridge::ProcessorBridge (ZizivediProcessor& owner)
    : processor (owner)
{
}

ProcessorBridge::~ProcessorBridge() = default;

bool ProcessorBridge::readMeters (MeterReadings& out)
{
    return processor.readMeters (out);
}

const SpectrumSnapshot* ProcessorBridge::takeSpectrumSnapshot()
{
    return processor.getSpectrumWorker().takeSpectrum();
}

const ScopeSnapshot* ProcessorBridge::takeScopeSnapshot()
{
    return processor.getSpectrumWorker().takeScope();
}

ProtectionStatus ProcessorBridge::getProtectionStatus()
{
    ProtectionRecord record;

    // When no record can be read, the status falls back to default figures, such as a limit of 0
    // dB, and shows no trip.
    if (! processor.readProtection (record))
    {
        record = {};
        record.state = ProtectionLimiter::armed;
    }

    ProtectionStatus status;
    // The armed flag outranks the record: one still marked tripped shows as disarmed once the flag
    // is off. With the flag on, a record state of 0 shows as armed, so arming is visible without
    // waiting for a new record.
    status.state = ! processor.isProtectionArmed()              ? ProtectionState::disarmed
                   : record.state == ProtectionLimiter::tripped ? ProtectionState::tripped
                                                                : ProtectionState::armed;
    status.limitDb = record.limitDb;
    status.tripPeak = record.tripPeak;
    status.tripPosition = record.tripPosition;
    status.tripTime = record.tripTime;
    status.lookaheadDelay = record.lookaheadSamples;
    status.lookaheadOn = processor.isLookaheadEnabled() ? 1 : 0;
    return status;
}

void ProcessorBridge::setProtectionArmed (bool armed)
{
    processor.setProtectionArmed (armed);
}

void ProcessorBridge::resetProtection()
{
    processor.resetProtection();
}

void ProcessorBridge::setMono (bool mono)
{
    processor.setMono (mono);
}

bool ProcessorBridge::isMono()
{
    return processor.isMono();
}

void ProcessorBridge::resetMeters()
{
    processor.resetMeters();
}

View ProcessorBridge::getView()
{
    return processor.getView();
}

bool ProcessorBridge::displayDefaultsDiffer (const View& a, const View& b)
{
    // Written as a negated <= rather than >, because comparisons with NaN are false: with > a NaN
    // would pass as equal.
    auto differ = [] (double x, double y) { return ! (std::abs (x - y) <= displayTolerance); };

    if (differ (a.smoothingOctaves, b.smoothingOctaves) || differ (a.tilt, b.tilt) || a.showMixRange != b.showMixRange
        || a.showReferenceMedian != b.showReferenceMedian || a.showDeltaArea != b.showDeltaArea || a.response != b.response
        || a.channel != b.channel || a.vuView != b.vuView || a.combinedBars != b.combinedBars || a.meterScale != b.meterScale
        || a.crossovers.size() != b.crossovers.size())
        return true;

    // The sizes match by now, so i is valid in both lists. Crossovers are compared exactly,
    // without the tolerance.
    for (size_t i = 0; i < a.crossovers.size(); ++i)
        if (! (a.crossovers[i] == b.crossovers[i]))
            return true;

    return false;
}

void ProcessorBridge::setView (const View& view)
{
    // Compares with the view the processor still holds, so this must come before
    // processor.setView. Changes to fields outside the comparison skip the settings write.
    if (displayDefaultsDiffer (view, processor.getView()))
    {
        auto& service = getLibraryService();
        service.setDisplayDefaults (View::viewToJson (view, service.getSettings().displayDefaults));
    }

    processor.setView (view);
}

LibraryService& ProcessorBridge::getLibraryService()
{
    return processor.getLibraryService();
}

juce::String ProcessorBridge::getReferenceId()
{
    return processor.getReferenceId();
}

juce::String ProcessorBridge::getReferenceName()
{
    return processor.getReferenceName();
}

void ProcessorBridge::setReference (const juce::String& id, const juce::String& name)
{
    processor.setReference (id, name);
}

ListenState ProcessorBridge::getListenState()
{
    return processor.getListenState();
}

void ProcessorBridge::setListenB (bool listenB)
{
    processor.setListenB (listenB);
}

void ProcessorBridge::restartPlayback()
{
    processor.getListenController().restart();
}

void ProcessorBridge::seek (double seconds)
{
    processor.getListenController().seek (seconds);
}

void ProcessorBridge::selectRegion (const juce::String& regionId)
{
    processor.getListenController().selectRegion (regionId);
}

void ProcessorBridge::setRegions (const std::vector<ReferenceCurve::Region>& regions)
{
    processor.getListenController().setRegions (regions);
}

void ProcessorBridge::setSource (const juce::File& audio)
{
    processor.getListenController().setSource (audio);
}

int ProcessorBridge::getSoloBand()
{
    return processor.getSoloBand();
}

void ProcessorBridge::setSoloBand (int band)
{
    processor.setSoloBand (band);
}

void ProcessorBridge::settingsChanged()
{
    // Passes on the protection settings alone; no other setting is pushed to the processor from
    // here.
    processor.refreshProtectionSettings();
}

juce::String ProcessorBridge::hostDescription()
{
    return juce::String (juce::PluginHostType().getHostDescription()) + " ("
           + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType) + ")";
}

} // namespace zizivedi
