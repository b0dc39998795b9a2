#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace zizivedi::test
{

/** Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_STATE_HOME at folders inside a temporary folder for its
    lifetime and restores the previous values afterwards, so a test never touches the user's own
    settings, music folder, logs or trash. With withXdgVariables false the XDG variables are unset,
    so the defaults below HOME apply. */
class UserFoldersSandbox
{
public:
    explicit UserFoldersSandbox (bool withXdgVariables = true);

    juce::File home() const { return temp.get().getChildFile ("home"); }
    juce::File configHome() const { return temp.get().getChildFile ("config"); }
    juce::File dataHome() const { return temp.get().getChildFile ("data"); }
    juce::File stateHome() const { return temp.get().getChildFile ("state"); }
    juce::File root() const { return temp.get(); }
    juce::File operator/ (const juce::String& name) const { return temp.get().getChildFile (name); }

private:
    TempFolder temp;
    ScopedEnvironment environment;
    JUCE_DECLARE_NON_COPYABLE (UserFoldersSandbox)
};

} // namespace zizivedi::test
