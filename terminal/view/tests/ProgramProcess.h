#pragma once

#include "testing/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>

// The real program on a profile of its own (the one beside the program is
// shared by every test that starts it, and a second instance hands over to
// the first), offscreen unless the environment given says otherwise.
class ProgramProcess {
public:
    explicit ProgramProcess(const QString& home, const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("ARDVANE_PROFILES"), home + QStringLiteral("/profiles"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Leak checking of the whole program is not what these tests are about.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.insert(extra);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ARDVANE_PROGRAM), QStringList());
    }
    ~ProgramProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Linux shows the signals a process catches in /proc.
    bool catchesTermination() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
    }

    // The processes the program started itself (the shells of its tabs).
    bool hasChildren() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty())
                return true;
        }
        return false;
    }

    // The program holds the file (a serial device) open.
    bool holdsOpen(const QString& path) const
    {
        const QString target = QFileInfo(path).canonicalFilePath();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process.processId());
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget() == target)
                return true;
        }
        return false;
    }

    // The termination signal; true when the program then ended by itself,
    // with exit code 0, within the bound. elapsed tells how long it took.
    bool terminate(int boundMs, qint64* elapsed = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool finished = process.waitForFinished(boundMs);
        if (elapsed)
            *elapsed = clock.elapsed();
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
};

// A home folder whose profile a first start of the program made (it finds
// the machine's shells); the test then adds sessions and start-up settings.
class ProgramProfile {
public:
    ProgramProfile()
        : profile(home.filePath(QStringLiteral("profiles/default.v10")))
    {
    }

    bool firstStart()
    {
        ProgramProcess first(home.path());
        if (!TestSupport::waitUntil([&] { return first.catchesTermination() && QFile::exists(sessionsPath()); }, 30000))
            return false;
        return first.terminate(20000);
    }

    QString sessionsPath() const { return profile + QStringLiteral("/terminal/user.sessions"); }
    QJsonArray sessions() const { return QJsonDocument::fromJson(TestSupport::readFile(sessionsPath())).array(); }

    QString uuidOf(const QString& label) const
    {
        for (const QJsonValue& session : sessions()) {
            if (session[QStringLiteral("session.label")].toString() == label)
                return session[QStringLiteral("session.uuid")].toString();
        }
        return QString();
    }

    QString labelOf(const QString& uuid) const
    {
        for (const QJsonValue& session : sessions()) {
            if (session[QStringLiteral("session.uuid")].toString() == uuid)
                return session[QStringLiteral("session.label")].toString();
        }
        return QString();
    }

    // A stored session; its uuid.
    QString addSession(QJsonObject session)
    {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session[QStringLiteral("session.uuid")] = uuid;
        QJsonArray all = sessions();
        all.append(session);
        TestSupport::writeFile(sessionsPath(), QJsonDocument(all).toJson());
        return uuid;
    }

    QJsonObject settings() const
    {
        return QJsonDocument::fromJson(TestSupport::readFile(profile + QStringLiteral("/user.config"))).object();
    }
    bool writeSettings(const QJsonObject& values) const
    {
        return TestSupport::writeFile(profile + QStringLiteral("/user.config"), QJsonDocument(values).toJson());
    }

    // The sessions the next start opens in tabs, in this order, by uuid.
    bool openAtStart(const QStringList& uuids)
    {
        QJsonObject values = settings();
        values[QStringLiteral("terminal.startupSessions")] = QStringLiteral("SpecificSessions");
        for (int i = 0; i < uuids.size(); ++i)
            values[QStringLiteral("terminal.startupSession%1").arg(i + 1)] = uuids[i] + QLatin1Char(',') + labelOf(uuids[i]);
        return writeSettings(values);
    }

    QTemporaryDir home;
    QString profile;
};
