#pragma once

#include <QString>

// Where the program's files live. The application folder is the folder of the
// executable and holds the shipped files ("global", the kit folders, "vendors").
// The profiles folder sits beside them when that folder is writable, otherwise in
// the user's data folder; the environment variable ARDVANE_PROFILES overrides both.
namespace AppPaths {

QString applicationFolder();
// Ends with a slash.
QString profilesFolder();

// Creates the folder and its missing parents readable by the user only, as for
// everything of the profile: stored secrets live there. Folders that already
// exist keep their mode. False when the folder is not there afterwards.
bool makePrivateFolder(const QString& path);

// Points the application folder elsewhere (tests with their own shipped files).
// An empty path goes back to the folder of the executable.
void setApplicationFolder(const QString& path);

} // namespace AppPaths
