/*
 * Asks for a file and for the place to insert it. The answers are copied from the widgets into
 * path_ and position_ only when the dialog is accepted, so cancelling leaves both as they were.
 */
#include "editor/InsertFileDialog.h"

#include "app/AbstractMainWindow.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "widgets/PathEdit.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

InsertFileDialog::InsertFileDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Insert File"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(tr("&File:"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fileEdit_ = new PathEdit(true, QString(), this);
    // The buddy makes the label's mnemonic, Alt+F in the untranslated text, move the focus to the
    // path field.
    label->setBuddy(fileEdit_);
    QWidget* main = mainWindowOf(parent);
    QScreen* screen = main ? main->screen() : nullptr;
    // The width follows the screen's scale: a factor of 1.5 gives 480. Without a main window the
    // screen passed is null.
    fileEdit_->setMinimumWidth(static_cast<int>(320 * ApplicationTheme::instance()->scaleFactor(screen)));
    grid->addWidget(label, 0, 0);
    grid->addWidget(fileEdit_, 0, 1, 1, 3);

    positions_ = new QButtonGroup(this);
    positions_->setExclusive(true);
    const struct {
        const char* text;
        int id;
        Qt::Alignment alignment;
    } choices[] = {
        {QT_TR_NOOP("At &Caret"), AtCaret, Qt::AlignLeft},
        {QT_TR_NOOP("At &Start"), AtStart, Qt::AlignHCenter},
        {QT_TR_NOOP("At &End"), AtEnd, Qt::AlignRight},
    };
    for (const auto& choice : choices) {
        auto* button = new QRadioButton(tr(choice.text));
        positions_->addButton(button, choice.id);
        // The id is also the column offset, placing the buttons under the path field, which spans
        // columns 1 to 3. Changing an id's value therefore moves its button.
        grid->addWidget(button, 1, 1 + choice.id, choice.alignment);
    }
    positions_->button(AtCaret)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(buttons, 2, 2, 1, 2);
    connect(fileEdit_, &PathEdit::browseButtonClicked, this,
            [this] { fileEdit_->browseFile(QFileDialog::AcceptOpen, QString(), QString()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &InsertFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &InsertFileDialog::reject);
}

void InsertFileDialog::accept()
{
    // The answers are stored before QDialog::accept closes the dialog and emits its signals, so
    // whoever reacts to those finds them ready.
    path_ = fileEdit_->text();
    position_ = positions_->checkedId();
    QDialog::accept();
}
