/*
 * Hands out one process-wide thread through a weak pointer, so the static itself never keeps the
 * thread alive.
 */
#include "analysis/AnalysisThread.h"

namespace zizivedi
{

AnalysisThread::AnalysisThread()
    : juce::TimeSliceThread ("Zizivedi analysis")
{
}

AnalysisThread::~AnalysisThread()
{
    stopThread (stopTimeoutMs);
}

std::shared_ptr<AnalysisThread> AnalysisThread::getShared()
{
    struct Shared
    {
        juce::SpinLock lock;
        std::weak_ptr<AnalysisThread> thread;
    };

    static Shared shared;

    const juce::SpinLock::ScopedLockType lock (shared.lock);

    if (auto existing = shared.thread.lock())
        return existing;

    // Creation stays under the lock, so two simultaneous first callers cannot start two threads.
    auto created = std::make_shared<AnalysisThread>();
    created->startThread (juce::Thread::Priority::low);
    shared.thread = created;
    return created;
}

} // namespace zizivedi
