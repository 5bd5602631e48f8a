/*
 * Provides a window manager for the whole test run when the tests are on X. SetUp() starts openbox
 * only if no manager answers, and TearDown() ends only the one started here, which manager_
 * records.
 */
#include "testing/TestWindowManager.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// A manager following the EWMH convention sets this property on the root window. xprop can exit
// with 0 when it is missing, so the output is checked too.
bool windowManagerRunning()
{
    QProcess probe;
    probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return probe.waitForFinished(5000) && probe.exitCode() == 0
        && probe.readAllStandardOutput().contains("window id");
}

class WindowManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!TestSupport::underX())
            return;
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        ASSERT_FALSE(openbox.isEmpty()) << "openbox is not installed (scripts/setup)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            << "xprop is not installed (scripts/setup)";
        if (windowManagerRunning())
            return;
        manager_ = std::make_unique<QProcess>();
        manager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager_->start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(manager_->waitForStarted(5000)) << manager_->errorString().toStdString();
        // A started process may not manage the display yet, so the probe is repeated until it
        // does.
        ASSERT_TRUE(TestSupport::waitUntil(windowManagerRunning, 15000)) << "openbox did not take the display";
    }

    void TearDown() override
    {
        if (!manager_)
            return;
        manager_->terminate();
        if (!manager_->waitForFinished(5000)) {
            manager_->kill();
            manager_->waitForFinished(5000);
        }
        manager_.reset();
    }

private:
    std::unique_ptr<QProcess> manager_;
};

} // namespace

::testing::Environment* TestSupport::newWindowManagerEnvironment()
{
    // The caller receives a bare pointer; GoogleTest takes ownership once it is registered with
    // AddGlobalTestEnvironment().
    return new WindowManagerEnvironment;
}
