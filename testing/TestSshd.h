#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

// A private SSH server for tests that need a real peer: /usr/sbin/sshd in the
// foreground on a free loopback port, with its own configuration, host key,
// authorized keys and an ssh-agent, all in a temporary folder that the
// destructor removes after stopping both processes. Never the system service,
// never port 22.
//
// Logins: public key (a key without and one with a pass phrase), agent, and,
// when passwordLogins() is true, password and keyboard-interactive. Those two
// need a password the test knows without touching the machine's: as root the
// server runs in a private mount namespace that sees a copy of the shadow file
// with a fresh random password for the current user, and a PAM service that
// checks only that. Elsewhere they are off and the tests that need them skip;
// as root a missing tool turns them off too, and passwordLoginsError() names
// it, so that those tests fail rather than skip.
//
// Sessions have a home of their own in that folder: the login shell reads none
// of the user's start-up files, which may wait on the machine's locks (a
// version manager's, for one) for longer than a test waits, and keeps its
// history out of the user's.
//
// Used from one thread; each call blocks until its processes have answered.
class TestSshd {
public:
    TestSshd();
    ~TestSshd();
    TestSshd(const TestSshd&) = delete;
    TestSshd& operator=(const TestSshd&) = delete;

    // Keys, configuration and server; false with errorString() on a failure.
    bool start();
    void stop();
    // A new host key, and the server started again on the same port.
    bool regenerateHostKey();
    // ssh-agent on its own socket, holding the plain client key.
    bool startAgent();
    // X11 forwarding on the loopback, with xauth keeping the fake cookies in
    // x11AuthorityPath() rather than the user's own file. Takes effect at the
    // next start.
    void setX11Forwarding(bool on) { x11Forwarding_ = on; }
    // Whether the server listens for the client (remote forwards; on unless
    // set); takes effect at the next start.
    void setRemoteForwarding(bool on) { remoteForwarding_ = on; }
    // The server's LogLevel ("VERBOSE" unless set); takes effect at the next start.
    void setLogLevel(const QByteArray& level) { logLevel_ = level; }
    // The SFTP subsystem as a process of its own, the system's sftp-server,
    // rather than inside sshd: a test can stop it (SIGSTOP) to play a server
    // that stalls without closing. Takes effect at the next start; false
    // when the machine has no sftp-server.
    bool setSftpServerProcess(bool on);
    // The pids of the sftp-server processes started so far, oldest first.
    QList<qint64> sftpServerPids() const;
    QString x11AuthorityPath() const;

    quint16 port() const { return port_; }
    QByteArray user() const { return user_; }
    bool passwordLogins() const { return passwordLogins_; }
    // Why password logins are off as root; empty when they are on or the tests
    // do not run as root.
    QString passwordLoginsError() const { return passwordLoginsError_; }
    QByteArray password() const { return password_; }
    QString keyPath() const;
    QString protectedKeyPath() const; // needs passPhrase()
    QByteArray passPhrase() const { return passPhrase_; }
    // A key the server does not accept.
    QString strangerKeyPath() const;
    QString agentSocket() const;
    // A folder of the temporary tree, ending with "/", for the test's own files.
    QString folder() const;
    // The server's log so far (its standard error).
    QByteArray log() const;
    QString errorString() const { return error_; }

private:
    bool prepare();
    bool makeHostKey();
    bool launch();
    bool writeConfig();
    bool preparePasswordLogins();
    bool failPasswordLogins(const QString& why);
    QString path(const QString& name) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> sshd_;
    std::unique_ptr<QProcess> agent_;
    mutable QByteArray log_;
    quint16 port_ = 0;
    QByteArray user_;
    QByteArray password_;
    QByteArray passPhrase_;
    bool passwordLogins_ = false;
    bool x11Forwarding_ = false;
    bool remoteForwarding_ = true;
    bool sftpServerProcess_ = false;
    QByteArray logLevel_ = "VERBOSE";
    bool prepared_ = false;
    QString error_;
    QString passwordLoginsError_;
};
