/*
 * Lets tests wait on the event loop, measure memory, find files, run under X and cut a process off
 * midway. waitUntil() and spin() turn the event loop by hand, deferred deletes included. The X
 * helpers start this same test binary again with a filter and judge it by its output. killAtStop()
 * and stopHere() are the two ends of one pipe, joined through stopChannel, which is set only in
 * the forked child.
 */
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QPointer>
#include <QThread>
#include <QWidget>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

OneProcessor::OneProcessor()
{
    // Pid 0 means the calling thread. When the mask cannot be read, held_ stays false and the
    // destructor changes nothing.
    if (sched_getaffinity(0, sizeof(before_), &before_) != 0)
        return;
    int first = 0;
    // Takes the lowest processor of the present mask, not processor 0, which may be outside it: a
    // mask of 2 and 3 gives 2.
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before_))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    held_ = sched_setaffinity(0, sizeof(one), &one) == 0;
}

OneProcessor::~OneProcessor()
{
    if (held_)
        sched_setaffinity(0, sizeof(before_), &before_);
}

qint64 heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped outside the arenas and counted only in hblkhd, so uordblks alone
    // would miss them.
    return qint64(info.uordblks + info.hblkhd);
#else
    // With neither source the answer is always 0, so a measured growth is 0 as well.
    return 0;
#endif
}

// Tests the predicate before the clock, so a timeout of 0 still checks it, and once more at
// expiry, since the last round of events may have made it true. It is called again about every
// millisecond and should be cheap.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() does not deliver a deleteLater() posted outside a running event loop, so
        // these events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The clock is read between rounds, so a slow handler can make the call last longer than
    // asked.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
}

void moveFocusWhenHidden(QWidget* watched, QWidget* next)
{
    struct Mover : QObject {
        Mover(QWidget* watched, QWidget* next) : QObject(watched), next(next) { watched->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Acts at every hide, not just the first. The pointer turns null if next is destroyed
            // earlier, and returning false lets the hide event go on to the widget.
            if (event->type() == QEvent::Hide && next)
                next->setFocus(Qt::TabFocusReason);
            return false;
        }
        QPointer<QWidget> next;
    };
    // No leak: watched is the parent and deletes the filter with itself.
    new Mover(watched, next);
}

// Looks in the kernel's tables instead of connecting, so the server sees no stray client. Port
// 8080 is 1F90, giving ":1F90 " to search for.
bool waitUntilListening(quint16 port, int timeoutMs)
{
    // Linux lists its TCP sockets with the local port in hexadecimal and the
    // state 0A for a listening one.
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
    return waitUntil([&] {
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            for (const QByteArray& line : readFile(QString::fromLatin1(table)).split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                // In "0: 0100007F:1F90 00000000:0000 0A" field 1 is the local address and field 3
                // the state. Only the port is compared, so a listener on all addresses counts too.
                if (fields.size() > 3 && (fields[1] + ' ').endsWith(local) && fields[3] == "0A")
                    return true;
            }
        }
        return false;
    }, timeoutMs);
}

// An unreadable file and an empty one both give an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Makes missing parent folders and replaces earlier content. A short write counts as failure.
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
    // The first that exists wins, so a built copy goes before the source tree. From /b/tests the
    // second candidate is cleaned to a path under /b/bin.
    const QString candidates[] = {here + '/' + relative, here + "/../bin/" + relative,
        sourcePath("resources/" + relative)};
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return {};
}

bool underX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace {

struct XRun {
    QString skipped; // why it could not run; empty when it ran
    bool finished = false;
    int exitCode = -1;
    QString output;
};

XRun runUnderX(const QString& gtestFilter)
{
    XRun run;
    QStringList command{QCoreApplication::applicationFilePath(), "--gtest_filter=" + gtestFilter};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This makes underX() true in the child.
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The X client libraries keep caches for the life of the process; leaks
    // are checked by the offscreen runs of the same code.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // An inherited filter is dropped, leaving the one on the command line.
    env.remove("GTEST_FILTER");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
        if (xvfbRun.isEmpty()) {
            run.skipped = "no display and no xvfb-run";
            return run;
        }
        // Several test programs start their servers at the same moment; each
        // begins its search for a free display number at a number of its own,
        // so two never race for one display.
        const QString first = QString::number(100 + QCoreApplication::applicationPid() % 20000);
        // The -a option moves on when a number is taken. Pid 20250 begins at 100 + 250 = 350.
        command = QStringList{xvfbRun, "-a", "-n", first, "-s", "-screen 0 1024x768x24"} + command;
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // start() takes its arguments by reference, so it sees the list after takeFirst() has removed
    // the program.
    child.start(command.takeFirst(), command);
    // A busy two-core machine runs several of these at once; the test's own
    // time limit is longer still.
    run.finished = child.waitForFinished(240000);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.exitCode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

} // namespace

void expectPassUnderX(const QString& gtestFilter, int tests)
{
    const XRun run = runUnderX(gtestFilter);
    // The set-up installs an X server: its absence is a failure, not a skip.
    ASSERT_TRUE(run.skipped.isEmpty()) << qPrintable(run.skipped);
    ASSERT_TRUE(run.finished) << "the run on X did not end:\n" << qPrintable(run.output);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    // An exit code of 0 is also what a filter matching nothing gives, so the count is checked: 3
    // looks for "[  PASSED  ] 3 tests." and 1 for "[  PASSED  ] 1 test."
    const QString passed = QStringLiteral("[  PASSED  ] %1 %2.").arg(tests).arg(tests == 1 ? "test" : "tests");
    EXPECT_TRUE(run.output.contains(passed)) << qPrintable(run.output);
}

bool xdotool(const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (process.waitForFinished(60000)) {
        // Filled even when xdotool reports failure, but left untouched after a timeout.
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    process.kill();
    process.waitForFinished();
    return false;
}

} // namespace TestSupport

// Weak, so an ordinary definition elsewhere in the binary replaces it at link time.
__attribute__((weak)) QApplication* createTestApplication(int& argc, char** argv)
{
    return new QApplication(argc, argv);
}

namespace {

// The pipe's write end in a child of killAtStop(), and -1 in every other process.
int stopChannel = -1;

} // namespace

namespace TestSupport {

// The child has only the calling thread, so work must not depend on others. If work returns,
// _exit() closes the pipe without running the parent's exit handlers, and the read gives 0 bytes.
// That end is seen only because the parent closes its own write end first.
bool killAtStop(const std::function<void()>& work, int timeoutMs)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        stopChannel = channel[1];
        work();
        ::_exit(0);
    }
    ::close(channel[1]);
    char stopped = 0;
    ssize_t got = -1;
    // A child that hangs before its stop fails the test instead of holding it up.
    const QDeadlineTimer deadline(timeoutMs);
    while (child > 0) {
        pollfd wait = {channel[0], POLLIN, 0};
        // The remaining time is worked out again after each interruption, so signals do not extend
        // the limit.
        const int ready = ::poll(&wait, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        got = ::read(channel[0], &stopped, 1);
        if (got >= 0 || errno != EINTR)
            break;
    }
    ::close(channel[0]);
    if (child < 0)
        return false;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True needs both the byte, which proves that stopHere() was reached, and a death by SIGKILL.
    return got == 1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Does nothing outside such a child, so code under test can call it in ordinary runs.
void stopHere()
{
    if (stopChannel < 0)
        return;
    const char stopped = 's';
    if (::write(stopChannel, &stopped, 1) == 1) {
        // pause() returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
}

} // namespace TestSupport
