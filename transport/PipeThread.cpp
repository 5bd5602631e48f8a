#include "transport/PipeThread.h"

#include "transport/PosixPty.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Without a pidfd the exit is looked for this often.
constexpr int exitPollMs = 50;
// Once the program has exited, this long without output means that all it
// printed has been read (a job it left behind may keep the terminal open).
constexpr int quietMs = 100;
constexpr int chunkSize = 64 * 1024;

} // namespace

PipeThread::PipeThread(PosixPty* pty, int masterFd, pid_t pid, int pidFd, int wakeFd)
    : pty_(pty)
    , masterFd_(masterFd)
    , pid_(pid)
    , pidFd_(pidFd)
    , wakeFd_(wakeFd)
{
}

void PipeThread::requestStop()
{
    stop_.store(true);
    const uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PipeThread::run()
{
    bool reading = true;
    bool watching = true;
    bool exitPending = false;
    int exitStatus = 0;
    while (!stop_.load() && (reading || watching || exitPending)) {
        pollfd fds[3];
        int count = 0;
        fds[count++] = {wakeFd_, POLLIN, 0};
        const bool takeOutput = reading && !pty_->bufferFull();
        const bool giveInput = pty_->inputWaiting();
        const int masterAt = takeOutput || giveInput ? count : -1;
        if (masterAt >= 0)
            fds[count++] = {masterFd_, short((takeOutput ? POLLIN : 0) | (giveInput ? POLLOUT : 0)), 0};
        const int pidAt = watching && pidFd_ >= 0 ? count : -1;
        if (pidAt >= 0)
            fds[count++] = {pidFd_, POLLIN, 0};
        int timeout = -1;
        if (watching && pidFd_ < 0)
            timeout = exitPollMs;
        else if (exitPending && takeOutput)
            timeout = quietMs;
        const int ready = poll(fds, nfds_t(count), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            pty_->reportSystemError(errno);
            return;
        }
        if (fds[0].revents) {
            // A stop, room in the buffer again, or input to write.
            uint64_t value;
            while (::read(wakeFd_, &value, sizeof value) > 0) {
            }
            continue;
        }
        const short masterEvents = masterAt >= 0 ? fds[masterAt].revents : 0;
        if (giveInput && masterEvents)
            pty_->flushInput();
        if (takeOutput && (masterEvents & ~POLLOUT))
            reading = readChunk();
        if (watching && (pidAt < 0 || fds[pidAt].revents) && reapProgram(exitStatus)) {
            watching = false;
            exitPending = true;
        }
        // What the program printed last may still be on its way through the
        // terminal when its exit is seen: the exit text waits until the
        // terminal hung up (every slave end closed) or has gone quiet.
        if (exitPending && (!reading || (ready == 0 && takeOutput))) {
            exitPending = false;
            pty_->reportExit(exitStatus);
        }
    }
}

bool PipeThread::readChunk()
{
    char buffer[chunkSize];
    for (;;) {
        const ssize_t n = ::read(masterFd_, buffer, sizeof buffer);
        // In packet mode a read is either output behind a zero byte or a
        // single byte of news about the terminal.
        if (n > 1 && buffer[0] == TIOCPKT_DATA) {
            pty_->appendOutput(buffer + 1, n - 1);
            return true;
        }
        if (n == 1) {
            if (buffer[0] & TIOCPKT_FLUSHWRITE) {
                // What this side holds unread was printed before the discard.
                int queued = 0;
                if (ioctl(masterFd_, FIONREAD, &queued) != 0)
                    queued = 0;
                pty_->noteOutputDiscarded(queued);
            }
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // EIO or end of file: every slave end is closed, nothing more comes.
        if (n < 0 && errno != EIO)
            pty_->reportSystemError(errno);
        return false;
    }
}

bool PipeThread::reapProgram(int& status)
{
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR))
        return false;
    // Any other failure: someone else took the exit status; the program is
    // gone all the same.
    if (got != pid_)
        status = 0;
    pty_->markReaped();
    return true;
}
