/*
 * Builds session entries for local shells. Candidate paths are collected first, those of the
 * shells file before the user's own shell; one pass then drops unusable and repeated programs and
 * turns the rest into setting maps, so the entries keep the file's order.
 */
#include "session/ShellSessions.h"

#include "session/CTerminalConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

const char* const ShellSessions::groupName = "Shell sessions";

namespace {

QVariantMap shellEntry(const QFileInfo& program)
{
    QVariantMap entry;
    entry["session.label"] = program.fileName();
    entry["session.icon"] = CTerminalConfig::sessionIconByName("linux");
    entry["session.target"] = program.filePath();
    entry["session.system"] = "linux";
    entry["process.workingDirectory"] = "$(HomeDir)";
    entry["window.caretStyle"] = "blinking line";
    return entry;
}

} // namespace

QList<QVariantMap> ShellSessions::detect(const QString& shellsFile, const QString& userShell)
{
    QStringList paths;
    QFile file(shellsFile);
    // A shells file that cannot be opened is no error: the user's shell is then the only
    // candidate.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLocal8Bit(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                paths.append(line);
        }
    }
    // Added without looking for a repeat, as the loop below removes those. Coming last, it does
    // not displace an entry of the file.
    if (!userShell.isEmpty())
        paths.append(userShell);

    QList<QVariantMap> shells;
    QSet<QString> programs;
    for (const QString& path : paths) {
        const QFileInfo program(path);
        if (!program.isAbsolute() || !program.isFile() || !program.isExecutable())
            continue;
        // The same program under one name, not a program started under a
        // name that changes what it does (rbash is bash, restricted).
        const QString canonical = program.fileName() + '\n' + program.canonicalFilePath();
        // With /bin linked to /usr/bin, "/bin/bash" and "/usr/bin/bash" give the same key, and the
        // path met first is kept.
        if (programs.contains(canonical))
            continue;
        programs.insert(canonical);
        shells.append(shellEntry(program));
    }
    return shells;
}

QString ShellSessions::defaultShellLabel(const QString& userShell)
{
    return userShell.isEmpty() ? QString() : QFileInfo(userShell).fileName();
}
