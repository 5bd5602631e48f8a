#pragma once

#include <QByteArray>
#include <QString>

// Removes the first line of "known_hosts" in folder (which ends with a
// separator) whose host field, the text before its first space, equals host
// exactly. The file is replaced whole through a new file and a rename, so a
// failure half-way leaves the old file as it was. 0 on success, -1 when the
// file cannot be read or replaced.
int removeKnownHostEntry(const QString& folder, const QByteArray& host);
