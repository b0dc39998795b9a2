#pragma once

#include "library/LibraryService.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace zizivedi::test
{

/** Analyses a generated file into the processor's library; returns the new reference's id. With a
    capture application the reference is stored as a capture of it, its audio not kept. */
inline juce::String analyseReference (LibraryService& service, const juce::File& file, const juce::String& source, double seconds,
                                      const juce::String& captureApp = {})
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (makeAudioFile (file, source, seconds, 48000, 2));

    const auto job = service.startAnalysis (file);
    LibraryService::Commit commit;
    commit.title = file.getFileNameWithoutExtension();
    commit.captureApp = captureApp;
    service.requestCommit (job, commit);

    std::optional<LibraryService::JobInfo> info;
    runLoopUntil (
        [&]
        {
            info = service.jobInfo (job);
            return ! info || info->committed || info->error.isNotEmpty();
        },
        180000);
    EXPECT_TRUE (info && info->committed) << (info ? info->error : juce::String ("gone"));
    return info ? info->referenceId : juce::String();
}

} // namespace zizivedi::test
