#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace zizivedi::app
{

/** The desktop entries (".desktop" files) in the applications folders of $XDG_DATA_HOME and
    $XDG_DATA_DIRS, looked up by executable name. An entry answers for the file name of its Exec
    program and of TryExec, its own file name without ".desktop" and its StartupWMClass; the
    earlier folder wins. The index is built on first use and rebuilt when the folders change or
    one of them was modified (an entry added or removed). The walk reads regular files only and
    never blocks (a named pipe or a link to a device is passed over), enters each folder once
    however links lead to it, follows links to folders only after the real folders, never enters
    /proc, /sys, /dev or a pseudo file system, goes at most 8 levels down and stops after 50000
    names or 5000 entries in each applications folder. No lock: one thread at a time. */
class DesktopEntries
{
public:
    struct Entry
    {
        juce::String name, icon;
    };

    /** The entry for an executable name (compared exactly, then without regard to case), or
        null. */
    static const Entry* find (const juce::String& executable);

    /** $XDG_DATA_HOME (else ~/.local/share), then each of $XDG_DATA_DIRS (else /usr/local/share
        and /usr/share). */
    static juce::Array<juce::File> dataFolders();

    /** Reads one entry's Name and Icon from the [Desktop Entry] group, and the names it answers
        for. False when it is not an application to show. */
    static bool parse (const juce::String& text, const juce::String& fileName, Entry& entry, juce::StringArray& keys);
};

} // namespace zizivedi::app
