/*
 * Runs the current test binary again as a child with a scale factor in its environment, and lets
 * the tests inside recognise that run by the same variable.
 */
#include "testing/ScaledRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace TestSupport {

ScaledRun runAtScale(const QString& gtestFilter, const QByteArray& factor)
{
    ScaledRun run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(factor));
    env.remove(QStringLiteral("GTEST_FILTER"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    run.finished = child.waitForFinished(240000);
    // After a timeout finished stays false, and output still holds what the child printed before
    // it was killed.
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.exitCode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

bool runsAtScale(const QByteArray& factor)
{
    // Compared as text, so 1.5 and 1.50 count as different factors.
    return qgetenv("QT_SCALE_FACTOR") == factor;
}

} // namespace TestSupport
