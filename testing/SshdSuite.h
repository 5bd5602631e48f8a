#pragma once

#include "testing/TestSshd.h"

#include <gtest/gtest.h>

#include <QString>

// A test suite that shares one sshd with its agent, started once for the
// suite; every test fails with the server's log when it could not start.
class SshdSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new TestSshd;
        if (!server_->start() || !server_->startAgent())
            startError_ = server_->errorString() + QStringLiteral("\n") + QString::fromLocal8Bit(server_->log());
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        startError_.clear();
    }
    void SetUp() override { ASSERT_TRUE(startError_.isEmpty()) << startError_.toStdString(); }

    static inline TestSshd* server_ = nullptr;
    static inline QString startError_;
};
