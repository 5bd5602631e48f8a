#pragma once

#include "transport/SuperPty.h"

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>

class PipeThread;

// A SuperPty on a POSIX pseudo terminal. The program runs as the leader of a
// session of its own with the terminal's slave side as its controlling
// terminal; this object keeps the master side. Its PipeThread reads the master
// into the output buffer and watches the program's exit (through a pidfd, so
// that no process-wide SIGCHLD handler is needed and no other child is reaped).
//
// Lives in the session's thread. close() (and so destruction) stops the
// reader, hangs the terminal up and reaps the program; a program that
// outlives the hang-up is reaped by a waiting thread of its own, so closing
// never blocks for long and leaves no zombie.
//
// Writing never blocks: the thread that writes is the one that takes the
// output, so a write that waited for a program echoing what it reads would
// wait for itself. What the terminal does not take at once waits in the
// input queue, and the reader thread passes it on as the program reads.
class PosixPty : public SuperPty {
    Q_OBJECT

public:
    // The reader stops taking output past this many unread bytes, so that a
    // program printing faster than the terminal parses is held up by the
    // pseudo terminal. Kept small: what was read ahead is shown and its
    // queries answered after an interrupt, which the system's terminal throws
    // away; a few megabytes of a flood were seconds of work then on a busy
    // machine, and a quarter megabyte still held the prompt after Ctrl+C for
    // a tenth of a second, while a fast print needs no more than this to keep
    // going.
    static constexpr int64_t maxBuffered = 128 * 1024;

    explicit PosixPty(QObject* parent = nullptr);
    ~PosixPty() override;

    bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
        const QProcessEnvironment& environment, int rows, int columns) override;
    QByteArray readAll() override;
    bool resize(int rows, int columns) override;
    int64_t write(const QByteArray& data) override;
    int64_t waitingInput() const override;
    bool interrupts(const QByteArray& typed) const override;
    OutputDiscards outputDiscards() const override;
    void close();

    // The started program's process id; 0 before start and after close.
    pid_t processId() const { return pid_; }
    int64_t bufferedSize() const override;

private:
    friend class PipeThread;

    // For the reader thread.
    void appendOutput(const char* bytes, int64_t count);
    bool bufferFull() const;
    bool inputWaiting() const { return inputWaiting_.load(); }
    // The terminal threw away its output; stillQueued bytes printed before
    // that were past its reach already and come yet.
    void noteOutputDiscarded(int64_t stillQueued);
    // Writes what waits as far as the terminal takes it now; what a hung-up
    // terminal refuses is dropped.
    void flushInput();
    void markReaped() { reaped_.store(true); }
    void reportExit(int status);

    void wakeReader();
    void reap();

    QByteArray output_;
    // Output bytes ever appended and ever taken, and where the last discard
    // fell among them; under lock_.
    int64_t appended_ = 0;
    int64_t taken_ = 0;
    int64_t discards_ = 0;
    int64_t discardedAt_ = 0;
    // Held while writing to the terminal, so that bytes go in in the order given.
    mutable std::mutex inputLock_;
    QByteArray input_; // bytes from inputAt_ on wait for the terminal
    int64_t inputAt_ = 0;
    std::atomic<bool> inputWaiting_{false};
    std::unique_ptr<PipeThread> reader_;
    int masterFd_ = -1;
    int pidFd_ = -1;
    // An eventfd that wakes the reader: to stop, or to read again once the
    // buffer was drained.
    int wakeFd_ = -1;
    pid_t pid_ = 0;
    std::atomic<bool> reaped_{false};
};
