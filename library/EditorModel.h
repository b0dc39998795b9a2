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

/** Everything the compare views read from the program and every user action they report. The
    plug-in's editor implements it; the tour wraps it to substitute example data.

    Every call comes on the message thread. Pointers to frames stay valid until the next call of
    the same operation. */
class EditorModel
{
public:
    virtual ~EditorModel();

    /** Copies the newest meter readings; false, with out unchanged, when no consistent copy could be taken. */
    virtual bool readMeters (MeterReadings& out) = 0;

    /** The newest mix spectrum frame, or null when none arrived since the last call. */
    virtual const SpectrumSnapshot* takeSpectrumSnapshot() = 0;

    /** The newest scope frame, or null when none is new. The base has no scope data. */
    virtual const ScopeSnapshot* takeScopeSnapshot();

    virtual ProtectionStatus getProtectionStatus() = 0;
    virtual void setProtectionArmed (bool armed) = 0;
    virtual void resetProtection() = 0;

    /** Sums the output to mono for listening; the meters keep measuring stereo. */
    virtual void setMono (bool mono) = 0;
    virtual bool isMono() = 0;

    /** The meters start afresh at the next audio block. */
    virtual void resetMeters() = 0;

    virtual View getView() = 0;
    virtual void setView (const View& view) = 0;

    virtual LibraryService& getLibraryService() = 0;

    /** The selected reference; empty id when none. */
    virtual juce::String getReferenceId() = 0;
    virtual juce::String getReferenceName() = 0;
    virtual void setReference (const juce::String& id, const juce::String& name) = 0;

    /** The base reports the default state. */
    virtual ListenState getListenState();

    /** The six listening actions; the base ignores them. */
    virtual void setListenB (bool listenB);
    virtual void restartPlayback();
    virtual void seek (double seconds);

    /** The base stores the id as the View's listenRegion; empty means the whole track. */
    virtual void selectRegion (const juce::String& regionId);
    virtual void setRegions (const std::vector<ReferenceCurve::Region>& regions);
    virtual void setSource (const juce::File& audio);

    /** The soloed crossover band, -1 for none (the base's answer). */
    virtual int getSoloBand();

    /** Solos one crossover band; -1 ends the solo. The base ignores it. */
    virtual void setSoloBand (int band);

    /** The settings were applied anew: re-read what is taken from them. */
    virtual void settingsChanged() = 0;

    /** "<host name> (<format>)". */
    virtual juce::String hostDescription() = 0;
};

} // namespace zizivedi
