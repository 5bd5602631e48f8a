#pragma once

#include "session/LoginPane.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class SuperSession;
class TabGroup;

// The login pane an SSH session shows inside its terminal tab while it needs
// the user: the host being reached with its SSH banner and host-key
// fingerprints, trusting or untrusting that key, the user name, then one tab
// per authentication method the server accepts, progress and failure
// messages, and whether the login is kept for next time.
//
// The session's connection set-up drives it through LoginPane and runs the
// login itself; the pane posts the user's answers to the session
// and keeps those the server accepted for the stored automatic login.
// Everything the host sends (banner, prompts, instructions, names) is shown
// as plain text. No credential goes to a host whose key is not known, and a
// key becomes known only by the user's explicit choice, made with its SHA256
// fingerprint in view: the fingerprint menu, or the question that Continue
// asks about a key the known hosts do not hold. A key other than the one
// trusted is a warning with both fingerprints; on that connection the pane
// tries nothing by itself. The keyboard-interactive exchange starts only when
// the user asks for its questions: one left open counts as a failed login
// with the server. GUI thread only.
class LoginWizard : public QWidget, public LoginPane {
    Q_OBJECT

public:
    LoginWizard(SuperSession* session, QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void showPrompt(int kind, const QVariant& value) override;
    void showMessage(const QString& text, const QString& color) override;
    void showError(const QString& text) override;
    void keepCredentials(const QString& method) override;
    void setJumpServerName(const QString& name) override;
    bool isAutoLoginChecked() const override;
    QJsonObject credentials() const override { return loginRecord_; }
    void setSessionValue(const QByteArray& key, const QVariant& value) override;
    void onCanceled(QObject* context, std::function<void()> handler) override;

    // The host-key state as the trust button shows it.
    static QString knownStateText(int state);
    static QString knownStateColor(int state);

Q_SIGNALS:
    void canceled();

protected:
    void focusInEvent(QFocusEvent* event) override;
    // Enter on a page without a field to take it (the keyboard-interactive
    // tab before its questions) continues; it never reaches the terminal,
    // where it would start the connection over.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The server's key and names, read from the session's thread.
    struct HostFacts {
        QString sha256;
        QString previous;
        QString address;
        QString banner;
        QString sha1;
    };
    // Shows the host and user page once the session's thread has told what
    // it shows; the latest call wins.
    void askHostThenShowUserPage(int knownState);
    QWidget* createUserPage(int knownState, const HostFacts& host);
    QWidget* createFingerprintRow(int knownState, const QString& sha256);
    QWidget* createAuthPage();
    void addMethodTab(TabGroup* group, const QString& method);
    // Starts the keyboard-interactive exchange; the server's prompts show
    // when they arrive.
    void askInteractivePrompts(QWidget* tab);
    // Replaces the tab's rows by the prompts, when the answer is a list of them.
    void showInteractivePrompts(QWidget* tab, const QVariant& prompts);
    void showInteractivePrompts(QWidget* tab, const QStringList& prompts, QString instruction, const QString& name);
    void addPublicKeyRows(QWidget* tab);
    void startAutomaticAttempts();
    void updateTrustButton(int state);
    // Then goes on once the session's thread has written it; a failure is said.
    void writeKnownHost(int wanted, std::function<void()> then = {});
    void onAutoLoginToggled(int checkState);
    void submitUser();
    // The user's explicit yes to a key that the known hosts do not hold,
    // written among them; then goes on once it is.
    void confirmTrust(std::function<void()> then);
    // The question itself: a plain warning, leaning to No, for a key that
    // is not the one trusted before.
    bool askTrust();
    void submitAuthentication();
    void onReturnPressed();
    void acceptByEnter();
    void focusFirstLineEdit();
    // The jump server's caption above any page but the host and user page,
    // which carries it in its first row.
    void updateJumpCaption();
    QList<QLineEdit*> pageLineEdits(QWidget* tab) const;
    QWidget* currentTab() const;
    void disconnectAccepted();

    int pageKind_ = 0;
    QStringList authMethods_;
    QDialogButtonBox* buttonBox_ = nullptr;
    QFrame* panel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QCheckBox* autoLoginBox_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* jumpCaption_ = nullptr;
    QToolButton* trustButton_ = nullptr;
    QPointer<TabGroup> authGroup_;
    QPointer<QLineEdit> userEdit_;
    QJsonObject loginRecord_;
    QJsonObject pendingAnswers_;
    QString shownFingerprint_;
    QString shownSha1_;
    // The key the known hosts held, when the server's differs from it: no
    // stored login and no automatic attempt go out on that connection.
    QString previousFingerprint_;
    bool keyChanged_ = false;
    bool waitingForPrompts_ = false;
    int hostAsked_ = 0;
    QString hostText_;
    int knownState_ = 0;
    QPointer<SuperSession> session_;
    QString jumpServerName_;
};
