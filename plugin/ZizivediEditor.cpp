#include "plugin/ZizivediEditor.h"

#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "ui/main/MainView.h"

#include <cmath>

namespace zizivedi
{
namespace
{

constexpr double displayTolerance = 1.0e-9;
constexpr float scaleSaveThreshold = 0.01f; // smaller changes are not worth a settings write

juce::Rectangle<int>& workAreaOverride() noexcept
{
    static juce::Rectangle<int> area;
    return area;
}

} // namespace

ZizivediEditor::ZizivediEditor (ZizivediProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processor (owner)
{
    setLookAndFeel (&lookAndFeel);
    processor.setEditorAttached (true);

    mainView = std::make_unique<MainView> (*this);
    mainView->onSizeChanged = [this]
    { setScale (juce::jmin (scale, fittedScale (scale, mainView->preferredWidth(), mainView->preferredHeight(), currentWorkArea()))); };
    mainView->onScaleChanged = [this] { setScale (getLibraryService().getSettings().uiScale); };
    addAndMakeVisible (*mainView);

    setResizable (true, true);
    setWantsKeyboardFocus (true);
    setScale (openingScale());
}

ZizivediEditor::~ZizivediEditor()
{
    if (isTimerRunning())
        timerCallback();

    processor.setEditorAttached (false);
    mainView.reset();
    setLookAndFeel (nullptr);
}

//==================================================================================================
float ZizivediEditor::fittedScale (float stored, int w, int h, juce::Rectangle<int> workArea) noexcept
{
    auto s = juce::jlimit (minScale, maxScale, stored);

    if (w <= 0 || h <= 0 || workArea.isEmpty())
        return s;

    const auto fitsWidth = (float) workArea.getWidth() / (float) w;
    const auto fitsHeight = (float) (workArea.getHeight() - hostFrameAllowance) / (float) h;

    // Rounded sizes of the fitted scale stay within the area.
    const auto fits = std::floor (juce::jmin (fitsWidth, fitsHeight) * 1000.0f) / 1000.0f;
    return juce::jmax (minScale, juce::jmin (s, fits));
}

void ZizivediEditor::setWorkAreaOverride (juce::Rectangle<int> area) noexcept
{
    workAreaOverride() = area;
}

juce::Rectangle<int> ZizivediEditor::currentWorkArea() const
{
    if (! workAreaOverride().isEmpty())
        return workAreaOverride();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = getPeer() != nullptr || isOnDesktop() || getParentComponent() != nullptr
                              ? displays.getDisplayForRect (getScreenBounds())
                              : displays.getPrimaryDisplay();

    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

float ZizivediEditor::openingScale() const
{
    return fittedScale (processor.getLibraryService().getSettings().uiScale, mainView->preferredWidth(), mainView->preferredHeight(),
                        currentWorkArea());
}

void ZizivediEditor::parentHierarchyChanged()
{
    if (fittedOnScreen || mainView == nullptr || getPeer() == nullptr)
        return;

    fittedOnScreen = true;
    const auto fitted = openingScale();

    if (fitted < scale)
        setScale (fitted);
}

void ZizivediEditor::setScale (float s)
{
    scale = juce::jlimit (minScale, maxScale, s);
    const auto w = mainView->preferredWidth();
    const auto h = mainView->preferredHeight();

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) w / (double) h);
        limits->setSizeLimits ((int) std::lround (w * 0.75), (int) std::lround (h * 0.75), 2 * w, 2 * h);
    }

    const juce::ScopedValueSetter<bool> applying (applyingScale, true);
    appliedSize = { (int) std::lround (w * scale), (int) std::lround (h * scale) };
    setSize (appliedSize.getWidth(), appliedSize.getHeight());
    resized();
}

void ZizivediEditor::resized()
{
    if (mainView == nullptr)
        return;

    const auto w = mainView->preferredWidth();
    const auto h = mainView->preferredHeight();

    if (! applyingScale && getLocalBounds() != appliedSize)
    {
        scale = juce::jlimit (minScale, maxScale, (float) getWidth() / (float) w);
        startTimer (scaleSaveDelayMs);
    }

    mainView->setBounds (0, 0, w, h);
    mainView->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) w, (float) getHeight() / (float) h));
}

void ZizivediEditor::timerCallback()
{
    stopTimer();
    auto settings = getLibraryService().getSettings();

    if (std::abs (settings.uiScale - scale) > scaleSaveThreshold)
    {
        settings.uiScale = scale;
        getLibraryService().applySettings (settings);
    }
}

bool ZizivediEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || key.getTextCharacter() != 'b')
        return false;

    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    processor.setListenB (! processor.getListenState().listeningB);
    return true;
}

//==================================================================================================
bool ZizivediEditor::readMeters (MeterReadings& out)
{
    return processor.readMeters (out);
}

const SpectrumSnapshot* ZizivediEditor::takeSpectrumSnapshot()
{
    return processor.getSpectrumWorker().takeSpectrum();
}

const ScopeSnapshot* ZizivediEditor::takeScopeSnapshot()
{
    return processor.getSpectrumWorker().takeScope();
}

ProtectionStatus ZizivediEditor::getProtectionStatus()
{
    ProtectionRecord record;

    if (! processor.readProtection (record))
    {
        record = {};
        record.state = ProtectionStatus::armed;
    }

    ProtectionStatus status;
    status.state = ! processor.isProtectionArmed()             ? ProtectionStatus::disarmed
                   : record.state == ProtectionStatus::tripped ? ProtectionStatus::tripped
                                                               : ProtectionStatus::armed;
    status.limitDb = record.limitDb;
    status.tripPeak = record.tripPeak;
    status.tripPosition = record.tripPosition;
    status.tripTime = record.tripTime;
    status.lookaheadDelay = record.lookaheadSamples;
    status.lookaheadOn = processor.isLookaheadEnabled() ? 1 : 0;
    return status;
}

void ZizivediEditor::setProtectionArmed (bool armed)
{
    processor.setProtectionArmed (armed);
}

void ZizivediEditor::resetProtection()
{
    processor.resetProtection();
}

void ZizivediEditor::setMono (bool mono)
{
    processor.setMono (mono);
}

bool ZizivediEditor::isMono()
{
    return processor.isMono();
}

void ZizivediEditor::resetMeters()
{
    processor.resetMeters();
}

View ZizivediEditor::getView()
{
    return processor.getView();
}

bool ZizivediEditor::displayDefaultsDiffer (const View& a, const View& b)
{
    auto differ = [] (double x, double y) { return ! (std::abs (x - y) <= displayTolerance); };

    if (differ (a.smoothingOctaves, b.smoothingOctaves) || differ (a.tilt, b.tilt) || a.showMixRange != b.showMixRange
        || a.showReferenceMedian != b.showReferenceMedian || a.showDeltaArea != b.showDeltaArea || a.response != b.response
        || a.channel != b.channel || a.vuView != b.vuView || a.combinedBars != b.combinedBars || a.meterScale != b.meterScale
        || a.crossovers.size() != b.crossovers.size())
        return true;

    for (size_t i = 0; i < a.crossovers.size(); ++i)
        if (! (a.crossovers[i] == b.crossovers[i]))
            return true;

    return false;
}

void ZizivediEditor::setView (const View& view)
{
    if (displayDefaultsDiffer (view, processor.getView()))
    {
        auto& service = getLibraryService();
        service.setDisplayDefaults (View::viewToJson (view, service.getSettings().displayDefaults));
    }

    processor.setView (view);
}

LibraryService& ZizivediEditor::getLibraryService()
{
    return processor.getLibraryService();
}

juce::String ZizivediEditor::getReferenceId()
{
    return processor.getReferenceId();
}

juce::String ZizivediEditor::getReferenceName()
{
    return processor.getReferenceName();
}

void ZizivediEditor::setReference (const juce::String& id, const juce::String& name)
{
    processor.setReference (id, name);
}

ListenState ZizivediEditor::getListenState()
{
    return processor.getListenState();
}

void ZizivediEditor::setListenB (bool listenB)
{
    processor.setListenB (listenB);
}

void ZizivediEditor::restartPlayback()
{
    processor.getListenController().restart();
}

void ZizivediEditor::seek (double seconds)
{
    processor.getListenController().seek (seconds);
}

void ZizivediEditor::selectRegion (const juce::String& regionId)
{
    processor.getListenController().selectRegion (regionId);
}

void ZizivediEditor::setRegions (const std::vector<ReferenceCurve::Region>& regions)
{
    processor.getListenController().setRegions (regions);
}

void ZizivediEditor::setSource (const juce::File& audio)
{
    processor.getListenController().setSource (audio);
}

int ZizivediEditor::getSoloBand()
{
    return processor.getSoloBand();
}

void ZizivediEditor::setSoloBand (int band)
{
    processor.setSoloBand (band);
}

void ZizivediEditor::settingsChanged()
{
    processor.refreshProtectionSettings();
}

juce::String ZizivediEditor::hostDescription()
{
    return juce::String (juce::PluginHostType().getHostDescription()) + " ("
           + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType) + ")";
}

} // namespace zizivedi
