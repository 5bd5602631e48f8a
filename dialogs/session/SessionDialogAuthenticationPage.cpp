// The SSH "Authentication" page: which methods may log in automatically, the
// host-key check, SFTP, the identity file, the command run after login, and
// clearing the saved automatic login.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

CategoryPage* SessionDialog::createAuthenticationPage()
{
    auto* page = new CategoryPage(this);
    auto* form = new QFormLayout(page);
    const auto addLabel = [page, form](const QString& text) {
        auto* label = new QLabel(text, page);
        form->addRow(label);
        return label;
    };

    addLabel(tr("Automatic authentication methods:"));
    struct Method {
        QString text;
        const char* key;
    };
    const Method methods[] = {
        {tr("Attempt &agent authentication (ssh-agent)"), "ssh.authAgent"},
        {tr("Attempt &password authentication"), "ssh.authPassword"},
        {tr("Attempt &public-key authentication"), "ssh.authPublicKey"},
        {tr("Attempt &keyboard-interactive authentication"), "ssh.authKeyboardInteractive"},
        {tr("Attempt &gssapi-with-mic authentication"), "ssh.authGssapiWithMic"},
    };
    for (const Method& method : methods)
        form->addRow(createCheckBox(method.text, method.key));
    addLabel(tr("When session is authenticating:"));
    form->addRow(createCheckBox(tr("&Verifying the server's fingerprint"), "ssh.verifyServerFingerprint"));
    addLabel(tr("When session is authenticated:"));
    form->addRow(createCheckBox(tr("Enable &SFTP"), "ssh.sftp"));

    auto* identity = static_cast<PathEdit*>(createLineEdit("ssh.identityFilePath"));
    addLabel(tr("&Identity file for authentication:"))->setBuddy(identity);
    form->addRow(identity);
    connect(identity, &PathEdit::browseButtonClicked, identity,
            [identity] { identity->browseFile(QFileDialog::AcceptOpen, QString(), QString()); });

    LineEdit* command = createLineEdit("session.autoExectusion");
    addLabel(tr("&Execute command after authentication:"))->setBuddy(command);
    form->addRow(command);

    auto* clear = new QPushButton(tr("&Clear"), page);
    form->addRow(tr("&Saved automatic authentication:"), clear);
    connect(clear, &QPushButton::clicked, this, &SessionDialog::clearSavedAuthentication);

    page->setInitialFocusWidget(command);
    return page;
}

// Only the working copy loses the saved login: like every other change it
// reaches the store when the dialog is accepted, and Cancel undoes it.
void SessionDialog::clearSavedAuthentication() { removeSessionValue("session.autoLogin"); }
