#pragma once

#include "app/MessagePrompt.h"
#include "session/CTerminalConfig.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

// A temporary profile, a store of its own over it, and the boxes the store
// would show, recorded instead.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
    {
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            messages_.append(request.text);
            return Tovik::OkButton;
        });
    }
    ~StoreFixture() override { MessagePrompt::setHandler({}); }

    QString sessionsPath() const { return profile_.profileFolder() + "/terminal/user.sessions"; }
    void writeSessions(const QByteArray& bytes) const { profile_.writeUser("terminal/user.sessions", bytes); }
    QByteArray readSessions() const { return profile_.readUser("terminal/user.sessions"); }

    // A new store, loaded from the profile as the program loads it.
    CTerminalConfig& loadStore()
    {
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        return *store_;
    }

    static Json::Value session(const char* uuid, const char* label, const char* group = "")
    {
        Json::Value object(Json::objectValue);
        object["session.uuid"] = uuid;
        object["session.label"] = label;
        if (*group)
            object["session.group"] = group;
        object["session.protocol"] = "SSH";
        return object;
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    QStringList messages_;
};
