#pragma once

#include "app/MessagePrompt.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/session/SessionDialog.h"
#include "session/CTerminalConfig.h"
#include "testing/TestProfile.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QStringList>

#include <memory>

// A temporary application folder and profile with a store of its own, the
// store's boxes recorded, and the master key given or refused by the test.
// Dialogs made by open() are deleted with the fixture.
class SessionDialogFixture : public ::testing::Test {
protected:
    SessionDialogFixture()
    {
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            messages_.append(request.text);
            return Tovik::OkButton;
        });
        SessionDialog::setMasterKeyRequest([this](bool create) {
            ++keyRequests_;
            lastKeyRequestCreate_ = create;
            if (keyAvailable_ && store_)
                store_->setMasterKey(QByteArray(48, 'k'));
            return keyAvailable_;
        });
        for (const char* name : {"terminal/terms/xterm.term", "terminal/terms/vt100.term"})
            profile_.writeShipped(QString::fromLatin1(name), "");
        for (const char* name : {"terminal/schemes/linux/scheme", "terminal/schemes/other/scheme"})
            profile_.writeShipped(QString::fromLatin1(name), "");
    }

    ~SessionDialogFixture() override
    {
        dialog_.reset();
        SessionDialog::setStore(nullptr);
        SessionDialog::setMasterKeyRequest({});
        MessagePrompt::setHandler({});
    }

    // A store over the profile, holding the sessions given as a JSON array.
    CTerminalConfig& loadStore(const char* sessionsJson = nullptr)
    {
        if (sessionsJson)
            profile_.writeUser(QStringLiteral("terminal/user.sessions"), sessionsJson);
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        // The shipped scheme folders hold no language system: the store's
        // report of that is not what the tests look at.
        messages_.clear();
        SessionDialog::setStore(store_.get());
        return *store_;
    }

    SessionDialog& open(const Json::Value& settings = Json::Value())
    {
        if (!store_)
            loadStore();
        dialog_ = std::make_unique<SessionDialog>(QStringLiteral("Session"), settings);
        turn();
        return *dialog_;
    }

    // The stored values appear, and their writers run, on later turns.
    static void turn()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static Json::Value parse(const char* text)
    {
        Json::Value value;
        Json::Reader().parse(text, value);
        return value;
    }

    Json::Value stored(const QString& uuid) const
    {
        const Json::Value* session = store_->findSession(uuid);
        return session ? *session : Json::Value();
    }

    // The control of a form row by its label text ("&Host:").
    template <typename T>
    static T* field(QWidget* page, const QString& labelText)
    {
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() == labelText && label->buddy())
                return qobject_cast<T*>(label->buddy());
        }
        return nullptr;
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    std::unique_ptr<SessionDialog> dialog_;
    QStringList messages_;
    bool keyAvailable_ = true;
    bool lastKeyRequestCreate_ = false;
    int keyRequests_ = 0;
};
