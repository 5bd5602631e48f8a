/*
 * Asks for the name and value of one environment variable. Picking or typing a name known to the
 * system environment fills in its value, which can then be edited. Each change of either field
 * runs updateAcceptButton(), which shows what problem() finds and enables Ok; accept() applies the
 * same tests again. The caller reads name() and value(), both trimmed.
 */
#include "dialogs/session/EnvironmentDialog.h"

#include "widgets/ComboBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace {

// Covers the Unicode line and paragraph separators as well as newline and carriage return.
bool environmentHasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || text.contains(QChar::LineSeparator) || text.contains(QChar::ParagraphSeparator);
}

} // namespace

EnvironmentDialog::EnvironmentDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Environment Variable"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void EnvironmentDialog::createWidgets()
{
    nameCombo_ = new ComboBox(this);
    QStringList names = QProcessEnvironment::systemEnvironment().keys();
    // Ignoring case puts names such as "Path" and "PATH" together instead of listing all capitals
    // first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    nameCombo_->addItems(names);
    nameCombo_->setEditable(true);
    // Stops "=" and line breaks while typing. Text set from code bypasses a validator, which is
    // why problem() checks the name again.
    if (QLineEdit* edit = nameCombo_->lineEdit())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^=\\n\\r]*")), edit));
    valueEdit_ = new QPlainTextEdit(this);
    valueEdit_->setWordWrapMode(QTextOption::WrapAnywhere);
    QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A quarter of the screen each way: an available area of 1920 by 1080 gives at least 480
        // by 270.
        valueEdit_->setMinimumSize(area.width() / 4, area.height() / 4);
    }
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttonBox_->button(QDialogButtonBox::Ok);
    okButton_->setEnabled(false);
    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setProperty("type", QStringLiteral("warning"));
    problem_->setVisible(false);

    auto* layout = new QFormLayout(this);
    layout->setLabelAlignment(Qt::AlignRight);
    layout->addRow(tr("&Variable:"), nameCombo_);
    layout->addRow(tr("V&alue:"), valueEdit_);
    layout->addRow(problem_);
    layout->addRow(buttonBox_);
    nameCombo_->setFocus();
    setTabOrder(nameCombo_, valueEdit_);
}

void EnvironmentDialog::connectSignals()
{
    connect(nameCombo_, &QComboBox::editTextChanged, this, &EnvironmentDialog::updateAcceptButton);
    connect(nameCombo_, &QComboBox::currentTextChanged, this, &EnvironmentDialog::fillSystemValue);
    connect(valueEdit_, &QPlainTextEdit::textChanged, this, &EnvironmentDialog::updateAcceptButton);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &EnvironmentDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Replaces the value only for a name the system knows; with an unknown name the value typed so far
// stays. An empty name clears it.
void EnvironmentDialog::fillSystemValue(const QString& name)
{
    if (name.isEmpty()) {
        valueEdit_->clear();
        return;
    }
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    if (system.contains(name))
        valueEdit_->setPlainText(system.value(name));
}

// Returns the first complaint, or an empty string if there is none. An empty name is not reported
// here; it only keeps Ok disabled.
QString EnvironmentDialog::problem() const
{
    const QString typedName = nameCombo_->currentText();
    if (typedName.contains(QLatin1Char('=')) || environmentHasLineBreak(typedName))
        return tr("A variable name cannot hold \"=\" or a line break.");
    // Trimmed first, as value() does, so a trailing newline passes while "a" and "b" on two lines
    // do not.
    if (environmentHasLineBreak(valueEdit_->toPlainText().trimmed()))
        return tr("A value is one line: remove its line breaks.");
    return QString();
}

void EnvironmentDialog::updateAcceptButton()
{
    const QString why = problem();
    problem_->setText(why);
    problem_->setVisible(!why.isEmpty());
    okButton_->setEnabled(why.isEmpty() && !name().isEmpty());
}

void EnvironmentDialog::accept()
{
    // The Ok button's state does not guard direct calls to accept(), so the conditions are tested
    // here too.
    if (name().isEmpty() || !problem().isEmpty())
        return;
    QDialog::accept();
}

QString EnvironmentDialog::name() const { return nameCombo_->currentText().trimmed(); }

QString EnvironmentDialog::value() const { return valueEdit_->toPlainText().trimmed(); }

// Changing the name runs fillSystemValue(), which can overwrite the value, so call this before
// setValue().
void EnvironmentDialog::setName(const QString& name) { nameCombo_->setEditText(name); }

void EnvironmentDialog::setValue(const QString& value) { valueEdit_->setPlainText(value); }
