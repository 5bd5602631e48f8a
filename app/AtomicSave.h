#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content so that a crash, a full disk or a read-only folder
// never leaves it half written: the bytes go to a temporary file beside it,
// which takes the file's name only when every write succeeded. On failure the
// old file is untouched and the error text says why.
bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// How a failed write of a profile file reaches the user. At quit nobody may be
// left to answer a box, so the failure is logged instead.
enum class SaveFailureReport { Prompt, Log };

// The same for a file of the user's profile (settings, histories): the file is
// readable by the user only, and a failure is reported, since what they changed
// would otherwise be lost unseen.
bool saveUserFile(const QString& path, const QByteArray& bytes, SaveFailureReport report = SaveFailureReport::Prompt);
// The same without the report: the message for the user goes to failure.
// Callers that hold a lock report once they have released it.
bool saveUserFileQuietly(const QString& path, const QByteArray& bytes, QString* failure);

// Shows a box, or writes the message to stderr and the diagnostic log.
void reportSaveFailure(const QString& message, SaveFailureReport report);
