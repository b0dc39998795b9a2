#pragma once

#include "app/AppView.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"
#include "ui/common/ChooserMemory.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace zizivedi::test
{

/** What the app view asked of its chooser; the test answers through done. */
struct ChooserRequest
{
    juce::String title;
    juce::File start;
    juce::String pattern;
    int flags = 0;
    FileChooserSeam::Done done;
};

/** An app view without a window on the real service of a sandboxed user, its choosers recorded
    instead of shown. */
struct AppViewOwner
{
    AppViewOwner()
    {
        ChooserMemory::clear();
        service = LibraryService::instance();
        view = std::make_unique<app::AppView> (*service);
        view->setLookAndFeel (&look);
        view->resized();
        view->getChooser().launch = [this] (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags,
                                            FileChooserSeam::Done done) {
            chooser = ChooserRequest { title, start, pattern, flags, std::move (done) };
        };
    }

    ~AppViewOwner()
    {
        view->setLookAndFeel (nullptr);
        view = nullptr;
        service = nullptr;
    }

    const Library& library() const { return service->getLibrary(); }

    /** A stored reference, indexed; returns its curve file. */
    juce::File store (const juce::String& id, const juce::String& name, const juce::String& folder = {},
                      const juce::String& colour = "#E05A5A", const juce::String& sourcePath = "/music/missing.wav")
    {
        auto curve = makeStoredCurve (id, name);
        curve.colour = colour;
        curve.sourcePath = sourcePath;
        const auto file = writeStoredCurve (library().fileFor (name, folder), curve);
        service->rescanLibrary();
        return file;
    }

    /** A 12-second stereo sine WAV made by ffmpeg. */
    juce::File audio (const juce::String& name, double seconds = 12.0)
    {
        const auto file = files.get().getChildFile (name);
        EXPECT_TRUE (makeAudioFile (file, "sine=frequency=997", seconds, 44100, 2)) << file.getFullPathName();
        return file;
    }

    /** Runs the message loop until the view's pending messages (the service's change message) came. */
    void settle() { runLoopFor (50); }

    ServiceSandbox sandbox;
    TempFolder files;
    std::shared_ptr<LibraryService> service;
    ZizivediLookAndFeel look;
    std::unique_ptr<app::AppView> view;
    std::optional<ChooserRequest> chooser;
};

} // namespace zizivedi::test
