#pragma once

#include "app/SpinLock.h"
#include "terminal/emulator/TermTransport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

class QProcessEnvironment;
class QStringList;

// The pseudo console of a local shell session: starts a program attached to a
// pseudo terminal of a given size, collects what it prints, passes typed bytes
// to it, resizes it, and reports failures and the program's exit as an error
// text ("Process exited with code N").
//
// Owned by the shell transport and used from the session's thread. The reader
// thread of an implementation may emit readyRead and errorOccurred, so
// receivers connect them queued. The lock guards the error text (and, in the
// implementations, their output buffer).
class SuperPty : public QObject {
    Q_OBJECT

public:
    explicit SuperPty(QObject* parent = nullptr);

    // Starts program with its arguments as an argument vector (no shell reads
    // them), in workingDirectory (this process's own when empty), with exactly
    // the given environment. False when the program could not be started; the
    // reason has then been announced through errorOccurred.
    virtual bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory,
        const QProcessEnvironment& environment, int rows, int columns) = 0;
    // Everything printed and not yet taken; leaves the buffer empty.
    virtual QByteArray readAll() = 0;
    // What readAll would return now, in bytes.
    virtual int64_t bufferedSize() const = 0;
    // True when nothing had to change or the resize succeeded.
    virtual bool resize(int rows, int columns) = 0;
    // Takes the bytes for the program without waiting for it to read them:
    // what the terminal cannot hold yet goes in, in order, as the program
    // reads. The count taken; 0 when nothing could be written.
    virtual int64_t write(const QByteArray& data) = 0;
    // Bytes taken by write that the terminal has not taken yet.
    virtual int64_t waitingInput() const = 0;
    // Whether one of the typed bytes makes the terminal signal the program
    // and throw away the output it holds, as its settings stand now.
    virtual bool interrupts(const QByteArray& typed) const = 0;
    // When the terminal last threw away the output it held, relative to what
    // readAll returned so far.
    virtual OutputDiscards outputDiscards() const = 0;

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int errorCode() const { return errorCode_.load(); }
    QString errorString() const;

    // Stores a non-empty text and announces it; an empty text changes nothing.
    void setError(const QString& text);
    // The system's text for an errno value becomes the error text and code.
    void reportSystemError(int code);
    // The exit text of a program that ended with the given code.
    static QString exitText(int code);

Q_SIGNALS:
    void errorOccurred();
    // The output buffer went from empty to not empty.
    void readyRead();

protected:
    mutable SpinLock lock_;
    int columns_ = -1;
    int rows_ = -1;

private:
    std::atomic<int> errorCode_{0};
    QString errorString_;
};

// Whether local shells can run on this system. POSIX pseudo terminals are
// always there.
bool isConPtySupported();
