/*
 * Covers a main window with a page that offers to lock, asks for the password or changes the
 * master password. One set of controls serves all three modes: each page takes the controls it
 * needs into its own layout, and the mode decides what keys and buttons do. Passwords are checked
 * and keys derived by a helper that answers through signals, so unlocking and changing each have a
 * starting half and a finishing half. While locked, the widget is a window of its own and holds
 * the input guard. Leaving means deleting the widget, and its destruction is what reports the
 * unlock.
 */
#include "dialogs/LockScreenWidget.h"

#include "app/CGlobalConfig.h"
#include "app/LockScreen.h"
#include "app/MasterKeyStore.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "dialogs/LockInputGuard.h"
#include "dialogs/MasterPasswordCheck.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "session/CTerminalConfig.h"
#include "widgets/LineEdit.h"
#include "widgets/PasswordMeter.h"
#include "widgets/SafeEdit.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Wrong passwords make the next try wait: one second, doubling up to half a minute.
constexpr int firstRetryDelay = 1000;
constexpr int longestRetryDelay = 30000;

// One changer for the whole process, empty until setPasswordChanger fills it.
LockScreenWidget::PasswordChanger& installedChanger()
{
    static LockScreenWidget::PasswordChanger changer;
    return changer;
}

bool changeStoredMasterKey(const QByteArray& oldKey, const QByteArray& newKey, bool oldEmpty, bool newEmpty)
{
    // An installed changer decides alone; its false is not followed by a try with the store.
    if (installedChanger())
        return installedChanger()(oldKey, newKey, oldEmpty, newEmpty);
    // Gives null, and so a failed change, when no store is installed or the installed one is of
    // another type.
    auto* store = dynamic_cast<CTerminalConfig*>(MasterKeyStore::installed());
    return store && store->changeMasterKey(oldKey, newKey, oldEmpty, newEmpty);
}

void showLockScreenInformation(QWidget* parent, const QString& text)
{
    MessagePromptRequest request;
    request.parent = parent;
    request.level = Tovik::InfoMessage;
    // A free function has no tr of its own, so the text is looked up in the widget's context.
    request.title = LockScreenWidget::tr("Password");
    request.text = text;
    request.buttons = Tovik::OkButton;
    MessagePrompt::show(request);
}

void focusLockScreenLater(QWidget* widget, Qt::FocusReason reason)
{
    QPointer<QWidget> target(widget);
    // Put off to the event loop because the page may not be visible yet: installLockScreen builds
    // the first page before it shows the widget. If the target is deleted in the meantime, nothing
    // happens.
    QTimer::singleShot(0, widget, [target, reason] {
        if (target)
            target->setFocus(reason);
    });
}

} // namespace

void LockScreenWidget::setPasswordChanger(PasswordChanger changer)
{
    // An empty function brings back the installed key store as the one that makes the change.
    installedChanger() = std::move(changer);
}

LockScreenWidget::LockScreenWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LockScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    // Modal, the application's key routing hands nothing typed here to the
    // key maps of the window behind.
    setWindowModality(Qt::WindowModal);
    spacing_ = 2 * style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    createWidgets();
    connectSignals();
    // Lets eventFilter see the covered window being resized or moved, so that the lock keeps
    // covering it.
    if (parent)
        parent->installEventFilter(this);
}

LockScreenWidget::~LockScreenWidget() = default;

void LockScreenWidget::createWidgets()
{
    messageLabel_ = new QLabel(this);
    messageLabel_->setTextFormat(Qt::RichText);
    messageLabel_->setWordWrap(true);
    messageLabel_->hide();
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    cancelButton_ = new QPushButton(tr("&Cancel"), this);
    changeButton_ = new QPushButton(tr("&Change Master Password"), this);
    lockButton_ = new QPushButton(tr("&Lock Screen"), this);
    // With auto default on, Enter presses the focused button even though no dialog surrounds it;
    // keyPressEvent relies on this and does not handle Enter for the buttons.
    for (QPushButton* button : {cancelButton_, changeButton_, lockButton_})
        button->setAutoDefault(true);
    passwordField_ = new SafeEdit(this, Tovik::EchoRandom);
    newPasswordField_ = new SafeEdit(this, Tovik::EchoRandom);
    confirmationField_ = new SafeEdit(this, Tovik::EchoRandom);
    meter_ = new PasswordMeter(this);
    busy_ = new QProgressBar(this);
    // An empty range makes the bar show activity without a percentage, as the length of a check is
    // not known.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    pages_ = new QStackedWidget(this);
    // Everything starts hidden; each page then names the controls it wants.
    setVisibleWidgets({});

    auto* row = new QHBoxLayout;
    // Equal stretches on both sides give the column about a third of the width. The 2 and 5 below
    // put it above the middle: of 700 spare pixels, 200 go above and 500 below.
    row->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pages_);
    row->addLayout(column, 1);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(2);
    layout->addLayout(row);
    layout->addStretch(5);
}

void LockScreenWidget::connectSignals()
{
    check_ = new MasterPasswordCheck(this);
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(lockButton_, &QPushButton::clicked, this, &LockScreenWidget::lock);
    connect(changeButton_, &QPushButton::clicked, this, &LockScreenWidget::changePassword);
    connect(cancelButton_, &QPushButton::clicked, this, &QObject::deleteLater);
    connect(passwordField_, &QLineEdit::returnPressed, this, &LockScreenWidget::unlock);
    connect(newPasswordField_, &QLineEdit::textChanged, meter_, &PasswordMeter::setPassword);
    // The widget listens to its own signals, so whoever emits one need not show the message too.
    // The text is escaped because the label reads rich text.
    connect(this, &LockScreenWidget::newPasswordRejected, this, [this](const QString& message) {
        showMessage(QStringLiteral("<font color=\"darkorange\">%1</font>").arg(message.toHtmlEscaped()));
    });
    connect(this, &LockScreenWidget::passwordRejected, this, [this] {
        // Counted here, during the emit in onChecked, which reads the new number right afterwards
        // to work out the delay.
        ++failedAttempts_;
        const QString when = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        showMessage(QStringLiteral("<font color=\"darkorange\">%1</font>")
                        .arg(tr("%1: %2 failed password attempts.").arg(when).arg(failedAttempts_).toHtmlEscaped()));
    });
    // The bar appears only when the check reports being slow, so a quick one does not make it
    // flicker; onChecked and onChangeDerived hide it again.
    connect(check_, &MasterPasswordCheck::slow, busy_, &QWidget::show);
    connect(check_, &MasterPasswordCheck::finished, this, &LockScreenWidget::onChecked);
    connect(check_, &MasterPasswordCheck::changeDerived, this, &LockScreenWidget::onChangeDerived);
    // The only place where the field becomes editable again after a refused password.
    connect(retryTimer_, &QTimer::timeout, this, [this] { passwordField_->setReadOnly(false); });
}

void LockScreenWidget::showMessage(const QString& text)
{
    messageLabel_->setText(text);
    messageLabel_->show();
}

void LockScreenWidget::setVisibleWidgets(const QList<QWidget*>& widgets)
{
    // Whatever is not in the list gets hidden. No page lists the message label, so an old message
    // disappears with its page, and a new one has to be shown after the page is built, as lock()
    // does.
    const QList<QWidget*> own{messageLabel_, titleLabel_, cancelButton_, changeButton_, lockButton_, passwordField_,
                              newPasswordField_, confirmationField_, meter_, busy_};
    for (QWidget* widget : own)
        widget->setVisible(widgets.contains(widget));
}

void LockScreenWidget::addPage(QWidget* page, Mode mode, QWidget* firstFocus, Qt::FocusReason reason)
{
    // The caller has already put its controls into the new page's layout, which made them children
    // of that page, so they outlive the old one. The old page is deleted later because the button
    // whose click led here may still be handling that click.
    QWidget* old = pages_->currentWidget();
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    if (old) {
        pages_->removeWidget(old);
        old->deleteLater();
    }
    mode_ = mode;
    focusLockScreenLater(firstFocus, reason);
}

void LockScreenWidget::showPage(Mode mode)
{
    if (mode == ChangeMode) {
        createChangePage();
        return;
    }
    // Locking goes through lock(), which may refuse and come back here for the options page; that
    // branch does not call lock() again, so the calls end.
    if (mode == LockedMode) {
        lock();
        return;
    }
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(spacing_);
    setVisibleWidgets({lockButton_, changeButton_, cancelButton_});
    layout->addWidget(lockButton_);
    layout->addWidget(changeButton_);
    layout->addWidget(cancelButton_);
    layout->addWidget(messageLabel_);
    addPage(page, OptionsMode, lockButton_, Qt::TabFocusReason);
}

void LockScreenWidget::lock()
{
    // The guard exists exactly while the screen is locked, so a second call changes nothing.
    if (guard_)
        return;
    // A lock that any password opens would only pretend to protect.
    if (!MasterPasswordCheck::isMasterPasswordSet()) {
        // Builds the options page unless it is showing already; the test for a current page covers
        // the first call, when no page exists yet.
        if (mode_ != OptionsMode || !pages_->currentWidget())
            showPage(OptionsMode);
        const QString why = MasterPasswordCheck::isMasterPasswordChosen()
            ? tr("The master password cannot be checked: the settings lost its check value, and no stored "
                 "password is there to try it on. So the screen cannot be locked; choose the master password "
                 "anew with \"Change Master Password\".")
            : tr("No master password is set, so the screen cannot be locked. "
                 "Set one with \"Change Master Password\".");
        showMessage(QStringLiteral("<font color=\"darkorange\">%1</font>").arg(why));
        return;
    }
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(spacing_);
    titleLabel_->setText(tr("Screen Locked"));
    passwordField_->setPlaceholderText(tr("Password"));
    updatePlaceholderProperty(passwordField_);
    setVisibleWidgets({titleLabel_, passwordField_});
    layout->addWidget(titleLabel_);
    layout->addWidget(passwordField_);
    layout->addWidget(busy_);
    layout->addWidget(messageLabel_);
    addPage(page, LockedMode, passwordField_, Qt::OtherFocusReason);
    // Has to come before the guard, which covers every visible top-level window except the one
    // this widget belongs to. Still a child, the widget would belong to the main window, and that
    // would stay without a cover.
    becomeWindow();
    guard_ = std::make_unique<LockInputGuard>(this, passwordField_);
}

// A modal dialog blocks every child of its main window, and a lock that is
// one of them could never be unlocked while the dialog is open: the locked
// page is a frameless window of its own over the main window, modal above
// every other (its guard keeps it so).
void LockScreenWidget::becomeWindow()
{
    QWidget* covered = parentWidget();
    if (!covered || isWindow())
        return;
    // Changing the flags hides the widget, hence the show() below, and the new modality takes
    // effect with that show. The parent is kept, so the lock is still deleted with its main
    // window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    followCovered();
    show();
    raise();
    activateWindow();
}

void LockScreenWidget::followCovered()
{
    QWidget* covered = parentWidget();
    if (!covered)
        return;
    // Fixed, so that neither a layout nor the user can make the lock smaller than what it covers.
    setFixedSize(covered->size());
    // A window is placed in global coordinates; as a child the widget stays at the parent's origin
    // and needs no move.
    if (isWindow())
        move(covered->mapToGlobal(QPoint(0, 0)));
}

void LockScreenWidget::createChangePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(spacing_);
    titleLabel_->setText(tr("Change master password"));
    // The field that unlocks the screen serves here for the old password, so each page sets its
    // placeholder anew.
    passwordField_->setPlaceholderText(tr("Old password"));
    newPasswordField_->setPlaceholderText(tr("New password"));
    confirmationField_->setPlaceholderText(tr("Confirm password"));
    for (QLineEdit* edit : {static_cast<QLineEdit*>(passwordField_), static_cast<QLineEdit*>(newPasswordField_),
             static_cast<QLineEdit*>(confirmationField_)})
        updatePlaceholderProperty(edit);
    setVisibleWidgets({titleLabel_, passwordField_, newPasswordField_, confirmationField_, meter_, changeButton_,
                       cancelButton_});
    layout->addWidget(titleLabel_);
    layout->addWidget(passwordField_);
    layout->addWidget(newPasswordField_);
    layout->addWidget(confirmationField_);
    layout->addWidget(meter_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(changeButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    layout->addWidget(busy_);
    layout->addWidget(messageLabel_);
    addPage(page, ChangeMode, passwordField_, Qt::OtherFocusReason);
}

void LockScreenWidget::unlock()
{
    // Enter counts only on the locked page, with no check under way and no waiting time left;
    // otherwise it is ignored, not queued.
    if (mode_ != LockedMode || check_->isRunning() || retryTimer_->isActive())
        return;
    // Nothing more is typed into the field while it is being checked.
    passwordField_->setReadOnly(true);
    check_->start(passwordField_->text());
}

void LockScreenWidget::onChecked(bool accepted)
{
    busy_->hide();
    if (accepted) {
        // Removes the input filter and the covers at once; the widget itself goes when control is
        // back in the event loop.
        guard_.reset();
        deleteLater();
        return;
    }
    // Emitted before the delay is computed, because the connected handler raises failedAttempts_
    // to at least 1 and the shift below needs that.
    Q_EMIT passwordRejected();
    // The first failure gives 1000 << 0, one second, the fourth 1000 << 3, eight seconds. From the
    // sixth on 1000 << 5 would be 32000 and is cut to 30000; limiting the shift to 5 keeps the
    // number from overflowing after many failures.
    retryDelay_ = std::min(firstRetryDelay << std::min(failedAttempts_ - 1, 5), longestRetryDelay);
    retryTimer_->start(retryDelay_);
}

void LockScreenWidget::changePassword()
{
    // The same button serves two pages: on the options page it opens the form, on the change page
    // it submits it.
    if (mode_ == OptionsMode) {
        CGlobalConfig* config = globalConfig();
        if (config && (config->value("application.fingerprint").toByteArray().isEmpty()
                       || (MasterPasswordCheck::isMasterPasswordChosen() && !MasterPasswordCheck::isMasterPasswordSet()))) {
            // No master password was ever chosen, or the one chosen can no
            // longer be checked: choosing one is the change.
            if (SuperApplication* app = superApp())
                app->requestMasterPassword(true);
            // Once a master password is set the page has done its work and closes; if the request
            // set none, the options stay.
            if (MasterPasswordCheck::isMasterPasswordSet())
                deleteLater();
            return;
        }
        createChangePage();
        return;
    }
    if (mode_ != ChangeMode)
        return;
    // Compared before any key is derived, so a typing mistake costs no waiting. Two empty fields
    // match and pass on.
    if (newPasswordField_->text() != confirmationField_->text()) {
        Q_EMIT newPasswordRejected(tr("The password confirmation does not match."));
        return;
    }
    if (check_->isRunning())
        return;
    messageLabel_->hide();
    // Noted now because onChangeDerived receives only the keys, from which an empty password
    // cannot be told.
    oldPasswordEmpty_ = passwordField_->text().isEmpty();
    newPasswordEmpty_ = newPasswordField_->text().isEmpty();
    // Stays disabled until onChangeDerived, so the form cannot be submitted twice during the
    // derivation.
    changeButton_->setEnabled(false);
    check_->startChange(passwordField_->text(), newPasswordField_->text());
}

void LockScreenWidget::onChangeDerived(const QByteArray& oldKey, const QByteArray& newKey)
{
    busy_->hide();
    changeButton_->setEnabled(true);
    // Without a master password the secrets are sealed under the key that the
    // Secret Service keeps (or, stored by an earlier version, under that of
    // the empty password): the one the store holds once asked for it.
    QByteArray heldKey = oldKey;
    MasterKeyStore* store = MasterKeyStore::installed();
    // Applies only when the old password was left empty and none is set. The request comes before
    // the key is read, since it may be what fills the store; if the store still has no key, the
    // one derived from the empty password is used.
    if (oldPasswordEmpty_ && store && !MasterPasswordCheck::isMasterPasswordSet()) {
        if (SuperApplication* app = superApp())
            app->requestMasterPassword(false);
        if (!store->masterKey().isEmpty())
            heldKey = store->masterKey();
    }
    if (!changeStoredMasterKey(heldKey, newKey, oldPasswordEmpty_, newPasswordEmpty_)) {
        // The page stays open with its fields as they are, so the user can correct them and try
        // again.
        Q_EMIT newPasswordRejected(tr("Change the master password failed."));
        return;
    }
    showLockScreenInformation(this, tr("The master password has been changed."));
    deleteLater();
}

void LockScreenWidget::keyPressEvent(QKeyEvent* event)
{
    // Accepted in all cases, so that no key travels on to the parent window. While locked nothing
    // else happens, and Escape does not close the page.
    event->accept();
    if (mode_ == LockedMode)
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        deleteLater();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mode_ != ChangeMode)
            return;
        // Enter walks from field to field and ends on the button, where the next Enter submits the
        // form.
        if (passwordField_->hasFocus())
            newPasswordField_->setFocus(Qt::TabFocusReason);
        else if (newPasswordField_->hasFocus())
            confirmationField_->setFocus(Qt::TabFocusReason);
        else if (confirmationField_->hasFocus())
            changeButton_->setFocus(Qt::TabFocusReason);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Up and Down become Backtab and Tab, which QWidget turns into a call of
        // focusNextPrevChild. The event queue owns the posted event and deletes it.
        const int key = event->key() == Qt::Key_Up ? Qt::Key_Backtab : Qt::Key_Tab;
        QCoreApplication::postEvent(this, new QKeyEvent(event->type(), key, event->modifiers(), event->text(),
                                              event->isAutoRepeat(), ushort(event->count())));
        return;
    }
    default:
        return;
    }
}

bool LockScreenWidget::focusNextPrevChild(bool next)
{
    // The focus goes round the page's own controls and never leaves for the
    // window behind.
    QList<QWidget*> order;
    switch (mode_) {
    case OptionsMode:
        order = {lockButton_, changeButton_, cancelButton_};
        break;
    case ChangeMode:
        order = {passwordField_, newPasswordField_, confirmationField_, changeButton_, cancelButton_};
        break;
    case LockedMode:
        order = {passwordField_};
        if (passwordField_->toggleButton())
            order.append(passwordField_->toggleButton());
        break;
    }
    // Leaves out what cannot take the focus now, such as the change button during a derivation.
    QList<QWidget*> reachable;
    for (QWidget* widget : order) {
        if (widget->isVisible() && widget->isEnabled())
            reachable.append(widget);
    }
    // True even with nowhere to go: false would let the focus move on outside this widget.
    if (reachable.isEmpty())
        return true;
    QWidget* focus = window()->focusWidget();
    const int at = reachable.indexOf(focus);
    const int count = reachable.size();
    // Goes round in both directions: with three controls, back from the first is (0 + 2) % 3 = 2,
    // the last. If the focus is on none of them, the first one gets it.
    const int target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    reachable.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool LockScreenWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event goes on to the covered window, which still handles its own resize or
    // move.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        followCovered();
    return QWidget::eventFilter(watched, event);
}

void installLockScreen()
{
    LockScreen::setHandler([](AbstractMainWindow* window) {
        auto* main = qobject_cast<MainWindow*>(window);
        if (!main) {
            // With no main window to cover there is no lock, so the end is reported at once and
            // the caller is not left waiting.
            LockScreen::unlocked();
            return;
        }
        auto* screen = new LockScreenWidget(main);
        // Covers the window before the page is built; when showPage locks, the widget then turns
        // into a window and places itself anew.
        screen->setFixedSize(main->size());
        screen->move(0, 0);
        screen->showPage(main->lockScreenShowsOptions() ? LockScreenWidget::OptionsMode
                                                        : LockScreenWidget::LockedMode);
        screen->show();
        screen->raise();
        const QPointer<MainWindow> guarded(main);
        // Cancelling, unlocking and changing the password all end in deleteLater, so this one
        // signal reports them all. The main window may be the one being destroyed, so it is held
        // by a guarded pointer.
        QObject::connect(screen, &QObject::destroyed, [guarded] {
            LockScreen::unlocked();
            // Later: the lock screen also goes when its window is destroyed.
            // The lock was the active window: the keyboard goes back to the
            // dialog that was open under it, else to the main window.
            QTimer::singleShot(0, [guarded] {
                if (!guarded)
                    return;
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->activateWindow();
                    return;
                }
                guarded->activateWindow();
                if (KitWindow* kit = guarded->currentKit(true))
                    kit->focusActiveView();
            });
        });
    });
}
