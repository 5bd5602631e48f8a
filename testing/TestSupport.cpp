#include "testing/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace TestSupport {

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString sourcePath(const QString& relative)
{
    QString root = QString::fromLocal8Bit(qgetenv("ARDVANE_SOURCE_DIR"));
    if (root.isEmpty())
        root = QStringLiteral(ARDVANE_SOURCE_ROOT);
    return root + '/' + relative;
}

QString shippedPath(const QString& relative)
{
    // Test binaries land in tests/, the shipped files in bin/ beside the program.
    const QString here = QCoreApplication::applicationDirPath();
    const QString candidates[] = {here + '/' + relative, here + "/../bin/" + relative,
        sourcePath("resources/" + relative)};
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return {};
}

} // namespace TestSupport

__attribute__((weak)) QApplication* createTestApplication(int& argc, char** argv)
{
    return new QApplication(argc, argv);
}
