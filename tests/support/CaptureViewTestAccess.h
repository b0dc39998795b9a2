/*
 * Puts a capture view into a chosen look by writing its fields directly, then calling the view's
 * own methods where the change must take effect. Some setters only store values, so those should
 * be in place before a call that refreshes the view. The accessors at the end hand out references
 * into the view, valid only while it lives.
 */
#pragma once

#include "app/captureview/CaptureView.h"

namespace zizivedi::app
{

/** Sets what a capture screen shows without a capture, for pictures and drawing checks. */
struct CaptureViewTestAccess
{
    static void setRows (CaptureView& view, std::vector<AudioAppInfo> apps, const juce::String& selectedKey)
    {
        view.rows.clear();

        for (auto& app : apps)
        {
            // Must come before the move in the next line, which takes the contents of app.
            view.iconFor (app);
            view.rows.push_back ({ std::move (app), {} });
        }

        view.selectedKey = selectedKey;
        // Passes the present state again, to run setState once the rows and the selection are in
        // place.
        view.setState (view.state);
    }

    static void setState (CaptureView& view, CaptureView::State state) { view.setState (state); }
    static juce::Image iconOf (CaptureView& view, const juce::String& key)
    {
        // find adds no entry, so asking for an unknown key leaves the cache as it is and gives an
        // invalid image.
        const auto found = view.iconCache.find (key);
        return found == view.iconCache.end() ? juce::Image() : found->second;
    }
    static void setNotice (CaptureView& view, const juce::String& notice)
    {
        view.notice = notice;
        view.resized();
        view.repaint();
    }
    static void setCaptureApp (CaptureView& view, const juce::String& name, const juce::String& appId, const juce::String& captureName)
    {
        view.captureAppName = name;
        view.captureAppId = appId;
        view.captureName = captureName;
    }
    static void setMeters (CaptureView& view, const MeterReadings& meters)
    {
        view.meters = meters;
        updateLevelHolds (view.levelHolds, meters);
    }
    static void setTick (CaptureView& view, int tick) { view.tick = tick; }

    /** Hands a kept file to the sheet as a finished capture does. */
    static void openSaveSheet (CaptureView& view, const juce::File& kept, const NewReferenceSheet::CaptureDetails& details)
    {
        view.keptFile = kept;
        view.openSaveSheet (kept, details);
    }

    /** The snapshot and its curve, as a new analysis snapshot gives them. */
    static void setSnapshot (CaptureView& view, const SpectrumSnapshot& snapshot)
    {
        view.snapshot = snapshot;
        auto curve = std::make_shared<ReferenceCurve>();

        for (int band = 0; band < ReferenceCurve::numBands; ++band)
        {
            // Fills group 0 only: lower, current and upper take places 0, 1 and 2, so current sits
            // where medianCurveDifference reads the median.
            curve->curves[(size_t) ReferenceCurve::curveIndex (0, 0, band)] = snapshot.lower[(size_t) band];
            curve->curves[(size_t) ReferenceCurve::curveIndex (0, 1, band)] = snapshot.current[(size_t) band];
            curve->curves[(size_t) ReferenceCurve::curveIndex (0, 2, band)] = snapshot.upper[(size_t) band];
        }

        view.liveCurve = curve;
        view.curvePlot.setCurves (curve, nullptr, {}, {});
    }

    /** The save sheet opened for a take and discarded at once, as the user's Discard does. */
    static void discardTake (CaptureView& view)
    {
        NewReferenceSheet::CaptureDetails details;
        details.sourceApp = view.captureAppName;
        // The file is only named here, not written.
        openSaveSheet (view, view.captureFolder.getChildFile ("discarded.wav"), details);
        // Calls the handler directly, so it runs before discardTake returns, without a mouse
        // click.
        view.sheet.getCancelButton().onClick();
    }

    static const std::vector<TipZone>& tipZones (const CaptureView& view) { return view.tipZones; }
    static const LevelHolds& levelHolds (const CaptureView& view) { return view.levelHolds; }
    static const std::shared_ptr<ReferenceCurve>& liveCurve (const CaptureView& view) { return view.liveCurve; }
};

} // namespace zizivedi::app
