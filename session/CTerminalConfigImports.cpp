// Sessions the store takes over from the OpenSSH client and from PuTTY.

#include "session/CTerminalConfig.h"

#include "app/MessagePrompt.h"
#include "session/PuttyImport.h"
#include "session/SshConfigImport.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QDir>

#include <mutex>

// Fills the session list from the files of other programs, with each import registered by name so
// that a caller can start one without knowing its source. The two imports below read their whole
// source first and leave the list alone if that fails. After that they remove the group belonging
// to the source and append what was read. The result tells whether the list was changed, and
// writing it to disk is left to the caller.
void CTerminalConfig::registerBuiltInImporters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerSessionImporter("openssh", [](CTerminalConfig& store) { return store.importOpensshSessions(); });
        registerSessionImporter("putty", [](CTerminalConfig& store) { return store.importPuttySessions(); });
        registerSessionImporter("shell", [](CTerminalConfig& store) { return store.importShellSessions(); });
    });
}

bool CTerminalConfig::importOpensshSessions(const QString& path)
{
    SshConfigImport import;
    if (!import.readFile(path.isEmpty() ? QDir::homePath() + "/.ssh/config" : path))
        return false;
    // Importing again replaces what the last import made, so nothing doubles.
    bool changed = removeSessionGroup(SshConfigImport::groupName);
    for (const Json::Value& session : import.sessions()) {
        appendSession(session);
        changed = true;
    }
    // A config without hosts still clears the group: with three sessions from last time and none
    // now, the three go and this returns true.
    return changed;
}

bool CTerminalConfig::importPuttySessions(const QString& folder)
{
    PuttyImport import;
    const QString from = folder.isEmpty() ? PuttyImport::defaultFolder() : folder;
    if (!import.readFolder(from))
        return false;
    // Refused files do not end the import; the sessions read beside them are still taken over.
    if (!import.refused().isEmpty()) {
        MessagePrompt::notify(nullptr, QCoreApplication::translate("CTerminalConfig", "Import sessions"),
            QCoreApplication::translate("CTerminalConfig", "These files in %1 are no PuTTY sessions and were not imported:\n%2")
                .arg(QDir::toNativeSeparators(from), import.refused().join('\n')));
    }
    // Nothing to take over: the sessions imported before stay.
    if (import.sessions().empty())
        return false;
    removeSessionGroup(PuttyImport::groupName);
    for (const Json::Value& session : import.sessions())
        appendSession(session);
    return true;
}
