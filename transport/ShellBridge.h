#pragma once

#include "transport/SuperBridge.h"

#include <QMap>
#include <QString>
#include <QVariant>

class QProcessEnvironment;
class SuperPty;

// The transport of "Shell" sessions: runs a local program ("session.target")
// in a pseudo terminal and carries its output and input. "process.arguments",
// "process.workingDirectory" and "process.environment" are applied at open.
//
// Lives in the session's thread with the session as parent. Each open
// replaces the pseudo terminal of the previous run; the program's exit sets
// Unconnected and emits error with "TARGET: Process exited with code N".
class ShellBridge : public SuperBridge {
    Q_OBJECT

public:
    explicit ShellBridge(QObject* session);
    ~ShellBridge() override;

    QString peerAddress() const override;
    QString peerName() const override;
    int error() const override;
    QByteArray errorString() const override;
    QByteArray readAll(void* channel) override;
    void applyOption(const QByteArray& key, const QVariant& value) override;
    int64_t write(const QByteArray& data, QObject* sender, void* channel) override;
    int64_t waitingBytes(void* channel) const override;
    int64_t readableBytes(void* channel) const override;
    bool interrupts(const QByteArray& typed, void* channel) const override;
    OutputDiscards outputDiscards(void* channel) const override;
    void open(const QString& host, quint16 port) override;
    void close() override;

    // The pseudo terminal of the current run; null before open and after close.
    SuperPty* pty() const { return pty_; }
    const QString& command() const { return command_; }

    // What open derives from the options, apart for the tests.
    QStringList arguments() const;
    // Empty when unset or when the folder does not exist.
    QString workingDirectory() const;
    // This process's environment with the terminal type and the
    // "process.environment" lines applied.
    QProcessEnvironment environment() const;

private:
    void onPtyError(SuperPty* pty, const QString& target);
    QVariant sessionOption(const QByteArray& key) const;

    SuperPty* pty_ = nullptr;
    QString command_;
    QMap<QString, QVariant> options_;
};
