#pragma once

namespace zizivedi
{

/** Sample peak and RMS of one channel over 10 ms blocks kept in a 3-second ring: recent peaks
    (50 ms, 2 s), the 300 ms RMS and its 2 s maximum, holds since the last reset and the crest
    factor of the last 3 s. Readings are dB floats (-inf for 0); RMS is plain, so a full-scale
    sine reads -3.01 dB.

    Nothing allocates. One thread at a time (the owner's audio, capture or analysis thread). */
class BlockMeter
{
public:
    static constexpr int ringSize = 300;     ///< blocks of 10 ms: 3 s
    static constexpr int peakBlocks = 5;     ///< 50 ms
    static constexpr int recentBlocks = 200; ///< 2 s
    static constexpr int rmsBlocks = 30;     ///< 300 ms

    /** The seven readings in dB, refreshed at the end of every block. */
    struct Readings
    {
        float peak;         ///< highest sample magnitude of the last 50 ms, dBFS
        float peakRecent;   ///< highest sample magnitude of the last 2 s, dBFS
        float peakHold;     ///< highest sample magnitude since the last reset while running, dBFS
        float rms;          ///< RMS of the last 300 ms, dBFS
        float rmsRecentMax; ///< highest 300 ms RMS of the last 2 s, dBFS
        float rmsHold;      ///< highest 300 ms RMS since the last reset while running, dBFS
        float crest;        ///< peak minus RMS over the last 3 s in dB; 0 when those 3 s hold no energy
    };

    BlockMeter();

    /** Sets the 10 ms block for the sample rate in Hz and clears everything; the readings then
        read -inf, crest 0. */
    void prepare (double sampleRate) noexcept;

    /** Starts new holds; the rings and the current block stay. */
    void reset() noexcept;

    /** Accumulates finite samples, finishing a block every 10 ms. Allocates nothing. */
    void process (const float* samples, int numSamples) noexcept;

    /** Samples per block: sample rate / 100, rounded, at least 1. */
    int getBlockSize() const noexcept { return blockSize; }

    /** Ring slot that the next finished block takes. */
    int getRingIndex() const noexcept { return ringIndex; }

    /** While false the holds stand still; everything else follows the signal. Set by the owner. */
    bool running = true;

    Readings readings;

private:
    friend class MeterBank; // runs the per-sample loops of all its meters in one pass

    void finishBlock() noexcept;

    /** The same as a.finishBlock() then b.finishBlock(), the two energy sums over the rings run
        side by side. */
    static void finishBlocks (BlockMeter& a, BlockMeter& b) noexcept;

    void storeBlock() noexcept;
    double ringEnergy() const noexcept;
    void finishWith (double energy300) noexcept;
    // Ring slots newest first: ringIndex, ringIndex - 1, ... wrapping at the start of the ring.
    int newest (int age) const noexcept { return ringIndex - age >= 0 ? ringIndex - age : ringIndex - age + ringSize; }

    int blockSize = 480;
    int blockFill = 0;
    double blockSum = 0.0;
    float blockPeak = 0.0f;
    double sumRing[ringSize];
    float peakRing[ringSize];
    double rmsRing[ringSize];
    int ringIndex = 0;
    double peakHoldLinear = 0.0;
    double rmsHoldLinear = 0.0;
};

} // namespace zizivedi
