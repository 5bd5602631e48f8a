#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class AbstractMainWindow;
class ListView;
class QAbstractItemModel;
class QLineEdit;

// The completion list that opens under a text field: a frameless window that
// never takes the focus, holding one ListView. The field keeps the focus; the
// pop-up watches the field, its main window and the application and closes on
// Escape, a click elsewhere, a window move or the field losing the focus.
// It computes nothing: the owner gives it a model, places it and listens.
// Owned by the widget passed as parent; deletes itself on close.
class Completer : public QWidget {
    Q_OBJECT

public:
    explicit Completer(QWidget* parent);

    // Binds the list to the field (which should be a LineEdit, for its
    // drop-down button) and watches it.
    void setWidget(QLineEdit* field);
    // The list takes ownership and deletes the previous model.
    void setModel(QAbstractItemModel* model);
    // `rect` is in global coordinates.
    void showPopup(const QRect& rect);
    void hidePopup();
    void selectNext();
    void selectPrevious();

    ListView* listView() const { return list_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void activated(const QModelIndex& index);
    void highlighted(const QModelIndex& current, const QModelIndex& previous);
    void tabPressed(const QModelIndex& index);

private:
    void connectHighlighted();

    ListView* list_ = nullptr;
    // The field the list is bound to, held as a plain widget: the filter still
    // sees events while the field is being destroyed, when it is no longer a
    // line edit.
    QPointer<QWidget> field_;
    AbstractMainWindow* mainWindow_ = nullptr;
};
