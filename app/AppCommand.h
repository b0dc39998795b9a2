#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

/** The app view's application commands. The window registers them with its command manager,
    which gives them their default keys and menu names. */
enum class AppCommand : juce::CommandID
{
    addAudioFile = 0x2001,
    captureFromApp = 0x2002,
    showLibrary = 0x2003,
    showCapture = 0x2004,
    newFolder = 0x2005,
    settings = 0x2006,
    rename = 0x2007,
    deleteReference = 0x2008,
    showInFileManager = 0x2009,
    exportCurveFile = 0x200A,
    reanalyze = 0x200B,
    replaceAudio = 0x200C,
    find = 0x200D,
    about = 0x200E
};

constexpr juce::CommandID firstAppCommand = (juce::CommandID) AppCommand::addAudioFile;
constexpr juce::CommandID lastAppCommand = (juce::CommandID) AppCommand::about;

} // namespace zizivedi::app
