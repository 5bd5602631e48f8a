#include "transport/PosixPty.h"

#include "transport/PipeThread.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long close() waits for a hung-up program before leaving it to a reaper.
constexpr int hangUpWaitMs = 1000;

// What the child reports through the status pipe when it cannot run the
// program: the step that failed and errno.
enum ChildStep : int { ChangeFolder = 1, Execute = 2 };

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// NAME=VALUE strings and the null-terminated pointer array over them, built
// before fork: the child may only make async-signal-safe calls.
struct CStrings {
    std::vector<std::string> strings;
    std::vector<char*> pointers;

    void add(const QByteArray& text) { strings.emplace_back(text.constData(), size_t(text.size())); }
    char** finish()
    {
        pointers.clear();
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// The program as the system will run it: a name without a slash is looked up
// in the PATH of the environment the program gets, not in ours.
QString resolveProgram(const QString& program, const QProcessEnvironment& environment)
{
    if (program.contains('/'))
        return program;
    const QString path = environment.value("PATH", "/usr/local/bin:/usr/bin:/bin");
    return QStandardPaths::findExecutable(program, path.split(':', Qt::SkipEmptyParts));
}

bool writeAllTo(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// Writes to a non-blocking descriptor until done or it is full; the count
// written, or -1 when it refused the first byte for good.
int64_t writeAvailable(int fd, const char* data, int64_t size)
{
    int64_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return written > 0 ? written : -1;
    }
    return written;
}

[[noreturn]] void failChild(int statusFd, ChildStep step)
{
    const int report[2] = {int(step), errno};
    writeAllTo(statusFd, report, sizeof report);
    _exit(127);
}

} // namespace

PosixPty::PosixPty(QObject* parent)
    : SuperPty(parent)
{
}

PosixPty::~PosixPty()
{
    close();
}

bool PosixPty::start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
    const QProcessEnvironment& environment, int rows, int columns)
{
    close();

    const QString resolved = resolveProgram(program, environment);
    if (resolved.isEmpty()) {
        reportSystemError(ENOENT);
        return false;
    }
    const QByteArray path = QFile::encodeName(resolved);
    CStrings argv;
    argv.add(QFile::encodeName(program));
    for (const QString& argument : arguments)
        argv.add(argument.toLocal8Bit());
    CStrings envp;
    for (const QString& entry : environment.toStringList())
        envp.add(entry.toLocal8Bit());
    const QByteArray folder = QFile::encodeName(workingDirectory);
    char** argvPointers = argv.finish();
    char** envpPointers = envp.finish();

    // Opened close-on-exec, so that a program another thread starts meanwhile
    // does not inherit this terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        reportSystemError(errno);
        return false;
    }
    char slaveName[128];
    // Packet mode: the terminal tells its master side when it throws its
    // output away (an interrupt took effect), in line with the output.
    int packet = 1;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slaveName, sizeof slaveName) != 0
        || ioctl(master, TIOCPKT, &packet) != 0) {
        const int code = errno;
        ::close(master);
        reportSystemError(code);
        return false;
    }
    int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int code = errno;
        ::close(master);
        reportSystemError(code);
        return false;
    }
    struct winsize size = {};
    size.ws_row = (unsigned short)(rows);
    size.ws_col = (unsigned short)(columns);
    ioctl(master, TIOCSWINSZ, &size);

    // The child reports a failure to change folder or to run the program
    // here; a successful exec closes it empty.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(slave);
        ::close(master);
        reportSystemError(code);
        return false;
    }

    const pid_t pid = fork();
    if (pid < 0) {
        const int code = errno;
        ::close(status[0]);
        ::close(status[1]);
        ::close(slave);
        ::close(master);
        reportSystemError(code);
        return false;
    }
    if (pid == 0) {
        // The child: async-signal-safe calls only, up to exec.
        ::close(status[0]);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2)
            ::close(slave);
        // The program gets default signal handling, whatever this process set.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
            signal(sig, SIG_DFL);
        if (!folder.isEmpty() && chdir(folder.constData()) != 0)
            failChild(status[1], ChangeFolder);
        execve(path.constData(), argvPointers, envpPointers);
        failChild(status[1], Execute);
    }

    ::close(slave);
    ::close(status[1]);
    int report[2] = {0, 0};
    ssize_t got = 0;
    do {
        got = ::read(status[0], report, sizeof report);
    } while (got < 0 && errno == EINTR);
    ::close(status[0]);
    if (got == ssize_t(sizeof report)) {
        // The child ends at once: reap it here.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(master);
        reportSystemError(report[1]);
        if (report[0] == ChangeFolder)
            setError(tr("Cannot change to folder %1: %2").arg(workingDirectory, errorString()));
        return false;
    }

    // Neither the writer nor the reader may wait on the terminal.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    masterFd_ = master;
    pid_ = pid;
    reaped_.store(false);
    pidFd_ = openPidFd(pid);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    rows_ = rows;
    columns_ = columns;
    reader_ = std::make_unique<PipeThread>(this, masterFd_, pid_, pidFd_, wakeFd_);
    reader_->start();
    return true;
}

QByteArray PosixPty::readAll()
{
    QByteArray taken;
    bool wasFull = false;
    {
        SpinLockGuard guard(lock_);
        wasFull = output_.size() >= maxBuffered;
        taken.swap(output_);
        taken_ += taken.size();
    }
    if (wasFull)
        wakeReader();
    return taken;
}

int64_t PosixPty::bufferedSize() const
{
    SpinLockGuard guard(lock_);
    return output_.size();
}

bool PosixPty::resize(int rows, int columns)
{
    if (rows == rows_ && columns == columns_)
        return true;
    if (masterFd_ < 0)
        return false;
    struct winsize size = {};
    size.ws_row = (unsigned short)(rows);
    size.ws_col = (unsigned short)(columns);
    // The kernel tells the program's foreground jobs with SIGWINCH.
    if (ioctl(masterFd_, TIOCSWINSZ, &size) != 0)
        return false;
    rows_ = rows;
    columns_ = columns;
    return true;
}

bool PosixPty::interrupts(const QByteArray& typed) const
{
    // The master side reads the settings the program gave its terminal. A
    // program with signals off (a full-screen one) takes Ctrl+C as a key,
    // and one with NOFLSH keeps its output: neither loses anything.
    struct termios settings = {};
    if (masterFd_ < 0 || tcgetattr(masterFd_, &settings) != 0 || !(settings.c_lflag & ISIG)
        || (settings.c_lflag & NOFLSH))
        return false;
    for (const int slot : {VINTR, VQUIT, VSUSP}) {
        const cc_t key = settings.c_cc[slot];
        if (key != _POSIX_VDISABLE && typed.contains(char(key)))
            return true;
    }
    return false;
}

int64_t PosixPty::write(const QByteArray& data)
{
    if (masterFd_ < 0 || data.isEmpty())
        return 0;
    {
        std::lock_guard<std::mutex> guard(inputLock_);
        // Behind bytes that still wait, never before them: a paste goes in
        // whole before the keys typed after it.
        if (input_.isEmpty()) {
            const int64_t written = writeAvailable(masterFd_, data.constData(), data.size());
            if (written < 0)
                return 0;
            if (written == data.size())
                return written;
            input_ = data;
            inputAt_ = written;
        } else {
            // What went in is let go once it is most of what is held.
            if (inputAt_ > input_.size() / 2) {
                input_.remove(0, int(inputAt_));
                inputAt_ = 0;
            }
            input_.append(data);
        }
        inputWaiting_.store(true);
    }
    wakeReader();
    return data.size();
}

OutputDiscards PosixPty::outputDiscards() const
{
    SpinLockGuard guard(lock_);
    return {discards_, discardedAt_ - taken_};
}

void PosixPty::noteOutputDiscarded(int64_t stillQueued)
{
    SpinLockGuard guard(lock_);
    ++discards_;
    discardedAt_ = appended_ + stillQueued;
}

int64_t PosixPty::waitingInput() const
{
    std::lock_guard<std::mutex> guard(inputLock_);
    return input_.size() - inputAt_;
}

void PosixPty::flushInput()
{
    std::lock_guard<std::mutex> guard(inputLock_);
    const int64_t written = writeAvailable(masterFd_, input_.constData() + inputAt_, input_.size() - inputAt_);
    inputAt_ = written < 0 ? input_.size() : inputAt_ + written;
    if (inputAt_ == input_.size()) {
        input_.clear();
        inputAt_ = 0;
        inputWaiting_.store(false);
    }
}

void PosixPty::close()
{
    if (reader_) {
        reader_->requestStop();
        reader_->wait();
        reader_.reset();
    }
    // Closing the master hangs the terminal up: the kernel sends SIGHUP to the
    // program, as the leader of the terminal's session.
    closeFd(masterFd_);
    {
        std::lock_guard<std::mutex> guard(inputLock_);
        input_.clear();
        inputAt_ = 0;
        inputWaiting_.store(false);
    }
    if (pid_ > 0)
        reap();
    closeFd(pidFd_);
    closeFd(wakeFd_);
    pid_ = 0;
    {
        // Whatever the terminal held is gone with it.
        SpinLockGuard guard(lock_);
        output_.clear();
        ++discards_;
        appended_ = taken_ = discardedAt_ = 0;
    }
}

void PosixPty::reap()
{
    if (reaped_.load())
        return;
    // The hang-up goes to the terminal's foreground job, which need not be the
    // program itself (a shell running a job): tell the program directly too.
    kill(pid_, SIGHUP);
    if (pidFd_ >= 0) {
        pollfd exited = {pidFd_, POLLIN, 0};
        while (poll(&exited, 1, hangUpWaitMs) < 0 && errno == EINTR) {
        }
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_)
        return;
    // A program that ignores the hang-up goes on running, as it asked to; a
    // thread of its own waits for it, so that its end leaves no zombie.
    const pid_t pid = pid_;
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void PosixPty::wakeReader()
{
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    writeAllTo(wakeFd_, &one, sizeof one);
}

void PosixPty::appendOutput(const char* bytes, int64_t count)
{
    bool wasEmpty = false;
    {
        SpinLockGuard guard(lock_);
        wasEmpty = output_.isEmpty();
        output_.append(bytes, int(count));
        appended_ += count;
    }
    if (wasEmpty)
        Q_EMIT readyRead();
}

bool PosixPty::bufferFull() const
{
    return bufferedSize() >= maxBuffered;
}

void PosixPty::reportExit(int status)
{
    int code = 0;
    if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        // As a shell reports a program ended by a signal.
        code = 128 + WTERMSIG(status);
    setError(exitText(code));
}
