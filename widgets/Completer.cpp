/*
 * Shows a list under a text field that keeps the focus, so keys reach the pop-up only through its
 * event filter. The owner binds a field, hands over a model and calls showPopup; picks, highlight
 * changes and Tab go back as signals. The filter on the application is in place only while the
 * pop-up shows. hidePopup also drops the model, so setModel has to come before the next showing.
 */
#include "widgets/Completer.h"

#include "app/AbstractMainWindow.h"
#include "app/ThemeChangeEvent.h" // mainWindowOf
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"
#include "widgets/VBoxLayout.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

Completer::Completer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Completer"));
    setWindowFlags(Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowDoesNotAcceptFocus);
    // Only close() deletes the pop-up; hidePopup uses hide(), so the same object can be shown
    // again.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);

    list_ = new ListView(this, false);
    list_->setAltShortcuts(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setWindowFlags(list_->windowFlags() | Qt::FramelessWindowHint);

    auto* layout = new VBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setLayout(layout);

    mainWindow_ = mainWindowOf(this);
    if (mainWindow_)
        mainWindow_->installEventFilter(this);

    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        emit activated(index);
        // Later, so that receivers of activated still see the list.
        QTimer::singleShot(0, this, &Completer::hidePopup);
    });
}

void Completer::setWidget(QLineEdit* field)
{
    if (field_)
        field_->removeEventFilter(this);
    field_ = field;
    if (field)
        field->installEventFilter(this);
    list_->setFilterEdit(field, true);
}

void Completer::connectHighlighted()
{
    // setModel and hidePopup both schedule this call, so it may run twice for one selection model;
    // the unique connection keeps highlighted from being emitted twice.
    if (QItemSelectionModel* selection = list_->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, &Completer::highlighted,
                Qt::UniqueConnection);
}

void Completer::setModel(QAbstractItemModel* model)
{
    // The pop-up owns what it shows; a model still shown when the pop-up goes
    // goes with it.
    if (model && !model->parent())
        model->setParent(this);
    list_->setItemModel(model, true);
    // The list makes a new selection model with each model.
    QTimer::singleShot(0, this, &Completer::connectHighlighted);
}

void Completer::showPopup(const QRect& rect)
{
    const QRect current = geometry();
    // The height is not compared: a rectangle that differs only in height leaves the pop-up as it
    // is.
    if (rect.left() != current.left() || rect.top() != current.top() || rect.width() != current.width()) {
        // The layout's size constraint gives the window a minimum size, which would keep it from
        // taking a narrower rectangle.
        setMinimumSize(0, 0);
        setGeometry(rect);
    }
    if (!isVisible()) {
        // The constructor has installed this filter already; Qt keeps one entry per filter object,
        // so events do not come double.
        if (mainWindow_)
            mainWindow_->installEventFilter(this);
        qApp->installEventFilter(this);
        show();
    }
}

void Completer::hidePopup()
{
    // Makes a second call harmless, such as the delayed one after activated when the pop-up has
    // closed meanwhile.
    if (!isVisible())
        return;
    if (auto* edit = qobject_cast<LineEdit*>(field_.data())) {
        if (SideButton* button = edit->completerButton())
            button->setChecked(false);
    }
    if (mainWindow_)
        mainWindow_->removeEventFilter(this);
    qApp->removeEventFilter(this);
    list_->setItemModel(nullptr, true);
    QTimer::singleShot(0, this, &Completer::connectHighlighted);
    hide();
}

void Completer::selectNext()
{
    list_->selectNext();
}

void Completer::selectPrevious()
{
    list_->selectPrevious();
}

// Only Escape, Backtab and Tab are consumed; everything else goes on to its receiver. While the
// pop-up shows, the field's events pass here first through the application's filter and then
// through the field's own. A consumed key stops at the first pass, and after a hide the visibility
// check ends the second.
bool Completer::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible())
        return false;
    QWidget* field = field_.data();
    if (field && watched == field) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                hidePopup();
                return true;
            }
            if (key == Qt::Key_Backtab) {
                list_->selectPrevious();
                return true;
            }
            if (key == Qt::Key_Tab) {
                // The index is invalid when no row is current, so receivers have to check it.
                emit tabPressed(list_->currentIndex());
                return true;
            }
            return false;
        }
        case QEvent::FocusOut:
        case QEvent::Move:
            hidePopup();
            return false;
        case QEvent::Resize: {
            auto* resize = static_cast<QResizeEvent*>(event);
            // A change in height alone keeps the pop-up open.
            if (resize->size().width() != resize->oldSize().width())
                hidePopup();
            return false;
        }
        default:
            return false;
        }
    }
    if (mainWindow_ && watched == mainWindow_) {
        // The pop-up is a window of its own and would stay behind.
        if (event->type() == QEvent::Move)
            hidePopup();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // The press may belong to any widget of the program, so the test is made in screen
        // coordinates. It is not consumed: a click on a button elsewhere closes the list and still
        // presses the button.
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        const bool inPopup = frameGeometry().contains(global);
        const bool inField = field && field->rect().contains(field->mapFromGlobal(global));
        if (!inPopup && !inField) {
            setAttribute(Qt::WA_NoMouseReplay);
            hidePopup();
        }
    }
    return false;
}
