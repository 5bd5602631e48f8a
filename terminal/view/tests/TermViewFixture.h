#pragma once

#include "app/MessagePrompt.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalWidget.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QFont>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

// A profile with the shipped terminal types and default session settings and a
// session store installed as the one the connection set-up reads; modal questions are answered by the
// test (No unless it says otherwise) and recorded, and no dialog waits.
class TermViewFixture : public ::testing::Test {
protected:
    TermViewFixture()
        : previousLayout_(LayoutFactory::installed())
    {
        LayoutFactory::install(&layoutFactory_);
        for (const char* shipped : {"terminal/terms", "terminal/protocols", "terminal/configs/session.config"})
            profile_.copyShipped(QLatin1String(shipped));
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            prompts_.append(request.text);
            return answer_;
        });
        SessionConnector::setMasterKeyRequest([](bool) { return false; });
        TerminalServices::setPasteAsker([this](QWidget*, const QString& text, bool lineByLine,
                                            std::function<void(TerminalServices::PasteChoice)> done) {
            pasteAsked_.append(text);
            pasteLineByLine_ = lineByLine;
            TerminalServices::PasteChoice choice = pasteChoice_;
            if (choice.result != 0 && choice.text.isNull())
                choice.text = text;
            done(choice);
        });
    }
    ~TermViewFixture() override
    {
        views_.clear();
        SessionConnector::closeAll();
        TerminalServices::setPasteAsker({});
        TerminalServices::setModemFileAsker({});
        TerminalServices::setLogAsker({});
        SessionConnector::setMasterKeyRequest({});
        MessagePrompt::setHandler({});
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
        LayoutFactory::install(previousLayout_);
    }

    // A stored local shell session running /bin/sh; its uuid.
    QString addShellSession(const std::function<void(Json::Value&)>& adjust = {})
    {
        Json::Value session(Json::objectValue);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session["session.uuid"] = uuid.toStdString();
        session["session.label"] = "sh";
        session["session.protocol"] = "Shell";
        session["session.target"] = "/bin/sh";
        session["session.charset"] = "UTF-8";
        session["process.environment"] = "PS1=$ ";
        if (adjust)
            adjust(session);
        store_->appendSession(session);
        return uuid;
    }

    // A shown widget of 80x24 cells or so, owned by the fixture.
    TerminalWidget* newWidget()
    {
        auto view = std::make_unique<TerminalWidget>();
        useTestScheme(view.get());
        view->resize(800, 480);
        view->installHandlers();
        view->show();
        views_.push_back(std::move(view));
        return views_.back().get();
    }

    // How long a wait for what a shell or a server does may last: on two cores
    // shared with other work, a sanitized session's start takes tens of
    // seconds. A wait ends as soon as its event comes, so only a lost event
    // costs the time.
    static constexpr int kSessionWaitMs = 60000;

    // Opens the session in the widget and waits for its handler to be bound
    // and the shell's prompt.
    bool openAndWait(TerminalWidget* view, const QString& uuid)
    {
        if (!view->openSession(uuid))
            return false;
        return TestSupport::waitUntil([view] { return view->boundCommander() && view->canWrite(); }, kSessionWaitMs)
            && waitForPrompt(view);
    }

    // Waits for the shell's first prompt. A line written before it is echoed
    // by the terminal device ahead of the prompt, and the prompt then stands
    // in front of the command's first line of output.
    static bool waitForPrompt(TerminalWidget* view)
    {
        return TestSupport::waitUntil([view] { return text(view).trimmed().endsWith(QLatin1Char('$')); }, kSessionWaitMs);
    }

    // The pinned test font, so that cells have the size they have in the
    // program (without a scheme the core knows no line height).
    void useTestScheme(TextView* view)
    {
        EditorPlatform* editor = view->edit()->editor();
        editor->viewStyle().setColorScheme(&scheme_);
        editor->invalidateStyle();
        editor->refreshViewStyle();
    }

    static QString text(TerminalWidget* view) { return view->subString(0, view->length()); }
    // The scheme of useTestScheme, for a test that needs one more style.
    ViewStyleTestScheme& testScheme() { return scheme_; }

    static bool waitForText(TerminalWidget* view, const QString& wanted, int timeoutMs = kSessionWaitMs)
    {
        return TestSupport::waitUntil([view, &wanted] { return text(view).contains(wanted); }, timeoutMs);
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    QStringList prompts_;
    Tovik::StandardButton answer_ = Tovik::NoButton;
    QStringList pasteAsked_;
    bool pasteLineByLine_ = false;
    TerminalServices::PasteChoice pasteChoice_;
    std::vector<std::unique_ptr<TerminalWidget>> views_;

private:
    ViewStyleTestScheme scheme_;
    StandardLayoutFactory layoutFactory_;
    LayoutFactory* previousLayout_;
};
