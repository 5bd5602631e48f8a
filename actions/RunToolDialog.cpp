/*
 * Asks for a command line and for how its input and output are connected, and turns the answers
 * into a compact JSON object. The constructor creates the widgets without texts, and retranslateUi
 * supplies these, so the same path serves a later change of language. Each radio button carries
 * its configuration value in the "data" property, which links the choice tables, the labels and
 * the result. accept reads the checked values and stores the JSON for config; nothing is started
 * here.
 */
#include "actions/RunToolDialog.h"

#include "app/ApplicationTheme.h"
#include "widgets/ComboBox.h"
#include "widgets/FileDialog.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by all dialogs; while it is empty, browse uses the real file dialog.
RunToolDialog::FileChooser& fileChooser()
{
    static RunToolDialog::FileChooser chooser;
    return chooser;
}

} // namespace

// The values go into the JSON as they stand, and the first entry is the one checked at the start.
// QT_TR_NOOP only marks the labels for translation; the lookup happens in retranslateChoices, so
// the static table does not depend on the language in use when it was made.
const QList<RunToolDialog::Choice>& RunToolDialog::stdinChoices()
{
    static const QList<Choice> choices = {
        {"", QT_TR_NOOP("&None")},
        {"$(CurrentChar)", QT_TR_NOOP("Current &Char")},
        {"$(CurrentWordText)", QT_TR_NOOP("Current &Word")},
        {"$(CurrentLineText)", QT_TR_NOOP("Current &Line")},
        {"$(Selection)", QT_TR_NOOP("&Selection")},
        {"$(BufferText)", QT_TR_NOOP("&Buffer")},
    };
    return choices;
}

// Built like the table for stdin, so "ignore" is the initial choice. Moving another entry to the
// top would change the default.
const QList<RunToolDialog::Choice>& RunToolDialog::stdoutChoices()
{
    static const QList<Choice> choices = {
        {"ignore", QT_TR_NOOP("&Ignore")},
        {"insertText", QT_TR_NOOP("&Insert Text")},
        {"newBuffer", QT_TR_NOOP("&New Buffer")},
        {"replaceBuffer", QT_TR_NOOP("&Replace Buffer")},
        {"replaceSelection", QT_TR_NOOP("&Replace Selection")},
        {"showOutput", QT_TR_NOOP("Show &Output")},
        {"showTooltip", QT_TR_NOOP("Show &Tooltip")},
        {"showHtml", QT_TR_NOOP("Show &HTML")},
    };
    return choices;
}

// Looked up at each click on the browse button, so it also applies to dialogs already open.
void RunToolDialog::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

RunToolDialog::RunToolDialog(QWidget* parent)
    : QDialog(parent)
{
    commandLabel_ = new QLabel(this);
    commandLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    commandBox_ = new ComboBox(this);
    // Has to come before the uses of completer and lineEdit below, as a QComboBox has neither
    // until it is editable.
    commandBox_->setEditable(true);
    commandLabel_->setBuddy(commandBox_);
    if (QCompleter* completer = commandBox_->completer()) {
        // Qt completes inline and ignores case by default; here case counts and the matches appear
        // in a list.
        completer->setCaseSensitivity(Qt::CaseSensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
    }
    // Without a theme the factor is 1. A factor of 1.5 gives a minimum width of 360.
    const double scale = ApplicationTheme::instance() ? ApplicationTheme::instance()->scaleFactor(nullptr) : 1.0;
    commandBox_->setMinimumWidth(int(240 * scale));
    browseButton_ = new QToolButton(this);
    browseButton_->setText(QStringLiteral("..."));
    // These calls also fill the two button lists, which retranslateUi needs in order to set the
    // labels.
    stdinGroup_ = createGroup(stdinChoices(), stdinButtons_);
    stdoutGroup_ = createGroup(stdoutChoices(), stdoutButtons_);
    beepBox_ = new QCheckBox(this);
    beepBox_->setChecked(true);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(commandBox_, 1);
    commandRow->addWidget(browseButton_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(commandLabel_, 0, 0);
    grid->addLayout(commandRow, 0, 1, 1, 6);
    grid->addWidget(stdinGroup_, 1, 1, 1, 3);
    grid->addWidget(stdoutGroup_, 1, 4, 1, 3);
    grid->addWidget(beepBox_, 2, 1, 1, 3);
    grid->addWidget(buttonBox_, 2, 4, 1, 3);

    connect(buttonBox_, &QDialogButtonBox::accepted, this, &RunToolDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &RunToolDialog::reject);
    connect(commandBox_, &QComboBox::editTextChanged, this, &RunToolDialog::updateOkButton);
    connect(browseButton_, &QToolButton::clicked, this, &RunToolDialog::browse);
    retranslateUi();
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Waits for the event loop, so a command put into the box right after construction is selected
    // as a whole and enables OK. The timer lapses if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (QLineEdit* edit = commandBox_->lineEdit())
            edit->selectAll();
        updateOkButton();
    });
}

// Appends the new buttons to the given list in the order of the choices. There must be at least
// one choice, since the first button is checked without a test. Radio buttons exclude one another
// within their parent, so each group box keeps a selection of its own.
QGroupBox* RunToolDialog::createGroup(const QList<Choice>& choices, QList<QRadioButton*>& buttons)
{
    auto* group = new QGroupBox(this);
    auto* column = new QVBoxLayout(group);
    for (const Choice& choice : choices) {
        auto* button = new QRadioButton(group);
        button->setProperty("data", QString::fromUtf8(choice.value));
        column->addWidget(button);
        buttons.append(button);
    }
    column->addStretch();
    buttons.first()->setChecked(true);
    return group;
}

// Buttons are matched to labels by value and not by position, so values must be unique within a
// table.
void RunToolDialog::retranslateChoices(const QList<Choice>& choices, const QList<QRadioButton*>& buttons)
{
    for (QRadioButton* button : buttons) {
        const QString value = button->property("data").toString();
        for (const Choice& choice : choices) {
            if (value == QLatin1String(choice.value))
                button->setText(tr(choice.label));
        }
    }
}

// Can be called repeatedly: it changes only texts and leaves the command, the checked buttons and
// the result alone.
void RunToolDialog::retranslateUi()
{
    setWindowTitle(tr("Run Tool"));
    commandLabel_->setText(tr("&Command:"));
    commandBox_->lineEdit()->setPlaceholderText(tr("Program [Arguments]..."));
    stdinGroup_->setTitle(tr("Stdin"));
    stdoutGroup_->setTitle(tr("Stdout"));
    beepBox_->setText(tr("Beep When Finished"));
    retranslateChoices(stdinChoices(), stdinButtons_);
    retranslateChoices(stdoutChoices(), stdoutButtons_);
}

void RunToolDialog::updateOkButton()
{
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(!commandBox_->currentText().isEmpty());
}

void RunToolDialog::browse()
{
    const QString start = commandBox_->currentText();
    QString chosen;
    if (fileChooser()) {
        chosen = fileChooser()(this, start);
    } else {
        // exec runs an event loop of its own in which the file dialog may be destroyed along with
        // its parent. The guarded pointer is therefore tested again before the selected files are
        // read.
        QPointer<FileDialog> dialog = new FileDialog(QFileDialog::ExistingFile, this);
        dialog->setDirectory(start);
        if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first();
    }
    // Inserts at the cursor and replaces only selected text, so a path can be added as an argument
    // behind a program already typed. A cancelled choice leaves the text alone.
    if (!chosen.isEmpty())
        commandBox_->lineEdit()->insert(QDir::toNativeSeparators(chosen));
}

// An empty result is also a regular value: it is what "None" stands for in the stdin group.
QString RunToolDialog::checkedValue(const QList<QRadioButton*>& buttons)
{
    for (QRadioButton* button : buttons) {
        if (button->isChecked())
            return button->property("data").toString();
    }
    return QString();
}

// An accepted dialog with "ls", the initial choices and the beep gives
// {"command":"ls","sound":"beep","stdin":"","stdout":"ignore"}, as QJsonObject sorts its keys.
// With an empty command no definition is written, though the dialog still closes as accepted.
void RunToolDialog::accept()
{
    const QString command = commandBox_->currentText();
    if (!command.isEmpty()) {
        QJsonObject definition;
        definition.insert(QStringLiteral("command"), command);
        definition.insert(QStringLiteral("stdin"), checkedValue(stdinButtons_));
        definition.insert(QStringLiteral("stdout"), checkedValue(stdoutButtons_));
        // Without the beep the key is left out altogether and not written as an empty value.
        if (beepBox_->isChecked())
            definition.insert(QStringLiteral("sound"), QStringLiteral("beep"));
        config_ = QString::fromUtf8(QJsonDocument(definition).toJson(QJsonDocument::Compact));
    }
    // Comes last because it emits accepted and finished, whose receivers may read config at once.
    QDialog::accept();
}
