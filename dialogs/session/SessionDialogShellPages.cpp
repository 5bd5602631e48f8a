// The shell protocol's "Session" page (the program among the detected
// shells, label, icon, group, terminal) and its "Process" page (arguments,
// working directory, command after start, environment variables).
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "dialogs/session/EnvironmentDialog.h"
#include "dialogs/session/EnvironmentLines.h"
#include "dialogs/session/PathCompleter.h"
#include "dialogs/session/RecordTable.h"
#include "dialogs/session/ShellDetection.h"
#include "session/SessionFields.h"
#include "widgets/ComboBox.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the shell protocol's session and process pages and fills them from the shells that
// ShellDetection finds. A change in the shell combo runs two queued slots: one copies the shell's
// settings into the widgets and the session, the other picks the matching system. They are
// connected one event loop turn after the page is built, so that showing a stored shell does not
// trigger them. The environment table works apart from this: a change to it writes the whole table
// back as one text.
const char* const shellLabelEditName = "ShellLabelEdit";
const char* const shellSystemComboName = "ShellSystemCombo";
// Items that start with this go to the top of the shell list, and chooseShellSystem strips it
// before it compares names.
const QLatin1String shellAdminPrefix("admin:");

QString shellSetting(const QVariantMap& shell, const char* key) { return shell.value(QLatin1String(key)).toString(); }

// chooseShellSystem compares this text with the combo's, so both have to come from here. A "WSL"
// key turns "Ubuntu" into "Ubuntu - WSL".
QString shellItemText(const QVariantMap& shell)
{
    QString text = shellSetting(shell, "session.label");
    if (shell.contains(QStringLiteral("WSL")))
        text += QStringLiteral(" - WSL");
    return text;
}

} // namespace

ComboBox* SessionDialog::createShellCombo()
{
    ComboBox* combo = createComboBox("shell.target");
    int adminItems = 0;
    for (const QVariantMap& shell : ShellDetection::detect()) {
        const QString text = shellItemText(shell);
        const QString target = shellSetting(shell, "session.target");
        // The counter keeps the prefixed shells first and in detected order: A, admin:B, C,
        // admin:D become admin:B, admin:D, A, C.
        if (text.startsWith(shellAdminPrefix))
            combo->insertItem(adminItems++, text, target);
        else
            combo->addItem(text, target);
    }
    // Has no data, which is how the handler below tells it from a detected shell.
    combo->addItem(tr("Custom"));
    // Adding items had selected the first one. With -1 a later choice of index 0 is a change and
    // emits the signal that applies the shell.
    combo->setCurrentIndex(-1);
    connect(
        combo, qOverload<int>(&QComboBox::currentIndexChanged), combo,
        [combo](int index) {
            if (index < 0)
                return;
            const bool custom = !combo->itemData(index, Qt::UserRole).isValid();
            combo->setEditable(custom);
            if (!custom)
                return;
            // Clears the word "Custom" alone; another text already in the field, such as a path,
            // stays.
            if (combo->currentText() == tr("Custom"))
                combo->setEditText(QString());
            // Leaving "Custom" deletes the line edit, so the completer is attached afresh when the
            // field becomes editable again.
            attachPathCompleter(combo->lineEdit());
        },
        Qt::QueuedConnection);
    return combo;
}

CategoryPage* SessionDialog::createShellSessionPage()
{
    auto* page = new CategoryPage(this);
    shellCombo = createShellCombo();
    LineEdit* label = createLineEdit("shell.label", QLatin1String(shellLabelEditName));
    ComboBox* group = createGroupCombo();
    ComboBox* term = createTermCombo();
    ComboBox* system = createSystemCombo();
    system->setObjectName(QLatin1String(shellSystemComboName));
    ComboBox* charset = createCharsetCombo();
    installLabelValidator(label);

    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(tr("&Shell:"), shellCombo);
    form->addRow(tr("&Label:"), label);
    form->addRow(tr("&Group:"), group);
    form->addRow(tr("&Term:"), term);
    form->addRow(tr("&System:"), system);
    form->addRow(tr("&Charset:"), charset);
    page->setInitialFocusWidget(shellCombo);
    const QList<QWidget*> order{shellCombo, label, group, term, system, charset};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    if (ShellDetection::detect().isEmpty())
        return page;
    const bool stored = !sessionText("shell.target").isEmpty();
    // After the stored program has been shown: showing it chooses nothing.
    QTimer::singleShot(0, this, [this, stored] {
        connect(shellCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &SessionDialog::applyDetectedShell,
                Qt::QueuedConnection);
        connect(shellCombo, &QComboBox::currentTextChanged, this, &SessionDialog::chooseShellSystem,
                Qt::QueuedConnection);
        // The slots are connected by now, so the default shell is applied like a chosen one. Index
        // 0 is a prefixed shell if there is one.
        if (!stored)
            shellCombo->setCurrentIndex(0);
    });
    return page;
}

// Looks the chosen item up among the detected shells and hands its settings to the widgets and the
// session. For "Custom" the target is empty and the strings stay empty, so the label, arguments
// and folder are cleared and their keys removed.
void SessionDialog::applyDetectedShell(int index)
{
    if (index < 0 || !shellCombo)
        return;
    const QString itemText = shellCombo->itemText(index);
    const QString target = shellCombo->itemData(index, Qt::UserRole).toString();
    QString label;
    QString icon;
    QString arguments;
    QString folder;
    QString caretStyle;
    if (!target.isEmpty()) {
        for (const QVariantMap& shell : ShellDetection::detect()) {
            const QString shellLabel = shellSetting(shell, "session.label");
            // The target alone may fit several shells, so the label has to fit too. It is searched
            // for within the item text because that may end in " - WSL". With several matches the
            // last one counts.
            if (!itemText.contains(shellLabel) || shellSetting(shell, "session.target") != target)
                continue;
            label = shellLabel;
            icon = shellSetting(shell, "session.icon");
            arguments = shellSetting(shell, "process.arguments");
            folder = shellSetting(shell, "process.workingDirectory");
            caretStyle = shellSetting(shell, "window.caretStyle");
        }
    }
    CategoryPage* window = pageFor(Shell, QStringLiteral("Window"));
    CategoryPage* process = pageFor(Shell, QStringLiteral("Process"));
    // Pages built just now load their stored values on the next turn; the
    // shell's values go in after that, so that they are not overwritten.
    QTimer::singleShot(0, this, [=] {
        auto* caret = window ? window->findChild<ComboBox*>(QStringLiteral("CaretStyleCombo")) : nullptr;
        const int caretIndex =
            caret ? caret->findData(caretStyle, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
        if (!caretStyle.isEmpty() && caretIndex >= 0) {
            caret->setCurrentIndex(caretIndex);
            // setCurrentIndex does not emit activated, so it is emitted here for handlers that
            // wait for a user's choice.
            Q_EMIT caret->activated(caretIndex);
        }
        if (process) {
            if (auto* edit = process->findChild<QLineEdit*>(QStringLiteral("ArgumentsEdit")))
                edit->setText(arguments);
            if (auto* edit = process->findChild<QLineEdit*>(QStringLiteral("WorkingDirectoryEdit")))
                edit->setText(folder);
        }
        if (auto* labelEdit = findChild<LineEdit*>(QLatin1String(shellLabelEditName))) {
            labelEdit->setText(label);
            if (auto* selector = labelEdit->findChild<IconSelector*>())
                selector->setIconFile(icon);
        }
        const struct {
            const char* key;
            QString value;
        } values[] = {
            {"shell.icon", icon},
            {"shell.label", label},
            {"shell.target", target},
            {"process.arguments", arguments},
            {"process.workingDirectory", folder},
        };
        // An empty value removes its key, so that nothing of the shell chosen before stays: one
        // without arguments drops the old "process.arguments".
        for (const auto& value : values) {
            if (value.value.isEmpty())
                removeSessionValue(value.key);
            else
                setSessionValue(value.key, Json::Value(value.value.toStdString()));
        }
        // The program to start is known only now.
        updateAcceptButton();
    });
}

// The name is settled in three steps, later ones winning: the shown text, "linux" for texts with
// WSL, bash or cygwin, then the system in the shell's own record. The result is matched against
// the system combo, which stays as it was if nothing fits.
void SessionDialog::chooseShellSystem(const QString& text)
{
    QString name = text;
    if (text.contains(QLatin1String("WSL")) || text.contains(QLatin1String("bash"))
        || text.contains(QLatin1String("cygwin")))
        name = QStringLiteral("linux");
    // A detected shell that names its system (every shell of this machine's
    // list does) needs no guess from its name: zsh and fish run "linux" too.
    for (const QVariantMap& shell : ShellDetection::detect()) {
        const QString system = shellSetting(shell, "session.system");
        if (!system.isEmpty() && shellItemText(shell) == text)
            name = system;
    }
    // The comparison below looks at the start of the name, so the prefix has to go: "admin:cmd"
    // becomes "cmd".
    name.remove(shellAdminPrefix);
    if (auto* system = findChild<ComboBox*>(QLatin1String(shellSystemComboName))) {
        int matched = -1;
        for (int i = 0; i < system->count(); ++i) {
            const QString value = system->itemData(i, Qt::UserRole).toString();
            // The item's data has to be a prefix of the name, whatever the case. The loop runs on,
            // so the last match wins.
            if (name.startsWith(value, Qt::CaseInsensitive))
                matched = i;
        }
        if (matched >= 0) {
            system->setCurrentIndex(matched);
            setSessionValue("session.system", Json::Value(system->itemText(matched).toStdString()));
        }
    }
    updateAcceptButton();
}

CategoryPage* SessionDialog::createProcessPage()
{
    auto* page = new CategoryPage(this);
    LineEdit* arguments = createLineEdit("process.arguments", QStringLiteral("ArgumentsEdit"));
    LineEdit* folder = createLineEdit("process.workingDirectory", QStringLiteral("WorkingDirectoryEdit"));
    attachPathCompleter(folder);
    LineEdit* command = createLineEdit("session.autoExectusion");
    // Column 0 is the name and column 1 the value, here and in the methods below. The table has to
    // exist before loadEnvironment fills it.
    environmentTable = new QTableWidget(0, 2, page);
    environmentTable->setHorizontalHeaderLabels({tr("Variable"), tr("Value")});
    RecordTable::setUp(environmentTable);
    const RecordTable::Buttons buttons = RecordTable::makeButtons(environmentTable, page);

    auto* layout = new QVBoxLayout(page);
    const struct {
        QString text;
        QWidget* buddy;
    } rows[] = {
        {tr("&Arguments:"), arguments},
        {tr("&Working directory:"), folder},
        {tr("&Execute command after start:"), command},
        {tr("&Environment variables:"), environmentTable},
    };
    for (const auto& row : rows) {
        auto* label = new QLabel(row.text, page);
        label->setBuddy(row.buddy);
        layout->addWidget(label);
        layout->addWidget(row.buddy);
    }
    layout->addLayout(buttons.row);
    page->setInitialFocusWidget(arguments);

    connect(buttons.add, &QPushButton::clicked, this, [this] {
        auto* dialog = new EnvironmentDialog(this);
        dialog->setName(QString());
        dialog->setValue(QString());
        openEnvironmentDialog(dialog, -1);
    });
    connect(buttons.modify, &QPushButton::clicked, this, &SessionDialog::modifyEnvironmentVariable);
    connect(buttons.remove, &QPushButton::clicked, this, &SessionDialog::removeEnvironmentVariable);
    loadEnvironment();
    return page;
}

// Appends to the table without clearing it, so a second call would list the variables twice. The
// lines that parse sets aside are not shown but are held for saveEnvironment, which would
// otherwise drop them.
void SessionDialog::loadEnvironment()
{
    const EnvironmentLines::Parsed parsed =
        EnvironmentLines::parse(SessionFields::text(session, "process.environment"));
    keptEnvironmentLines = parsed.kept;
    for (const EnvironmentLines::Variable& variable : parsed.variables) {
        const int row = environmentTable->rowCount();
        environmentTable->insertRow(row);
        RecordTable::setCell(environmentTable, row, 0, variable.name);
        RecordTable::setCell(environmentTable, row, 1, variable.value);
    }
    environmentTable->resizeRowsToContents();
}

// Rewrites the whole value from the table and the kept lines; with nothing left to write, the key
// goes.
void SessionDialog::saveEnvironment()
{
    QList<EnvironmentLines::Variable> variables;
    for (int row = 0; row < environmentTable->rowCount(); ++row)
        variables.append(
            {RecordTable::cellText(environmentTable, row, 0), RecordTable::cellText(environmentTable, row, 1)});
    const QString text = EnvironmentLines::format(variables, keptEnvironmentLines);
    if (text.isEmpty())
        removeSessionValue("process.environment");
    else
        setSessionValue("process.environment", Json::Value(text.toStdString()));
}

// open() returns at once, so the result is handled when finished arrives. The row is the one given
// at opening, and a cancelled dialog changes nothing.
void SessionDialog::openEnvironmentDialog(EnvironmentDialog* dialog, int row)
{
    connect(dialog, &QDialog::finished, this, [this, dialog, row](int result) {
        if (result == QDialog::Accepted)
            applyEnvironmentDialog(dialog, row);
    });
    dialog->open();
}

// Takes -1 for a new variable: with 3 rows it inserts row 3. A row at or past the end, as when
// rows went while the dialog was open, is ignored.
void SessionDialog::applyEnvironmentDialog(EnvironmentDialog* dialog, int row)
{
    if (row >= environmentTable->rowCount())
        return;
    if (row < 0) {
        row = environmentTable->rowCount();
        environmentTable->insertRow(row);
    }
    RecordTable::setCell(environmentTable, row, 0, dialog->name());
    RecordTable::setCell(environmentTable, row, 1, dialog->value());
    environmentTable->resizeRowToContents(row);
    saveEnvironment();
}

// currentRow is -1 when no row is current, and the button then does nothing. Passed on to
// openEnvironmentDialog, that -1 would add a variable instead.
void SessionDialog::modifyEnvironmentVariable()
{
    const int row = environmentTable->currentRow();
    if (row < 0)
        return;
    auto* dialog = new EnvironmentDialog(this);
    dialog->setName(RecordTable::cellText(environmentTable, row, 0));
    dialog->setValue(RecordTable::cellText(environmentTable, row, 1));
    openEnvironmentDialog(dialog, row);
}

// Saves at once, as applyEnvironmentDialog does, so the session value follows the table.
void SessionDialog::removeEnvironmentVariable()
{
    const int row = environmentTable->currentRow();
    if (row < 0)
        return;
    environmentTable->removeRow(row);
    saveEnvironment();
}
