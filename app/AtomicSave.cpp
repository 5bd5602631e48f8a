#include "app/AtomicSave.h"

#include "app/MessagePrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file name."));
    QDir().mkpath(QFileInfo(path).absolutePath());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool saveUserFile(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (saveFileAtomically(path, bytes, &error))
        return true;
    MessagePrompt::warning(nullptr, QString(),
                           QCoreApplication::translate("ConfigDocument", "Could not save config file: \n%1")
                                   .arg(path) + "\n" + error);
    return false;
}
