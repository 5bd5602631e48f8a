// Sessions the store takes over from the OpenSSH client and from PuTTY.

#include "session/CTerminalConfig.h"

#include "session/PuttyImport.h"
#include "session/SshConfigImport.h"

#include <json/value.h>

#include <QDir>

#include <mutex>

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
    return changed;
}

bool CTerminalConfig::importPuttySessions(const QString& folder)
{
    PuttyImport import;
    if (!import.readFolder(folder.isEmpty() ? PuttyImport::defaultFolder() : folder))
        return false;
    removeSessionGroup(PuttyImport::groupName);
    for (const Json::Value& session : import.sessions())
        appendSession(session);
    return true;
}
