#pragma once

#include "app/capture/CaptureSession.h"
#include "app/selftest/SelfCheckReport.h"

#include <functional>
#include <optional>

namespace zizivedi::app
{

/** The steps every capture self-check takes, in its report: start the helper player on a file,
    find it among the applications, capture it with a session, pump while the capture runs. A step
    that fails reports why, kills the player and returns false; the check then returns at once. */
class SelfCheckRig
{
public:
    /** Creates the output folder, where the report is written. */
    explicit SelfCheckRig (const juce::File& outputFolder);

    /** Starts the helper player on toPlay and waits until it has an audio session. When it
        never appears, notFoundLine is the line reported. */
    bool startPlayer (const juce::File& toPlay, const juce::String& notFoundLine);

    /** Captures the player into file with the options, muted on the speakers when muted. */
    bool startCapture (bool muted, const CaptureOptions& options, const juce::File& file);

    /** While the capture runs: beforeWait, a wait of intervalMs, afterWait. Either step (when
        given) ends the pumping by returning false. */
    void pump (int intervalMs, const std::function<bool()>& beforeWait, const std::function<bool()>& afterWait);

    /** Reports line; false. */
    bool fail (const juce::String& line);

    /** Reports "PASS" or "FAIL" as the last line; pass. */
    bool conclude (bool pass);

    bool isCapturing() const { return session.state.load() == CaptureSession::running; }

    SelfCheckReport report;
    juce::ChildProcess player;
    std::optional<AudioAppInfo> app; ///< the player, once found
    CaptureSession session;

private:
    JUCE_DECLARE_NON_COPYABLE (SelfCheckRig)
};

/** The capture options of the self-checks: -60 dB threshold, 5 s of silence; the silence trimmed
    and the capture stopped at the track's end when stopOnSilence. */
CaptureOptions selfCheckOptions (bool stopOnSilence);

/** The current time in the reports' form. */
juce::String selfCheckTime();

/** The high-resolution millisecond counter. */
double millisecondsNow();

} // namespace zizivedi::app
