/*
 * Tests the building blocks of a capture self-test: the report text, writing, trimming and
 * converting float WAV files, comparing reference curves, locating and waiting for the player, and
 * the private folder that captures are written to. The audio tests write a known signal with
 * writeFloatWav, pass the file through the function under test and read the result back, so a
 * broken writer or reader fails several of them together. Files go into a temporary folder of the
 * test's own, and the folder tests redirect the cache home before they ask for the capture folder.
 */
#include "app/capture/CaptureFolder.h"
#include "app/selftest/SelfCheckAudio.h"
#include "app/selftest/SelfCheckPlayer.h"
#include "app/selftest/SelfCheckReport.h"

#include "analysis/BandLayout.h"
#include "library/AudioFileReader.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zizivedi;
using namespace zizivedi::app;

namespace
{
// The right channel is the left one negated, so a file with swapped or duplicated channels does
// not compare equal to its source.
juce::AudioBuffer<float> sine (int frames, double hz, double rate, float amplitude)
{
    juce::AudioBuffer<float> b (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
        b.setSample (0, i, v);
        b.setSample (1, i, -v);
    }

    return b;
}

// Registers the formats on construction, so a test can open a file itself and look at bit depth,
// sample type and length, which readStereo does not hand back.
struct Formats : juce::AudioFormatManager
{
    Formats() { registerBasicFormats(); }
};
} // namespace

TEST (TestReport, EveryLineEndsInCrLfAndChecksClearThePassFlag)
{
    test::TempFolder folder;
    SelfCheckReport report (folder.get());
    report.add ("Zizivedi capture test");
    auto pass = true;
    report.check (pass, true, "first");
    EXPECT_TRUE (pass);
    report.check (pass, false, "second");
    EXPECT_FALSE (pass);
    // The flag is sticky: a check that passes after a failed one leaves it false, so one flag can
    // gather a whole run.
    report.check (pass, true, "third");
    EXPECT_FALSE (pass);

    // The raw bytes are compared while the report object still exists, so each line has to be on
    // disk by now, with its CR LF and the padding that makes "ok" as wide as "FAIL".
    juce::MemoryBlock bytes;
    ASSERT_TRUE ((folder / "report.txt").loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "Zizivedi capture test\r\nok   first\r\nFAIL second\r\nok   third\r\n");
}

TEST (TestReport, NumberForms)
{
    EXPECT_EQ (formatFixed (-1.0, 3), "-1.000");
    EXPECT_EQ (formatFixed (0.12345, 2), "0.12");
    EXPECT_EQ (formatPlain (48000.0), "48000");
    EXPECT_EQ (formatPlain (44100.0), "44100");
    // The plain form keeps six significant digits: 32.20984 loses its last digit, and 1000000,
    // which needs seven, turns to exponent form.
    EXPECT_EQ (formatPlain (32.20984), "32.2098");
    EXPECT_EQ (formatPlain (1.0e6), "1e+06");
}

TEST (SelfTestAudio, FloatWavHoldsTheRangeExactly)
{
    test::TempFolder folder;
    Formats formats;
    const auto audio = sine (1000, 1000.0, 48000.0, 0.5f);
    // The arguments are a first frame and a count: frames 100 to 599 are written, and frame 0 of
    // the file is frame 100 of the source.
    ASSERT_TRUE (writeFloatWav (folder / "a.wav", audio, 100, 500, 48000.0));

    juce::AudioBuffer<float> back;
    double rate = 0.0;
    ASSERT_TRUE (readStereo (folder / "a.wav", back, rate));
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder / "a.wav"));
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (back.getNumSamples(), 500);

    // Exact equality is right here because 32-bit floats are stored without conversion. The step
    // of 37 samples the range at varying phases of the 48-frame sine period.
    for (int i = 0; i < 500; i += 37)
        EXPECT_EQ (back.getSample (1, i), audio.getSample (1, 100 + i));

    // The parent folders do not exist and the writer does not create them: it reports failure.
    EXPECT_FALSE (writeFloatWav (folder / "missing/sub/a.wav", audio, 0, 10, 48000.0));
}

TEST (SelfTestAudio, TrimKeepsTheAudiblePart)
{
    test::TempFolder folder;
    Formats formats;
    juce::AudioBuffer<float> audio (2, 48000);
    audio.clear();
    // The first audible sample is on the left and the last on the right, so a trim that looked at
    // one channel would cut at the wrong place.
    audio.setSample (0, 4800, 1.0e-6f);  // first audible frame
    audio.setSample (1, 28799, -0.5f);   // last
    audio.setSample (0, 40000, 1.0e-8f); // below 1e-7
    ASSERT_TRUE (writeFloatWav (folder / "in.wav", audio, 0, 48000, 48000.0));

    // Both ends are kept: 28799 - 4800 + 1 = 24000 frames, returned as 0.5 seconds. Had the sample
    // at 40000 counted, the result would be 35201 frames.
    EXPECT_DOUBLE_EQ (trimFileToSound (folder / "in.wav", folder / "out.wav"), 24000.0 / 48000.0);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder / "out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);

    juce::AudioBuffer<float> silent (2, 100);
    silent.clear();
    ASSERT_TRUE (writeFloatWav (folder / "silent.wav", silent, 0, 100, 48000.0));
    // A file with nothing audible and a file that is not there give the same -1, which cannot be
    // mistaken for a duration.
    EXPECT_EQ (trimFileToSound (folder / "silent.wav", folder / "x.wav"), -1.0);
    EXPECT_EQ (trimFileToSound (folder / "nothing.wav", folder / "x.wav"), -1.0);
}

TEST (SelfTestAudio, ConvertedFileKeepsDurationLevelAndPitch)
{
    test::TempFolder folder;
    const auto rate = 44100.0;
    // One second of audio, so the converted file must have as many frames as its new rate: 44100
    // in, 48000 out.
    ASSERT_TRUE (writeFloatWav (folder / "in.wav", sine (44100, 1000.0, rate, 0.5f), 0, 44100, rate));
    ASSERT_TRUE (convertFileToRate (folder / "in.wav", 48000.0, folder / "out.wav"));

    juce::AudioBuffer<float> out;
    double outRate = 0.0;
    ASSERT_TRUE (readStereo (folder / "out.wav", out, outRate));
    EXPECT_EQ (outRate, 48000.0);
    EXPECT_EQ (out.getNumSamples(), 48000);

    // Away from the edges: a 0.5 sine (RMS 0.35355) with 1000 cycles a second.
    const auto rms = out.getRMSLevel (0, 4800, 38400);
    EXPECT_NEAR (rms, 0.5 / std::sqrt (2.0), 1.0e-3);
    // Sign changes stand in for the pitch: had the samples been copied without resampling, the
    // sine would run at about 1088 Hz and give some 1741 crossings.
    int crossings = 0;

    // Starts one frame into the window because each step also reads the frame before it.
    for (int i = 4801; i < 4800 + 38400; ++i)
        crossings += (out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f);

    EXPECT_NEAR (crossings, 1600, 2); // 0.8 s, two crossings a cycle
    EXPECT_FALSE (convertFileToRate (folder / "none.wav", 48000.0, folder / "x.wav"));
}

// A source in any format the library reads, AAC and MP3 among them, is read as the library reads
// it (gapless): the self-tests take the files a user keeps as references.
TEST (SelfTestAudio, SourcesInTheLibrarysFormatsAreReadAsTheLibraryReadsThem)
{
    // A missing ffmpeg fails the test rather than skipping it.
    ASSERT_TRUE (test::haveProgram ("ffmpeg"));
    test::TempFolder folder;
    const auto rate = 48000.0;
    ASSERT_TRUE (writeFloatWav (folder / "in.wav", sine (48000, 1000.0, rate, 0.5f), 0, 48000, rate));

    for (const auto* name : { "in.m4a", "in.aac", "in.mp3" })
    {
        SCOPED_TRACE (name);
        const auto encoded = folder / name;
        // The file is encoded from the WAV written above, so the level expected below is known.
        // The -y lets ffmpeg overwrite, and -nostdin keeps it from waiting for input.
        const auto made = test::runCommand ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", (folder / "in.wav").getFullPathName(),
                                              "-b:a", "256k", encoded.getFullPathName() });
        ASSERT_EQ (made.exitCode, 0) << made.output;

        juce::AudioBuffer<float> back;
        double backRate = 0.0;
        ASSERT_TRUE (readStereo (encoded, back, backRate));
        // The library's own reader supplies the expected rate and length. Encoders pad their
        // output, so a count fixed in the test could differ from what a gapless reader returns.
        const auto library = AudioFileReader::open (encoded);
        ASSERT_NE (library, nullptr);
        EXPECT_EQ (backRate, library->sampleRate);
        EXPECT_EQ ((juce::int64) back.getNumSamples(), library->lengthInSamples);
        // The tolerance is ten times that of the WAV conversion, since lossy coding changes the
        // samples.
        EXPECT_NEAR (back.getRMSLevel (0, 4800, 38400), 0.5 / std::sqrt (2.0), 0.01);
        EXPECT_TRUE (convertFileToRate (encoded, 44100.0, folder / "converted.wav"));
    }
}

TEST (SelfTestAudio, MedianComparisonOverTheBandsFrom30HzTo16kHz)
{
    // Group 0, curve 1 is the one compared. Both sides start at -20 dB there, so a difference
    // found later comes from the bands changed on purpose.
    ReferenceCurve a, b;

    for (int i = 0; i < ReferenceCurve::numBands; ++i)
    {
        a.curves[(size_t) ReferenceCurve::curveIndex (0, 1, i)] = -20.0f;
        b.curves[(size_t) ReferenceCurve::curveIndex (0, 1, i)] = -20.0f;
        b.curves[(size_t) ReferenceCurve::curveIndex (1, 1, i)] = 50.0f; // other groups are not compared
    }

    // The loop leaves lowBand at the last band below 30 Hz and highBand at the first above 16 kHz.
    // They are the nearest excluded neighbours, so a limit that is off by one band shows.
    int lowBand = -1, inBand = -1, highBand = -1;

    for (int i = 0; i < ReferenceCurve::numBands; ++i)
    {
        const auto hz = BandLayout::centreHz (i);
        if (hz < 30.0)
            lowBand = i;
        if (inBand < 0 && hz > 1000.0)
            inBand = i;
        if (highBand < 0 && hz > 16000.0)
            highBand = i;
    }

    ASSERT_GE (lowBand, 0);
    ASSERT_GE (highBand, 0);
    // The difference is b minus a: -21.5 - -20 = -1.5 dB. Its size is the maximum, and its sign
    // survives in the mean.
    b.curves[(size_t) ReferenceCurve::curveIndex (0, 1, inBand)] = -21.5f;
    const auto displayed = compareCurveMedians (a, b).maxAbsDisplayed;
    EXPECT_GT (displayed, 0.0f);
    EXPECT_LT (displayed, 1.5f); // one 1/24-octave band spreads thin at 1/3 octave

    b.curves[(size_t) ReferenceCurve::curveIndex (0, 1, lowBand)] = 0.0f;  // outside: ignored
    b.curves[(size_t) ReferenceCurve::curveIndex (0, 1, highBand)] = 0.0f; // outside: ignored

    // The limits are inclusive at both ends. The mean divides by this count, so a single band at
    // -1.5 dB gives -1.5 / counted.
    int counted = 0;
    for (int i = 0; i < ReferenceCurve::numBands; ++i)
        counted += BandLayout::centreHz (i) >= 30.0 && BandLayout::centreHz (i) <= 16000.0;

    const auto d = compareCurveMedians (a, b);
    EXPECT_FLOAT_EQ (d.maxAbs, 1.5f);
    EXPECT_DOUBLE_EQ (d.atHz, BandLayout::centreHz (inBand));
    EXPECT_NEAR (d.mean, -1.5 / counted, 1.0e-6);

    // The fields in order are the maximum, the mean, the displayed maximum and the frequency,
    // which is not the order in which the text prints them.
    EXPECT_EQ (describeMedianDifference ({ 0.1234f, -0.01f, 0.05f, 1000.0 }),
               "max 0.123 dB at 1000 Hz, mean -0.010 dB; as displayed (1/3 octave) max 0.050 dB");

    // With no difference anywhere, no band is named and the frequency stays 0.
    const auto same = compareCurveMedians (a, a);
    EXPECT_EQ (same.maxAbs, 0.0f);
    EXPECT_EQ (same.atHz, 0.0);
}

TEST (TestPlayer, FoundBesideTheAppOrInTheBuildTree)
{
    test::TempFolder folder;
    // The build tree has one artefacts folder per program with the configuration below it, so the
    // search has to go up from the app and down again into the same configuration.
    const auto app = folder / "build/ZizivediApp_artefacts/Release/Zizivedi App";
    ASSERT_TRUE (app.create());
    EXPECT_EQ (findTestPlayerProgram (app), juce::File());

    const auto inTree = folder / "build/ZizivediPlayer_artefacts/Release/ZizivediPlayer";
    ASSERT_TRUE (inTree.create());
    EXPECT_EQ (findTestPlayerProgram (app), inTree);

    // From here both places are occupied, which shows the precedence: the neighbour of the app
    // wins once it is a regular file. The files are empty, so being present is enough to be found.
    const auto beside = app.getSiblingFile ("ZizivediPlayer");
    ASSERT_TRUE (beside.createDirectory()); // a folder is no program
    EXPECT_EQ (findTestPlayerProgram (app), inTree);
    ASSERT_TRUE (beside.deleteRecursively() && beside.create());
    EXPECT_EQ (findTestPlayerProgram (app), beside);
}

TEST (TestPlayer, WaitTakesTheFirstEntryOfThePlayerIgnoringCase)
{
    int calls = 0;
    // Stands in for the system's list of audio applications. Two calls show only another program;
    // the third adds two entries for the player that differ in case and pid.
    const auto lister = [&] (bool includeInactive)
    {
        EXPECT_TRUE (includeInactive);
        std::vector<AudioAppInfo> apps (1);
        apps[0].appId = "firefox";

        if (++calls >= 3)
        {
            apps.resize (3);
            apps[1].appId = "zizivediplayer";
            apps[1].pid = 11;
            apps[2].appId = "ZizivediPlayer";
            apps[2].pid = 12;
        }

        return apps;
    };

    std::optional<AudioAppInfo> found;
    waitForAudioApp (found, lister);
    ASSERT_TRUE (found.has_value());
    // Pid 11 is the earlier entry, spelled in lower case; an exact match of the name would have
    // picked 12.
    EXPECT_EQ (found->pid, 11);
    EXPECT_EQ (calls, 3);
}

TEST (CaptureFolder, PrivateFolderUnderTheCacheHome)
{
    test::TempFolder home;
    test::ScopedEnvironment env;
    // Must come before captureFolder(), which derives its path from this variable; otherwise the
    // test would work in the user's real cache.
    env.set ("XDG_CACHE_HOME", (home / "cache").getFullPathName());
    const auto folder = captureFolder();
    EXPECT_EQ (folder, home / "cache/Vantrell/Zizivedi/Capture");

    ASSERT_TRUE (prepareCaptureFolder (folder));
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: all for the owner, none for
    // group and others.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // The function creates the file as well as choosing the name, which is why the second call
    // finds "capture.wav" taken.
    const auto first = createUniqueFile (folder, "capture", ".wav");
    const auto second = createUniqueFile (folder, "capture", ".wav");
    EXPECT_EQ (first.getFileName(), "capture.wav");
    EXPECT_EQ (second.getFileName(), "capture (2).wav");

    // A link planted under the next name is not followed or written through.
    const auto victim = home / "victim.txt";
    ASSERT_TRUE (victim.replaceWithText ("keep"));
    ASSERT_TRUE (victim.createSymbolicLink (folder.getChildFile ("capture (3).wav"), false));
    const auto third = createUniqueFile (folder, "capture", ".wav");
    EXPECT_EQ (third.getFileName(), "capture (4).wav");
    EXPECT_EQ (victim.loadFileAsString(), "keep");

    // Removal deletes the link inside the folder, not the file it points to, as the check on its
    // target shows.
    ASSERT_TRUE (removeCaptureFolder (folder));
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (removeCaptureFolder (folder)); // nothing left to remove
}

TEST (CaptureFolder, LinksAndOpenFoldersAreNeitherUsedNorDeleted)
{
    test::TempFolder home;
    test::ScopedEnvironment env;
    env.set ("XDG_CACHE_HOME", (home / "cache").getFullPathName());
    const auto folder = captureFolder();
    const auto elsewhere = home / "elsewhere";
    ASSERT_TRUE (elsewhere.createDirectory() && elsewhere.getChildFile ("precious.wav").create());
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    // Here the capture folder's own path is the link. Preparing it would put captures elsewhere,
    // and removing it could delete the file there, so both must refuse.
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder, false));

    EXPECT_FALSE (isPrivateFolder (folder));
    EXPECT_FALSE (prepareCaptureFolder (folder));
    EXPECT_FALSE (removeCaptureFolder (folder));
    EXPECT_TRUE (elsewhere.getChildFile ("precious.wav").existsAsFile());

    // Deletes just the link, which makes room for a real folder at the same path.
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (folder.createDirectory());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_FALSE (isPrivateFolder (folder)); // open to others: narrowed before use
    EXPECT_TRUE (prepareCaptureFolder (folder));
    EXPECT_TRUE (isPrivateFolder (folder));
}

TEST (CaptureFolder, PeakResidentSetIsRead)
{
    const auto resident = residentBytes(); // first: the set can grow between the two reads
    const auto peak = peakResidentBytes();
    // The floor is 1 MiB, so a zero from a read that failed does not pass.
    EXPECT_GT (peak, 1 << 20);
    EXPECT_GE (peak, resident);
}
