/*
 * Hosts the address line and ties it to the rest of the program: the address setters pick the
 * pattern that cuts the text into crumbs and hand both to the BreadEdit, whose button signals are
 * passed on with the type as an enum. For a crumb menu, createMenu comes first, then the filling,
 * then showMenu, which places and opens it. The open menu and its owner sit in slots of
 * KitAddressBar, so the static functions need no instance. The suggestion list is built at its
 * first use and kept.
 */
#include "filer/BreadCrumb.h"

#include "filer/BreadButton.h"
#include "filer/BreadEdit.h"
#include "filer/BreadMenu.h"
#include "kit/KitAddressBar.h"
#include "widgets/Completer.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

BreadCrumb::BreadCrumb(QWidget* parent)
    : QWidget(parent)
{
    qRegisterMetaType<BreadCrumb::ButtonType>();
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    edit_ = new BreadEdit(this);
    edit_->setPlaceholderText(tr("Search or enter address"));
    edit_->addCompleterButton();
    setFocusProxy(edit_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);

    connect(edit_, &BreadEdit::buttonClicked, this, [this](QObject* button, int type, const QString& text) {
        emit buttonClicked(button, static_cast<ButtonType>(type), text);
    });
    connect(edit_, &BreadEdit::buttonHovered, this, [this](QObject* button, int type, const QString& text) {
        emit buttonHovered(button, static_cast<ButtonType>(type), text);
    });
    connect(edit_, &LineEdit::completerRequested, this, &BreadCrumb::completerRequested);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { emit committed(edit_->text()); });
    connect(edit_, &QLineEdit::textEdited, this, &BreadCrumb::textEdited);
}

BreadCrumb::~BreadCrumb() = default;

void BreadCrumb::setAddress(const QString& text, const QRegularExpression& separator)
{
    edit_->setAddress(text, separator);
}

void BreadCrumb::setLocalPath(const QString& text)
{
    // Only "/" separates here: ":" and "\\" are ordinary name characters.
    static const QRegularExpression separators(QStringLiteral("/+"));
    edit_->setAddressKind(BreadEdit::LocalPathAddress);
    setAddress(text, separators);
}

void BreadCrumb::setUrl(const QString& text, bool markLast)
{
    static const QRegularExpression separators(QStringLiteral("(://|\\?|/)+"));
    edit_->setAddressKind(BreadEdit::UrlAddress);
    setAddress(text, separators);
    // Has to follow setAddress, which resets the mark to none.
    edit_->markImportant(markLast);
}

void BreadCrumb::setSessionUrl(const QString& text)
{
    static const QRegularExpression separators(
        QStringLiteral("(://|\\?|/|%1)+").arg(QRegularExpression::escape(QStringLiteral(">"))));
    edit_->setAddressKind(BreadEdit::UrlAddress);
    setAddress(text, separators);
    edit_->markImportant(true);
}

void BreadCrumb::setEditText(const QString& text)
{
    edit_->setEditText(text);
}

void BreadCrumb::editAddress()
{
    edit_->setEditing(true);
    edit_->setFocus(Qt::ShortcutFocusReason);
}

QString BreadCrumb::text() const
{
    return edit_->text();
}

void BreadCrumb::setCursorPosition(int position)
{
    edit_->setCursorPosition(position);
}

BreadCrumb::MagicButtonState BreadCrumb::magicButtonState() const
{
    return static_cast<MagicButtonState>(edit_->magicButtonState());
}

void BreadCrumb::setMagicButtonState(MagicButtonState state)
{
    edit_->setMagicButtonState(state);
}

QStringList BreadCrumb::crumbPaths() const
{
    return edit_->crumbPaths();
}

void BreadCrumb::showKitButton(ButtonType type, bool separator)
{
    edit_->addKitButton(type, false);
    if (separator)
        edit_->addSeparator(false);
}

BreadMenu* BreadCrumb::createMenu(QObject* crumb)
{
    if (QMenu* open = KitAddressBar::openMenu())
        open->deleteLater();
    // A close delay still running from the last menu would clear the owner slot while the new menu
    // is in use.
    edit_->menuCloseTimer_->stop();
    auto* menu = new BreadMenu(qobject_cast<BreadButton*>(crumb), this);
    // An open popup receives the mouse moves, so the edit has to see them through this filter to
    // follow the pointer over its crumbs.
    menu->installEventFilter(edit_);
    KitAddressBar::openMenu() = menu;
    return menu;
}

void BreadCrumb::closeMenu()
{
    if (QMenu* open = KitAddressBar::openMenu())
        open->deleteLater();
    KitAddressBar::openMenu() = nullptr;
    // The owner is forgotten at once here. After a menu merely hides, it stays known until the
    // close delay runs out.
    KitAddressBar::openMenuButton() = nullptr;
}

bool BreadCrumb::isMenuHidden()
{
    QMenu* open = KitAddressBar::openMenu();
    return !open || open->isHidden();
}

QMenu* BreadCrumb::openMenu()
{
    return KitAddressBar::openMenu();
}

QObject* BreadCrumb::menuOwner()
{
    return KitAddressBar::openMenuButton();
}

void BreadCrumb::showMenu()
{
    // The cast gives null for an empty slot and for a menu of another class; nothing is opened
    // then.
    auto* menu = qobject_cast<BreadMenu*>(KitAddressBar::openMenu().data());
    if (!menu)
        return;
    BreadButton* owner = menu->crumb();
    KitAddressBar::openMenuButton() = owner;
    const int x = owner ? edit_->buttonPosition(owner) : 0;
    const int y = geometry().bottom();
    if (menu->isEmpty()) {
        const bool textCrumb = owner && owner->property("type").toString() == QLatin1String("TextButton");
        menu->addAction(textCrumb ? QCoreApplication::translate("BreadEdit", "No Files")
                                  : QCoreApplication::translate("BreadEdit", "No Dirs"));
    }
    const QPointer<BreadEdit> edit(edit_);
    connect(menu, &QMenu::aboutToHide, edit_, [edit] {
        if (!edit)
            return;
        QMouseEvent move(QEvent::MouseMove, edit->mapFromGlobal(QCursor::pos()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // The crumb under the pointer is looked up afresh, as the popup may have kept the latest
        // moves from the edit.
        edit->hoveredButton_ = edit->buttonAt(move.pos());
        edit->update();
        // BreadEdit reports a click 100 ms after the double-click interval. The owner is kept 200
        // ms after it, so a press that closed the menu can still be matched with its owner: at an
        // interval of 400 ms the click comes at 500 and the owner goes at 600.
        edit->menuCloseTimer_->start(QApplication::doubleClickInterval() + 200);
    });
    menu->popup(edit_->mapToGlobal(QPoint(x, y)));
}

void BreadCrumb::showCompleter(const QRect& rect, QAbstractItemModel* model)
{
    // A null or empty model takes the list down, and does not create one just to hide it.
    if (!model || model->rowCount() == 0) {
        if (completer_)
            completer_->hidePopup();
        return;
    }
    if (!completer_) {
        completer_ = new Completer(this);
        completer_->setWidget(edit_);
        // The rows arrive scored and ordered; the list must not filter them again.
        completer_->listView()->setFilterFromEdit(false);
        completer_->listView()->setRankResults(false);
        connect(completer_, &Completer::activated, this, [this](const QModelIndex& index) { onCompleterActivated(index); });
        connect(completer_, &Completer::highlighted, this,
                [this](const QModelIndex& current, const QModelIndex&) { onCompleterHighlighted(current); });
        connect(completer_, &Completer::tabPressed, this, [this](const QModelIndex& index) { onCompleterTabPressed(index); });
    }
    completer_->setModel(model);
    completer_->showPopup(rect);
}

Completer* BreadCrumb::completer() const
{
    return completer_;
}

void BreadCrumb::hideCompleter()
{
    if (completer_ && completer_->isVisible())
        completer_->hidePopup();
}
