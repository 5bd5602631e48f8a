#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// The shells installed on this machine, as the session store and the session
// dialog offer them: each entry of the system's list of login shells whose
// program exists, once per program and name (a list may name one program
// under two paths), then the user's own shell when the list lacks it.
class ShellSessions {
public:
    static const char* const groupName;

    // Maps of session setting keys to values: "session.label" (the program's
    // file name), "session.icon", "session.target" (its path),
    // "session.system" ("linux"), "process.workingDirectory" and
    // "window.caretStyle".
    static QList<QVariantMap> detect(const QString& shellsFile = "/etc/shells",
                                     const QString& userShell = qEnvironmentVariable("SHELL"));

    // The label of the user's shell: the file name of $SHELL; empty when unset.
    static QString defaultShellLabel(const QString& userShell = qEnvironmentVariable("SHELL"));
};
