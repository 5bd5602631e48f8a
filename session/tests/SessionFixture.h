#pragma once

#include "app/ConfigDocument.h"
#include "app/MessagePrompt.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "session/tests/AskSession.h"
#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QList>
#include <QMetaObject>
#include <QStringList>

#include <memory>

// A view that only lets the commander read: it answers no questions.
class ScreenlessWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return 0; }
    QPoint mapToScreenPoint(QPoint) override { return {}; }
    int mapToScreenRow(QPoint) override { return 0; }
    QColor requestWindowColor(const QString&, bool) override { return {}; }
};

// Runs the call on the session's thread and waits for it.
template <class Call>
void onSessionThread(SuperSession* session, Call call)
{
    QMetaObject::invokeMethod(session, call, Qt::BlockingQueuedConnection);
}

// The screen's rows as text, read on the session's thread.
inline QStringList screenRows(SuperSession* session, SuperCommander* commander)
{
    QStringList rows;
    onSessionThread(session, [&] {
        if (!session->commanders().contains(commander))
            return;
        const TermScreen& screen = commander->core().screen();
        for (int row = 0; row < screen.rows(); ++row)
            rows.append(screen.lineAt(row).textOf(0, screen.columns()).trimmed());
    });
    return rows;
}

// A profile with the shipped terminal types, Telnet protocol and default session
// settings, a store loaded from it and
// installed as the one sessions and the connection set-up read, and the boxes
// the program would show, recorded instead. Master-key requests are recorded
// too (true: a first master password may be chosen) and give no key.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture()
    {
        for (const char* shipped : {"terminal/terms", "terminal/protocols", "terminal/configs/session.config"})
            profile_.copyShipped(QLatin1String(shipped));
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            messages_.append(request.text);
            return Tovik::NoButton;
        });
        SessionConnector::setMasterKeyRequest([this](bool create) {
            keyRequests_.append(create);
            return false;
        });
    }
    ~SessionFixture() override
    {
        SessionConnector::closeAll();
        SessionConnector::setMasterKeyRequest({});
        MessagePrompt::setHandler({});
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    QStringList messages_;
    QList<bool> keyRequests_;
};
