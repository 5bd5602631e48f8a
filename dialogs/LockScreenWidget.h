#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class LockInputGuard;
class MasterPasswordCheck;
class PasswordMeter;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class SafeEdit;

// Covers a main window until the master password is given, and offers the
// change of the master password. Pages: options (lock, change, cancel),
// change and locked. On the locked page no input reaches anything but its
// password field (LockInputGuard), Escape does not close it, and every wrong
// password makes the next try wait longer; the locked page is a window of its
// own over the main window, so that a modal dialog cannot block it. Without a master password the
// screen does not lock: the options page says so and offers to set one.
// It holds no password or key; it deletes itself (deferred) once unlocked,
// cancelled or done changing the password. GUI thread only.
class LockScreenWidget : public QWidget {
    Q_OBJECT

public:
    enum Mode : int8_t { OptionsMode = 0, ChangeMode = 1, LockedMode = 2 };

    // The change of the master password, given the keys derived from the old
    // and the new password and whether each was empty; true on success. The
    // program's is the session store's; tests hand in their own.
    using PasswordChanger =
        std::function<bool(const QByteArray& oldKey, const QByteArray& newKey, bool oldEmpty, bool newEmpty)>;
    static void setPasswordChanger(PasswordChanger changer);

    explicit LockScreenWidget(QWidget* parent);
    ~LockScreenWidget() override;

    void showPage(Mode mode);
    Mode mode() const { return mode_; }
    int failedAttempts() const { return failedAttempts_; }
    // How long Return is refused after the latest wrong password, in ms.
    int retryDelay() const { return retryDelay_; }
    bool isLocked() const { return guard_ != nullptr; }

    SafeEdit* passwordField() const { return passwordField_; }
    SafeEdit* newPasswordField() const { return newPasswordField_; }
    SafeEdit* confirmationField() const { return confirmationField_; }
    QPushButton* lockButton() const { return lockButton_; }
    QPushButton* changeButton() const { return changeButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QLabel* titleLabel() const { return titleLabel_; }

Q_SIGNALS:
    void newPasswordRejected(const QString& message);
    void passwordRejected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWidgets();
    void connectSignals();
    void createChangePage();
    void setVisibleWidgets(const QList<QWidget*>& widgets);
    void addPage(QWidget* page, Mode mode, QWidget* firstFocus, Qt::FocusReason reason);
    void lock();
    void becomeWindow();
    void followCovered();
    void unlock();
    void onChecked(bool accepted);
    void changePassword();
    void onChangeDerived(const QByteArray& oldKey, const QByteArray& newKey);
    void showMessage(const QString& text);

    QLabel* messageLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* changeButton_ = nullptr;
    QPushButton* lockButton_ = nullptr;
    SafeEdit* passwordField_ = nullptr;
    SafeEdit* newPasswordField_ = nullptr;
    SafeEdit* confirmationField_ = nullptr;
    PasswordMeter* meter_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    Mode mode_ = OptionsMode;
    int spacing_ = 0;
    int failedAttempts_ = 0;
    int retryDelay_ = 0;
    bool oldPasswordEmpty_ = false;
    bool newPasswordEmpty_ = false;
    MasterPasswordCheck* check_ = nullptr;
    QTimer* retryTimer_ = nullptr;
    std::unique_ptr<LockInputGuard> guard_;
};

// Makes a main window's lock request show this lock screen.
void installLockScreen();
