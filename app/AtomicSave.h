#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content so that a crash, a full disk or a read-only folder
// never leaves it half written: the bytes go to a temporary file beside it,
// which takes the file's name only when every write succeeded. On failure the
// old file is untouched and the error text says why.
bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same for a file of the user's profile (settings, histories): a failure is
// also shown to the user, since what they changed would otherwise be lost unseen.
bool saveUserFile(const QString& path, const QByteArray& bytes);
