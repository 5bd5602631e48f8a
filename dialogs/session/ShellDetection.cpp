#include "dialogs/session/ShellDetection.h"

#include "session/ShellSessions.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

ShellDetection::Detector& installedShellDetector()
{
    static ShellDetection::Detector detector;
    return detector;
}

} // namespace

QList<QVariantMap> ShellDetection::detect()
{
    if (installedShellDetector())
        return installedShellDetector()();
    return withAdminVariant(ShellSessions::detect(), QStandardPaths::findExecutable(QStringLiteral("sudo")),
                            qEnvironmentVariable("SHELL"));
}

void ShellDetection::setDetector(Detector detector) { installedShellDetector() = std::move(detector); }

QList<QVariantMap> ShellDetection::withAdminVariant(QList<QVariantMap> shells, const QString& sudo,
                                                    const QString& userShell)
{
    if (sudo.isEmpty() || shells.isEmpty())
        return shells;
    // One variant, of the user's own shell (else the first one): several
    // would all start the same program, sudo, and could not be told apart
    // by their stored target.
    QVariantMap chosen = shells.constFirst();
    const QString own = QFileInfo(userShell).canonicalFilePath();
    for (const QVariantMap& shell : shells) {
        const QString target = shell.value(QStringLiteral("session.target")).toString();
        if (!own.isEmpty() && QFileInfo(target).canonicalFilePath() == own) {
            chosen = shell;
            break;
        }
    }
    const QString program = chosen.value(QStringLiteral("session.target")).toString();
    chosen.insert(QStringLiteral("session.label"),
                  QStringLiteral("admin:") + chosen.value(QStringLiteral("session.label")).toString());
    chosen.insert(QStringLiteral("session.target"), sudo);
    // The arguments are split as a command line is; quoted, a path with
    // blanks stays one argument.
    chosen.insert(QStringLiteral("process.arguments"), QStringLiteral("\"%1\"").arg(program));
    shells.append(chosen);
    return shells;
}
