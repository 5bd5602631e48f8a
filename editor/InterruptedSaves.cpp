#include "editor/InterruptedSaves.h"

#include "app/SuperApplication.h"
#include "kit/KitPrompts.h"
#include "text/storage/SaveJournal.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <memory>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("InterruptedSaves", text);
}

// The name is gone, or names another file now: the file written over may
// live on, mixed, under another name, so its copies are the only whole texts
// and no answer here removes them.
QMessageBox::StandardButton askAboutLostName(QWidget* parent, const SaveJournal::Record& record,
                                             const QString& target)
{
    QString text = QStringLiteral("\"%1\"\n%2\n\"%3\"")
                       .arg(target,
                            translated("The last save of this file was cut short while it wrote over the file, and "
                                       "this name no longer names that file: it was removed, moved or replaced "
                                       "since. The file may live on under another name, holding the start of the "
                                       "new text over the rest of the old. The whole new text is kept in"),
                            QFile::decodeName(record.newCopy));
    if (!record.oldCopy.isEmpty())
        text += QStringLiteral("\n%1\n\"%2\"").arg(translated("and the whole old text in"),
                                                    QFile::decodeName(record.oldCopy));
    text += QStringLiteral("\n\n%1").arg(
        translated("Open the file by its other name to put the new text back there.\nPut back: nothing is written "
                   "under this name; you are told where the new text is kept.\nCancel: ask again next time."));
    return KitPrompts::question(parent, translated("Save"), text, QMessageBox::Save | QMessageBox::Cancel,
                                {{QMessageBox::Save, translated("Put Back")}});
}

QMessageBox::StandardButton ask(QWidget* parent, const SaveJournal::Record& record, const QString& target)
{
    if (record.nameLost)
        return askAboutLostName(parent, record, target);
    return KitPrompts::question(
        parent, translated("Save"),
        QStringLiteral("\"%1\"\n%2\n\"%3\"\n\n%4")
            .arg(target,
                 translated("The last save of this file was cut short while it wrote over the file: the file may "
                            "hold the start of the new text over the rest of the old. The whole new text is kept "
                            "in"),
                 QFile::decodeName(record.newCopy),
                 translated("Put back: the whole new text replaces the file's.\nKeep: the file stays as it is, and "
                            "the kept copies are removed.\nCancel: ask again next time.")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        {{QMessageBox::Save, translated("Put Back")}, {QMessageBox::Discard, translated("Keep")}});
}

void offer(QWidget* parent, const SaveJournal::Record& record, const QString& path = QString())
{
    const QString target = path.isEmpty() ? QFile::decodeName(record.target) : path;
    const QMessageBox::StandardButton answer = ask(parent, record, target);
    if (answer == QMessageBox::Discard) {
        SaveJournal::forget(record);
        return;
    }
    if (answer != QMessageBox::Save)
        return;
    const QString error = SaveJournal::restore(record, path);
    if (!error.isEmpty())
        KitPrompts::question(
            parent, translated("Save"),
            QStringLiteral("\"%1\"\n%2").arg(target, translated("The text was not put back: %1.").arg(error)),
            QMessageBox::Ok);
}

} // namespace

namespace InterruptedSaves {

void offerAtStartUp(QWidget* parent)
{
    const QList<SaveJournal::Record> records = SaveJournal::clearLeftovers();
    for (const SaveJournal::Record& record : records)
        offer(parent, record);
}

void offerOnceProfileHeld(SuperApplication* application)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(application, &SuperApplication::profileHeld, application, [application, connection] {
        QObject::disconnect(*connection);
        // Queued: the start-up ends first.
        QTimer::singleShot(0, application, [] { offerAtStartUp(nullptr); });
    });
}

void offerFor(QWidget* parent, const QString& path)
{
    const SaveJournal::Record record = SaveJournal::interruptedSaveOf(path);
    if (!record.path.isEmpty())
        offer(parent, record, path);
}

} // namespace InterruptedSaves
