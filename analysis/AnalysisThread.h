#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zizivedi
{

/** The process-wide background thread ("Zizivedi analysis") on which the spectrum workers of all
    plug-in instances take turns. Obtained through getShared(); the last owner to let go stops it
    (waiting up to 2 s for a running slice) and deletes it. */
struct AnalysisThread : public juce::TimeSliceThread
{
    static constexpr int stopTimeoutMs = 2000;

    AnalysisThread();
    ~AnalysisThread() override;

    /** The running shared thread, created and started at low priority when no one holds it.
        Any thread. */
    static std::shared_ptr<AnalysisThread> getShared();

    JUCE_DECLARE_NON_COPYABLE (AnalysisThread)
};

} // namespace zizivedi
