#pragma once

#include <QComboBox>
#include <QPointer>

class QListWidget;

// The program's drop-down selector: its pop-up is a QListWidget, and when
// editable it uses a plain QLineEdit of its own making.
class ComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);

    // Hides QComboBox::setEditable: callers switch through this type.
    void setEditable(bool editable);

    QListWidget* listWidget() const { return list_; }

private:
    QListWidget* list_ = nullptr;
    QPointer<QLineEdit> ownEdit_;
};
