#pragma once

#include <QByteArray>
#include <QString>

// Adds one line to "known_hosts" in folder (which ends with a separator),
// creating the file when missing. The file is replaced whole through a new
// file and a rename, so a reader never sees it half written and a failure
// leaves the old file as it was. 0 on success, -1 when the file cannot be read
// or replaced.
int appendKnownHostEntry(const QString& folder, const QByteArray& line);
