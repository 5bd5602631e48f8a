/*
 * Asks for the settings of a user log and hands the answer on in two ways. accept() saves the four
 * settings to the live session and to the session store, while the handler connected in
 * installLogDialog() turns the same fields into a LogChoice for the waiting callback. Saving comes
 * before QDialog::accept(), which emits finished, so the settings are already stored when the
 * callback runs. Cancelling runs the callback too, with the choice marked as not accepted.
 */
#include "dialogs/session/LogDialog.h"

#include "app/Tovik.h"
#include "dialogs/session/LogFileHelp.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalWidget.h"
#include "widgets/PathEdit.h"

#include <json/value.h>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

LogDialog::LogDialog(SuperSession* session, QWidget* parent)
    : QDialog(parent)
    , session_(session)
{
    setWindowTitle(tr("Log Dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void LogDialog::createWidgets()
{
    // These defaults show only when there is no session; with one, its own options replace all
    // four, even where they are empty.
    QString file = QLatin1String(LogFileHelp::defaultFileName);
    QString pattern = QLatin1String(LogFileHelp::defaultPattern);
    int option = Tovik::eLogOverwrite;
    int type = Tovik::eLogPrintable;
    if (session_) {
        file = session_->option("session.userLogFilePath").toString();
        pattern = session_->option("session.userLogPattern").toString();
        option = session_->option("session.userLogOption").toInt();
        type = session_->option("session.userLogType").toInt();
    }

    fileEdit_ = new PathEdit(true, QString(), this);
    fileEdit_->setText(file);
    fileEdit_->setToolTip(LogFileHelp::fileNameToolTip());
    patternEdit_ = new QLineEdit(pattern, this);
    patternEdit_->setToolTip(LogFileHelp::patternToolTip());
    printable_ = new QRadioButton(tr("&Printable output"), this);
    everything_ = new QRadioButton(tr("&All session output"), this);
    append_ = new QRadioButton(tr("&Append log file"), this);
    overwrite_ = new QRadioButton(tr("&Overwrite log file"), this);
    // All four buttons share one parent, so without separate groups ticking a type would clear the
    // option. In the tests below, a stored type other than everything ticks printable, and an
    // option other than append ticks overwrite.
    auto* typeGroup = new QButtonGroup(this);
    typeGroup->addButton(printable_);
    typeGroup->addButton(everything_);
    auto* optionGroup = new QButtonGroup(this);
    optionGroup->addButton(overwrite_);
    optionGroup->addButton(append_);
    (type == Tovik::eLogEverything ? everything_ : printable_)->setChecked(true);
    (option == Tovik::eLogAppend ? append_ : overwrite_)->setChecked(true);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(printable_);
    typeRow->addWidget(everything_);
    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(overwrite_);
    optionRow->addWidget(append_);
    auto* layout = new QFormLayout(this);
    layout->setLabelAlignment(Qt::AlignRight);
    layout->addRow(tr("Log &file:"), fileEdit_);
    layout->addRow(tr("Log &pattern:"), patternEdit_);
    layout->addRow(tr("Log type:"), typeRow);
    layout->addRow(tr("Log option:"), optionRow);
    layout->addRow(buttonBox_);
    fileEdit_->setFocus();
}

void LogDialog::connectSignals()
{
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &LogDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fileEdit_, &PathEdit::browseButtonClicked, this, [this] { browseLogFile(); });
    connect(fileEdit_, &QLineEdit::textChanged, this, [this] { updateAcceptButton(); });
    connect(patternEdit_, &QLineEdit::textChanged, this, [this] { updateAcceptButton(); });
}

void LogDialog::updateAcceptButton()
{
    // The texts are not trimmed, so a field of blanks counts as filled.
    buttonBox_->button(QDialogButtonBox::Ok)
        ->setEnabled(!fileEdit_->text().isEmpty() && !patternEdit_->text().isEmpty());
}

void LogDialog::browseLogFile()
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    // Serves only as the fallback for a typed path whose folder does not exist; it is empty when
    // there is no store.
    const QString logs = store ? store->userFilePath(QStringLiteral("/logs/")) : QString();
    fileEdit_->browseFile(QFileDialog::AcceptSave, LogFileHelp::proposedPath(fileEdit_->text(), logs),
                          tr(LogFileHelp::fileFilter));
}

QString LogDialog::logFilePath() const { return fileEdit_->text(); }
QString LogDialog::logPattern() const { return patternEdit_->text(); }
// One button of each pair is ticked from the start and the groups keep it so, which makes testing
// a single button enough.
int LogDialog::logOption() const { return overwrite_->isChecked() ? Tovik::eLogOverwrite : Tovik::eLogAppend; }
int LogDialog::logType() const { return printable_->isChecked() ? Tovik::eLogPrintable : Tovik::eLogEverything; }

void LogDialog::accept()
{
    // Settings are kept only when the parent is a terminal widget. With another parent, or with an
    // empty field, nothing is saved but the dialog still closes as accepted, so the handler in
    // installLogDialog() has to test the fields itself.
    auto* terminal = dynamic_cast<TerminalWidget*>(parentWidget());
    const QString file = logFilePath();
    const QString pattern = logPattern();
    if (terminal && !file.isEmpty() && !pattern.isEmpty()) {
        const int option = append_->isChecked() ? Tovik::eLogAppend : Tovik::eLogOverwrite;
        const int type = everything_->isChecked() ? Tovik::eLogEverything : Tovik::eLogPrintable;
        // A QPointer turns null when its object is destroyed, so a session that ended while the
        // dialog was open is skipped.
        if (session_) {
            session_->setOption("session.userLogFilePath", file);
            session_->setOption("session.userLogPattern", pattern);
            session_->setOption("session.userLogOption", option);
            session_->setOption("session.userLogType", type);
        }
        if (CTerminalConfig* store = SessionConnector::sessionStore()) {
            // The id comes from the terminal and not from the session, so the stored copy can be
            // written after the session is gone.
            const QString uuid = terminal->sessionUuid();
            store->setSessionValue(uuid, "session.userLogFilePath", Json::Value(file.toStdString()));
            store->setSessionValue(uuid, "session.userLogPattern", Json::Value(pattern.toStdString()));
            store->setSessionValue(uuid, "session.userLogOption", Json::Value(option));
            store->setSessionValue(uuid, "session.userLogType", Json::Value(type));
        }
    }
    QDialog::accept();
}

void installLogDialog()
{
    TerminalServices::setLogAsker([](QWidget* parent, SuperSession* session,
                                      std::function<void(TerminalServices::LogChoice)> done) {
        auto* dialog = new LogDialog(session, parent);
        // The dialog still exists when this runs, although it deletes itself on close, because Qt
        // defers that deletion to the event loop; its fields can therefore be read. The callback
        // is moved into the handler, as it must outlive this function.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            TerminalServices::LogChoice choice;
            choice.path = dialog->logFilePath();
            choice.pattern = dialog->logPattern();
            // Ok starts enabled, so an emptied field can still be accepted:
            // a log without a file or a line pattern is no log to start.
            choice.accepted = result == QDialog::Accepted && !choice.path.isEmpty() && !choice.pattern.isEmpty();
            choice.overwrite = dialog->logOption() == Tovik::eLogOverwrite;
            choice.printable = dialog->logType() == Tovik::eLogPrintable;
            done(choice);
        });
        // open() returns at once and the answer arrives through the handler above.
        dialog->open();
    });
}
