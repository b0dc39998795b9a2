/*
 * Measures the incoming mix, crossfades it to a level-matched reference when asked, applies mono
 * or a band solo, and limits the result, in that order. The audio thread takes its settings from
 * atomics and published records and returns meters and protection status the same way, while the
 * view and the reference strings sit behind spin locks. A changed view must pass through
 * installControlWords and publishBandSettings to reach the audio side. prepareToPlay must run
 * before the first block. A look-ahead change is reported to the host at once, and the limiter
 * follows in the next processBlock.
 */
#include "plugin/ZizivediProcessor.h"

#include <limits>

#include "analysis/LoudnessConstants.h"
#include "library/LibraryService.h"
#include "plugin/ZizivediEditor.h"

#include <cmath>

namespace zizivedi
{

namespace
{
constexpr int referenceChunk = 1024;          // samples per reference render: the scratch buffer's size
constexpr double matchSmoothingSeconds = 2.0; // time constant of the mix loudness smoother
// Short-term loudness at or below the absolute gate never enters the mix loudness smoother.
constexpr double quietestMatchedLufs = loudness::absoluteGateLufs;
constexpr double maxMatchGainDb = 40.0;
constexpr double capMarginDb = 0.1;         // B's peak stays this far under the protection limit
constexpr double sameRateToleranceHz = 0.5; // the file plays unresampled: its sample peak holds
constexpr float defaultCrossovers[BandRecord::maxFrequencies] { 120.0f, 500.0f, 4000.0f, 8000.0f, 12000.0f };

bool sameValue (double a, double b) noexcept
{
    return a == b; // NaN on either side counts as different
}
} // namespace

ZizivediProcessor::ZizivediProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , service (LibraryService::instance())
{
    auto parameter = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { "listenB", 1 }, "A/B", false,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction ([] (bool value, int)
                                                                          { return juce::String (value ? "B (reference)" : "A (mix)"); }));
    // The raw pointer is kept before release() passes ownership to the processor base class, so
    // listenBParameter stays valid for as long as the processor lives.
    listenBParameter = parameter.get();
    addParameter (parameter.release());

    listen = std::make_unique<ListenController> (*service, player,
                                                 ListenController::Selection { [this] { return getReferenceId(); },
                                                                               [this] { return getView(); },
                                                                               [this] (const View& v) { setView (v); } });

    const auto& settings = service->getSettings();
    protectionArmed.store (settings.protectionArmedByDefault);

    View current;
    {
        const juce::SpinLock::ScopedLockType lock (viewLock);
        current = view;
    }
    const auto defaults = View::viewFromJson (current, settings.displayDefaults);
    {
        const juce::SpinLock::ScopedLockType lock (viewLock);
        view = defaults;
    }
    installControlWords (defaults);
    publishBandSettings();

    refreshProtectionSettings();
    // Registered last, so a settings change can only call back into a processor whose state is set
    // up.
    service->addChangeListener (this);
}

ZizivediProcessor::~ZizivediProcessor()
{
    service->removeChangeListener (this);
    listen = nullptr; // its timer stops before anything it calls goes away
}

//==============================================================================
void ZizivediProcessor::prepareToPlay (double newSampleRate, int)
{
    // The block size argument is ignored: processBlock takes each length as it comes, and the
    // reference is rendered in chunks of bounded size. Fresh readings are published at once so
    // that values from an earlier run do not linger.
    meters.prepare (newSampleRate);
    MeterReadings readings;
    publishMeters (readings);

    sampleRate.store (newSampleRate);
    spectrum.prepare (newSampleRate);
    spectrum.setSpeed (getView().response);

    limiter.prepare (newSampleRate, lookaheadEnabled.load(), lookaheadMs.load());
    updateLimiter();
    setLatencySamples (limiter.getDelayLength());

    // Sized for the longest look-ahead at this rate, whatever is set now, so applyBypassDelay
    // needs no allocation when the setting changes.
    bypassDelay.setSize (
        2, ProtectionLimiter::lookaheadSamples (ProtectionLimiter::lookaheadOn, ProtectionLimiter::maxLookaheadMs, newSampleRate));
    bypassDelay.clear();
    bypassDelayPosition = 0;
    bypassDelayLength = 0;

    publishProtectionStatus();
    player.prepare (newSampleRate);
    crossfader.prepare (newSampleRate);
    bandSolo.prepare (newSampleRate);
}

void ZizivediProcessor::releaseResources() {}

bool ZizivediProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.size() >= 1 && layouts.outputBuses.size() >= 1
           && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* ZizivediProcessor::createEditor()
{
    return new ZizivediEditor (*this);
}

//==============================================================================
void ZizivediProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshProtectionSettings();
}

void ZizivediProcessor::refreshProtectionSettings()
{
    const auto& settings = service->getSettings();
    limitDb.store (settings.protectionLimitDb);

    const auto enabled = settings.protectionLookahead ? 1 : 0;
    const auto ms = settings.lookaheadMs;

    // With look-ahead off, a changed time alone is not stored; it is picked up when look-ahead is
    // turned on. The time is stored before the switch, and updateLimiter loads the switch first,
    // so a newly enabled limiter gets the new time.
    if (enabled != lookaheadEnabled.load() || (enabled == 1 && ! sameValue (ms, lookaheadMs.load())))
    {
        lookaheadMs.store (ms);
        lookaheadEnabled.store (enabled);
        setLatencySamples (ProtectionLimiter::lookaheadSamples (enabled, ms, sampleRate.load()));
    }
}

void ZizivediProcessor::installControlWords (const View& v) noexcept
{
    // Without an editor, spectrum and scope are both off and the analysis is disabled, so a closed
    // window does not pay for it. matchLevel ignores the editor because it changes what is heard.
    const auto attached = editorAttached.load();
    const auto spectrumOn = attached && v.showTonal;
    const auto scopeOn = attached && v.showMeters && ! v.stereoCollapsed;

    spectrum.setSpeed (v.response);
    spectrum.setSpectrumOn (spectrumOn);
    spectrum.setScopeOn (scopeOn);
    spectrum.setEnabled (spectrumOn || scopeOn);
    matchLevel.store (v.matchLevel);
}

void ZizivediProcessor::publishBandSettings()
{
    // Held over both the copy and the write, so two publishing threads cannot interleave and leave
    // an older view published last. viewLock is taken inside it, so callers must have released
    // viewLock first: JUCE's spin lock is not re-entrant.
    const juce::SpinLock::ScopedLockType bandLock (bandWriteLock);

    View copy;
    {
        const juce::SpinLock::ScopedLockType lock (viewLock);
        copy = view;
    }

    BandRecord record;
    const auto c = (int) copy.crossovers.size();
    // The count is at least 1: an empty crossover list is published as one crossover at 120 Hz,
    // with the remaining slots also filled from the defaults.
    record.count = juce::jlimit (1, BandRecord::maxFrequencies, c);

    for (int i = 0; i < BandRecord::maxFrequencies; ++i)
        record.frequencies[i] = i < c ? (float) copy.crossovers[(size_t) i] : defaultCrossovers[i];

    auto band = soloBand.load();

    // With 2 crossovers the highest band index is 2, so a solo on band 2 stays while one on band 3
    // is dropped to -1.
    if (band > record.count)
    {
        soloBand.store (-1);
        band = -1;
    }

    record.soloBand = band;
    bandPublication.write (record);
}

void ZizivediProcessor::setView (const View& newView)
{
    {
        const juce::SpinLock::ScopedLockType lock (viewLock);
        view = newView;
    }

    installControlWords (newView);
    publishBandSettings();
}

View ZizivediProcessor::getView() const
{
    const juce::SpinLock::ScopedLockType lock (viewLock);
    return view;
}

ListenState ZizivediProcessor::getListenState() const
{
    ListenState s;
    const auto playerState = player.getState();

    if (playerState >= PlayerControl::stopped && playerState <= PlayerControl::unreadable)
        s.state = playerState;

    // A captured curve without an audio file has nothing to play, so this state replaces whatever
    // the player reports.
    if (const auto& curve = listen->getCurve();
        curve != nullptr && curve->sourceType == "capture" && listen->getAudioFile() == juce::File())
        s.state = ListenState::captured;

    s.audioPath = listen->getAudioFile().getFullPathName();
    s.referenceLoudness = listen->getReferenceLoudness();

    s.listeningB = isListeningB();
    s.hostPlaying = hostPlaying.load();
    s.positionSeconds = player.getPlayPosition();
    s.playedToEnd = player.hasEnded();
    s.matchGainDb = matchGainDb.load();
    s.matchLimited = matchLimited.load();
    return s;
}

void ZizivediProcessor::setListenB (bool listenB)
{
    if (listenB == isListeningB())
        return;

    listenBParameter->beginChangeGesture();
    listenBParameter->setValueNotifyingHost (listenB ? 1.0f : 0.0f);
    listenBParameter->endChangeGesture();
}

void ZizivediProcessor::setSoloBand (int band)
{
    soloBand.store (band);
    publishBandSettings();
}

void ZizivediProcessor::setEditorAttached (bool attached)
{
    editorAttached.store (attached);
    // Setting the view to itself reruns installControlWords with the new flag, which switches the
    // analysis on or off.
    setView (getView());
}

void ZizivediProcessor::setReference (const juce::String& id, const juce::String& name)
{
    const juce::SpinLock::ScopedLockType lock (referenceLock);
    referenceId = id;
    referenceName = name;
}

juce::String ZizivediProcessor::getReferenceId() const
{
    const juce::SpinLock::ScopedLockType lock (referenceLock);
    return referenceId;
}

juce::String ZizivediProcessor::getReferenceName() const
{
    const juce::SpinLock::ScopedLockType lock (referenceLock);
    return referenceName;
}

//==============================================================================
void ZizivediProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SessionState state;
    state.mono = mono.load();
    state.protectionArmed = protectionArmed.load();

    {
        // One acquisition, so that the id and the name belong to the same reference.
        const juce::SpinLock::ScopedLockType lock (referenceLock);
        state.referenceId = referenceId;
        state.referenceName = referenceName;
    }

    {
        const juce::SpinLock::ScopedLockType lock (viewLock);
        state.view = view;
        state.unknownProperties = unknownProperties;
    }

    state.listenB = isListeningB();
    state.listenPosition = player.getPlayPosition();
    writeSessionState (state, destData);
}

void ZizivediProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size becomes 0 instead of wrapping to a huge size_t, and is then refused. Refused
    // data leaves the processor as it was.
    auto state = readSessionState (data, (size_t) juce::jmax (0, sizeInBytes));

    if (! state)
        return;

    mono.store (state->mono);
    protectionArmed.store (state->protectionArmed);

    {
        const juce::SpinLock::ScopedLockType lock (referenceLock);
        referenceId = state->referenceId;
        referenceName = state->referenceName;
    }

    if (state->listenB != isListeningB())
        listenBParameter->setValueNotifyingHost (state->listenB ? 1.0f : 0.0f);

    listen->setPendingSeek (state->listenPosition);

    {
        const juce::SpinLock::ScopedLockType lock (viewLock);
        unknownProperties = std::move (state->unknownProperties);
        view = state->view;
    }

    installControlWords (state->view);
    publishBandSettings();
}

//==============================================================================
ZizivediProcessor::Transport ZizivediProcessor::readTransport() const noexcept
{
    Transport t;

    // A host may give no play head, no position, or a position without a time. Without a position,
    // known stays false and processBlock treats the transport as playing, so the reference can
    // still be heard.
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            t.known = true;
            t.playing = position->getIsPlaying();

            if (const auto seconds = position->getTimeInSeconds())
                t.seconds = *seconds;
        }
    }

    return t;
}

void ZizivediProcessor::publishMeters (MeterReadings& readings) noexcept
{
    meters.readings (readings);
    meterPublication.write (readings);
}

void ZizivediProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // exchange takes the request and clears it in one step, so a request is served once and one
    // made afterwards waits for the next block.
    if (meterResetRequested.exchange (false))
        meters.reset();

    const auto n = buffer.getNumSamples();
    lastBlockSize = n;

    if (n == 0 || getTotalNumInputChannels() < 2 || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    const auto transport = readTransport();
    // Meters and analysis take the input before the reference, mono or the limiter alter the
    // buffer, so they describe the mix even while B is heard.
    meters.process (left, right, n, MeterBank::Transport::of (transport.known, transport.playing));

    MeterReadings readings;
    publishMeters (readings);

    // The worker copies the block only while enabled; it always takes the meter state.
    spectrum.push (left, right, n, readings);

    processListen (buffer, readings, ! transport.known || transport.playing);
    updateLimiter();

    BandRecord band;

    if (bandPublication.read (band))
    {
        BandSoloFilter::Frequencies hz;
        std::copy (std::begin (band.frequencies), std::end (band.frequencies), hz.begin());
        bandSolo.setParameters (band.soloBand, band.count, hz);
    }

    // Mono must be folded once. While the solo filter is working it happens here, ahead of the
    // filter, and the limiter is told not to fold; otherwise the limiter gets the flag. Left 0.8
    // and right 0.4 both become 0.6.
    auto monoForLimiter = mono.load();

    if (bandSolo.isIdle())
    {
        bandSolo.process (nullptr, nullptr, n);
    }
    else
    {
        if (monoForLimiter)
        {
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = (left[i] + right[i]) * 0.5f;
        }

        bandSolo.process (left, right, n);
        monoForLimiter = false;
    }

    limiter.process (left, right, n, monoForLimiter, transport.seconds);
    // Checks what the limiter let through. The status is published afterwards so that guardCount
    // includes this block.
    applyOutputGuard (buffer);
    publishProtectionStatus();

    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        if (! buffer.hasBeenCleared())
            buffer.clear (channel, 0, n);
}

void ZizivediProcessor::processListen (juce::AudioBuffer<float>& buffer, const MeterReadings& readings, bool playing) noexcept
{
    const auto fs = sampleRate.load();
    const auto n = lastBlockSize;

    if (playing)
    {
        const auto s = (double) readings.shortTerm;

        // Gated passages and a stopped transport leave the smoothed value alone; otherwise a pause
        // would pull the mix loudness down, and B's gain with it. The first usable reading is
        // taken whole. After that the step depends on the block length: 480 samples at 48 kHz move
        // 1 - exp(-0.005), about 0.5 %, of the way.
        if (std::isfinite (s) && s > quietestMatchedLufs)
        {
            if (std::isfinite (smoothedMixLoudness))
                smoothedMixLoudness += (1.0 - std::exp (-(double) n / (matchSmoothingSeconds * fs))) * (s - smoothedMixLoudness);
            else
                smoothedMixLoudness = s;
        }
    }

    const auto levels = referenceLevels();
    // Resampling can raise peaks between the file's samples, so a 44.1 kHz file in a 48 kHz
    // session is capped by its true peak.
    const auto peak = std::abs (player.getSourceRate() - fs) <= sameRateToleranceHz ? levels.samplePeakDb : levels.truePeakDb;

    const auto match = levelMatch (matchLevel.load(), smoothedMixLoudness, levels.loudness, peak,
                                   limiter.getState() != ProtectionLimiter::disarmed, (double) limitDb.load());
    const auto g = match.gainDb;
    const auto limited = match.limited;

    // B plays at g either way; the editor reads NaN ("—") for a gain that matches no measured mix.
    matchGainDb.store (match.measured ? (float) g : std::numeric_limits<float>::quiet_NaN());
    matchLimited.store (limited);
    hostPlaying.store (playing);

    // The parameter is read every block, so host automation switches as the editor does.
    bool wanted;

    // wanted asks the player for audio, while the target decides what is heard. With B chosen but
    // its audio not ready, the fade heads for the mix and the player is still asked. After
    // switching back, B stays wanted until the fade has reached 0.
    if (isListeningB() && player.getState() == PlayerControl::ready)
    {
        crossfader.setTargetB (player.isAudioReady());
        wanted = true;
    }
    else
    {
        crossfader.setTargetB (false);
        wanted = crossfader.getPosition() != 0.0f;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto* bLeft = referenceScratch.getWritePointer (0);
    auto* bRight = referenceScratch.getWritePointer (1);

    // A block of 2500 samples runs as 1024, 1024 and 452. The scratch buffer is refilled each
    // time, so a chunk must be mixed before the next render.
    for (int start = 0; start < n; start += referenceChunk)
    {
        const auto chunk = juce::jmin (referenceChunk, n - start);
        player.render (bLeft, bRight, chunk, playing, wanted);
        crossfader.process (left + start, right + start, bLeft, bRight, chunk, (float) g);
    }
}

ZizivediProcessor::LevelMatch ZizivediProcessor::levelMatch (bool matchOn, double smoothedMixLufs, double referenceLufs, double peakDb,
                                                             bool protecting, double limitDb) noexcept
{
    LevelMatch m;

    // A mix at -8 LUFS and a reference at -12 give +4 dB, inside the ±40 dB range. If either
    // loudness is missing, the gain keeps its default and measured turns false.
    if (matchOn && std::isfinite (referenceLufs) && std::isfinite (smoothedMixLufs))
        m.gainDb = juce::jlimit (-maxMatchGainDb, maxMatchGainDb, smoothedMixLufs - referenceLufs);
    else if (matchOn)
        m.measured = false;

    if (std::isfinite (peakDb) && protecting)
    {
        // The highest gain that keeps the reference peak 0.1 dB under the limit; it applies with
        // matching off too. A limit of 0 dB and a peak of -0.5 dB allow 0.4 dB, so a wanted +4 dB
        // becomes 0.4 and limited is set.
        const auto cap = (limitDb - capMarginDb) - peakDb;
        m.limited = m.gainDb > cap;
        m.gainDb = juce::jmin (m.gainDb, cap);
    }

    return m;
}

ZizivediProcessor::ReferenceLevels ZizivediProcessor::referenceLevels() const noexcept
{
    return { listen->getReferenceLoudness(), listen->getTruePeak(), listen->getSamplePeak() };
}

void ZizivediProcessor::updateLimiter() noexcept
{
    const auto enabled = lookaheadEnabled.load();
    const auto ms = lookaheadMs.load();

    // Entered only when the setting differs from the limiter's, because the bypass delay line
    // loses its content here.
    if (enabled != limiter.getMode() || (enabled == 1 && ! sameValue (ms, limiter.getLookaheadMs())))
    {
        limiter.setLookahead (enabled, ms);
        bypassDelay.clear();
        bypassDelayPosition = 0;
    }

    limiter.setArmed (protectionArmed.load());
    limiter.setLimitDb (limitDb.load());

    if (rearmRequested.exchange (false))
        limiter.rearm();
}

void ZizivediProcessor::applyOutputGuard (juce::AudioBuffer<float>& buffer) noexcept
{
    if (limiter.getState() == ProtectionLimiter::disarmed)
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        // Offending samples are muted one by one and their neighbours kept. guardCount adds up
        // samples over all channels, not blocks.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (limiter.isOverLimit (samples[i]))
            {
                samples[i] = 0.0f;
                ++guardCount;
            }
        }
    }
}

void ZizivediProcessor::publishProtectionStatus() noexcept
{
    ProtectionRecord record;
    record.state = limiter.getState();
    record.limitDb = limitDb.load();
    record.tripPeak = limiter.getTripPeak();
    record.tripPosition = limiter.getTripPosition();
    record.tripTime = limiter.getTripTime();
    record.lookaheadSamples = limiter.getDelayLength();
    record.guardCount = guardCount;
    protectionPublication.write (record);
}

void ZizivediProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyBypassDelay (buffer);
}

void ZizivediProcessor::applyBypassDelay (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    // The reported latency, not the limiter's: the limiter only follows a settings change in
    // processBlock, which does not run while bypassed.
    const auto latency = ProtectionLimiter::lookaheadSamples (lookaheadEnabled.load(), lookaheadMs.load(), sampleRate.load());
    // Capped at the allocated length, so the position cannot run past the end of the line.
    const auto d = juce::jmin (bypassDelay.getNumSamples(), latency);

    if (d != bypassDelayLength)
    {
        bypassDelay.clear();
        bypassDelayPosition = 0;
        bypassDelayLength = d;
    }

    if (d == 0)
        return;

    if (bypassDelayPosition >= d)
        bypassDelayPosition = 0;

    auto* lineLeft = bypassDelay.getWritePointer (0);
    auto* lineRight = bypassDelay.getWritePointer (1);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Each swap hands out the sample stored d steps ago and puts the new one in its place, so no
    // second buffer is needed. With d = 3 and an empty line, inputs 1 2 3 4 5 come out as 0 0 0 1
    // 2.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        std::swap (left[i], lineLeft[bypassDelayPosition]);
        std::swap (right[i], lineRight[bypassDelayPosition]);

        if (++bypassDelayPosition == d)
            bypassDelayPosition = 0;
    }
}

} // namespace zizivedi

// The host's entry point into the plug-in.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership and deletes the processor.
    return new zizivedi::ZizivediProcessor();
}
