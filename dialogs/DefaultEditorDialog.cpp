/*
 * Asks for an editor program in a path field with a browse button and hands the answer back as a
 * string. The widgets are built and filled with the stored path before any signal is connected;
 * from then on each edit decides whether OK is available. Accepting copies the field into the
 * result, which the installed form reads once exec returns.
 */
#include "dialogs/DefaultEditorDialog.h"

#include "app/AbstractMainWindow.h"
#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "filer/FileViewForms.h"
#include "widgets/PathEdit.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DefaultEditorDialog::DefaultEditorDialog()
    : QDialog(nullptr)
{
    createWidgets();
    connectSignals();
}

void DefaultEditorDialog::createWidgets()
{
    buttons_ = new QDialogButtonBox(this);
    promptLabel_ = new QLabel(this);
    promptLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pathField_ = new PathEdit(true, QString(), this);
    promptLabel_->setBuddy(pathField_);
    setWindowTitle(tr("Default editor"));
    promptLabel_->setText(tr("Choose a default editor:"));
    okButton_ = buttons_->addButton(QDialogButtonBox::Ok);
    buttons_->addButton(QDialogButtonBox::Cancel);

    AbstractMainWindow* main = mainWindowOf(this);
    const double scale = ApplicationTheme::instance()->scaleFactor(main ? main->screen() : nullptr);
    pathField_->setMinimumWidth(int(480 * scale));

    CGlobalConfig* config = globalConfig();
    const QString stored = config ? config->value("filer.defaultEditor").toString() : QString();
    // Set before connectSignals runs, so updateOkButton does not see this text: for the stored
    // path only emptiness decides whether OK starts enabled.
    pathField_->setText(stored);
    okButton_->setEnabled(!stored.isEmpty());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel_);
    layout->addWidget(pathField_);
    layout->addWidget(buttons_);
}

void DefaultEditorDialog::connectSignals()
{
    connect(buttons_, &QDialogButtonBox::accepted, this, &DefaultEditorDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(pathField_, &PathEdit::browseButtonClicked, this, [this] {
#ifdef Q_OS_WIN
        const QString filter = tr("Executable Files (*.exe)");
#else
        // Programs here carry no suffix: a suffix filter would hide them all.
        const QString filter = tr("Executable Files (*)");
#endif
        pathField_->browseFile(QFileDialog::AcceptOpen, pathField_->text(), filter);
    });
    connect(pathField_, &QLineEdit::textChanged, this, &DefaultEditorDialog::updateOkButton);
}

void DefaultEditorDialog::accept()
{
    // Copied before the base class ends exec, so that chosenPath is set by the time the caller
    // reads it.
    chosenPath_ = pathField_->text();
    QDialog::accept();
}

void DefaultEditorDialog::updateOkButton(const QString& text)
{
    // An empty field passes; any other text must name an existing file that may be executed, so a
    // folder keeps OK disabled.
    const QFileInfo file(text);
    okButton_->setEnabled(text.isEmpty() || (file.isFile() && file.isExecutable()));
}

void installDefaultEditorDialog()
{
    // Works on a copy of the installed forms and replaces one entry, so the other forms stay as
    // they were.
    FileViewForms::Forms forms = FileViewForms::forms();
    forms.defaultEditor = [] {
        DefaultEditorDialog dialog;
        return dialog.exec() == QDialog::Accepted ? dialog.chosenPath() : QString();
    };
    FileViewForms::install(forms);
}
