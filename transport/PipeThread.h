#pragma once

#include <QThread>

#include <sys/types.h>

#include <atomic>

class PosixPty;

// The reader of a pseudo terminal: reads the master side into its console's
// output buffer until asked to stop, writes the console's waiting input to it
// as the program takes it, and reaps the program when it exits, after taking
// what it printed last. Created, started and waited for by its
// PosixPty, which outlives it.
class PipeThread : public QThread {
    Q_OBJECT

public:
    // pidFd may be -1 (a kernel without pidfds): the exit is then polled.
    PipeThread(PosixPty* pty, int masterFd, pid_t pid, int pidFd, int wakeFd);

    // Ends run() soon; the caller then waits for the thread.
    void requestStop();

protected:
    void run() override;

private:
    // Reads one chunk. False once the terminal hung up (every slave end
    // closed) or reading failed.
    bool readChunk();
    // True when the program has ended; status is then its wait status.
    bool reapProgram(int& status);

    PosixPty* pty_;
    int masterFd_;
    pid_t pid_;
    int pidFd_;
    int wakeFd_;
    std::atomic<bool> stop_{false};
};
