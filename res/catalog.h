// The program's resources handed to the framework (framework/resources/resource_catalog.h).
//
// Contract: InstallResources() installs the program's catalog (its string table, dialog
// templates, icon groups and IDS_HELP_TEXT as the help text). Everything that creates a window or
// loads a resource without the application object (tests, tools) calls it first; the
// application object does so when it is made. Calling it again changes nothing.
#pragma once

namespace res {

void InstallResources();

} // namespace res
