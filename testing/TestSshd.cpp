/*
 * Sets up a throw-away OpenSSH server and agent from files in one temporary folder. start() has
 * prepare() make the folder, keys and password files once, then launch() writes the configuration
 * and waits until sshd reports that it listens. Because the configuration is written anew at each
 * launch, the option setters only store a value for the next one. The folder, keys and password
 * stay through stop(), so a restarted server accepts the same logins. Steps that fail mostly leave
 * their reason in error_, while trouble with password logins goes to passwordLoginsError_ and does
 * not stop the server.
 */
#include "testing/TestSshd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The system's SFTP server, run as a process of its own when asked.
constexpr char kSftpServer[] = "/usr/lib/openssh/sftp-server";

// An absolute path is required: sshd executes itself again for connections and refuses to run when
// called by a bare name.
const char* const kSshd = "/usr/sbin/sshd";

// Runs a tool to its end; its output goes to *output when asked.
bool runTool(const QString& program, const QStringList& args, QString* error, const QByteArray& input = QByteArray(),
    QByteArray* output = nullptr, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // A tool that reads its standard input, such as openssl passwd -stdin, sees the end of it only
    // once this channel is closed.
    process.closeWriteChannel();
    // A tool still running after a minute counts as failed, and the QProcess destructor kills it
    // on return.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname(). Returns 0 on failure, which start() takes as a lost attempt. The socket is closed
// again before sshd binds, so the port is a proposal and not a reservation.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Returns two hexadecimal digits for each random byte, so 12 bytes give 24 characters. Hexadecimal
// text holds no newline or quote that could upset a line-based tool or a command argument.
QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// Asks politely first and kills after five seconds, so a call can block for about ten. A null or
// already ended process counts as stopped.
bool stopProcess(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return true;
    process->terminate();
    if (process->waitForFinished(5000))
        return true;
    process->kill();
    return process->waitForFinished(5000);
}

} // namespace

TestSshd::TestSshd()
{
    // The server is logged in to as the user running the tests. Without an entry user_ stays
    // empty, and preparePasswordLogins() reports that.
    if (const passwd* entry = ::getpwuid(::geteuid()))
        user_ = QByteArray(entry->pw_name);
}

TestSshd::~TestSshd()
{
    // Both processes must end before the members go: dir_ is declared first, is therefore
    // destroyed last, and takes the files they use with it.
    stop();
    stopProcess(agent_.get());
}

// Empty until prepare() has made the folder, and so are the key and socket paths built on it.
QString TestSshd::path(const QString& name) const
{
    return dir_ ? dir_->filePath(name) : QString();
}

QString TestSshd::keyPath() const { return path(QStringLiteral("id_ed25519")); }
QString TestSshd::protectedKeyPath() const { return path(QStringLiteral("id_protected")); }
QString TestSshd::strangerKeyPath() const { return path(QStringLiteral("id_stranger")); }
QString TestSshd::agentSocket() const { return path(QStringLiteral("agent.sock")); }
QString TestSshd::x11AuthorityPath() const { return path(QStringLiteral("remote.xauth")); }

bool TestSshd::setSftpServerProcess(bool on)
{
    // A refusal leaves the earlier setting as it was; turning the option off always succeeds.
    if (on && !QFileInfo(QString::fromLatin1(kSftpServer)).isExecutable())
        return false;
    sftpServerProcess_ = on;
    return true;
}

// Reads one pid from each line the start script appended. For "812\n815\n" the split gives "812",
// "815" and an empty piece, which fails the conversion, so the result is 812, 815. The file
// outlives a restart of the server, and so do its older pids; without the file the list is empty.
QList<qint64> TestSshd::sftpServerPids() const
{
    QList<qint64> pids;
    QFile file(path(QStringLiteral("sftp-server.pids")));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            bool ok = false;
            const qint64 pid = line.trimmed().toLongLong(&ok);
            if (ok)
                pids.append(pid);
        }
    }
    return pids;
}

QString TestSshd::folder() const
{
    return dir_ ? dir_->path() + QLatin1Char('/') : QString();
}

QByteArray TestSshd::log() const
{
    // What is read is kept: a test that asks again sees the whole log.
    if (sshd_)
        log_ += sshd_->readAll();
    return log_;
}

bool TestSshd::makeHostKey()
{
    // ssh-keygen asks before it overwrites a key, and with no answer on its input it would fail.
    // On the first call there is nothing to remove.
    QFile::remove(path(QStringLiteral("host_key")));
    QFile::remove(path(QStringLiteral("host_key.pub")));
    return runTool(QStringLiteral("ssh-keygen"),
        {"-q", "-t", "ed25519", "-N", "", "-C", "test host", "-f", path(QStringLiteral("host_key"))}, &error_);
}

// Builds the two files that launch() mounts over the system's: a shadow copy with a new hash for
// user_, and a PAM service. Not being root returns false without a reason, while each later
// failure records one, which is how a test tells a skip from a broken machine.
bool TestSshd::preparePasswordLogins()
{
    // A private mount namespace needs root; without it the two logins stay off.
    if (::geteuid() != 0)
        return false;
    if (user_.isEmpty())
        return failPasswordLogins(QStringLiteral("no user name"));
    QString error;
    // A trial run of "true" shows whether a private mount namespace can be made at all before
    // anything is built for it.
    if (!runTool(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "true"}, &error))
        return failPasswordLogins(error);
    QFile shadow(QStringLiteral("/etc/shadow"));
    if (!shadow.open(QIODevice::ReadOnly))
        return failPasswordLogins(QStringLiteral("/etc/shadow: ") + shadow.errorString());
    QList<QByteArray> lines = shadow.readAll().split('\n');
    password_ = randomText(12);
    QByteArray hash;
    // The password goes in through standard input, so it does not show in the process list. The -6
    // option asks for a SHA-512 crypt hash, the form a shadow line holds.
    if (!runTool(QStringLiteral("openssl"), {"passwd", "-6", "-stdin"}, &error, password_ + '\n', &hash))
        return failPasswordLogins(error);
    // The newline that openssl prints would otherwise break the shadow line in two.
    hash = hash.trimmed();
    bool found = false;
    for (QByteArray& line : lines) {
        QList<QByteArray> fields = line.split(':');
        // Field 0 is the name and field 1 the hash: "root:*:19000:0" becomes "root:HASH:19000:0",
        // with the ageing fields kept. The line is a reference, so the change lands in lines.
        if (fields.size() > 2 && fields.at(0) == user_) {
            fields[1] = hash;
            line = fields.join(':');
            found = true;
        }
    }
    if (!found)
        return failPasswordLogins(QStringLiteral("no line for the user in /etc/shadow"));
    QFile copy(path(QStringLiteral("shadow")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(lines.join('\n')) < 0)
        return failPasswordLogins(QStringLiteral("cannot write the shadow copy"));
    copy.close();
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile pam(path(QStringLiteral("pam")));
    if (!pam.open(QIODevice::WriteOnly))
        return failPasswordLogins(QStringLiteral("cannot write the PAM service"));
    // pam_unix checks the password against /etc/shadow, which inside the namespace is the copy.
    // The account and session steps let everyone through, and changing a password is denied.
    pam.write("auth required pam_unix.so\n"
              "account required pam_permit.so\n"
              "session required pam_permit.so\n"
              "password required pam_deny.so\n");
    return true;
}

// Always returns false, so that a caller can record the reason and leave in one statement.
bool TestSshd::failPasswordLogins(const QString& why)
{
    passwordLoginsError_ = why;
    return false;
}

bool TestSshd::writeConfig()
{
    // One value drives PAM and both password methods, since they work only with the files from
    // preparePasswordLogins().
    const QByteArray onOff = passwordLogins_ ? "yes" : "no";
    QByteArray config;
    config += "ListenAddress 127.0.0.1:" + QByteArray::number(port_) + "\n";
    config += "HostKey " + QFile::encodeName(path(QStringLiteral("host_key"))) + "\n";
    config += "PidFile " + QFile::encodeName(path(QStringLiteral("sshd.pid"))) + "\n";
    config += "AuthorizedKeysFile " + QFile::encodeName(path(QStringLiteral("authorized_keys"))) + "\n";
    // With StrictModes on, sshd would refuse authorized_keys below a folder that others can write
    // to, as the system's temporary folder usually is.
    config += "StrictModes no\nPermitRootLogin yes\nPubkeyAuthentication yes\n";
    config += "UsePAM " + onOff + "\nPasswordAuthentication " + onOff + "\nKbdInteractiveAuthentication " + onOff + "\n";
    // launch() waits for a line that sshd logs at INFO, so a quieter level than that would keep it
    // from seeing the start.
    config += "PrintMotd no\nPrintLastLog no\nUseDNS no\nLogLevel " + logLevel_ + "\n";
    if (sftpServerProcess_) {
        // The script notes its pid and becomes the server, keeping it.
        const QByteArray script = QFile::encodeName(path(QStringLiteral("sftp-server.sh")));
        QFile file(path(QStringLiteral("sftp-server.sh")));
        // $$ is the shell's own pid, and exec keeps it for the server. Appending rather than
        // overwriting gives the oldest-first order that sftpServerPids() returns.
        const QByteArray text = "#!/bin/sh\necho $$ >> '" + QFile::encodeName(path(QStringLiteral("sftp-server.pids")))
            + "'\nexec " + kSftpServer + "\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            error_ = QStringLiteral("cannot write the sftp-server script");
            return false;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        config += "Subsystem sftp " + script + "\n";
    } else {
        config += "Subsystem sftp internal-sftp\n";
    }
    // Only the first SetEnv line counts: every variable goes on it.
    QByteArray environment = "SetEnv \"HOME=" + QFile::encodeName(path(QStringLiteral("home"))) + "\"";
    // Local forwards stay allowed, and only those that make the server listen are refused.
    if (!remoteForwarding_)
        config += "AllowTcpForwarding local\n";
    if (x11Forwarding_) {
        config += "X11Forwarding yes\nX11UseLocalhost yes\nXAuthLocation /usr/bin/xauth\n";
        environment += " \"XAUTHORITY=" + QFile::encodeName(x11AuthorityPath()) + "\"";
    }
    config += environment + "\n";
    QFile file(path(QStringLiteral("sshd_config")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        error_ = QStringLiteral("cannot write the server configuration");
        return false;
    }
    return true;
}

bool TestSshd::prepare()
{
    if (prepared_)
        return true;
    // prepared_ is set only at the end, so after a failure the next call begins again here, and
    // replacing dir_ removes the half-filled folder.
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid() || !QDir().mkpath(path(QStringLiteral("home")))) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    passPhrase_ = randomText(8);
    if (!makeHostKey()
        || !runTool(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", keyPath()}, &error_)
        || !runTool(QStringLiteral("ssh-keygen"),
            {"-q", "-t", "ecdsa", "-N", QString::fromLatin1(passPhrase_), "-f", protectedKeyPath()}, &error_)
        || !runTool(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", strangerKeyPath()}, &error_))
        return false;
    QFile keys(path(QStringLiteral("authorized_keys")));
    QFile plain(keyPath() + QStringLiteral(".pub"));
    QFile protectedKey(protectedKeyPath() + QStringLiteral(".pub"));
    if (!keys.open(QIODevice::WriteOnly) || !plain.open(QIODevice::ReadOnly) || !protectedKey.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot write authorized keys");
        return false;
    }
    // Each public key file ends with a newline, so joining them gives one key a line. The
    // stranger's key is left out, which is what makes the server reject it.
    keys.write(plain.readAll() + protectedKey.readAll());
    // The result is kept and not returned: key logins work without passwords, so the preparation
    // still succeeds.
    passwordLogins_ = preparePasswordLogins();
    prepared_ = true;
    return true;
}

// Starts sshd once on port_ and returns when it listens. It can be called again with the same
// folder, which start() and regenerateHostKey() rely on.
bool TestSshd::launch()
{
    if (!writeConfig())
        return false;
    const QString config = path(QStringLiteral("sshd_config"));
    sshd_ = std::make_unique<QProcess>();
    sshd_->setProcessChannelMode(QProcess::MergedChannels);
    if (passwordLogins_) {
        // The namespace's own /run keeps the privilege-separation folder that
        // sshd insists on off the machine's.
        const QString script = QStringLiteral(
            "mount --bind \"$1\" /etc/shadow && mount --bind \"$2\" /etc/pam.d/sshd"
            " && mount -t tmpfs tmpfs /run && mkdir -p /run/sshd && exec \"$3\" -D -e -f \"$4\"");
        // The "sh" after the script becomes $0, so the shadow copy is $1, the PAM service $2, sshd
        // $3 and the configuration $4. The && chain keeps sshd from running when a mount fails,
        // and exec leaves it with the pid that QProcess signals.
        sshd_->start(QStringLiteral("unshare"),
            {"--mount", "--propagation", "private", "sh", "-c", script, "sh", path(QStringLiteral("shadow")),
                path(QStringLiteral("pam")), QString::fromLatin1(kSshd), config});
    } else {
        if (::geteuid() == 0)
            QDir().mkpath(QStringLiteral("/run/sshd"));
        sshd_->start(QString::fromLatin1(kSshd), {"-D", "-e", "-f", config});
    }
    if (!sshd_->waitForStarted(10000)) {
        error_ = QStringLiteral("sshd: ") + sshd_->errorString();
        return false;
    }
    QByteArray seen;
    QDeadlineTimer deadline(20000);
    // The line can arrive in pieces, so the output is gathered in seen and searched as a whole
    // after each wait of at most 200 ms.
    while (!seen.contains("Server listening on")) {
        if (sshd_->state() == QProcess::NotRunning || deadline.hasExpired()) {
            seen += sshd_->readAll();
            log_ += seen;
            error_ = QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(seen);
            stopProcess(sshd_.get());
            // start() returns early while sshd_ is set, so it must be cleared for another attempt.
            sshd_.reset();
            return false;
        }
        sshd_->waitForReadyRead(200);
        seen += sshd_->readAll();
    }
    log_ += seen;
    return true;
}

bool TestSshd::start()
{
    if (sshd_)
        return true;
    if (!prepare())
        return false;
    // Another process may take the port between the look-up and the bind.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt takes a new port, and launch() writes it into the configuration.
        port_ = freeLoopbackPort();
        if (port_ != 0 && launch())
            return true;
    }
    return false;
}

void TestSshd::stop()
{
    if (!sshd_)
        return;
    stopProcess(sshd_.get());
    // The last output is taken after the process has ended and before reset() discards its buffer.
    log_ += sshd_->readAll();
    sshd_.reset();
}

// Calls launch() directly instead of start(), because start() would pick another port, and a
// client that knows this host would not meet the changed key. It needs an earlier successful
// prepare().
bool TestSshd::regenerateHostKey()
{
    if (!prepared_)
        return false;
    stop();
    return makeHostKey() && launch();
}

bool TestSshd::startAgent()
{
    if (agent_)
        return true;
    if (!prepare())
        return false;
    agent_ = std::make_unique<QProcess>();
    agent_->setProcessChannelMode(QProcess::MergedChannels);
    // With -D the agent stays in the foreground, so the process held here is the agent itself and
    // the destructor can end it.
    agent_->start(QStringLiteral("ssh-agent"), {"-D", "-a", agentSocket()});
    if (!agent_->waitForStarted(10000)) {
        error_ = QStringLiteral("ssh-agent: ") + agent_->errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    // A started process may not have made its socket yet, and ssh-add would fail without it.
    while (!QFileInfo::exists(agentSocket())) {
        if (agent_->state() == QProcess::NotRunning || deadline.hasExpired()) {
            error_ = QStringLiteral("ssh-agent did not start");
            return false;
        }
        QThread::msleep(20);
    }
    // The socket is named only in ssh-add's environment; the test process keeps its own. The plain
    // key has no pass phrase, so nothing prompts.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSH_AUTH_SOCK"), agentSocket());
    return runTool(QStringLiteral("ssh-add"), {"-q", keyPath()}, &error_, QByteArray(), nullptr, env);
}
