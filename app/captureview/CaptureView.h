#pragma once

#include "analysis/MeterReadings.h"
#include "analysis/SpectralWindows.h"
#include "app/browser/CurvePlot.h"
#include "app/capture/AudioAppInfo.h"
#include "app/capture/CaptureSession.h"
#include "app/capture/PlayerWatcher.h"
#include "app/capture/SongEndDetector.h"
#include "app/captureview/CaptureViewRules.h"
#include "app/captureview/RecordButton.h"
#include "library/LibraryService.h"
#include "ui/common/NewReferenceSheet.h"
#include "ui/common/TipZone.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zizivedi::app
{

/** The app's capture screen: pick an application that plays audio, record it, watch the meters
    and the curve build, and hand the kept audio to the new-reference sheet. Owns the running
    capture's session and player watcher, and deletes the temporary capture files once nothing
    needs them. Message thread, except the copy of the kept audio, which runs on a thread of its
    own and returns through a weak reference. */
class CaptureView : public juce::Component, public juce::TooltipClient, public juce::Timer
{
public:
    using State = CaptureViewState;

    struct AppRow
    {
        AudioAppInfo info;
        juce::Rectangle<int> bounds;

        /** The appId, or the name when that is empty; a program known by its streams alone is
            kept apart from a process of the same executable. */
        juce::String key() const
        {
            const auto id = info.appId.isNotEmpty() ? info.appId : info.name;
            return info.pid <= 0 && ! info.streams.empty() ? "streams of " + id + " / " + info.streamApplication : id;
        }
    };

    CaptureView (LibraryService& service, NewReferenceSheet& sheet);
    ~CaptureView() override;

    /** Called when a capture has been committed to a library job. */
    std::function<void (int jobId)> onCaptureSaved;

    /** Where the app list comes from; listAudioApps by default. */
    std::function<std::vector<AudioAppInfo> (bool includeInactive)> listApps;

    /** Makes each capture's session; one on the system's loopback capture by default. */
    std::function<std::unique_ptr<CaptureSession>()> makeSession;

    /** Puts back what a muted capture left muted, at the first refresh of the list;
        releaseLeftoverMutes by default. */
    std::function<void()> releaseMutes;

    void setState (State newState);
    void toggleRecord();
    void refreshApps();

    State getState() const noexcept { return state; }
    const juce::String& getNotice() const noexcept { return notice; }
    const juce::String& getSelectedKey() const noexcept { return selectedKey; }
    const std::vector<AppRow>& getRows() const noexcept { return rows; }
    const juce::File& getCaptureFolder() const noexcept { return captureFolder; }
    const juce::File& getKeptFile() const noexcept { return keptFile; }
    const std::vector<juce::File>& getKeptFiles() const noexcept { return keptFiles; }
    const CaptureLayout& getLayout() const noexcept { return layout; }
    RecordButton& getRecordButton() noexcept { return recordButton; }
    juce::ToggleButton& getTrimToggle() noexcept { return trimToggle; }
    CaptureSession* getSession() noexcept { return session.get(); }
    const std::shared_ptr<ReferenceCurve>& getLiveCurve() const noexcept { return liveCurve; }

    /** The selected row, or null. */
    const AppRow* selectedApp() const;
    juce::String selectedAppName() const;
    juce::String playerHint (const juce::String& appId) const;

    void mouseUp (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    void timerCallback() override;

private:
    friend struct CaptureViewTestAccess;

    void startCapture();
    void captureStopped();
    void openSaveSheet (const juce::File& kept, NewReferenceSheet::CaptureDetails details);
    void cleanUpKeptFiles();
    juce::Image iconFor (const AudioAppInfo& app);
    void handlePlayerEvent (const PlayerEvent& event);
    void readMeters();
    void takeSnapshot();
    void resetLiveDisplay();

    void paintPicker (juce::Graphics& g);
    void paintMeters (juce::Graphics& g);
    void paintHeader (juce::Graphics& g);
    void paintNotice (juce::Graphics& g);
    void paintCurveArea (juce::Graphics& g);
    static void drawStatusLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> row);
    static constexpr int statusLinesHeight = 32; ///< two 12-px lines, from 2 px above the 18-px row
    bool selectionListed() const;
    int selectedIndexIn (const std::vector<AppRow>& list) const;

    std::vector<TipZone> tipZones;
    LibraryService& service;
    NewReferenceSheet& sheet;
    std::unique_ptr<CaptureSession> session;
    std::unique_ptr<PlayerWatcher> watcher;
    SongEndDetector songEndDetector;
    State state = State::idle;
    std::vector<AppRow> rows;
    std::map<juce::String, juce::Image> iconCache;
    juce::String selectedKey, captureAppName, captureAppId, captureName, notice;
    int selectedPid = 0; ///< which of the rows with selectedKey was picked
    PlayerTarget captureTarget;
    juce::Image captureIcon;
    bool looksBlocked = false, leftoverMutesReleased = false;
    int tick = 0;
    bool slowedWhileMinimised = false; // idle in a minimised window: ticking at 1 Hz
    juce::uint32 iconsMadeSeen = 0;    // AppIconCache::madeCount() at the last listing
    double captureStartMs = 0.0, liveStartMs = 0.0;

    juce::ToggleButton muteToggle { "Mute it on my speakers" };
    juce::ToggleButton trimToggle { "Trim silence at start and end" };
    juce::ToggleButton stopAtEndToggle { "Stop when the track ends" };
    RecordButton recordButton;
    juce::TextButton settingsButton { "Open System Settings" };
    CurvePlot curvePlot;

    MeterReadings meters;
    SpectrumSnapshot snapshot;
    int snapshotVersion = 0;
    std::shared_ptr<ReferenceCurve> liveCurve;
    LevelHolds levelHolds { levelHoldStart, levelHoldStart, levelHoldStart, levelHoldStart };

    juce::File captureFolder, tempFile, keptFile;
    std::vector<juce::File> keptFiles;
    std::vector<int> savedJobs;
    CaptureLayout layout;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CaptureView)
    JUCE_DECLARE_NON_COPYABLE (CaptureView)
};

} // namespace zizivedi::app
