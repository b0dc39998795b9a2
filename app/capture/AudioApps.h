#pragma once

#include "app/capture/AudioAppInfo.h"
#include "app/capture/CapturePlatform.h"

#include <functional>
#include <vector>

namespace zizivedi::app
{

/** Fills a new entry's appId, name and icon from its root process and its first stream. */
using DescribeAudioApp = std::function<void (AudioAppInfo&, const platform::AudioStream&, const platform::ProcessTable&)>;

/** The applications that play through the sound server now: one entry per application (the
    processes of one executable fold into their topmost same-named ancestor), playing ones first,
    then by name in natural order without regard to case, equal ones by root pid. With
    includeInactive false only playing ones; with it true also the running media players that have
    no stream yet (found by the processes that own their bus names), as not playing. System
    sounds and our own process (and what folds into it) are left out. Each new entry is described
    by describe. Never waits long: without a server it returns an empty list at once, and every
    wait for the server or the bus is bounded. [one thread at a time; the message thread in the app] */
std::vector<AudioAppInfo> listAudioApps (bool includeInactive, const DescribeAudioApp& describe);

class MediaSessions;

/** The processes that own a media player's bus name now, in the bus's order, for the first
    MediaSessions::mostNamesAsked names; empty without a session bus. [any thread] */
std::vector<int> listMediaPlayerProcesses();
std::vector<int> listMediaPlayerProcesses (MediaSessions& sessions);

/** The steps of listAudioApps over given facts: folding, skipping, describing (once per entry)
    and sorting. A player process adds its application (with includeInactive, as not playing, its
    pid as the session process) when no stream did. */
std::vector<AudioAppInfo> buildAudioAppList (const std::vector<platform::AudioStream>& streams, const platform::ProcessTable& processes,
                                             int ownPid, bool includeInactive, const DescribeAudioApp& describe,
                                             const std::vector<int>& playerProcesses = {});

/** The root a process folds to: up through parents that run the same executable (compared
    without regard to case), at most 32 levels. */
int foldToRoot (int pid, const platform::ProcessTable& processes);

/** Playing first, then name (natural order, case ignored); stable, so equal ones keep their order. */
void sortAudioApps (std::vector<AudioAppInfo>& apps);

/** Names an entry as listAudioApps' descriptions do: the root's executable name, the desktop
    entry's Name for it, else the stream's application name, else the executable name. Returns the
    name of the icon to show for it: the desktop entry's Icon, else the stream's icon name. */
juce::String nameAudioApp (AudioAppInfo& app, const platform::AudioStream& stream, const platform::ProcessTable& processes);

} // namespace zizivedi::app
