/*
 * Gives a combo box a QListWidget as its pop-up and swaps its line edit in and out.
 */
#include "widgets/ComboBox.h"

#include <QLineEdit>
#include <QListWidget>

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    list_ = new QListWidget(this);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Model before view: setView hands the combo box's model to the view, and a QListWidget
    // accepts only its own.
    setModel(list_->model());
    setView(list_);
    setMinimumContentsLength(1);
}

void ComboBox::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    if (editable) {
        if (!ownEdit_)
            ownEdit_ = new QLineEdit;
        if (lineEdit() != ownEdit_)
            setLineEdit(ownEdit_);
    } else if (ownEdit_) {
        // QComboBox has only hidden it and scheduled its deletion.
        delete ownEdit_.data();
    }
}
