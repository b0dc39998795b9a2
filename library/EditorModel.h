#pragma once

#include "analysis/MeterReadings.h"
#include "analysis/SpectralWindows.h"
#include "analysis/SpectrumWorker.h"
#include "library/CompareState.h"
#include "library/ReferenceCurve.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zizivedi
{

class LibraryService;

// The narrow models the compare views work through. Every call comes on the message thread.

/** The live readings and frames the views draw. Pointers to frames stay valid until the next call
    of the same operation. */
class LiveFeed
{
public:
    virtual ~LiveFeed();

    /** Copies the newest meter readings; false, with out unchanged, when no consistent copy could be taken. */
    virtual bool readMeters (MeterReadings& out) = 0;

    /** The newest mix spectrum frame, or null when none arrived since the last call. */
    virtual const SpectrumSnapshot* takeSpectrumSnapshot() = 0;

    /** The newest scope frame, or null when none is new. The base has no scope data. */
    virtual const ScopeSnapshot* takeScopeSnapshot();

    /** The meters start afresh at the next audio block. */
    virtual void resetMeters() = 0;
};

/** Playback of the reference (B) and the six listening actions. */
class ListenActions
{
public:
    virtual ~ListenActions();

    /** The base reports the default state. */
    virtual ListenState getListenState();

    /** The base ignores the six actions. */
    virtual void setListenB (bool listenB);
    virtual void restartPlayback();
    virtual void seek (double seconds);

    /** Empty means the whole track. */
    virtual void selectRegion (const juce::String& regionId);
    virtual void setRegions (const std::vector<ReferenceCurve::Region>& regions);
    virtual void setSource (const juce::File& audio);
};

/** The output protection stage. */
class ProtectionControl
{
public:
    virtual ~ProtectionControl();

    virtual ProtectionStatus getProtectionStatus() = 0;
    virtual void setProtectionArmed (bool armed) = 0;
    virtual void resetProtection() = 0;
};

/** What the listener hears besides A/B: mono and the soloed crossover band. */
class MonitorControls
{
public:
    virtual ~MonitorControls();

    /** Sums the output to mono for listening; the meters keep measuring stereo. */
    virtual void setMono (bool mono) = 0;
    virtual bool isMono() = 0;

    /** The soloed crossover band, -1 for none (the base's answer). */
    virtual int getSoloBand();

    /** Solos one crossover band; -1 ends the solo. The base ignores it. */
    virtual void setSoloBand (int band);
};

/** The persisted state of the compare window. */
class ViewStore
{
public:
    virtual ~ViewStore();

    virtual View getView() = 0;
    virtual void setView (const View& view) = 0;
};

/** The selected reference. */
class ReferenceChoice
{
public:
    virtual ~ReferenceChoice();

    /** Empty id when none is selected. */
    virtual juce::String getReferenceId() = 0;
    virtual juce::String getReferenceName() = 0;
    virtual void setReference (const juce::String& id, const juce::String& name) = 0;
};

/** What the program around the views provides. */
class HostServices
{
public:
    virtual ~HostServices();

    virtual LibraryService& getLibraryService() = 0;

    /** The settings were applied anew: re-read what is taken from them. */
    virtual void settingsChanged() = 0;

    /** "<host name> (<format>)". */
    virtual juce::String hostDescription() = 0;
};

/** All of them together: what the whole compare window is built on. The plug-in's bridge
    implements it over the processor; the tour wraps its feed and listening actions. */
class EditorModel : public LiveFeed,
                    public ListenActions,
                    public ProtectionControl,
                    public MonitorControls,
                    public ViewStore,
                    public ReferenceChoice,
                    public HostServices
{
public:
    ~EditorModel() override;

    /** The base stores the id as the View's listenRegion. */
    void selectRegion (const juce::String& regionId) override;
};

} // namespace zizivedi
