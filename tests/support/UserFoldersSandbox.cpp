#include "support/UserFoldersSandbox.h"

#include <cstdlib>

namespace zizivedi::test
{

UserFoldersSandbox::UserFoldersSandbox (bool withXdgVariables)
{
    home().createDirectory();
    set ("HOME", home().getFullPathName());
    set ("XDG_CONFIG_HOME", withXdgVariables ? std::optional<juce::String> (configHome().getFullPathName()) : std::nullopt);
    set ("XDG_DATA_HOME", withXdgVariables ? std::optional<juce::String> (dataHome().getFullPathName()) : std::nullopt);
}

UserFoldersSandbox::~UserFoldersSandbox()
{
    for (const auto& [name, value] : saved)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
}

void UserFoldersSandbox::set (const char* name, const std::optional<juce::String>& value)
{
    if (saved.find (name) == saved.end())
    {
        const auto* old = std::getenv (name);
        saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
    }

    if (value)
        ::setenv (name, value->toRawUTF8(), 1);
    else
        ::unsetenv (name);
}

} // namespace zizivedi::test
