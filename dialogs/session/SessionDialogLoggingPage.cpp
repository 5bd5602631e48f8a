// The shared "Logging" page: what the session log records, where, how large
// it may grow and how each line looks.
#include "dialogs/session/SessionDialog.h"

#include "app/Tovik.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/session/LogFileHelp.h"
#include "dialogs/session/SessionValues.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Maps two sets of radio buttons to session.logType, a plain number, and session.logOption, a set
// of flags of which this mask covers the two the page owns. createLoggingPage connects the buttons
// and leaves them unchecked; loadLogChoices checks them from the session one event-loop turn
// later, which runs storeLogChoice just as a click does. Both methods also enable the option
// buttons and the file name only while a log type other than eLogNothing is chosen. The members
// logTypeGroup, logOptionGroup and logFileEdit link these steps.
const int loggingOptionFlags = Tovik::eLogOverwrite | Tovik::eLogAppend;

} // namespace

CategoryPage* SessionDialog::createLoggingPage()
{
    if (loggingPage)
        return loggingPage;
    loggingPage = new CategoryPage(this);
    const struct {
        QString text;
        const char* key;
        int value;
    } choices[] = {
        {tr("Log &nothing"), "session.logType", Tovik::eLogNothing},
        {tr("Log &printable output"), "session.logType", Tovik::eLogPrintable},
        {tr("Log &all session output"), "session.logType", Tovik::eLogEverything},
        {tr("&Overwrite log file"), "session.logOption", Tovik::eLogOverwrite},
        {tr("&Append log file"), "session.logOption", Tovik::eLogAppend},
    };
    logTypeGroup = new QButtonGroup(loggingPage);
    logOptionGroup = new QButtonGroup(loggingPage);
    QList<QRadioButton*> buttons;
    for (const auto& choice : choices) {
        auto* button = new QRadioButton(choice.text, loggingPage);
        // The key decides the group, and the enum value doubles as the button id, which lets
        // loadLogChoices find a button by the stored number.
        const bool isType = qstrcmp(choice.key, "session.logType") == 0;
        (isType ? logTypeGroup : logOptionGroup)->addButton(button, choice.value);
        const char* key = choice.key;
        const int value = choice.value;
        connect(button, &QRadioButton::toggled, this,
                [this, key, value](bool checked) { storeLogChoice(checked, key, value); });
        buttons.append(button);
    }
    // storeLogChoice uses this edit, although the buttons were connected to it earlier. That works
    // because no button is checked until the timer at the end fires.
    logFileEdit = createLineEdit("session.logFilePath");
    logFileEdit->setToolTip(LogFileHelp::fileNameToolTip());
    if (auto* path = qobject_cast<PathEdit*>(logFileEdit))
        connect(path, &PathEdit::browseButtonClicked, this, &SessionDialog::browseLogFile);
    QSpinBox* size = createSpinBox("session.logFileSize", 0, 4194303);
    size->setSuffix(QStringLiteral("KB"));
    // Shows the infinity sign at the minimum, 0, in place of "0KB".
    size->setSpecialValueText(QString(QChar(0x221E)));
    LineEdit* pattern = createLineEdit("session.logPattern");
    pattern->setToolTip(LogFileHelp::patternToolTip());

    auto* form = new QFormLayout(loggingPage);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(new QLabel(tr("Log types:"), loggingPage));
    // The positions follow the choices table: 0 to 2 are log types, 3 and 4 are log options.
    // Reordering the table means changing these indexes and the tab order below.
    for (int i = 0; i < 3; ++i)
        form->addRow(buttons[i]);
    form->addRow(new QLabel(tr("Log options:"), loggingPage));
    form->addRow(buttons[3]);
    form->addRow(buttons[4]);
    auto* fileLabel = new QLabel(tr("Log &file name:"), loggingPage);
    fileLabel->setBuddy(logFileEdit);
    form->addRow(fileLabel);
    form->addRow(logFileEdit);
    form->addRow(tr("Log &maximum size:"), size);
    form->addRow(tr("Log &content pattern:"), pattern);
    loggingPage->setInitialFocusWidget(buttons[0]);
    QWidget* previous = nullptr;
    for (QWidget* widget : {static_cast<QWidget*>(buttons[0]), static_cast<QWidget*>(buttons[1]),
                            static_cast<QWidget*>(buttons[2]), static_cast<QWidget*>(buttons[3]),
                            static_cast<QWidget*>(buttons[4]), static_cast<QWidget*>(logFileEdit),
                            static_cast<QWidget*>(size), static_cast<QWidget*>(pattern)}) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    QTimer::singleShot(0, this, [this] { loadLogChoices(); });
    return loggingPage;
}

// Both numbers are read before a button is checked, since checking one writes to the session. A
// log type without a button leaves that group unchecked.
void SessionDialog::loadLogChoices()
{
    const int type = SessionValues::toInt(session, "session.logType", 0);
    const int option = SessionValues::toInt(session, "session.logOption", 0);
    if (QAbstractButton* button = logTypeGroup->button(type))
        button->setChecked(true);
    // Append wins if both flags are set, and overwrite is chosen if neither is, so one of the two
    // buttons ends up checked.
    logOptionGroup->button((option & Tovik::eLogAppend) ? Tovik::eLogAppend : Tovik::eLogOverwrite)->setChecked(true);
    // Repeated here although storeLogChoice does the same on a toggle, because a log type without
    // a button causes no toggle.
    const bool logging = type != Tovik::eLogNothing;
    for (QAbstractButton* button : logOptionGroup->buttons())
        button->setEnabled(logging);
    logFileEdit->setEnabled(logging);
}

// A change of choice calls this twice, first for the button being unchecked and then for the one
// being checked. For the log type that writes 0 and then the new value, so the second write is the
// one that remains.
void SessionDialog::storeLogChoice(bool checked, const char* key, int value)
{
    if (qstrcmp(key, "session.logType") == 0) {
        setSessionValue(key, Json::Value(checked ? value : 0));
        if (checked) {
            for (QAbstractButton* button : logOptionGroup->buttons())
                button->setEnabled(value != Tovik::eLogNothing);
            logFileEdit->setEnabled(value != Tovik::eLogNothing);
        }
        return;
    }
    // Clears both flags of this page and leaves other bits as they are. Going from overwrite to
    // append, the first call clears the two flags and the second sets eLogAppend.
    int option = SessionValues::toInt(session, key, 0) & ~loggingOptionFlags;
    if (checked)
        option |= value;
    setSessionValue(key, Json::Value(option));
}

// Uses the text now in the edit, saved or not, together with the documents folder to propose a
// file. Does nothing if the edit is not a PathEdit.
void SessionDialog::browseLogFile()
{
    auto* path = qobject_cast<PathEdit*>(logFileEdit);
    if (!path)
        return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    path->browseFile(QFileDialog::AcceptSave, LogFileHelp::proposedPath(path->text(), documents),
                     tr(LogFileHelp::fileFilter));
}
