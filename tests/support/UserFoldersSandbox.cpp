/*
 * Redirects the user's folder variables into a temporary tree through a member whose destruction
 * restores them.
 */
#include "support/UserFoldersSandbox.h"

namespace zizivedi::test
{

UserFoldersSandbox::UserFoldersSandbox (bool withXdgVariables)
{
    home().createDirectory();
    environment.set ("HOME", home().getFullPathName());
    // nullopt unsets the variable. Unlike home, the folders named here are not created.
    environment.set ("XDG_CONFIG_HOME", withXdgVariables ? std::optional<juce::String> (configHome().getFullPathName()) : std::nullopt);
    environment.set ("XDG_DATA_HOME", withXdgVariables ? std::optional<juce::String> (dataHome().getFullPathName()) : std::nullopt);
    environment.set ("XDG_STATE_HOME", withXdgVariables ? std::optional<juce::String> (stateHome().getFullPathName()) : std::nullopt);
}

} // namespace zizivedi::test
