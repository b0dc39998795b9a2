/*
 * Self-tests that play a WAV through a separate player process and log their progress in a report
 * in the output folder. runCaptureAccuracyTest() surrounds the source with silence before playing
 * it, and two short wrappers choose its muting and trim options. runCaptureRobustTest() chooses
 * what to play by test name and can build a long file by repeating the source. Both then start the
 * player and wait until it is listed as an audio application. A step that fails adds a FAIL line
 * and returns false, and a player that was started is killed before the return.
 */
#include "app/capture/SelfTests.h"

#include "app/capture/AudioApps.h"
#include "app/capture/CaptureFolder.h"
#include "app/capture/LoopbackCapture.h"
#include "app/capture/SelfTestAudio.h"
#include "app/capture/TestPlayer.h"
#include "app/capture/TestReport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

namespace zizivedi::app
{

namespace
{
juce::String now()
{
    return juce::Time::getCurrentTime().toString (true, true, true, false);
}

// Registers the formats on construction, so a local instance can open files at once.
struct Formats : juce::AudioFormatManager
{
    Formats() { registerBasicFormats(); }
};

/** The stereo frames of a reader, a mono source on both channels. */
bool readAll (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& out)
{
    // Half the int range leaves room for the silence that the caller adds to the frame count in
    // int arithmetic.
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
} // namespace

//==================================================================================================
bool runCaptureAccuracyTest (const juce::File& source, const juce::File& outputFolder, bool muted, bool trimTest)
{
    outputFolder.createDirectory();
    TestReport report (outputFolder);
    report.add ("Zizivedi capture test, " + now());
    report.add ("Source file: " + source.getFullPathName());

    Formats formats;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
    juce::AudioBuffer<float> sourceAudio;

    // The reader is null when no registered format can open the file, so it is checked before it
    // is dereferenced.
    if (reader == nullptr || ! readAll (*reader, sourceAudio))
    {
        report.add ("FAIL: can't read the source file");
        return false;
    }

    const auto sourceRate = reader->sampleRate;
    const auto sourceFrames = sourceAudio.getNumSamples();
    const auto lead = (int) (2.0 * sourceRate);
    // At 48000 Hz, a 10 s source of 480000 frames gets 96000 in front and 48000 behind, 624000 in
    // all. The trim test puts 384000 behind, which makes 960000.
    const auto tail = (int) ((trimTest ? 8.0 : 1.0) * sourceRate);
    const auto playedFrames = lead + sourceFrames + tail;

    const auto played = outputFolder.getChildFile ("played.wav");
    {
        // Lives in its own block, so this second copy of the audio is freed before the player
        // starts.
        juce::AudioBuffer<float> signal (2, playedFrames);
        // A new AudioBuffer isn't zeroed; clearing it is what makes the lead and tail silent.
        signal.clear();

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, lead, sourceAudio, c, 0, sourceFrames);

        if (! writeFloatWav (played, signal, 0, playedFrames, sourceRate))
        {
            report.add ("FAIL: can't write " + played.getFullPathName());
            return false;
        }
    }

    // Muting needs both the request and a system that supports it; the report line below states
    // the outcome.
    const auto mute = muted && canMuteCapturedApp();
    juce::ChildProcess player;

    if (! findTestPlayer (player, played))
    {
        report.add ("FAIL: can't start ZizivediPlayer");
        return false;
    }

    std::optional<AudioAppInfo> app;
    waitForAudioApp (app);

    if (! app.has_value())
    {
        // Destroying a ChildProcess doesn't end its process, so without this the player would go
        // on playing after the test.
        player.kill();
        report.add ("FAIL: ZizivediPlayer never appeared as an audio process");
        return false;
    }

    report.add ("Tapping ZizivediPlayer (" + juce::String ((int) app->pids.size()) + " process object(s))"
                + (mute ? ", muted on the speakers" : ""));

    // The capture itself needs the capture session, which is not in this build yet.
    player.kill();
    report.add ("FAIL: the capture session isn't available yet");
    return false;
}

bool runCaptureTest (const juce::File& source, const juce::File& outputFolder, bool audible)
{
    // The sense is reversed here: this function takes audible, the accuracy test takes muted.
    return runCaptureAccuracyTest (source, outputFolder, ! audible, false);
}

bool runCaptureTrimTest (const juce::File& source, const juce::File& outputFolder)
{
    return runCaptureAccuracyTest (source, outputFolder, true, true);
}

//==================================================================================================
bool runCaptureRobustTest (const juce::String& testName, const juce::File& source, const juce::File& outputFolder)
{
    outputFolder.createDirectory();
    TestReport report (outputFolder);
    report.add ("Zizivedi capture robustness test: " + testName + ", " + now());

    const auto isLong = testName == "long", isQuit = testName == "quit";
    // The quit test plays the source as it is; only the long test replaces this with the file it
    // builds.
    juce::File toPlay = source;
    const auto longFile = outputFolder.getChildFile ("twenty-minutes.wav");

    if (isLong)
    {
        Formats formats;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

        // An empty source is refused here because its length is the divisor in the loop below.
        if (reader == nullptr || reader->lengthInSamples < 1)
        {
            report.add ("FAIL: can't read the source file");
            return false;
        }

        // FileOutputStream appends to an existing file, so one left by an earlier run has to go
        // first.
        longFile.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (longFile, 32768);
        std::unique_ptr<juce::AudioFormatWriter> writer;

        // The writer takes over the stream only if it is created. Until then the unique_ptr keeps
        // it, so the failure path below still frees it.
        if (stream->openedOk())
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), reader->sampleRate, 2, 16, {}, 0));

        if (writer == nullptr)
        {
            report.add ("FAIL: can't write the long file");
            return false;
        }

        // The writer owns the stream now; keeping it here as well would delete it twice.
        stream.release();
        // 1200 seconds, which is 52920000 frames at 44100 Hz.
        const auto total = (int64_t) (reader->sampleRate * 1200.0);
        juce::AudioBuffer<float> block (2, 65536);
        int64_t written = 0;

        while (written < total)
        {
            const auto position = written % reader->lengthInSamples;
            // Each piece ends at the block size, the target length or the end of the source,
            // whichever comes first. With a source of 100000 frames, the pieces are 65536, then
            // 34464, then 65536 from the start again.
            const auto n = (int) std::min<int64_t> ({ 65536, total - written, reader->lengthInSamples - position });
            reader->read (&block, 0, n, position, true, true);

            // The file has two channels, so a mono source is copied to the second one.
            if (reader->numChannels == 1)
                block.copyFrom (1, 0, block, 0, 0, n);

            writer->writeFromAudioSampleBuffer (block, 0, n);
            written += n;
        }

        // Deleting the writer completes the WAV header and closes the file, which must happen
        // before the player opens it.
        writer.reset();
        report.add ("Wrote 20 minutes to play");
        toPlay = longFile;
    }
    else if (testName == "diskfull")
    {
        report.add ("FAIL: the diskfull test isn't available yet");
        return false;
    }
    else if (! isQuit)
    {
        // Unknown names are turned away before a player is started, so there is nothing to kill.
        report.add ("FAIL: unknown test " + testName);
        return false;
    }

    juce::ChildProcess player;

    if (! findTestPlayer (player, toPlay))
    {
        report.add ("FAIL: can't start ZizivediPlayer");
        return false;
    }

    std::optional<AudioAppInfo> app;
    // Leaves app empty if the player isn't found, which is how the failure is recognised below.
    waitForAudioApp (app);

    if (! app.has_value())
    {
        player.kill();
        report.add ("FAIL: ZizivediPlayer never appeared");
        return false;
    }

    // The capture itself needs the capture session, which is not in this build yet.
    player.kill();
    report.add ("FAIL: the capture session isn't available yet");
    return false;
}

} // namespace zizivedi::app
