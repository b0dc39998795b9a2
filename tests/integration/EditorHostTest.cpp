// The plug-in with its editor open in the console VST3 host: a reference in a sandboxed library,
// selected through the session state, played on B while the host plays a mix of known loudness.

#include "library/TourMarks.h"
#include "support/PrivateDisplay.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestSupport.h"
#include "ui/common/UpdateCheck.h"

#include <gtest/gtest.h>

#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef ZIZIVEDI_TEST_VST3_BUNDLE

namespace
{

using namespace zizivedi;
using namespace zizivedi::test;

/** Stereo interleaved floats as the host wrote them. */
struct Stereo
{
    std::vector<float> left, right;
    size_t size() const noexcept { return left.size(); }
};

Stereo readFloats (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* v = static_cast<const float*> (data.getData());
    Stereo s;

    for (size_t i = 0; i + 1 < data.getSize() / sizeof (float); i += 2)
    {
        s.left.push_back (v[i]);
        s.right.push_back (v[i + 1]);
    }

    return s;
}

/** Integrated loudness (LUFS) by libebur128. */
double loudnessOf (const Stereo& s)
{
    struct Deleter
    {
        void operator() (ebur128_state* st) const { ebur128_destroy (&st); }
    };
    std::unique_ptr<ebur128_state, Deleter> meter (ebur128_init (2, 48000, EBUR128_MODE_I));
    std::vector<float> interleaved;

    for (size_t i = 0; i < s.size(); ++i)
    {
        interleaved.push_back (s.left[i]);
        interleaved.push_back (s.right[i]);
    }

    ebur128_add_frames_float (meter.get(), interleaved.data(), s.size());
    double lufs = 0.0;
    ebur128_loudness_global (meter.get(), &lufs);
    return lufs;
}

class EditorInHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return; // see SetUp
#endif
        // The host's plug-in reads this process's sandboxed HOME and XDG folders.
        sandbox = new ServiceSandbox();
        TourMarks().markSeen ("plugin");
        updateCheckMarker().replaceWithText (juce::String (juce::Time::currentTimeMillis())); // no daily check

        if (! haveProgram ("ffmpeg") || ! haveProgram ("xwd") || ! haveProgram ("Xvfb"))
            return;

        audio = new juce::File (sandbox->folders.root().getChildFile ("audio/Pink Reference.wav"));
        juce::String id;
        {
            auto service = LibraryService::instance();
            id = analyseReference (*service, *audio, "anoisesrc=color=pink:amplitude=0.15:seed=11", 30.0);
        }

        // A display of its own, large enough for the window at 1.5 times its size.
        CommandResult result;
        {
            const PrivateDisplay display (2560, 1600);
            result = runCommand ({ ZIZIVEDI_TEST_HOST, ZIZIVEDI_TEST_VST3_BUNDLE, "--editor-listen", id, "--out", out().getFullPathName() },
                                 300000);
        }

        hostOutput = new juce::String (result.output);
        report = new juce::var (result.exitCode == 0 ? juce::JSON::parse (result.output)["editorListen"] : juce::var());
    }

    static void TearDownTestSuite()
    {
        delete report;
        delete hostOutput;
        delete audio;
        delete sandbox;
        report = nullptr;
    }

    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the host plays the editor's session in real time, which a sanitizer build cannot keep up with "
                        "(it runs into the host's 300 s limit)";
#endif
        if (audio == nullptr)
            GTEST_SKIP() << "needs ffmpeg, xwd and Xvfb";

        ASSERT_TRUE (report != nullptr && report->isObject()) << (hostOutput != nullptr ? hostOutput->toStdString() : "");
    }

    static juce::File out()
    {
        return sandbox->folders.root().getChildFile ("host");
    }
    static int value (const char* key)
    {
        return (int) (*report)[key];
    }

    /** The reference's own samples, read from its file. */
    static Stereo referenceSamples()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (*audio));
        Stereo s;

        if (reader == nullptr)
            return s;

        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        s.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        s.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
        return s;
    }

    static inline ServiceSandbox* sandbox = nullptr;
    static inline juce::File* audio = nullptr;
    static inline juce::var* report = nullptr;
    static inline juce::String* hostOutput = nullptr;
};

TEST_F (EditorInHost, BIsTheReferenceDelayedByTheLatencyAtTheMixLevel)
{
    const auto latency = value ("latency");
    EXPECT_EQ (latency, 48); // the 1 ms lookahead of the default settings

    const auto b = readFloats (out().getChildFile ("b.f32"));
    const auto reference = referenceSamples();
    ASSERT_GT (b.size(), 48000u * 2);
    ASSERT_GT (reference.size(), 48000u * 10);

    // B runs on the host's timeline from the first sample the host played: output sample t is
    // reference sample t - latency (t counted from the first block).
    const auto offset = (juce::int64) (*report)["bFrom"] - latency;
    ASSERT_GE (offset, 0);
    ASSERT_LT ((size_t) offset + b.size(), reference.size());

    // The one gain that maps the reference onto the output, and how closely it does.
    double cross = 0.0, power = 0.0;

    for (size_t i = 0; i < b.size(); ++i)
    {
        for (const auto* channel : { &reference.left, &reference.right })
        {
            const auto r = (double) (*channel)[(size_t) offset + i];
            cross += r * (channel == &reference.left ? b.left[i] : b.right[i]);
            power += r * r;
        }
    }

    ASSERT_GT (power, 0.0);
    const auto gain = cross / power;
    double worst = 0.0, peak = 0.0;

    for (size_t i = 0; i < b.size(); ++i)
    {
        worst = std::max (worst, std::abs (b.left[i] - gain * reference.left[(size_t) offset + i]));
        worst = std::max (worst, std::abs (b.right[i] - gain * reference.right[(size_t) offset + i]));
        peak = std::max (peak, (double) std::abs (b.left[i]));
    }

    // Within -60 dB: the level match still settles by a few thousandths of a dB.
    EXPECT_LT (worst, peak * 1.0e-3) << "gain " << gain;

    // Level-matched: B sounds as loud as the mix did.
    const auto mix = readFloats (out().getChildFile ("mix.f32"));
    EXPECT_NEAR (loudnessOf (b), loudnessOf (mix), 0.1);
    EXPECT_NEAR (loudnessOf (mix), -20.0, 0.1); // a 1 kHz sine at -20 dBFS in both channels
}

TEST_F (EditorInHost, BackOnAThePassedMixReturns)
{
    const auto latency = value ("latency");
    const auto a = readFloats (out().getChildFile ("a-again.f32"));
    const auto from = (juce::int64) (*report)["aFrom"];
    ASSERT_GT (a.size(), 0u);
    double worst = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto n = from + (juce::int64) i - latency;
        const auto expected = (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) n / 48000.0));
        worst = std::max (worst, (double) std::abs (a.left[i] - expected));
        worst = std::max (worst, (double) std::abs (a.right[i] - expected));
    }

    EXPECT_EQ (worst, 0.0);
}

TEST_F (EditorInHost, WindowIsTheViewAtScaleOneThenHalfAsLargeAgain)
{
    EXPECT_EQ (value ("editorWidth"), 1220);
    EXPECT_EQ (value ("editorHeight"), 822);
    EXPECT_EQ (value ("scaledWidth"), 1830);
    EXPECT_EQ (value ("scaledHeight"), 1233);

    for (const auto* name : { "editor@1x.png", "editor@1.5x.png" })
    {
        const auto png = out().getChildFile (name);
        ASSERT_TRUE (png.existsAsFile()) << name;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_GE (image.getWidth(), juce::String (name).contains ("1.5") ? 1830 : 1220) << name;

        // The window shows the compare view, not an empty window: the toolbar's logo tile is
        // drawn near the top left, brighter than the background.
        int bright = 0;

        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.35f ? 1 : 0;

        EXPECT_GT (bright, 20) << name;
    }
}

} // namespace

#endif
