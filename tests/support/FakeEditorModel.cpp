/*
 * Makes repeatable audio and analysis data, and an editor model whose state sits in plain members.
 * pinkNoise filters two seeded noise streams, mixes them into left and right, shelves them and
 * sets the level. analyseReference and analyseMix pass such a buffer through the real analysis
 * classes, giving a reference curve or a spectrum frame. The model's operations log their name
 * first, then read or change the members, so a test can check both the calls and the result.
 * Snapshots are handed over once: a test fills the pending one and the next take empties it.
 */
#include "support/FakeEditorModel.h"

#include "library/TrackAnalyser.h"

#include <cmath>

namespace zizivedi::test
{
namespace
{

constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double shelfHz = 2000.0;       // corner of the example shelf
constexpr double swayCycleSeconds = 7.0; // period of the shelf's movement
constexpr float sideShare = 0.4f;        // the share of a second, independent noise: L = a + k·b, R = a − k·b

/** Uniform white noise in [-1, 1) from a linear congruential generator. */
struct WhiteNoise
{
    std::uint32_t state;

    float next() noexcept
    {
        // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus. The division
        // maps the state to 0..1 and the rest to -1..1: state 0 steps to 1013904223, which gives
        // about -0.53.
        state = state * 1664525u + 1013904223u;
        return (float) (2.0 * ((double) state / 4294967296.0) - 1.0);
    }
};

/** White noise through Paul Kellet's refined pink filter: -3 dB per octave within ±0.05 dB from
    about 9 Hz at 44.1 kHz (the response scales with the rate). */
struct PinkFilter
{
    double b[7] {};

    float process (float white) noexcept
    {
        const double w = white;
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        // b[6] is read before the next line replaces it, so it adds a share of the previous white
        // sample, while b[0] to b[5] already hold the current one. Swapping the two lines would
        // change the response.
        const auto pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        return (float) pink;
    }
};

/** A first-order high shelf, H(s) = (g·s + w0) / (s + w0), by the bilinear transform. */
struct HighShelf
{
    double k = 0.0, w0 = 0.0, x1 = 0.0, y1 = 0.0;

    explicit HighShelf (double sampleRate)
        : k (2.0 * sampleRate)
        , w0 (twoPi * shelfHz)
    {
    }

    float process (float x, double gain) noexcept
    {
        // These come from putting s = k·(1 - 1/z) / (1 + 1/z) into H(s). At DC the gain is (b0 +
        // b1) / (a0 + a1) = 1, at half the sample rate it is g. The gain appears in b0 and b1
        // alone, so it can change from sample to sample without moving the pole.
        const auto a0 = k + w0, a1 = w0 - k;
        const auto b0 = gain * k + w0, b1 = w0 - gain * k;
        const auto y = (b0 * x + b1 * x1 - a1 * y1) / a0;
        x1 = x;
        y1 = y;
        return (float) y;
    }
};

/** Scales the buffer so that the mean square of all its samples is the given level. */
void normalise (juce::AudioBuffer<float>& audio, float rmsDb)
{
    double sum = 0.0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);

    const auto count = (double) audio.getNumChannels() * audio.getNumSamples();

    // One gain for both channels keeps their balance. With rmsDb -20 the target is 0.1, so a
    // buffer at 0.2 is scaled by 0.5. A silent or empty buffer is left as it is, which avoids a
    // division by zero.
    if (sum > 0.0 && count > 0.0)
        audio.applyGain ((float) (std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / count)));
}

/** An audio file's reader over a buffer in memory. */
class BufferReader : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& audioToRead, double rate)
        : juce::AudioFormatReader (nullptr, "memory")
        , audio (audioToRead)
    {
        // The base class gets no stream to read a header from, so the format fields are filled in
        // here from the buffer.
        sampleRate = rate;
        lengthInSamples = audio.getNumSamples();
        numChannels = (unsigned int) audio.getNumChannels();
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;

            // JUCE passes channel pointers as int* even for float data. usesFloatingPointData, set
            // in the constructor, tells callers that the memory holds floats.
            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                // Samples outside the buffer and channels it lacks read as silence: a read of four
                // samples from -2 gives two zeros, then samples 0 and 1. The index stays 64-bit
                // until this check has passed.
                const auto inside = ch < audio.getNumChannels() && index >= 0 && index < lengthInSamples;
                dest[i] = inside ? audio.getSample (ch, (int) index) : 0.0f;
            }
        }

        return true;
    }

private:
    // A reference, not a copy: the buffer must outlive the reader.
    const juce::AudioBuffer<float>& audio;
};

} // namespace

//==================================================================================================
juce::AudioBuffer<float> pinkNoise (std::uint32_t seed, double seconds, double sampleRate, float highShelfDb, float swayDb, float rmsDb)
{
    const auto length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    // The second seed is derived from the first, so one number fixes the whole result: seed 0
    // gives the second generator 1. Equal seeds would make a and b the same noise and the channels
    // mere scaled copies.
    WhiteNoise whiteA { seed }, whiteB { seed * 2654435761u + 1u };
    PinkFilter pinkA, pinkB;
    // One filter per channel, because each keeps its own last input and output.
    HighShelf shelfL (sampleRate), shelfR (sampleRate);
    auto* left = audio.getWritePointer (0);
    auto* right = audio.getWritePointer (1);

    for (int i = 0; i < length; ++i)
    {
        const auto a = pinkA.process (whiteA.next());
        const auto b = pinkB.process (whiteB.next()) * sideShare;
        const auto phase = twoPi * (double) i / (swayCycleSeconds * sampleRate);
        // The phase follows time, not the sample count, so the movement is the same at any rate.
        // With highShelfDb -3 and swayDb 2 the shelf is at -1 dB after 1.75 s and at -5 dB after
        // 5.25 s.
        const auto gainDb = (double) highShelfDb + (double) swayDb * std::sin (phase);
        const auto gain = std::pow (10.0, gainDb / 20.0);
        // The independent part enters with opposite signs, so it cancels in L + R. With equal
        // noise power the correlation is about (1 - 0.16) / (1 + 0.16) = 0.72.
        left[i] = shelfL.process (a + b, gain);
        right[i] = shelfR.process (a - b, gain);
    }

    // Comes last because the filters and the shelf change the level. The shelf therefore alters
    // the spectral balance but not the final RMS.
    normalise (audio, rmsDb);
    return audio;
}

juce::AudioBuffer<float> sineTone (double hz, double seconds, double sampleRate, float peakDb)
{
    const auto length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    // This is the peak, not the RMS: -12 dB gives an amplitude of about 0.251 and an RMS near
    // 0.178.
    const auto amplitude = std::pow (10.0, peakDb / 20.0);

    for (int i = 0; i < length; ++i)
    {
        const auto v = (float) (amplitude * std::sin (twoPi * hz * (double) i / sampleRate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }

    return audio;
}

std::shared_ptr<const ReferenceCurve> analyseReference (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& id,
                                                        const juce::String& name)
{
    BufferReader reader (audio, sampleRate);
    auto result = TrackAnalyser::analyseReader (reader, {});

    // Without a curve the result is a null pointer, which the caller has to check.
    if (! result.curve)
        return {};

    // These fields are filled in while the curve can still be changed; the returned pointer is to
    // a const object.
    result.curve->id = id;
    result.curve->name = name;
    result.curve->colour = TrackAnalyser::newReferenceColour;
    return std::make_shared<const ReferenceCurve> (std::move (*result.curve));
}

SpectrumSnapshot analyseMix (const juce::AudioBuffer<float>& audio, double sampleRate, ResponseMode response)
{
    FftAnalyser analyser;
    analyser.prepare (sampleRate);
    SpectralWindows windows;
    windows.setSpeed (response);
    windows.prepare (sampleRate, analyser);

    const auto* left = audio.getReadPointer (0);
    // A mono buffer feeds its one channel to both sides.
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    auto frameAdded = false;

    for (int done = 0; done < audio.getNumSamples();)
    {
        // Long audio goes in as blocks of at most maxInputBlock, the last one shorter. If the
        // limit were 512, 1200 samples would go in as 512, 512 and 176.
        const auto n = std::min (audio.getNumSamples() - done, FftAnalyser::maxInputBlock);
        windows.processLoudness (left + done, right + done, n);
        analyser.pushInput (left + done, right + done, n, windows, frameAdded);
        done += n;
    }

    // Taken once, after the last block, so it shows the windows as they stand at the end of the
    // audio.
    SpectrumSnapshot snapshot;
    windows.snapshot (snapshot);
    return snapshot;
}

//==================================================================================================
FakeEditorModel::FakeEditorModel() = default;

FakeEditorModel::~FakeEditorModel()
{
    // This drops the model's own share; another holder of the pointer would keep the service
    // alive.
    service.reset(); // before the sandbox restores the user's folders
}

bool FakeEditorModel::readMeters (MeterReadings& out)
{
    record ("readMeters");

    // When no readings are available, out keeps what the caller had in it.
    if (metersAvailable)
        out = meters;

    return metersAvailable;
}

const SpectrumSnapshot* FakeEditorModel::takeSpectrumSnapshot()
{
    record ("takeSpectrumSnapshot");

    if (! pendingSpectrum)
        return nullptr;

    // The copy gives the returned pointer storage that outlives the cleared optional. The pointer
    // stays good for the model's lifetime, but the next successful take overwrites what it points
    // to.
    takenSpectrum = *pendingSpectrum;
    pendingSpectrum.reset();
    return &takenSpectrum;
}

const ScopeSnapshot* FakeEditorModel::takeScopeSnapshot()
{
    record ("takeScopeSnapshot");

    if (! pendingScope)
        return nullptr;

    takenScope = *pendingScope;
    pendingScope.reset();
    return &takenScope;
}

ProtectionStatus FakeEditorModel::getProtectionStatus()
{
    record ("getProtectionStatus");
    return protection;
}

void FakeEditorModel::setProtectionArmed (bool armed)
{
    record ("setProtectionArmed", armed ? "true" : "false");
    // Sets the state whatever it was, so arming or disarming also ends a tripped state.
    protection.state = armed ? ProtectionState::armed : ProtectionState::disarmed;
}

void FakeEditorModel::resetProtection()
{
    record ("resetProtection");

    // Only a tripped protection is armed again; a disarmed one stays disarmed.
    if (protection.state == ProtectionState::tripped)
        protection.state = ProtectionState::armed;
}

void FakeEditorModel::setMono (bool shouldBeMono)
{
    record ("setMono", shouldBeMono ? "true" : "false");
    mono = shouldBeMono;
}

bool FakeEditorModel::isMono()
{
    record ("isMono");
    return mono;
}

void FakeEditorModel::resetMeters()
{
    // Just logged: the meters member keeps its values.
    record ("resetMeters");
}

View FakeEditorModel::getView()
{
    record ("getView");
    return view;
}

void FakeEditorModel::setView (const View& newView)
{
    record ("setView");
    view = newView;
}

LibraryService& FakeEditorModel::getLibraryService()
{
    record ("getLibraryService");

    // Fetched on first use and then kept, so later calls return the same service.
    if (service == nullptr)
        service = LibraryService::instance();

    return *service;
}

juce::String FakeEditorModel::getReferenceId()
{
    record ("getReferenceId");
    return referenceId;
}

juce::String FakeEditorModel::getReferenceName()
{
    record ("getReferenceName");
    return referenceName;
}

void FakeEditorModel::setReference (const juce::String& id, const juce::String& name)
{
    // The id "r1" and name "My Mix" are logged as "setReference r1 My Mix". Blanks inside
    // arguments are not marked, so compare whole entries instead of splitting them.
    record ("setReference", id, name);
    referenceId = id;
    referenceName = name;
}

ListenState FakeEditorModel::getListenState()
{
    record ("getListenState");
    return listen;
}

void FakeEditorModel::setListenB (bool listenB)
{
    record ("setListenB", listenB ? "true" : "false");
    listen.listeningB = listenB;
}

void FakeEditorModel::restartPlayback()
{
    record ("restartPlayback");
}

void FakeEditorModel::seek (double seconds)
{
    record ("seek", seconds);
    // Stored as given, with no limit to the length of the audio.
    listen.positionSeconds = seconds;
}

void FakeEditorModel::selectRegion (const juce::String& regionId)
{
    record ("selectRegion", regionId);
    // The choice is kept in the view, so getView() returns it and a later setView() replaces it.
    view.listenRegion = regionId;
}

void FakeEditorModel::setRegions (const std::vector<ReferenceCurve::Region>& newRegions)
{
    // The log holds just the number of regions; their contents are in the regions member.
    record ("setRegions", (int) newRegions.size());
    regions = newRegions;
}

void FakeEditorModel::setSource (const juce::File& audio)
{
    record ("setSource", audio.getFullPathName());
    source = audio;
}

int FakeEditorModel::getSoloBand()
{
    record ("getSoloBand");
    return soloBand;
}

void FakeEditorModel::setSoloBand (int band)
{
    record ("setSoloBand", band);
    soloBand = band;
}

void FakeEditorModel::settingsChanged()
{
    record ("settingsChanged");
}

juce::String FakeEditorModel::hostDescription()
{
    record ("hostDescription");
    return host;
}

int FakeEditorModel::count (const juce::String& operation) const
{
    int n = 0;

    for (const auto& call : calls)
        if (call == operation || call.startsWith (operation + " "))
            ++n;

    return n;
}

} // namespace zizivedi::test
