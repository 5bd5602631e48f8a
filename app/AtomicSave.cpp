#include "app/AtomicSave.h"

#include "app/AppPaths.h"
#include "app/DebugLog.h"
#include "app/MessagePrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>

namespace {

// A file of the profile is private, and so are the folders made for it.
bool saveAtomically(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
                    QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file name."));
    if (permissions)
        AppPaths::makePrivateFolder(QFileInfo(path).absolutePath());
    else
        QDir().mkpath(QFileInfo(path).absolutePath());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Set on the temporary file, so that the content is never readable by others,
    // not even between the write and the rename.
    if (permissions && !file.setPermissions(permissions)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // The save file keeps small writes in its buffer and its commit renames the
    // temporary file even when writing that buffer out fails (a full disk), so
    // the last bytes are pushed out here, where a failure can still cancel.
    if (!file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace

bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return saveAtomically(path, bytes, QFileDevice::Permissions(), error);
}

bool saveUserFileQuietly(const QString& path, const QByteArray& bytes, QString* failure)
{
    QString error;
    // Stored secrets live in the profile too.
    if (saveAtomically(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error))
        return true;
    if (failure) {
        *failure = QCoreApplication::translate("ConfigDocument", "Could not save config file: \n%1").arg(path) +
                   "\n" + error;
    }
    return false;
}

bool saveUserFile(const QString& path, const QByteArray& bytes, SaveFailureReport report)
{
    QString failure;
    if (saveUserFileQuietly(path, bytes, &failure))
        return true;
    reportSaveFailure(failure, report);
    return false;
}

void reportSaveFailure(const QString& message, SaveFailureReport report)
{
    if (report == SaveFailureReport::Prompt) {
        MessagePrompt::warning(nullptr, QString(), message);
        return;
    }
    qWarning("%s", qUtf8Printable(message));
    // Nobody may be watching the log; open it just long enough for this one line.
    setDebugLogEnabled(true);
    writeDebugLog(message.toStdString());
    setDebugLogEnabled(false);
}
