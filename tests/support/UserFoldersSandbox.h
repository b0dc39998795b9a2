#pragma once

#include "support/TestSupport.h"

#include <map>
#include <optional>
#include <string>

namespace zizivedi::test
{

/** Points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME at folders inside a temporary folder for its
    lifetime and restores the previous values afterwards, so a test never touches the user's own
    settings, music folder or trash. With withXdgVariables false the two XDG variables are unset,
    so the defaults below HOME apply. */
class UserFoldersSandbox
{
public:
    explicit UserFoldersSandbox (bool withXdgVariables = true);
    ~UserFoldersSandbox();

    juce::File home() const { return temp.get().getChildFile ("home"); }
    juce::File configHome() const { return temp.get().getChildFile ("config"); }
    juce::File dataHome() const { return temp.get().getChildFile ("data"); }
    juce::File root() const { return temp.get(); }
    juce::File operator/ (const juce::String& name) const { return temp.get().getChildFile (name); }

private:
    void set (const char* name, const std::optional<juce::String>& value);

    TempFolder temp;
    std::map<std::string, std::optional<std::string>> saved;
    JUCE_DECLARE_NON_COPYABLE (UserFoldersSandbox)
};

} // namespace zizivedi::test
