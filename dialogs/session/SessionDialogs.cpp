#include "dialogs/session/SessionDialogs.h"

#include "dialogs/session/LogDialog.h"
#include "dialogs/session/SessionDialog.h"
#include "dialogs/session/SessionGroupDialog.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "terminal/view/TerminalServices.h"

#include <json/value.h>

namespace {

// A new session ("New Session" of the terminal window and the shell pane):
// modal, and the caller opens what was stored.
QString askForNewSession(QWidget* parent, const QString& title)
{
    SessionDialog dialog(title, Json::Value(), parent);
    return dialog.exec() == QDialog::Accepted ? dialog.sessionUuid() : QString();
}

// "Session Settings" of the session pane: window-modal, gone when closed.
void editStoredSession(QWidget* parent, const QString& uuid, const QString& category,
                       std::function<void(bool accepted)> finished)
{
    CTerminalConfig* store = SessionDialog::store();
    const Json::Value* session = store ? store->findSession(uuid) : nullptr;
    if (!session)
        return;
    auto* dialog = new SessionDialog(SessionDialog::tr("Session Settings"), *session, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->selectCategory(category);
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int result) {
        if (finished)
            finished(result == QDialog::Accepted);
    });
    dialog->open();
}

} // namespace

void installSessionDialogs()
{
    installSessionGroupDialog();
    installLogDialog();
    TerminalServices::setSessionAsker(askForNewSession);
    PaneServices::Services services = PaneServices::services();
    services.sessionSettings = editStoredSession;
    PaneServices::install(services);
}
