#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zizivedi::app
{

/** Bytes of one frame of a capture file: two 32-bit float channels. */
constexpr int captureFrameBytes = 8;

/** The most bytes a RIFF header reaches into the file before its "data" chunk. */
constexpr int wavHeaderSearchBytes = 4096;

/** Makes the header of a capture WAV whose writer could not finish agree with the audio on disk:
    the "data" chunk is given min (frames, the whole frames present) frames, at most what a 32-bit
    RIFF size can describe, the RIFF size follows, and the file is cut after them. A writer that
    failed may count frames that were still buffered and never reached the disk; those are not
    claimed. False, with the file unchanged, when it is not a RIFF WAVE whose "data" chunk header
    lies within the first 4096 bytes, or when a write or the truncation fails. [any thread] */
bool repairWavHeader (const juce::File& file, int64_t frames);

/** Copies the frames [start, end) of a readable audio file (end clamped to its length) into a
    stereo WAV at the source's rate with the given bits per sample (floating point at 32). The
    copy is written whole into the hidden sibling "." + name + ".part" and then replaces the
    target; after any failure neither the part file nor a new target is left. False when the
    source cannot be read, the range is empty or a write fails. [any thread] */
bool writeKeptRange (const juce::File& source, const juce::File& target, int64_t start, int64_t end, int bitsPerSample);

/** Keeps only the frames [start, end) of a capture WAV in the file itself: moves them to the
    start of its "data" chunk, rewrites the sizes and cuts the file after them, so no space is
    needed beside it (the way to keep a capture on a full disk). end is clamped to the whole
    frames present. False, with the file unchanged, when it is not a capture WAV as
    repairWavHeader() reads it or the range holds no frame present; false after a failed write.
    [any thread] */
bool keepRangeInPlace (const juce::File& file, int64_t start, int64_t end);

/** Where the kept audio of a finished capture ended up, and whether the capture file still holds
    anything the caller must delete later. */
struct KeptAudio
{
    juce::File file;          ///< the audio to hand on; a non-existent file when nothing was kept
    bool copied = false;      ///< true: the range was copied to the target and the capture deleted
    bool keptInPlace = false; ///< true: the copy failed and the capture itself now holds the range
};

/** The kept-file job of a finished capture: writeKeptRange() from the capture into the target at
    bitsPerSample; after a good copy the capture is deleted. When the copy fails (the disk is full)
    the capture keeps the range itself through keepRangeInPlace() and is the result. When both
    fail, nothing is deleted and the result names no file. [a worker thread] */
KeptAudio keepCapturedAudio (const juce::File& capture, const juce::File& target, int64_t start, int64_t end, int bitsPerSample);

} // namespace zizivedi::app
