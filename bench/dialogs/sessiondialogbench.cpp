/*
 * Times how long the session dialog takes to open, and then to switch to its Proxy page, with N
 * stored sessions. Generated sessions are written to a temporary profile, loaded into a store and
 * reached by the dialog through a static pointer. The environment and the application folder are
 * set before the application object is built, and the file must be on disk before the store loads
 * it.
 */
#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "dialogs/session/SessionDialog.h"
#include "session/CTerminalConfig.h"

#include <json/value.h>
#include <json/writer.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Deterministic sessions: the same labels, groups and uuids every run.
Json::Value benchSessions(int count)
{
    static const char* const words[] = {"web", "db", "cache", "mail", "build", "prod", "stage", "edge"};
    Json::Value sessions(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value session(Json::objectValue);
        char uuid[40];
        // Padding to 12 digits keeps the uuid at 36 characters, which fit the buffer with their
        // terminator.
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
        session["session.uuid"] = uuid;
        session["session.protocol"] = "SSH";
        session["session.label"] = std::string(words[i % 8]) + "-" + std::to_string(i);
        // For i = 17 the label is "db-17" and the group "Region4>cache", from 17 % 13 = 4 and 17 /
        // 8 = 2.
        session["session.group"] = std::string("Region") + std::to_string(i % 13) + ">" + words[(i / 8) % 8];
        session["session.target"] = "user@host" + std::to_string(i);
        session["session.icon"] = "tovik::terminal";
        if (i % 3 == 0)
            session["session.proxyJumpServer1"] = "00000000-0000-4000-8000-000000000001,web-1";
        sessions.append(session);
    }
    return sessions;
}

bool writeSessions(const QString& path, const Json::Value& sessions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = Json::FastWriter().write(sessions);
    // A short write counts as failure too, not only the -1 of an error.
    return file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profiles;
    qputenv("ARDVANE_PROFILES", profiles.path().toLocal8Bit());
    if (argc < 2) {
        std::fprintf(stderr, "usage: sessiondialogbench N [--app FOLDER]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    QString app = QStringLiteral(ARDVANE_SOURCE_ROOT "/resources");
    // Stopping one short of argc keeps argv[i + 1] a real argument, so a trailing --app without a
    // folder is ignored.
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--app") == 0)
            app = QString::fromLocal8Bit(argv[i + 1]);
    }
    AppPaths::setApplicationFolder(app);
    SuperApplication application(argc, argv, SuperApplication::StartUp::Manual);
    application.setup(nullptr);
    CGlobalConfig::createAtStartUp();
    const Json::Value sessions = benchSessions(count);
    if (!writeSessions(profiles.path() + "/default.v10/terminal/user.sessions", sessions)) {
        std::fprintf(stderr, "cannot write the sessions file\n");
        return 1;
    }
    CTerminalConfig store;
    store.loadConfig();
    SessionDialog::setStore(&store);
    // Each request is answered with false at once, without asking anyone.
    SessionDialog::setMasterKeyRequest([](bool) { return false; });

    QElapsedTimer clock;
    clock.start();
    SessionDialog dialog(QStringLiteral("Session"), sessions[count / 2]);
    dialog.show();
    // Runs the events that show has queued, so their cost falls inside the measured time.
    QCoreApplication::processEvents();
    const qint64 open = clock.elapsed();
    std::printf("open_ms %lld\n", static_cast<long long>(open));
    clock.restart();
    dialog.selectCategory(QStringLiteral("Proxy"));
    QCoreApplication::processEvents();
    const qint64 proxy = clock.elapsed();
    std::printf("proxy_ms %lld\n", static_cast<long long>(proxy));
    std::printf("total_ms %lld\n", static_cast<long long>(open + proxy));
    // The store is a local of main, so the static pointer to it is cleared before it is destroyed.
    SessionDialog::setStore(nullptr);
    return 0;
}
