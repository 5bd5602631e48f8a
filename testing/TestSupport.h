#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sched.h>

class QApplication;
class QWidget;

// Helpers shared by the test executables of every library.
namespace TestSupport {

// Spins the event loop until the predicate holds or the time is up; returns the predicate.
// The default time is only how long a test waits before it calls a thing lost: on a
// busy machine under the sanitizers, what takes milliseconds idle can take seconds.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000);

// Runs the event loop for the given time (timers, queued signals, deferred deletes).
void spin(int ms);

// Gives the focus to next as soon as watched hides, as the window's focus
// chain does when the widget holding the focus hides and next comes after it.
void moveFocusWhenHidden(QWidget* watched, QWidget* next);

// Waits until a socket listens on the loopback TCP port (a peer process that
// has started may not listen yet); true when one does.
bool waitUntilListening(quint16 port, int timeoutMs = 60000);

// The bytes the process holds from the allocator (the sanitizer's own count
// in a sanitized build), for tests that bound what a structure keeps.
qint64 heapBytes();

// Holds the calling thread to the first processor it may use, as a process
// started under a mask of one is (taskset, a container's share), until the
// guard ends; what counts the usable processors then counts one.
class OneProcessor {
public:
    OneProcessor();
    ~OneProcessor();
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    bool held() const { return held_; }

private:
    cpu_set_t before_;
    bool held_ = false;
};

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

// A path inside the source tree, for fixtures that live beside the tests:
// under ARDVANE_SOURCE_DIR when it is set, else under the tree this binary
// was built from.
QString sourcePath(const QString& relative);

// A shipped resource ("terminal/terms/xterm.term") where the build copies
// it, beside the executables, so that a test binary run on its own finds what
// the program would. Falls back to the source tree's resources folder; empty
// when neither has it.
QString shippedPath(const QString& relative);

// Tests that need a real window system run on X: the offscreen run of a test
// binary starts itself again on the display, or under xvfb-run when there is
// none, with only the tests of the filter.
bool underX();
// Runs the filter's tests so and checks that they ran there and that all
// of them, tests in number, passed.
void expectPassUnderX(const QString& gtestFilter, int tests);

// Runs xdotool with the arguments, its standard output into output when
// given. A step that has not ended within a minute fails instead of holding
// the test.
bool xdotool(const QStringList& arguments, QByteArray* output = nullptr);

// Runs work in a forked child and kills the child (SIGKILL) once it calls
// stopHere: a process cut off at a point of its own choosing, as a crash or
// kill -9 cuts one. False when the child ended without getting there, or
// had not got there within the time (it is killed all the same).
bool killAtStop(const std::function<void()>& work, int timeoutMs = 300000);
// In the child of killAtStop: tells the parent and waits to be killed.
void stopHere();

} // namespace TestSupport

// The application object of a test binary. Libraries whose tests need a
// particular application class define this function themselves.
QApplication* createTestApplication(int& argc, char** argv);
