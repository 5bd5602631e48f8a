// The "X11" page of SSH sessions: whether and where X11 connections are
// forwarded, and with which X authentication protocol.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "dialogs/session/SessionValues.h"
#include "session/SessionFields.h"
#include "widgets/LineEdit.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

namespace {

// The values serve as button ids in x11DisplayGroup. The session has no key for the three-way
// choice: no forwarding means no "ssh.x11", and the internal and external displays differ only in
// whether "ssh.x11Display" has text.
enum X11Display { X11NoDisplay = 0, X11InternalDisplay = 1, X11ExternalDisplay = 2 };
enum X11Protocol { X11MitCookie = 0, X11XdmAuthorization = 1 };

// Only this protocol is ever written; the MIT cookie is stored as the absence of
// "ssh.x11Protocol".
const char* const x11XdmProtocolName = "XDM-AUTHORIZATION-1";

} // namespace

CategoryPage* SessionDialog::createX11Page()
{
    auto* page = new CategoryPage(this);
    auto* none = new QRadioButton(tr("&No X display"), page);
    auto* internal = new QRadioButton(tr("&Internal X display"), page);
    auto* external = new QRadioButton(tr("&External X display"), page);
    // Radio buttons with the same parent exclude one another by default. The two groups split the
    // five buttons, so that picking a protocol does not uncheck the display.
    x11DisplayGroup = new QButtonGroup(page);
    x11DisplayGroup->addButton(none, X11NoDisplay);
    x11DisplayGroup->addButton(internal, X11InternalDisplay);
    x11DisplayGroup->addButton(external, X11ExternalDisplay);
    x11DisplayEdit = createLineEdit("ssh.x11Display");
    x11DisplayEdit->setPlaceholderText(QStringLiteral("localhost:0.0"));
    // Focus given to the external button goes on to the text field, where the display name is
    // typed.
    external->setFocusProxy(x11DisplayEdit);
    auto* mit = new QRadioButton(QStringLiteral("&MIT-MAGIC-COOKIE-1"), page);
    auto* xdm = new QRadioButton(QStringLiteral("&XDM-AUTHORIZATION-1"), page);
    x11ProtocolGroup = new QButtonGroup(page);
    x11ProtocolGroup->addButton(mit, X11MitCookie);
    x11ProtocolGroup->addButton(xdm, X11XdmAuthorization);

    auto* form = new QFormLayout(page);
    form->addRow(new QLabel(tr("X11 display:"), page));
    form->addRow(none);
    form->addRow(internal);
    form->addRow(external, x11DisplayEdit);
    form->addRow(new QLabel(tr("X11 authentication protocol:"), page));
    form->addRow(mit);
    form->addRow(xdm);
    page->setInitialFocusWidget(none);
    setTabOrder(none, internal);
    setTabOrder(internal, external);
    setTabOrder(external, x11DisplayEdit);
    setTabOrder(x11DisplayEdit, mit);
    setTabOrder(mit, xdm);

    // A switch raises this signal twice, for the button going off and the one going on. The
    // handler therefore asks the group for its checked id and ignores the arguments, which makes
    // the second run repeat the first harmlessly.
    connect(x11DisplayGroup, &QButtonGroup::idToggled, this, [this] {
        const int checked = x11DisplayGroup->checkedId();
        if (checked == X11NoDisplay)
            removeSessionValue("ssh.x11");
        else
            setSessionValue("ssh.x11", Json::Value(true));
        const bool external = checked == X11ExternalDisplay;
        // Text in this field means an external display to loadX11State, so it must not linger
        // under the other two choices.
        if (!external)
            x11DisplayEdit->clear();
        x11DisplayEdit->setEnabled(external);
    });
    connect(x11ProtocolGroup, &QButtonGroup::idToggled, this, [this] {
        if (x11ProtocolGroup->checkedId() == X11XdmAuthorization)
            setSessionValue("ssh.x11Protocol", Json::Value(x11XdmProtocolName));
        else
            removeSessionValue("ssh.x11Protocol");
    });
    // Posted after the display editor's own deferred load, whose text decides
    // between the internal and the external display.
    QTimer::singleShot(0, this, [this] { loadX11State(); });
    return page;
}

// Turns the stored keys back into checked buttons. Checking a button fires the handlers above, so
// loading also tidies the session: a protocol stored as "xdm-authorization-1" matches regardless
// of case and is written back in capitals.
void SessionDialog::loadX11State()
{
    const bool forward = SessionValues::toBool(session, "ssh.x11", false);
    const QString protocol = SessionFields::text(session, "ssh.x11Protocol");
    const bool xdm = protocol.compare(QLatin1String(x11XdmProtocolName), Qt::CaseInsensitive) == 0;
    x11ProtocolGroup->button(xdm ? X11XdmAuthorization : X11MitCookie)->setChecked(true);
    int display = X11NoDisplay;
    // With forwarding on, "localhost:10.0" selects the external display and an empty field the
    // internal one. With forwarding off the text is not looked at, and the handler clears it.
    if (forward)
        display = x11DisplayEdit->text().isEmpty() ? X11InternalDisplay : X11ExternalDisplay;
    x11DisplayGroup->button(display)->setChecked(true);
}
