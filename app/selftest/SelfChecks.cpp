/*
 * Runs the capture self-tests end to end: prepares a file to play, has the rig start the helper
 * player and capture it, pumps until the capture or the player ends, then judges the captured
 * file. The accuracy run writes the source with silence around it and ends either in the trim
 * check, which looks at the session's own cut points, or in a comparison of loudness and curve
 * medians against the source. The robustness run plays a file unpadded, either quitting the player
 * early or playing twenty minutes. The rig carries the report, player and session between the
 * steps, and the player has to be found before the capture can start. A step that fails ends the
 * run through the rig, while failed measurements are collected so that the report still shows the
 * rest.
 */
#include "app/selftest/SelfChecks.h"

#include "app/capture/CaptureFiles.h"
#include "app/capture/CaptureFolder.h"
#include "app/capture/LoopbackCapture.h"
#include "app/capture/LoopbackSource.h"
#include "app/captureview/AudioAppListing.h"
#include "app/selftest/SelfCheckAudio.h"
#include "app/selftest/SelfCheckPlayer.h"
#include "app/selftest/SelfCheckRig.h"
#include "library/AudioFileReader.h"
#include "library/TrackAnalyser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

namespace zizivedi::app
{

namespace
{
// One set of options for the curves compared here: a difference between two curves then comes from
// the audio and not from different gates. Change a gate here and both sides of each comparison
// move together.
TrackAnalyser::Options libraryAnalysis()
{
    TrackAnalyser::Options options;
    options.absoluteGate = loudness::absoluteGateLufs;
    options.relativeGate = loudness::relativeGateLu;
    options.progressSeconds = 0.5;
    return options;
}

std::optional<ReferenceCurve> analyse (const juce::File& file)
{
    return TrackAnalyser::analyseFile (file, libraryAnalysis()).curve;
}

// The note comes from the loopback backend. A session running on another kind of backend fails the
// cast and gives an empty string, so the report line is then left without a note.
juce::String firstPacketNote (CaptureSession& session)
{
    if (auto* source = dynamic_cast<LoopbackSource*> (&session.getBackend()))
        return source->getCapture().firstPacketNote();

    return {};
}

// Answers false when the session's backend isn't a loopback source: there is no capture object to
// inspect, so no warning is raised on such a backend.
bool looksBlocked (CaptureSession& session)
{
    auto* source = dynamic_cast<LoopbackSource*> (&session.getBackend());
    return source != nullptr && captureLooksBlocked (source->getCapture(), 3.0);
}

// Converts a frame count to time, e.g. 441000 frames at 44100 Hz give 10 s. A rate of zero gives 0
// instead of a division by zero. Because 0 can also be a real duration, the checks on kept and
// captured length test the rate separately.
double seconds (int64_t frames, double rate)
{
    return rate > 0.0 ? (double) frames / rate : 0.0;
}

/** Whether the player's last listed entry says it plays. */
bool playerListedAsPlaying()
{
    // Stays false when the player isn't listed, so a missing player and an idle one read the same
    // in the report.
    auto playing = false;

    for (const auto& app : listAudioApps (true))
        if (app.appId.equalsIgnoreCase (testPlayerName))
            playing = app.playing;

    return playing;
}

/** The stereo frames of a reader, a mono source on both channels. */
bool readAll (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& out)
{
    // Buffer sizes are int, so the 64-bit length is checked before the cast below. The limit is
    // 1073741823 frames, a little over six hours at 48 kHz; a longer file is refused instead of
    // being cut.
    if (reader.lengthInSamples < 0 || reader.lengthInSamples > std::numeric_limits<int>::max() / 2)
        return false;

    const auto frames = (int) reader.lengthInSamples;
    out.setSize (2, frames);

    if (! reader.read (&out, 0, frames, 0, true, true))
        return false;

    if (reader.numChannels == 1)
        out.copyFrom (1, 0, out, 0, 0, frames);

    return true;
}

/** The trim check of a stopped capture: it stopped by itself on the silence before the player
    ended, and kept the file's audible part, which it writes as a 24-bit copy. */
bool checkTrim (SelfCheckRig& rig, const juce::File& raw, const juce::File& played, double expected, bool playerExited)
{
    auto& report = rig.report;
    const auto& session = rig.session;
    const auto rate = session.sampleRate();
    const auto reason = session.stopReason.load();
    // Both cut points are read once, so the length check, the report line and the 24-bit copy work
    // from the same two values. keptEnd is exclusive: the kept length is keptEnd - trimStart,
    // without a + 1.
    const auto trimStart = session.trimStart.load(), keptEnd = session.keptEnd.load();

    auto pass = true;
    // The trim run plays 8 s of silence after the source and the session stops after 5 s of it,
    // which leaves about 3 s in which the player is still running. A player that has already
    // exited means that the silence stop came too late, even if the reason is right.
    const auto silenceOk = ! playerExited && reason == (int) CaptureStopReason::silence;
    report.check (pass, silenceOk,
                  "stopped by itself after 5 s of silence, before ZizivediPlayer ended: "
                      + (silenceOk ? juce::String ("yes") : "no (" + CaptureSession::reasonText (reason) + ")"));

    // With trimStart 96000 and keptEnd 9696000 at 48000 Hz, 9600000 frames or 200 s were kept. The
    // expected length was measured on the source at its own rate, so the two are compared in
    // seconds and not in frames.
    const auto kept = seconds (keptEnd - trimStart, rate);
    report.check (pass, rate > 0.0 && std::abs (kept - expected) <= 0.1,
                  "kept " + formatFixed (kept, 3) + " s, expected " + formatFixed (expected, 3) + " s (limit 0.1 s); trimmed "
                      + formatFixed (seconds (trimStart, rate), 3) + " s at the start (2 s of lead-in plus the file's own)");

    const auto copy = raw.getSiblingFile ("capture-kept-24bit.wav");
    auto copyOk = writeKeptRange (raw, copy, trimStart, keptEnd, 24);

    if (copyOk)
    {
        // The copy is opened again to check what reached the disk: 24 bits and exactly the kept
        // number of frames. The reader lives in this block so that the file is closed before it is
        // deleted below.
        const auto copyReader = AudioFileReader::open (copy);
        copyOk = copyReader != nullptr && copyReader->bitsPerSample == 24 && copyReader->lengthInSamples == keptEnd - trimStart;
    }

    report.check (pass, copyOk, "kept audio written as a 24-bit WAV of the kept length");

    copy.deleteFile();
    raw.deleteFile();
    played.deleteFile();
    return rig.conclude (pass);
}

/** The capture check of a stopped capture: its audible part against the file, analysed as the
    library does, with what the tap's rate and a late start alone would change for comparison. */
bool checkAgainstFile (SelfCheckRig& rig, const juce::File& source, const juce::File& raw, const juce::File& played, double sourceSeconds)
{
    auto& report = rig.report;
    juce::AudioBuffer<float> capture;
    double captureRate = 0.0;

    {
        // The inner scope closes the reader before the raw file is deleted further down, since an
        // open file can't be deleted on every platform. The rate is copied out because it is
        // needed after the reader is gone.
        const auto captureReader = AudioFileReader::open (raw);

        if (captureReader == nullptr || captureReader->lengthInSamples < 1 || ! readAll (*captureReader, capture))
            return rig.fail ("FAIL: nothing captured");

        captureRate = captureReader->sampleRate;
    }

    int capFirst = 0, capLast = 0;

    // The threshold of 1.0e-7 is -140 dBFS, far below the -60 dB used for the expected length:
    // here a frame needs only to differ from digital silence. A capture with no such frame has
    // nothing to compare, and the run ends.
    if (! findAudible (capture, 1.0e-7f, capFirst, capLast))
        return rig.fail ("FAIL: the capture is all digital silence (permission denied?)");

    const auto captureFile = raw.getSiblingFile ("capture.wav");
    // capLast is the last audible frame itself, hence the + 1: first 96000 and last 96009 are 10
    // frames. The trimmed file is what gets analysed, so the lead-in doesn't shift the capture
    // against the source.
    writeFloatWav (captureFile, capture, capFirst, capLast - capFirst + 1, captureRate);
    // The whole capture is in memory up to here. It is released before the analyses, which read
    // from the files.
    capture.setSize (0, 0);
    raw.deleteFile();
    played.deleteFile();

    report.add ("Kept " + formatFixed ((double) (capLast - capFirst + 1) / captureRate, 3) + " s after trimming silence; the file is "
                + formatFixed (sourceSeconds, 3) + " s");

    const auto sourceCurve = analyse (source);
    const auto captureCurve = analyse (captureFile);

    if (! sourceCurve.has_value() || ! captureCurve.has_value())
        return rig.fail ("FAIL: analysis failed");

    const auto atTapRate = raw.getSiblingFile ("file-at-tap-rate.wav");
    const auto atTapRateTrimmed = raw.getSiblingFile ("file-at-tap-rate-trimmed.wav");
    std::optional<ReferenceCurve> tapRateCurve;

    if (convertFileToRate (source, captureRate, atTapRate))
    {
        // The converted source is trimmed as the capture was, so both start at their first sound.
        // Without this, silence at the start of the source would shift one against the other and
        // count as an effect of the tap.
        const auto trimmed = trimFileToSound (atTapRate, atTapRateTrimmed);
        report.add ("File at the tap's rate, trimmed: " + formatFixed (trimmed, 3) + " s");
        tapRateCurve = analyse (atTapRateTrimmed);
    }

    atTapRate.deleteFile();
    atTapRateTrimmed.deleteFile();

    std::optional<ReferenceCurve> lateCurve;
    {
        // Skips the first 100 ms of the source, 4410 frames at 44100 Hz, to show how far the
        // medians move from a different starting point alone. The subsection reader is told not to
        // delete its source, so lateReader keeps ownership and has to outlive it.
        const auto lateReader = AudioFileReader::open (source);

        if (lateReader != nullptr)
        {
            const auto start = (juce::int64) (lateReader->sampleRate * 0.1);
            juce::AudioSubsectionReader late (lateReader.get(), start, lateReader->lengthInSamples - start, false);
            lateCurve = TrackAnalyser::analyseReader (late, libraryAnalysis()).curve;
        }
    }

    // The file at the tap's rate is the yardstick of the curve check, so the run fails without it.
    // The late curve is for information and may be missing; its line then says that there is no
    // analysis.
    if (! tapRateCurve.has_value())
        return rig.fail ("FAIL: couldn't convert the file to the tap's rate");

    // The verdict on the curve uses the source converted to the tap's rate. What the change of
    // rate does by itself is therefore reported below but not held against the capture.
    const auto tapEffect = compareCurveMedians (*tapRateCurve, *captureCurve);
    report.add ({});
    report.add ("Curve medians (Stereo, 30 Hz-16 kHz):");
    report.add ("     capture vs file at the tap's rate (the tap's own effect): " + describeMedianDifference (tapEffect));
    report.add ("     capture vs original file: " + describeMedianDifference (compareCurveMedians (*sourceCurve, *captureCurve)));
    report.add ("  of which, without any tap:");
    report.add ("     file at " + juce::String ((int64_t) captureRate)
                + " Hz vs original: " + describeMedianDifference (compareCurveMedians (*sourceCurve, *tapRateCurve)));
    report.add ("     file started 100 ms later vs original: "
                + (lateCurve.has_value() ? describeMedianDifference (compareCurveMedians (*sourceCurve, *lateCurve))
                                         : juce::String ("no analysis")));
    report.add ({});

    auto pass = true;
    // Notes the result and goes on, so one report shows the outcome of each limit. Once pass is
    // false, a later good line can't turn it back.
    const auto checkLine = [&] (bool ok, const juce::String& text)
    {
        report.add ((ok ? "ok  " : "FAIL") + text);
        pass = pass && ok;
    };

    checkLine (tapEffect.maxAbs <= 0.3f, " curve: the tap changes the median by at most " + formatFixed (tapEffect.maxAbs, 3)
                                             + " dB in any 1/24-octave bin (limit 0.3)");

    // Signed as capture minus file: -14.30 LUFS against -14.10 gives -0.20 LU, a capture that is
    // quieter. The limit applies to the absolute value. Loudness and true peak are compared with
    // the original file, not with the converted one.
    const auto integrated = captureCurve->integrated - sourceCurve->integrated;
    checkLine (std::abs (integrated) <= 0.2, " integrated: file " + formatFixed (sourceCurve->integrated, 2) + " LUFS, capture "
                                                 + formatFixed (captureCurve->integrated, 2) + " (difference " + formatFixed (integrated, 3)
                                                 + " LU, limit 0.2)");

    const auto peak = captureCurve->truePeakMax - sourceCurve->truePeakMax;
    checkLine (std::abs (peak) <= 0.3, " true peak max: file " + formatFixed (sourceCurve->truePeakMax, 2) + " dBTP, capture "
                                           + formatFixed (captureCurve->truePeakMax, 2) + " (difference " + formatFixed (peak, 3)
                                           + " dB, limit 0.3)");

    // The loudness range is reported for reading and has no limit, so it can't change the result.
    report.add ("     LRA: file " + formatFixed (sourceCurve->lra, 2) + ", capture " + formatFixed (captureCurve->lra, 2));
    return rig.conclude (pass);
}

/** Writes twenty minutes of the source, repeated, as a 16-bit stereo WAV; the failure's report
    line, or nothing. */
juce::String writeTwentyMinutes (const juce::File& source, const juce::File& target)
{
    const auto reader = AudioFileReader::open (source);

    if (reader == nullptr || reader->lengthInSamples < 1)
        return "FAIL: can't read the source file";

    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (stream->openedOk())
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), reader->sampleRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return "FAIL: can't write the long file";

    // The WAV writer owns the stream once it has been created, so the unique_ptr has to let go
    // here or the stream would be deleted twice. On the failure path above it still holds the
    // stream and frees it.
    stream.release();
    const auto total = (int64_t) (reader->sampleRate * 1200.0);
    juce::AudioBuffer<float> block (2, 65536);
    int64_t written = 0;

    while (written < total)
    {
        const auto position = written % reader->lengthInSamples;
        // A block ends at whichever comes first: its 65536 frames, the twenty minutes, or the end
        // of the source. With a source of 441000 frames, six full blocks reach 393216, the seventh
        // is cut to 47784, and the next starts again at position 0.
        const auto n = (int) std::min<int64_t> ({ 65536, total - written, reader->lengthInSamples - position });
        reader->read (&block, 0, n, position, true, true);

        if (reader->numChannels == 1)
            block.copyFrom (1, 0, block, 0, 0, n);

        writer->writeFromAudioSampleBuffer (block, 0, n);
        written += n;
    }

    // The writer is destroyed on return, which finishes the WAV header and closes the file. The
    // caller can hand the file to the player straight away.
    return {};
}
} // namespace

//==================================================================================================
bool runCaptureAccuracyTest (const juce::File& source, const juce::File& outputFolder, bool muted, bool trimTest)
{
    SelfCheckRig rig (outputFolder);
    auto& report = rig.report;
    report.add ("Zizivedi capture test, " + selfCheckTime());
    report.add ("Source file: " + source.getFullPathName());

    const auto reader = AudioFileReader::open (source);
    juce::AudioBuffer<float> sourceAudio;

    if (reader == nullptr || ! readAll (*reader, sourceAudio))
        return rig.fail ("FAIL: can't read the source file");

    const auto sourceRate = reader->sampleRate;
    const auto sourceFrames = sourceAudio.getNumSamples();
    // The player already has an audio session when the capture is started, so playback may be
    // under way. Two seconds of silence keep the first sound of the source from being missed.
    const auto lead = (int) (2.0 * sourceRate);
    // The trim run needs more silence than the session's 5 s, or the player would end first. The
    // accuracy run ends with the player, so one second is enough.
    const auto tail = (int) ((trimTest ? 8.0 : 1.0) * sourceRate);
    const auto playedFrames = lead + sourceFrames + tail;

    int first = 0, last = 0;
    // 0.001 is -60 dB, the threshold the session is given, so both sides agree on where the sound
    // begins and ends. Both indices are inclusive. A source that stays below the threshold has an
    // expected length of 0.
    const auto expected = findAudible (sourceAudio, 0.001f, first, last) ? (double) (last - first + 1) / sourceRate : 0.0;

    const auto played = outputFolder.getChildFile ("played.wav");
    {
        // The block frees this second copy of the audio before the player and the capture start.
        juce::AudioBuffer<float> signal (2, playedFrames);
        signal.clear();

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, lead, sourceAudio, c, 0, sourceFrames);

        if (! writeFloatWav (played, signal, 0, playedFrames, sourceRate))
            return rig.fail ("FAIL: can't write " + played.getFullPathName());
    }

    // A request to mute is dropped where the platform can't do it, and the report then doesn't
    // claim a muted capture.
    const auto mute = muted && canMuteCapturedApp();

    if (! rig.startPlayer (played, "FAIL: ZizivediPlayer never appeared as an audio process"))
        return false;

    report.add ("Tapping ZizivediPlayer (" + juce::String ((int) rig.app->pids.size()) + " process object(s))"
                + (mute ? ", muted on the speakers" : ""));

    const auto raw = outputFolder.getChildFile ("capture-raw.wav");

    if (! rig.startCapture (mute, selfCheckOptions (trimTest), raw))
        return false;

    auto& session = rig.session;
    const auto rate = session.sampleRate();
    report.add ("Tap format: " + formatPlain (rate) + " Hz");

    juce::Thread::sleep (500);
    report.add (juce::String ("While tapped, the system reports ZizivediPlayer as ") + (playerListedAsPlaying() ? "playing" : "not playing")
                + " (the Capture screen shows the captured app as Playing either way)");

    // A backstop in case the player doesn't exit: playing time plus 15 s. For a source of 180 s in
    // the accuracy run that is 2 + 180 + 1 + 15 = 198 s.
    const auto deadline = millisecondsNow() + ((double) playedFrames / sourceRate + 15.0) * 1000.0;
    std::optional<double> exitTime;
    auto warned = false;

    rig.pump (
        100,
        [&]
        {
            if (millisecondsNow() >= deadline)
                return false;

            if (! exitTime.has_value() && ! rig.player.isRunning())
                exitTime = millisecondsNow();

            // Keeps capturing for half a second after the exit was noticed, so audio still on its
            // way can reach the file.
            return ! (exitTime.has_value() && millisecondsNow() - *exitTime > 500.0);
        },
        [&]
        {
            if (! warned && looksBlocked (session))
            {
                warned = true;
                report.add ("WARNING: only digital silence so far while ZizivediPlayer is playing: audio capture permission may be denied");
            }

            return true;
        });

    // The capture is stopped before the player is killed; the other way round, the kill could be
    // taken for the app quitting. The trim check counts on stop() leaving the reason of a session
    // that has already ended by itself.
    session.stop();
    rig.player.kill();

    const auto reason = session.stopReason.load();
    juce::String stopped;

    // A noticed exit comes first, because the stop() that follows it may be recorded as a stop by
    // the user. Without an exit, that reason points to the deadline.
    if (exitTime.has_value() || reason == (int) CaptureStopReason::appQuit)
        stopped = "ZizivediPlayer exited";
    else if (reason == (int) CaptureStopReason::stoppedByUser)
        stopped = "timed out";
    else
        stopped = CaptureSession::reasonText (reason);

    report.add ("Stopped: " + stopped);
    report.add ("Capture device: " + firstPacketNote (session));
    report.add ("Captured " + formatFixed (seconds (session.framesWritten.load(), rate), 2)
                + " s, gaps: " + juce::String (session.gapCount.load()));

    if (trimTest)
        return checkTrim (rig, raw, played, expected, exitTime.has_value());

    return checkAgainstFile (rig, source, raw, played, (double) sourceFrames / sourceRate);
}

bool runCaptureTest (const juce::File& source, const juce::File& outputFolder, bool audible)
{
    return runCaptureAccuracyTest (source, outputFolder, ! audible, false);
}

bool runCaptureTrimTest (const juce::File& source, const juce::File& outputFolder)
{
    return runCaptureAccuracyTest (source, outputFolder, true, true);
}

//==================================================================================================
bool runCaptureRobustTest (const juce::String& testName, const juce::File& source, const juce::File& outputFolder)
{
    SelfCheckRig rig (outputFolder);
    auto& report = rig.report;
    report.add ("Zizivedi capture robustness test: " + testName + ", " + selfCheckTime());

    const auto isLong = testName == "long", isQuit = testName == "quit";
    juce::File toPlay = source;
    const auto longFile = outputFolder.getChildFile ("twenty-minutes.wav");
    double expectedDuration = 0.0;

    if (isLong)
    {
        // An empty string means success. The long file has to be complete before the player is
        // started on it.
        if (const auto failure = writeTwentyMinutes (source, longFile); failure.isNotEmpty())
            return rig.fail (failure);

        report.add ("Wrote 20 minutes to play");
        toPlay = longFile;
        expectedDuration = 1200.0;
    }
    else if (testName == "diskfull")
    {
        return rig.fail ("FAIL: the diskfull test isn't available yet");
    }
    else if (! isQuit)
    {
        return rig.fail ("FAIL: unknown test " + testName);
    }

    if (! rig.startPlayer (toPlay, "FAIL: ZizivediPlayer never appeared"))
        return false;

    const auto captureFile = outputFolder.getChildFile ("capture.wav");

    if (! rig.startCapture (true, selfCheckOptions (false), captureFile))
        return false;

    auto& session = rig.session;
    auto& player = rig.player;
    const auto rate = session.sampleRate();
    report.add ("Capturing ZizivediPlayer at " + formatPlain (rate) + " Hz into " + captureFile.getFullPathName());

    static double lastProgressMs = 0.0;
    // Elapsed time counts from here, after the capture has started, so the time spent on finding
    // the player isn't included.
    const auto t0 = millisecondsNow();
    std::optional<double> quitTime;
    int64_t baseline = 0;
    double lastResidentMs = t0;

    rig.pump (50, nullptr,
              [&]
              {
                  const auto elapsed = millisecondsNow() - t0;

                  // The source has to last longer than 10 s, or the player may end by itself
                  // before this kill. After it the loop goes on: the session has to notice the
                  // quit and stop on its own, which is what the test measures.
                  if (isQuit && ! quitTime.has_value() && elapsed > 10000.0)
                  {
                      player.kill();
                      quitTime = millisecondsNow();
                  }

                  if (isLong)
                  {
                      if (millisecondsNow() - lastProgressMs > 60000.0)
                      {
                          lastProgressMs = millisecondsNow();
                          report.add ("  " + formatFixed (elapsed / 60000.0, 1) + " min: captured "
                                      + formatFixed (seconds (session.framesWritten.load(), rate) / 60.0, 2) + " min, gaps "
                                      + juce::String (session.gapCount.load()) + ", peak memory "
                                      + formatPlain ((double) peakResidentBytes() / 1048576.0) + " MB");
                      }

                      if (millisecondsNow() - lastResidentMs >= 10000.0)
                      {
                          lastResidentMs = millisecondsNow();
                          report.add ("  " + formatFixed (elapsed / 1000.0, 0) + " s: resident "
                                      + formatPlain ((double) residentBytes() / 1048576.0) + " MB");
                      }

                      // Memory use in the first minute is taken as start-up cost, and the peak
                      // reached by then becomes the baseline. Zero means not taken yet; a run that
                      // ends sooner leaves it at zero and fails the memory check.
                      if (baseline == 0 && elapsed > 60000.0)
                          baseline = peakResidentBytes();

                      // The player isn't asked about during the first 5 s. Once it has ended, half
                      // a second is left for the last audio before the session is stopped.
                      if (elapsed > 5000.0 && ! player.isRunning())
                      {
                          juce::Thread::sleep (500);
                          session.stop();
                          return false;
                      }
                  }

                  // 25 minutes for the twenty-minute file and 2 minutes for the quit test, so a
                  // session that doesn't end can't hold the run for ever.
                  if (elapsed > (isLong ? 1500000.0 : 120000.0))
                  {
                      report.add ("FAIL: the capture never stopped by itself");
                      session.stop();
                      return false;
                  }

                  return true;
              });

    player.kill();
    // Taken before stop(), so the time that call needs isn't counted in the 1.5 s the quit test
    // allows.
    const auto t1 = millisecondsNow();
    session.stop();

    const auto reason = session.stopReason.load();
    const auto captured = seconds (session.framesWritten.load(), rate);
    report.add ("Stopped after " + formatFixed ((t1 - t0) / 1000.0, 1) + " s: " + juce::String (reason) + " "
                + CaptureSession::reasonText (reason) + "; captured " + formatFixed (captured, 2) + " s, gaps "
                + juce::String (session.gapCount.load()));

    auto pass = true;
    // Stays at -1 when the file can't be opened or has no rate, so an unreadable file fails the
    // length check even if nothing was captured.
    double length = -1.0;
    {
        const auto reader = AudioFileReader::open (captureFile);

        if (reader != nullptr && reader->sampleRate > 0.0)
            length = (double) reader->lengthInSamples / reader->sampleRate;
    }

    report.check (pass, length >= 0.0 && std::abs (length - captured) < 0.05,
                  "the temporary file is a readable WAV of the captured length (" + formatFixed (length, 2) + " s)");

    if (isQuit)
    {
        report.check (pass, reason == (int) CaptureStopReason::appQuit, "stopped because the app quit");
        report.check (pass, quitTime.has_value() && t1 - *quitTime < 1500.0,
                      "stopped within 1.5 s of the app quitting (" + formatFixed (quitTime.has_value() ? (t1 - *quitTime) / 1000.0 : 0.0, 2)
                          + " s)");
        report.check (pass, rate > 0.0 && std::abs (captured - 10.0) < 1.0, "kept the 10 s before the quit");
    }

    if (isLong)
    {
        const auto gaps = session.gapCount.load();
        report.check (pass, gaps == 0, "no audio lost (gaps: " + juce::String (gaps) + ")");
        report.check (pass, std::abs (captured - expectedDuration) < 3.0,
                      "captured the whole 20 minutes (" + formatFixed (captured / 60.0, 2) + " min)");
        // Compares peaks, so a short burst counts even if the memory was given back: 180 MB after
        // the first minute and 210 MB now is a growth of 30 MB, which passes. This has to come
        // before the analysis below, whose own memory would otherwise be counted.
        const auto growth = (double) (peakResidentBytes() - baseline) / 1048576.0;
        report.check (pass, baseline > 0 && growth < 50.0,
                      "memory stayed flat after the first minute (peak grew " + formatFixed (growth, 1) + " MB)");

        // Shows that the long capture can be used and not merely opened: it has to give a curve
        // with the options used for the accuracy comparison.
        const auto result = TrackAnalyser::analyseFile (captureFile, libraryAnalysis());
        const auto text = result.curve.has_value() ? formatFixed (result.curve->integrated, 2) + " LUFS integrated"
                                                   : TrackAnalyser::errorText (result.error);
        report.check (pass, result.curve.has_value(), "the 20-minute capture analyses (" + text + ")");
        longFile.deleteFile();
    }

    captureFile.deleteFile();
    return rig.conclude (pass);
}

} // namespace zizivedi::app
