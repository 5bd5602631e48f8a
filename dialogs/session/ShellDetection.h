#pragma once

#include <QList>
#include <QVariantMap>

#include <functional>

// The local shells the shell session page offers: those the session store
// finds (the system's list of login shells and the user's own shell), and,
// where sudo is installed, an "admin:" variant of the user's shell that runs
// it through sudo. Reads the file system only, starts no process.
class ShellDetection {
public:
    // One settings map per shell, in offering order (see ShellSessions).
    static QList<QVariantMap> detect();

    // Tests offer their own shells; an empty function puts the machine's back.
    using Detector = std::function<QList<QVariantMap>()>;
    static void setDetector(Detector detector);

    // The detected shells with the admin variant added when sudo is given.
    static QList<QVariantMap> withAdminVariant(QList<QVariantMap> shells, const QString& sudo,
                                               const QString& userShell);
};
