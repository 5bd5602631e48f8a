/*
 * Turns the journal's records of cut-short saves into questions for the person and carries out the
 * answers. The start-up calls take their records from SaveJournal::clearLeftovers, while offerFor
 * looks up the one record of a path about to be opened. Each record then goes through offer, which
 * lets ask pick the wording and buttons from the record's flags and hands the answer back to
 * SaveJournal. ask and offer must agree on what Discard means, since the same button stands for
 * different actions.
 */
#include "editor/InterruptedSaves.h"

#include "app/SuperApplication.h"
#include "kit/KitPrompts.h"
#include "text/layout/VisibleText.h"
#include "text/storage/SaveJournal.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <memory>

namespace {

// Free functions have no tr() of their own, so the texts are looked up under one fixed context. A
// translation filed under another context is not found, and the English text is shown instead.
QString translated(const char* text)
{
    return QCoreApplication::translate("InterruptedSaves", text);
}

// Where the whole texts are kept, names shown as they are (no control or
// bidirectional character hides what a name holds).
QString keptCopies(const SaveJournal::Record& record)
{
    // Both strings go into a single arg call, which fills the places in one pass: a "%2" inside a
    // file name stays as it is. Chained calls would take it for a place to fill. The questions
    // below are built the same way.
    QString text = QStringLiteral("%1\n\"%2\"")
                       .arg(translated("The whole new text is kept in"),
                            visibleText(QFile::decodeName(record.newCopy)));
    // A record may come without an old copy; the question then names the new one alone.
    if (!record.oldCopy.isEmpty())
        text += QStringLiteral("\n%1\n\"%2\"").arg(translated("and the whole old text in"),
                                                    visibleText(QFile::decodeName(record.oldCopy)));
    return text;
}

// The copies may be the only whole texts left, and the file is not the one
// the save left: nothing is put back, and the copies go only when the
// person says so.
QMessageBox::StandardButton askToDeleteCopies(QWidget* parent, const QString& target, const QString& what,
                                              const SaveJournal::Record& record, const QString& advice)
{
    // Without a Save button offer cannot reach SaveJournal::restore from here. The advice and the
    // fixed text are joined with nothing between them, so advice that is not empty must bring its
    // own line break at the end.
    return KitPrompts::question(
        parent, translated("Save"),
        QStringLiteral("\"%1\"\n%2\n%3\n\n%4%5")
            .arg(target, what, keptCopies(record), advice,
                 translated("Delete Copies: the kept copies are deleted; the file stays as it is.\nCancel: ask "
                            "again next time.")),
        QMessageBox::Discard | QMessageBox::Cancel, {{QMessageBox::Discard, translated("Delete Copies")}});
}

// Picks the question by the record's flags, the first one set deciding. The answer is Discard or
// Cancel for the three flagged cases; Save can be chosen only when no flag is set.
QMessageBox::StandardButton ask(QWidget* parent, const SaveJournal::Record& record, const QString& target)
{
    // Tested before the other flags because offer also looks at copiesAway alone to decide what
    // Discard does. If another question came first, its "Delete Copies" would end in forgetting
    // just the record.
    if (record.copiesAway)
        return KitPrompts::question(
            parent, translated("Save"),
            QStringLiteral("\"%1\"\n%2\n%3\n\n%4")
                .arg(target,
                     translated("The last save of this file was cut short while it wrote over the file, and its "
                                "kept copies cannot be reached where they were: their folder was moved or renamed, "
                                "is on a drive that is not mounted, or the copies were deleted. The file may hold "
                                "the start of the new text over the rest of the old."),
                     keptCopies(record),
                     translated("Open the file where it is now: where the kept copies are beside it, the new text "
                                "can be put back.\nForget: this save is not asked about again; the copies stay "
                                "wherever they are.\nCancel: ask again next time.")),
            QMessageBox::Discard | QMessageBox::Cancel, {{QMessageBox::Discard, translated("Forget")}});
    if (record.nameLost)
        return askToDeleteCopies(
            parent, target,
            translated("The last save of this file was cut short while it wrote over the file, and this name no "
                       "longer names that file: it was removed, moved or replaced since. The file may live on "
                       "under another name, holding the start of the new text over the rest of the old."),
            record, translated("Open the file by its other name to put the new text back there.\n"));
    if (record.changed)
        return askToDeleteCopies(
            parent, target,
            translated("The last save of this file was cut short while it wrote over the file, and the file "
                       "changed after that: it holds neither the new text nor what the cut save left. Nothing is "
                       "put back over it."),
            record, QString());
    // No flag is set: the file is still the one the save left and the copies are in reach, so this
    // question alone offers to put the text back.
    return KitPrompts::question(
        parent, translated("Save"),
        QStringLiteral("\"%1\"\n%2\n%3\n\n%4")
            .arg(target,
                 translated("The last save of this file was cut short while it wrote over the file: the file may "
                            "hold the start of the new text over the rest of the old."),
                 keptCopies(record),
                 translated("Put back: the whole new text replaces the file's.\nKeep: the file stays as it is, and "
                            "the kept copies are removed.\nCancel: ask again next time.")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        {{QMessageBox::Save, translated("Put Back")}, {QMessageBox::Discard, translated("Keep")}});
}

// Asks about one record and acts on the answer. An empty path, as at start-up, means the name kept
// in the record; offerFor gives the name the file is being opened by, which is then both shown and
// restored to.
void offer(QWidget* parent, const SaveJournal::Record& record, const QString& path = QString())
{
    const QString target = visibleText(path.isEmpty() ? QFile::decodeName(record.target) : path);
    const QMessageBox::StandardButton answer = ask(parent, record, target);
    if (answer == QMessageBox::Discard) {
        // Follows the wording of ask: "Forget" promises that the copies stay wherever they are, so
        // only the record goes, while "Delete Copies" and "Keep" promise that they are removed.
        if (record.copiesAway)
            SaveJournal::forgetRecord(record);
        else
            SaveJournal::forget(record);
        return;
    }
    // Any answer but Discard and Save leaves the record and the copies untouched, which is what
    // lets the question come again next time.
    if (answer != QMessageBox::Save)
        return;
    // An empty error means success, which is not reported. A failure is shown with its reason and
    // a single OK button, and the record is not forgotten here.
    const QString error = SaveJournal::restore(record, path);
    if (!error.isEmpty())
        KitPrompts::question(parent, translated("Save"),
                             QStringLiteral("\"%1\"\n%2").arg(target, translated("The text was not put back: %1.")
                                                                          .arg(visibleText(error))),
                             QMessageBox::Ok);
}

} // namespace

namespace InterruptedSaves {

void offerAtStartUp(QWidget* parent)
{
    // The check runs on the calling thread and ends before the first question;
    // offerOnceProfileHeld moves that wait to a worker.
    const QList<SaveJournal::Record> records = SaveJournal::clearLeftovers();
    for (const SaveJournal::Record& record : records)
        offer(parent, record);
}

void offerOnceProfileHeld(SuperApplication* application)
{
    // The slot needs its own connection to undo it, but the handle exists only once connect has
    // returned. The shared holder is captured first and filled afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(application, &SuperApplication::profileHeld, application, [application, connection] {
        // Makes this a one-time job: a later profileHeld would otherwise start a second check and
        // repeat the questions.
        QObject::disconnect(*connection);
        // The check reads each cut save's file and copies to their ends, a
        // while for a huge file: off the GUI thread, which paints the
        // window meanwhile. The questions come once it is done.
        auto records = std::make_shared<QList<SaveJournal::Record>>();
        // The worker alone writes the list and the finished handler reads it only after the
        // worker's function has returned, so no lock is needed. The shared pointer keeps the list
        // alive for both.
        QThread* check = QThread::create([records] { *records = SaveJournal::clearLeftovers(); });
        // With application as the context object the handler runs on that object's thread, where
        // message boxes may be shown. It is connected before start, so a check that ends at once
        // is not missed.
        QObject::connect(check, &QThread::finished, application, [check, records] {
            check->deleteLater();
            for (const SaveJournal::Record& record : qAsConst(*records))
                offer(nullptr, record);
        });
        check->start();
    });
}

void offerFor(QWidget* parent, const QString& path)
{
    // A record with an empty path stands for "no cut save", and the file is then opened without a
    // question.
    const SaveJournal::Record record = SaveJournal::interruptedSaveOf(path);
    if (!record.path.isEmpty())
        offer(parent, record, path);
}

} // namespace InterruptedSaves
