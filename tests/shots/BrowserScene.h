#pragma once

#include "app/browser/LibrarySidebar.h"
#include "app/browser/ReferenceDetail.h"
#include "app/browser/ReferenceList.h"
#include "support/UserFoldersSandbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zizivedi::shots
{

/** The app's library mode at 1240 × 780 (a 52 px header strip, then sidebar, list and detail
    pane wired as the app view wires them) over a real library service on a sandboxed home, with
    the references a scene or benchmark writes. */
class BrowserScene : public juce::Component, public juce::DragAndDropContainer
{
public:
    BrowserScene();
    ~BrowserScene() override;

    /** Writes a synthetic reference (curves, statistics and a loudness series shaped by seed)
        into a folder; call rescan() afterwards. */
    ReferenceCurve& add (const juce::String& id, const juce::String& name, const juce::String& folder, int colourIndex, double lufs,
                         double seconds, juce::Time created, std::uint32_t seed);

    /** Saves the references added since the last call and rescans the library. */
    void rescan();

    /** Shows a collection (and search) and selects a reference, as the app view does. */
    void show (const juce::String& collection, const juce::String& search, const juce::String& selected);

    /** A library of references spread over folders, for the benchmarks. */
    void fillLibrary (int references, int folderCount);

    LibraryService& getService() { return *service; }

    void paint (juce::Graphics&) override;
    void resized() override;

    test::UserFoldersSandbox folders;
    std::shared_ptr<LibraryService> service;
    std::unique_ptr<app::LibrarySidebar> sidebar;
    std::unique_ptr<app::ReferenceList> list;
    std::unique_ptr<app::ReferenceDetail> detail;

private:
    std::vector<std::pair<ReferenceCurve, juce::String>> unsaved;
};

} // namespace zizivedi::shots
