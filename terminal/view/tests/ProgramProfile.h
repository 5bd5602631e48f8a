/*
 * Gives a test a throwaway home folder in which to run the program more than once. firstStart runs
 * the program and ends it, leaving a session file behind; the other methods then read or edit the
 * JSON files on disk for a later start with the same home. Nothing is cached: each lookup parses
 * its file again, so an edit shows in the next call.
 */
#pragma once

#include "testing/ProgramProcess.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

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
        ProgramProcess first(QStringLiteral(ARDVANE_PROGRAM), home.path());
        // Both conditions matter: a termination signal that arrives before the program catches it
        // would kill it outright, and the lookups below need the session file.
        if (!TestSupport::waitUntil([&] { return first.catchesTermination() && QFile::exists(sessionsPath()); }, 30000))
            return false;
        return first.terminate(20000);
    }

    QString sessionsPath() const { return profile + QStringLiteral("/terminal/user.sessions"); }
    QJsonArray sessions() const { return QJsonDocument::fromJson(TestSupport::readFile(sessionsPath())).array(); }

    // Returns the first exact match in file order, or an empty string when no session has the
    // label.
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
        // Replaces any uuid the caller put in the object.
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
        // Starts from the stored settings, because writeSettings replaces the whole file.
        QJsonObject values = settings();
        values[QStringLiteral("terminal.startupSessions")] = QStringLiteral("SpecificSessions");
        // Keys count from 1: for {a, b}, terminal.startupSession1 becomes "a," followed by a's
        // label. The label is looked up in the session file, so add the session first.
        for (int i = 0; i < uuids.size(); ++i)
            values[QStringLiteral("terminal.startupSession%1").arg(i + 1)] = uuids[i] + QLatin1Char(',') + labelOf(uuids[i]);
        return writeSettings(values);
    }

    // Must stay declared before profile, whose initializer calls home.filePath.
    QTemporaryDir home;
    QString profile;
};
