/*
 * Leads a person through a login inside the terminal's pane: first a page with the host key and
 * the user name, then a page with a tab for each offered method it knows. Requests go to the
 * session asynchronously, so callbacks check again that the session, the tab or the question still
 * counts. Both pages share one Continue button, whose handler is replaced when a page is built.
 * What is sent waits in pendingAnswers_ until keepCredentials() moves it to loginRecord_.
 */
#include "terminal/view/LoginWizard.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "app/Tovik.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SessionQuestions.h"
#include "session/SuperSession.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"
#include "widgets/SafeEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <json/value.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMetaEnum>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Host texts never pass for markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses the format and would render a banner such as "<b>x</b>" as markup;
    // plain text shows it letter by letter.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString jumpCaptionText(const QString& name)
{
    // This text is shown as rich text, so both parts are escaped. They go into one arg() call, so
    // that a "%2" inside the first is not filled with the second.
    return QStringLiteral("<font color=\"darkorange\">%1 (%2):</font>")
        .arg(LoginWizard::tr("Jump server").toHtmlEscaped(), name.toHtmlEscaped());
}

QFormLayout* formOf(QWidget* page)
{
    // The constructor installs the form as the page's layout; the code that later reads or refills
    // a tab gets it back through layout().
    auto* form = new QFormLayout(page);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    return form;
}

// A user name is no secret: it shows as typed unless the user chose otherwise.
Tovik::EchoMode userEchoMode()
{
    const QByteArray name = CGlobalConfig::setting("terminal.usernameEchoMode").toString().toLatin1();
    bool ok = false;
    const int value = QMetaEnum::fromType<Tovik::EchoMode>().keyToValue(name.constData(), &ok);
    // A name that is no key of the enum, an unset setting included, falls back to showing the
    // text.
    return ok ? Tovik::EchoMode(value) : Tovik::EchoAll;
}

bool isChangedKey(int knownState)
{
    // The two states are handled alike: trusting the key from the menu needs a confirmation, and
    // no login is tried automatically.
    return knownState == Tovik::ServerChanged || knownState == Tovik::ServerMismatched;
}

// Rows of a form whose widgets may be sending a signal right now.
void clearRows(QFormLayout* form)
{
    while (form->rowCount() > 0) {
        // takeRow() removes the row but deletes nothing, so the widgets and items are disposed of
        // here. The rest moves up, hence row 0 each time.
        const QFormLayout::TakeRowResult row = form->takeRow(0);
        for (QLayoutItem* item : {row.labelItem, row.fieldItem}) {
            // A row that spans both columns has no label item.
            if (!item)
                continue;
            if (QWidget* widget = item->widget()) {
                // deleteLater() acts only once control is back in the event loop. Hidden now, the
                // old widget does not show among the new rows until then.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
}

QString maskedUser(const QString& user)
{
    // "alice" becomes "a****", which keeps the length. An empty name is returned before its size
    // is used.
    return user.isEmpty() ? user : user.left(1) + QString(user.size() - 1, QLatin1Char('*'));
}

QJsonValue passphraseValue(const QString& passphrase)
{
    // No passphrase is recorded as null, which keeps it apart from a typed one.
    return passphrase.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(passphrase);
}

// The port where it is not the usual one: a jump hop and its target on one
// machine differ by it alone.
QString hostWithPort(const QString& address, int port)
{
    // Without a session the caller passes port 0, which leaves the address alone.
    if (port <= 0 || port == 22 || address.isEmpty())
        return address;
    // An IPv6 address has colons of its own, so brackets set the port apart: "::1" with port 2222
    // gives "[::1]:2222".
    const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

} // namespace

// Builds the frame that all pages share; the pages follow in showPrompt(). Of the two buttons only
// Cancel is connected here, since Continue does something different on each page.
LoginWizard::LoginWizard(SuperSession* session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
{
    setObjectName(QStringLiteral("LoginWizard"));
    titleLabel_ = new QLabel(tr("Login"), this);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    panel_ = new QFrame(this);
    panel_->setFrameShape(QFrame::StyledPanel);
    jumpCaption_ = new QLabel(panel_);
    jumpCaption_->setTextFormat(Qt::RichText);
    jumpCaption_->setMargin(style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    jumpCaption_->hide();
    pages_ = new QStackedWidget(panel_);
    pages_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    messageLabel_ = new QLabel(panel_);
    messageLabel_->setWordWrap(true);
    messageLabel_->hide();
    auto* line = new QFrame(panel_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    autoLoginBox_ = new QCheckBox(tr("&Auto login next time"), panel_);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, panel_);
    // It stays the standard Ok button under another text, and the code below looks it up as such.
    buttonBox_->button(QDialogButtonBox::Ok)->setText(tr("Continue"));
    buttonBox_->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &LoginWizard::canceled);

    auto* form = new QFormLayout();
    form->setContentsMargins(-1, 0, -1, -1);
    form->addRow(messageLabel_);
    form->addRow(line);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(autoLoginBox_);
    buttons->addWidget(buttonBox_);
    form->addRow(buttons);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(jumpCaption_);
    panelLayout->addWidget(pages_);
    panelLayout->addLayout(form);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleLabel_);
    column->addWidget(panel_);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addLayout(column, 1);
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    // Spare height is shared two parts above to five below, so the panel sits above the middle.
    // The stretches in the row give it a third of the width.
    outer->addStretch(2);
    outer->addLayout(row);
    outer->addStretch(5);
}

// The null receiver drops whatever is connected to accepted. It must run before a new page
// connects its handler, or one press of Continue would run the handlers of both pages.
void LoginWizard::disconnectAccepted() { disconnect(buttonBox_, &QDialogButtonBox::accepted, nullptr, nullptr); }

// ---- Pages

void LoginWizard::showPrompt(int kind, const QVariant& value)
{
    // Changing to another kind of page takes down the old page's box and message. Kind 0 is left
    // out because a failure message has to outlive the return to the user page.
    if (kind != 0 && kind != pageKind_) {
        autoLoginBox_->hide();
        messageLabel_->hide();
        repaint();
    }
    // The user page is built later, in a callback, which then sets pageKind_ and the caption
    // itself; nothing further down may run for it.
    if (kind == 0) {
        askHostThenShowUserPage(value.toInt());
        return;
    }
    QWidget* page = nullptr;
    const int previous = pageKind_;
    if (kind == 1) {
        const QStringList methods = value.toStringList();
        // Only a changed list of methods builds a new page. When the same list comes again, the
        // present page stays, with the text in its fields and its handler.
        if (!methods.isEmpty() && methods != authMethods_) {
            authMethods_ = methods;
            disconnectAccepted();
            page = createAuthPage();
        }
    }
    if (page) {
        pages_->addWidget(page);
        pages_->setCurrentWidget(page);
    }
    pageKind_ = kind;
    updateJumpCaption();
    // Automatic attempts belong to the step from the user page to a newly built authentication
    // page. A new list that arrives while that page is showing does not start them again.
    if (kind == 1 && page && previous == 0)
        startAutomaticAttempts();
}

void LoginWizard::askHostThenShowUserPage(int knownState)
{
    // What the page shows comes from the session's thread, which a slow
    // server may hold: the page waits for it, the window does not.
    const int asked = ++hostAsked_;
    const QString waiting = tr("Reading the server's host key...");
    // A failure the pane shows (the last attempt's) stays.
    if (session_ && messageLabel_->isHidden())
        showMessage(waiting, QString());
    const bool changed = isChangedKey(knownState);
    QVector<SessionQuestions::Question> questions{{SuperSession::FingerprintSha256, QVariant()},
        {SuperSession::HostAddress, QVariant()}, {SuperSession::ServerBanner, QVariant()},
        {SuperSession::Fingerprint, int(Tovik::Sha1)}};
    // Appended last so that the first four answers keep their places; the callback reads the fifth
    // only under the same condition.
    if (changed)
        questions.append({SuperSession::KnownHostFingerprint, QVariant()});
    SessionQuestions::ask(session_.data(), this, questions,
        [this, asked, knownState, changed, waiting](const QVariantList& answers) {
            if (asked != hostAsked_)
                return;
            // Only the waiting text is taken down; a message that has replaced it meanwhile stays.
            if (messageLabel_->text() == waiting)
                messageLabel_->hide();
            HostFacts host;
            host.sha256 = answers.at(0).toString();
            host.address = answers.at(1).toString();
            host.banner = answers.at(2).toString();
            host.sha1 = answers.at(3).toString();
            host.previous = changed ? answers.at(4).toString() : QString();
            // The old page keeps its handler until this moment, when the new page takes over at
            // once.
            disconnectAccepted();
            QWidget* page = createUserPage(knownState, host);
            pages_->addWidget(page);
            pages_->setCurrentWidget(page);
            pageKind_ = 0;
            updateJumpCaption();
        });
}

void LoginWizard::setJumpServerName(const QString& name)
{
    jumpServerName_ = name;
    jumpCaption_->setText(jumpCaptionText(name));
    updateJumpCaption();
}

void LoginWizard::updateJumpCaption()
{
    // The user page names the jump server in its host label, so the caption is hidden there.
    // Before the first page exists it does show.
    jumpCaption_->setVisible(!jumpServerName_.isEmpty() && (pages_->count() == 0 || pageKind_ != 0));
}

QWidget* LoginWizard::createUserPage(int knownState, const HostFacts& host)
{
    SuperSession* session = session_.data();
    // Kept as shown, so that the trust question and the login record speak of the very key the
    // person saw.
    shownFingerprint_ = host.sha256;
    // Fixed when the page is built and not cleared by trusting the key, unlike knownState_. That
    // is how startAutomaticAttempts() still knows about the change after the person has said yes.
    keyChanged_ = isChangedKey(knownState);
    previousFingerprint_ = host.previous;
    const QString user = session ? session->option("session.user").toString() : QString();

    auto* page = new QWidget(this);
    QFormLayout* form = formOf(page);
    auto* userEdit = new SafeEdit(page, userEchoMode());
    if (!user.isEmpty()) {
        userEdit->setText(user);
        userEdit->selectAll();
    }
    userEdit_ = userEdit;

    hostText_ = hostWithPort(host.address, session ? session->option("session.port").toInt() : 0);
    QString hostShown = hostText_;
    if (!host.banner.isEmpty())
        hostShown += QStringLiteral(" [%1]").arg(host.banner);
    QLabel* hostLabel = nullptr;
    // The name is read once here; setting it later changes the caption but not a page already
    // built.
    if (jumpServerName_.isEmpty()) {
        hostLabel = new QLabel(tr("Host:"), page);
    } else {
        hostLabel = new QLabel(jumpCaptionText(jumpServerName_), page);
        hostLabel->setTextFormat(Qt::RichText);
    }
    form->addRow(hostLabel, plainLabel(hostShown, page));
    form->addRow(new QLabel(tr("SHA256:"), page), createFingerprintRow(knownState, shownFingerprint_));
    const QString sha1 = host.sha1;
    shownSha1_ = sha1;
    if (!sha1.isEmpty())
        form->addRow(new QLabel(tr("SHA1:"), page), plainLabel(QStringLiteral("[%1]").arg(sha1), page));
    auto* userLabel = new QLabel(tr("&User:"), page);
    userLabel->setBuddy(userEdit);
    form->addRow(userLabel, userEdit);

    // Showing the stored choice must not act like a click: on a later user page the box is already
    // connected, and setChecked() would bring up the master password request.
    const QSignalBlocker blocker(autoLoginBox_);
    autoLoginBox_->setChecked(session && session->hasAutoLogin());
    autoLoginBox_->setEnabled(true);
    autoLoginBox_->show();
    // The box outlives the pages while this runs for each of them; without the disconnect one
    // click would be handled once for every user page built.
    disconnect(autoLoginBox_, &QCheckBox::stateChanged, this, nullptr);
    connect(autoLoginBox_, &QCheckBox::stateChanged, this, &LoginWizard::onAutoLoginToggled);

    // The focus waits for the event loop, by when the caller has put the page into the stack. With
    // the field as context the call is dropped if the field is gone.
    QTimer::singleShot(0, userEdit, [userEdit] { userEdit->setFocus(); });
    // Joins signal to signal, so Enter in the field runs the same handler as Continue.
    connect(userEdit, &QLineEdit::returnPressed, buttonBox_, &QDialogButtonBox::accepted);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &LoginWizard::submitUser);
    return page;
}

QWidget* LoginWizard::createFingerprintRow(int knownState, const QString& sha256)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    trustButton_ = new QToolButton(this);
    trustButton_->setObjectName(QStringLiteral("TrustButton"));
    trustButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(trustButton_);
    QAction* trust = menu->addAction(ApplicationTheme::instance()->icon(QStringLiteral("tovik::checked")), tr("Trust this host"));
    trust->setObjectName(QStringLiteral("trustAction"));
    QAction* untrust = menu->addAction(ApplicationTheme::instance()->icon(QStringLiteral("tovik::close")), tr("Untrust this host"));
    untrust->setObjectName(QStringLiteral("untrustAction"));
    trustButton_->setMenu(menu);
    connect(trust, &QAction::triggered, this, [this] {
        // Choosing the menu entry is consent enough for an unknown key; a changed or mismatched
        // one is asked about once more. The state is read at the click, not when the row was
        // built.
        if (!isChangedKey(knownState_) || askTrust())
            writeKnownHost(Tovik::ServerKnown);
    });
    connect(untrust, &QAction::triggered, this,
        [this] { writeKnownHost(Tovik::ServerUnknown); });
    layout->addWidget(trustButton_);
    layout->addWidget(plainLabel(
        sha256.isEmpty() ? tr("Failed to retrieve host fingerprint!") : QStringLiteral("[%1]").arg(sha256), row), 1);
    // Comes after the button has been created, and sets knownState_ along with its text and
    // colour.
    updateTrustButton(knownState);
    return row;
}

QString LoginWizard::knownStateText(int state)
{
    switch (state) {
    case Tovik::ServerKnown:
        return tr("Known").toUpper();
    case Tovik::ServerChanged:
        return tr("Changed").toUpper();
    case Tovik::ServerMismatched:
        return tr("Mismatched").toUpper();
    default:
        return tr("Unknown").toUpper();
    }
}

QString LoginWizard::knownStateColor(int state)
{
    return state == Tovik::ServerKnown ? QStringLiteral("green") : QStringLiteral("red");
}

void LoginWizard::updateTrustButton(int state)
{
    if (!trustButton_)
        return;
    // With no session there is nothing to vouch for the key, so the state falls back to unknown
    // whatever was passed in.
    if (!session_)
        state = Tovik::ServerUnknown;
    // confirmTrust() and the trust menu decide by this field, so it changes together with what the
    // button shows.
    knownState_ = state;
    trustButton_->setText(knownStateText(state));
    trustButton_->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(knownStateColor(state)));
}

// Has the session store or remove the key. The button changes, and the continuation runs, only
// after success; on failure an error shows and the continuation is dropped, so a login that waits
// for trust does not go on.
void LoginWizard::writeKnownHost(int wanted, std::function<void()> then)
{
    // Written on the session's thread, which a slow server may hold: the
    // pane goes on when it is done, and says so when it could not be.
    const auto failed = [this, wanted] {
        showError(wanted == Tovik::ServerKnown ? tr("The host key could not be stored among the known hosts.")
                                               : tr("The host key could not be removed from the known hosts."));
    };
    SuperSession* session = session_.data();
    if (!session) {
        failed();
        return;
    }
    // Continue waits for it, so that a second press sends nothing twice; a
    // focused button that turns off would hand the focus on to Cancel.
    QPushButton* proceed = buttonBox_->button(QDialogButtonBox::Ok);
    // The focus goes to the pane, where focusInEvent() hands it to the topmost visible line edit.
    if (window()->focusWidget() == proceed)
        setFocus();
    proceed->setEnabled(false);
    session->asyncRequest(SuperSession::WriteKnownHost, wanted, QVariant(), this,
        [this, wanted, then, failed](const QVariant& result) {
            // Turned on again before the result is looked at, so that a failed write can be tried
            // once more.
            buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(true);
            // Success is a valid 0. Validity is tested first because toInt() gives 0 for an
            // invalid value too, which would pass for success.
            if (!result.isValid() || result.toInt() != 0) {
                failed();
                return;
            }
            updateTrustButton(wanted);
            if (then)
                then();
        });
}

void LoginWizard::onAutoLoginToggled(int checkState)
{
    // Keeping a login needs the master key to seal it. Whether the host key
    // is trusted stays the user's own choice in the fingerprint menu.
    if (checkState != Qt::Checked)
        return;
    SuperApplication* application = superApp();
    // Without a master password, or without an application object to ask for it, the box goes back
    // to off.
    if (application && application->requestMasterPassword(true))
        return;
    // The box is set back silently, so this does not count as another toggle.
    const QSignalBlocker blocker(autoLoginBox_);
    autoLoginBox_->setChecked(false);
}

bool LoginWizard::isAutoLoginChecked() const { return autoLoginBox_->isChecked(); }

bool LoginWizard::askTrust()
{
    MessagePromptRequest request;
    request.parent = this;
    request.textFormat = Qt::PlainText;
    request.buttons = Tovik::StandardButtons(Tovik::YesButton | Tovik::NoButton);
    // No is the default, so an Enter pressed out of habit does not trust a key.
    request.defaultButton = Tovik::NoButton;
    const QString unknown = tr("unknown");
    const QString now = shownFingerprint_.isEmpty() ? unknown : shownFingerprint_;
    // A changed key gets the stronger warning with both fingerprints side by side; a key not seen
    // before gets its SHA256 and SHA1 values to compare.
    if (isChangedKey(knownState_)) {
        request.level = Tovik::CriticalMessage;
        request.title = tr("Host key changed");
        request.text = tr("WARNING: the host key of %1 is not the one this computer trusted.\n\n"
                          "Someone may be intercepting the connection to read what you send, or the "
                          "server's key was replaced. Go on only if you know that it was replaced.\n\n"
                          "Trusted key: %2\nKey now: %3\n\n"
                          "Trust the new key? No stored password or key is sent on this connection: "
                          "you log in by hand this once.")
                           .arg(hostText_, previousFingerprint_.isEmpty() ? unknown : previousFingerprint_, now);
    } else {
        request.level = Tovik::WarningMessage;
        request.title = tr("Host key");
        request.text = tr("The host key of %1 is %2 to this computer.\n\nSHA256 fingerprint: %3\nSHA1 "
                          "fingerprint: %4\n\nTrust this host key and log in?")
                           .arg(hostText_, knownStateText(knownState_).toLower(), now,
                               shownSha1_.isEmpty() ? unknown : shownSha1_);
    }
    // Only an explicit yes counts; any other way of ending the prompt is a refusal.
    return MessagePrompt::show(request) == Tovik::YesButton;
}

void LoginWizard::confirmTrust(std::function<void()> then)
{
    // For a key already trusted the continuation runs at once, within this call. Otherwise it runs
    // later, after the key has been stored, or not at all.
    if (knownState_ == Tovik::ServerKnown) {
        then();
        return;
    }
    // The prompt runs events, and the wizard may be destroyed during them. The pointer is
    // therefore tested after askTrust() has returned and before any member is touched.
    const QPointer<LoginWizard> self(this);
    if (!askTrust() || !self)
        return;
    writeKnownHost(Tovik::ServerKnown, std::move(then));
}

void LoginWizard::submitUser()
{
    const QString user = userEdit_ ? userEdit_->text() : QString();
    // With an empty name Continue does nothing, and the page stays.
    if (user.isEmpty() || !session_)
        return;
    // The name is captured as a copy, since the field may change before the key has been written.
    confirmTrust([this, user] {
        // The question ran events and the key was written on the session's
        // thread: the session may have gone meanwhile.
        SuperSession* session = session_.data();
        if (!session)
            return;
        // In SSH a "none" request carries the user name and is the usual way to learn which
        // methods the server accepts.
        session->asyncRequest(SuperSession::AuthNone, user.toUtf8());
        loginRecord_.insert(QStringLiteral("ssh.serverFingerprint"), shownFingerprint_);
        loginRecord_.insert(QStringLiteral("session.user"), user);
    });
}

// ---- Authentication page

QWidget* LoginWizard::createAuthPage()
{
    // The group lays out its header only; its pages go below it here.
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* group = new TabGroup(page);
    group->setObjectName(QStringLiteral("PaneGroup"));
    column->addWidget(group);
    column->addWidget(group->stackedWidget(), 1);
    // The order is fixed here, whatever order the server gave: Public Key, if offered, is always
    // the last tab, which the choice of the starting tab below relies on. Methods not named here
    // get no tab.
    for (const char* method : {"Password", "Keyboard Interactive", "Public Key"}) {
        if (authMethods_.contains(QLatin1String(method)))
            addMethodTab(group, QLatin1String(method));
    }
    SuperSession* session = session_.data();
    if (group->count() == 1) {
        // A single method needs no tab header.
        group->hide();
        // Nothing else can be tried meanwhile, so its questions may come now.
        if (group->widget(0)->objectName() == QLatin1String("Keyboard Interactive"))
            askInteractivePrompts(group->widget(0));
    } else if (group->count() > 1) {
        // With an identity file set, the page opens on Public Key, the last tab added.
        if (authMethods_.contains(QStringLiteral("Public Key")) && session
            && !session->option("ssh.identityFilePath").toString().isEmpty())
            group->setCurrentIndex(group->count() - 1);
        group->tabBar()->setExpanding(true);
    }
    // From here on currentTab() means a tab of this page; the group of an earlier page is no
    // longer looked at.
    authGroup_ = group;
    QTimer::singleShot(0, this, &LoginWizard::focusFirstLineEdit);
    // While the server's questions are awaited the keys sit on the pane, and
    // a tab chosen with the mouse would leave them there. Keys on the tab bar
    // stay there, to go on through the tabs.
    connect(group, &TabGroup::tabChanged, this, [this] {
        if (focusWidget() == this)
            focusFirstLineEdit();
    });
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &LoginWizard::submitAuthentication);
    return page;
}

void LoginWizard::addMethodTab(TabGroup* group, const QString& method)
{
    auto* tab = new QWidget(group);
    // The untranslated method name identifies the tab: submitAuthentication() branches on it and
    // files the answers under it. The title alone is translated.
    tab->setObjectName(method);
    QFormLayout* form = formOf(tab);
    if (session_) {
        if (method == QLatin1String("Password")) {
            auto* label = new QLabel(tr("&Password:"), tab);
            auto* edit = new SafeEdit(tab, Tovik::EchoRandom);
            label->setBuddy(edit);
            form->addRow(label, edit);
        } else if (method == QLatin1String("Keyboard Interactive")) {
            // Starting the exchange is a login attempt: one left unanswered
            // counts as failed with the server.
            form->addRow(plainLabel(tr("Continue to get the server's questions."), tab));
        } else {
            addPublicKeyRows(tab);
        }
    }
    // Catches the fields that exist by now, also those inside composite widgets. The answer fields
    // of the interactive tab come later and are connected where they are made.
    for (QLineEdit* edit : tab->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::returnPressed, this, &LoginWizard::onReturnPressed);
    group->addTab(tab, tr(method.toUtf8().constData()));
}

void LoginWizard::askInteractivePrompts(QWidget* tab)
{
    SuperSession* session = session_.data();
    // A second start would leave the first exchange open, a failed login.
    if (!session || waitingForPrompts_)
        return;
    // The session's thread may first finish an attempt that waits on a slow
    // agent (a key that wants a touch): the pane keeps answering meanwhile.
    waitingForPrompts_ = true;
    // A focused button that turns off hands the focus on, to Cancel: the
    // Enter a person presses while waiting would then end the login. The
    // window's focus counts, also while another window is active.
    QPushButton* proceed = buttonBox_->button(QDialogButtonBox::Ok);
    if (window()->focusWidget() == proceed)
        setFocus();
    proceed->setEnabled(false);
    const QString waiting = tr("Waiting for the server's questions...");
    showMessage(waiting, QString());
    // The tab may be gone by the time the server answers; the guarded pointer turns null then.
    QPointer<QWidget> target(tab);
    // The empty list of answers starts the exchange; submitAuthentication() sends the same request
    // with answers to go on with it.
    session->asyncRequest(SuperSession::AuthInteractive, QVariant::fromValue(QByteArrayList()), QByteArray(), this,
        [this, target, waiting](const QVariant& prompts) {
            // Undone before the tab is checked, since otherwise a vanished tab would leave
            // Continue off.
            waitingForPrompts_ = false;
            buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(true);
            if (messageLabel_->text() == waiting)
                messageLabel_->hide();
            if (target)
                showInteractivePrompts(target, prompts);
        });
}

void LoginWizard::showInteractivePrompts(QWidget* tab, const QVariant& prompts)
{
    // A number is the exchange's end, which the session reports itself.
    if (prompts.userType() != QMetaType::QStringList)
        return;
    // The heading takes a second round of questions to the session. The prompts travel along in
    // the callback, and the tab is checked again when it runs.
    QPointer<QWidget> target(tab);
    SessionQuestions::ask(session_.data(), this,
        {{SuperSession::AuthInteractiveInstruction, QVariant()}, {SuperSession::AuthInteractiveUser, QVariant()}},
        [this, target, prompts](const QVariantList& answers) {
            if (target)
                showInteractivePrompts(target, prompts.toStringList(), answers.at(0).toString(), answers.at(1).toString());
        });
}

void LoginWizard::showInteractivePrompts(
    QWidget* tab, const QStringList& prompts, QString instruction, const QString& name)
{
    // The cast relies on the tab coming from addMethodTab(), which gives it a form layout.
    auto* form = static_cast<QFormLayout*>(tab->layout());
    // Removes the hint or the fields of the round before. Each prompt then gets one field, in the
    // server's order, and the answers are sent back in that order.
    clearRows(form);
    if (!instruction.isEmpty()) {
        if (!name.isEmpty())
            instruction = name + QStringLiteral(", ") + instruction;
        form->addRow(plainLabel(instruction, tab));
    }
    for (const QString& prompt : prompts) {
        auto* answer = new SafeEdit(tab, Tovik::EchoRandom);
        connect(answer, &QLineEdit::returnPressed, this, &LoginWizard::onReturnPressed);
        form->addRow(plainLabel(prompt, tab), answer);
    }
    // If another tab is in front, the focus stays put: focusFirstLineEdit() works on the tab in
    // front and would pull a person typing there back to its first field.
    if (tab == currentTab())
        focusFirstLineEdit();
}

void LoginWizard::addPublicKeyRows(QWidget* tab)
{
    auto* form = static_cast<QFormLayout*>(tab->layout());
    auto* path = new PathEdit(true, QString(), tab);
    const QString identity = session_ ? session_->option("ssh.identityFilePath").toString() : QString();
    if (!identity.isEmpty()) {
        path->setText(identity);
        path->selectAll();
    }
    // The field is its own context, so the connection ends with it.
    connect(path, &PathEdit::browseButtonClicked, path,
        [path] { path->browseFile(QFileDialog::AcceptOpen, path->text(), QString()); });
    auto* pathLabel = new QLabel(tr("&Identity file:"), tab);
    pathLabel->setBuddy(path);
    form->addRow(pathLabel, path);
    // Must stay the second field of the tab: submitAuthentication() reads the path from the first
    // and the passphrase from the second, and sends nothing unless there are exactly two.
    auto* passphrase = new SafeEdit(tab, Tovik::EchoRandom);
    passphrase->setPlaceholderText(QStringLiteral("Empty for no passphrase"));
    updatePlaceholderProperty(passphrase);
    auto* passLabel = new QLabel(tr("&Passphrase:"), tab);
    passLabel->setBuddy(passphrase);
    form->addRow(passLabel, passphrase);
}

void LoginWizard::startAutomaticAttempts()
{
    SuperSession* session = session_.data();
    if (!session)
        return;
    // Tested before everything else, to keep the promise made in askTrust(): on a connection whose
    // key has changed, neither agent nor identity file is used unasked.
    if (keyChanged_) {
        showMessage(tr("The host key has changed: log in by hand this time."), QString());
    } else if (authMethods_.contains(QStringLiteral("Public Key"))) {
        QStringList tried;
        if (session->agentAuthEnabled()) {
            session->asyncRequest(SuperSession::AuthAgent, QByteArray());
            tried.append(tr("agent"));
        }
        const QString identity = session->option("ssh.identityFilePath").toString();
        // The identity file is tried only if the option allows it and a path is set; the attempt
        // is made with an empty passphrase.
        if (session->option("ssh.authPublicKey").toBool() && !identity.isEmpty()) {
            // Noted before the request goes out, so that keepCredentials() finds the answer for
            // this method although nobody typed it.
            pendingAnswers_.insert(QStringLiteral("Public Key"),
                QJsonObject{{QStringLiteral("path"), identity}, {QStringLiteral("pass"), passphraseValue(QString())}});
            session->asyncRequest(SuperSession::AuthPublicKey, QVariantList{identity, QString(), QString()});
            tried.append(tr("public key"));
        }
        if (tried.size() == 1)
            showMessage(tr("Authenticating by %1...").arg(tried.at(0)), QString());
        else if (tried.size() == 2)
            showMessage(tr("Authenticating by %1 and %2...").arg(tried.at(0), tried.at(1)), QString());
    }
    const QString user = session->option("session.user").toString();
    if (!user.isEmpty())
        titleLabel_->setText(titleLabel_->text() + QStringLiteral(" : ") + maskedUser(user));
}

// Null until an authentication page has been built; callers have to allow for that.
QWidget* LoginWizard::currentTab() const { return authGroup_ ? authGroup_->currentWidget() : nullptr; }

// Collects the fields by form row, so the list follows the order on screen and not the order of
// creation. Labels contribute nothing, which is why an interactive tab that shows only its hint
// gives an empty list.
QList<QLineEdit*> LoginWizard::pageLineEdits(QWidget* tab) const
{
    QList<QLineEdit*> edits;
    auto* form = tab ? qobject_cast<QFormLayout*>(tab->layout()) : nullptr;
    if (!form)
        return edits;
    for (int row = 0; row < form->rowCount(); ++row) {
        // A row has either a field beside its label or one widget across both columns.
        QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
        if (!item)
            item = form->itemAt(row, QFormLayout::SpanningRole);
        QWidget* field = item ? item->widget() : nullptr;
        if (!field)
            continue;
        // A field that is no line edit itself is searched for one inside it.
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edits.append(edit);
        else if (auto* inner = field->findChild<QLineEdit*>())
            edits.append(inner);
    }
    return edits;
}

void LoginWizard::focusFirstLineEdit()
{
    const QList<QLineEdit*> edits = pageLineEdits(currentTab());
    if (!edits.isEmpty())
        edits.constFirst()->setFocus();
}

void LoginWizard::onReturnPressed()
{
    const QList<QLineEdit*> edits = pageLineEdits(currentTab());
    // Stays -1 if no field has the focus; the first loop then covers all fields and the second
    // none.
    int focused = -1;
    for (int i = 0; i < edits.size(); ++i) {
        if (edits.at(i)->hasFocus())
            focused = i;
    }
    // Enter goes to the next empty field, first below and then above the focused one. The focused
    // field is not tested, so it may be sent empty: on the Public Key tab, Enter in the path moves
    // to an empty passphrase, and Enter there submits if the path is filled.
    for (int i = focused + 1; i < edits.size(); ++i) {
        if (edits.at(i)->text().isEmpty()) {
            edits.at(i)->setFocus();
            return;
        }
    }
    for (int i = 0; i < focused && i < edits.size(); ++i) {
        if (edits.at(i)->text().isEmpty()) {
            edits.at(i)->setFocus();
            return;
        }
    }
    acceptByEnter();
}

void LoginWizard::acceptByEnter()
{
    // Enter does what Continue does, so nothing while Continue is off.
    if (buttonBox_->button(QDialogButtonBox::Ok)->isEnabled())
        Q_EMIT buttonBox_->accepted();
}

void LoginWizard::submitAuthentication()
{
    // The message of the last attempt goes before the new one starts, and repaint() shows that at
    // once.
    messageLabel_->hide();
    repaint();
    QWidget* tab = currentTab();
    SuperSession* session = session_.data();
    if (!tab || !session)
        return;
    const QList<QLineEdit*> edits = pageLineEdits(tab);
    const QString method = tab->objectName();
    if (method == QLatin1String("Keyboard Interactive")) {
        // No fields means that the questions have not been fetched yet, so Continue starts the
        // exchange instead of answering it.
        if (edits.isEmpty()) {
            askInteractivePrompts(tab);
            return;
        }
        QByteArrayList answers;
        QJsonArray stored;
        for (QLineEdit* edit : edits) {
            answers.append(edit->text().toUtf8());
            stored.append(edit->text());
        }
        // Filed under the method's name, where keepCredentials() looks. A further round replaces
        // the answers of the one before.
        pendingAnswers_.insert(method, stored);
        // The server may ask again (a second factor, a new password); its
        // answer comes over the network, which the window never waits for.
        QPointer<QWidget> target(tab);
        session->asyncRequest(SuperSession::AuthInteractive, QVariant::fromValue(answers), QByteArray(), this,
            [this, target](const QVariant& prompts) {
                if (target)
                    showInteractivePrompts(target, prompts);
            });
    } else if (method == QLatin1String("Password")) {
        // A tab built without a session has no field; the password is then empty.
        const QString password = edits.isEmpty() ? QString() : edits.constFirst()->text();
        pendingAnswers_.insert(method, password);
        session->asyncRequest(SuperSession::AuthPassword, password.toUtf8());
    } else if (method == QLatin1String("Public Key") && edits.size() == 2) {
        const QString path = edits.at(0)->text();
        const QString passphrase = edits.at(1)->text();
        pendingAnswers_.insert(method,
            QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("pass"), passphraseValue(passphrase)}});
        session->asyncRequest(SuperSession::AuthPublicKey, QVariantList{path, passphrase, QString()});
        // The path is written to the session's settings when it is sent, without waiting for the
        // outcome. The passphrase is not written there.
        setSessionValue("ssh.identityFilePath", path);
    }
}

// ---- Answers, messages and focus

void LoginWizard::keepCredentials(const QString& method)
{
    // The answer is moved, not copied, so the next call does not find it again. A method without a
    // pending answer still gets an entry, an empty string, which marks that it was kept.
    if (pendingAnswers_.contains(method)) {
        loginRecord_.insert(method, pendingAnswers_.value(method));
        pendingAnswers_.remove(method);
    } else {
        loginRecord_.insert(method, QString());
    }
}

void LoginWizard::setSessionValue(const QByteArray& key, const QVariant& value)
{
    SuperSession* session = session_.data();
    CTerminalConfig* store = SessionConnector::sessionStore();
    // Without a session there is no id to store under, and without a store no place; the value is
    // then dropped.
    if (!session || !store)
        return;
    const QString uuid = session->option("session.uuid").toString();
    // Whatever is not null is stored as a string, so a number 22 would become "22"; an invalid or
    // null value becomes JSON null.
    const Json::Value json = value.isValid() && !value.isNull() ? Json::Value(value.toString().toStdString())
                                                               : Json::Value(Json::nullValue);
    store->setSessionValue(uuid, key.constData(), json);
}

void LoginWizard::onCanceled(QObject* context, std::function<void()> handler)
{
    // The connection ends with the context object, so the handler does not run after that is gone.
    connect(this, &LoginWizard::canceled, context, std::move(handler));
}

void LoginWizard::showMessage(const QString& text, const QString& color)
{
    // Failure texts can carry the server's words: escaped, whatever the colour.
    if (color.isEmpty()) {
        // Both branches set the format because the label is reused after coloured messages. In
        // plain form text() returns exactly what was set, which the callbacks rely on to recognise
        // their own waiting message.
        messageLabel_->setTextFormat(Qt::PlainText);
        messageLabel_->setText(text);
    } else {
        messageLabel_->setTextFormat(Qt::RichText);
        // Rich text ignores line feeds, so they become <br>. That happens after the escaping,
        // which would otherwise turn the tag itself into visible text.
        messageLabel_->setText(QStringLiteral("<font color=\"%1\">%2</font>")
                                   .arg(color.toHtmlEscaped(), text.toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                      QStringLiteral("<br>"))));
    }
    messageLabel_->show();
}

void LoginWizard::showError(const QString& text) { showMessage(text, QStringLiteral("red")); }

void LoginWizard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    QLineEdit* top = nullptr;
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // Fields on pages and tabs that are not in front are children as well; only those on
        // screen count.
        if (!edit->isVisible())
            continue;
        // The fields have different parents, so their heights are compared in the pane's own
        // coordinates.
        if (!top || edit->mapTo(this, QPoint()).y() < top->mapTo(this, QPoint()).y())
            top = edit;
    }
    // With no visible field the focus stays on the pane, and keyPressEvent() receives the Enter.
    if (top)
        top->setFocus();
}

void LoginWizard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted in every case from here on, so the Enter does not travel up to the parent widgets,
    // even where nothing more is done with it.
    event->accept();
    // A field has answered its Enter already (it passes the key on).
    QWidget* focus = focusWidget();
    if (qobject_cast<QLineEdit*>(focus))
        return;
    // A focused button gets its own click: Enter on Cancel cancels and does not submit the page.
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        button->click();
        return;
    }
    // With the focus elsewhere, such as on the pane itself, Enter stands for Continue.
    acceptByEnter();
}
