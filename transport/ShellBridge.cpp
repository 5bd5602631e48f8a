#include "transport/ShellBridge.h"

#include "terminal/emulator/CommanderHost.h"
#include "transport/PosixPty.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>

ShellBridge::ShellBridge(QObject* session)
    : SuperBridge(session)
{
}

ShellBridge::~ShellBridge()
{
    closeIfStarted();
}

QString ShellBridge::peerAddress() const
{
    const QFileInfo file(command_);
    if (file.isFile())
        return file.baseName();
    const int slash = std::max(command_.lastIndexOf('/'), command_.lastIndexOf('\\'));
    return command_.mid(slash + 1);
}

QString ShellBridge::peerName() const
{
    return command_;
}

int ShellBridge::error() const
{
    return pty_ ? pty_->errorCode() : 0;
}

QByteArray ShellBridge::errorString() const
{
    return pty_ ? pty_->errorString().toUtf8() : QByteArray();
}

QByteArray ShellBridge::readAll(void*)
{
    return pty_ ? pty_->readAll() : QByteArray();
}

void ShellBridge::applyOption(const QByteArray& key, const QVariant& value)
{
    options_.insert(QString::fromUtf8(key), value);
}

int64_t ShellBridge::write(const QByteArray& data, QObject*, void*)
{
    return pty_ ? pty_->write(data) : 0;
}

int64_t ShellBridge::waitingBytes(void*) const
{
    return pty_ ? pty_->waitingInput() : 0;
}

int64_t ShellBridge::readableBytes(void*) const
{
    return pty_ ? pty_->bufferedSize() : 0;
}

bool ShellBridge::interrupts(const QByteArray& typed, void*) const
{
    return pty_ && pty_->interrupts(typed);
}

OutputDiscards ShellBridge::outputDiscards(void*) const
{
    return pty_ ? pty_->outputDiscards() : OutputDiscards();
}

void ShellBridge::open(const QString& target, quint16)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QString command = target;
    command.replace("${AppDir}", appDir);
    command.replace("$(AppDir)", appDir);
    command_ = QDir::toNativeSeparators(command);

    Q_EMIT detaching();
    delete pty_;
    pty_ = nullptr;
    setState(Tovik::Unconnected);
    Q_EMIT detached();

    auto* pty = new PosixPty(this);
    pty_ = pty;
    connect(pty, &SuperPty::readyRead, this, &TermTransport::readyRead, Qt::QueuedConnection);
    // The reaction may run after this console was closed or replaced: the
    // guard tells, and only the current console's news count.
    connect(pty, &SuperPty::errorOccurred, this,
        [this, guard = QPointer<SuperPty>(pty), target] {
            if (guard)
                onPtyError(guard, target);
        },
        Qt::QueuedConnection);

    int rows = 24;
    int columns = 80;
    if (session()) {
        rows = sessionOption("window.rows").toInt();
        columns = sessionOption("window.columns").toInt();
        // A session without a window size gets the classic one rather than
        // a terminal of no cells.
        if (rows < 1)
            rows = 24;
        if (columns < 1)
            columns = 80;
    }
    if (pty->start(command_, arguments(), workingDirectory(), environment(), rows, columns)) {
        setState(Tovik::Connected, QVariant());
        Q_EMIT attached();
    }
}

void ShellBridge::close()
{
    Q_EMIT detaching();
    delete pty_;
    pty_ = nullptr;
    setState(Tovik::Unconnected);
    Q_EMIT detached();
}

QStringList ShellBridge::arguments() const
{
    // The arguments reach the program as a vector: no shell reads them. A
    // text is split the way a command line is (blanks, double quotes).
    const QVariant value = options_.value("process.arguments");
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList();
    return QProcess::splitCommand(value.toString());
}

QString ShellBridge::workingDirectory() const
{
    QString folder = options_.value("process.workingDirectory").toString();
    if (folder.isEmpty())
        return folder;
    folder.replace("$(HomeDir)", QDir::homePath());
    return QFileInfo(folder).isDir() ? folder : QString();
}

QProcessEnvironment ShellBridge::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Programs on a terminal learn its kind from TERM; the one this process
    // inherited describes some other terminal, or none.
    const QByteArray term = terminalDatabaseName(sessionOption("session.term").toByteArray());
    if (!term.isEmpty())
        environment.insert("TERM", QString::fromUtf8(term));
    const QString lines = options_.value("process.environment").toString();
    for (const QString& line : lines.split('\n', Qt::SkipEmptyParts)) {
        // Split at the first "=" only: a value may hold "=" itself.
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString name = line.left(equals).trimmed();
        if (name.isEmpty())
            continue;
        environment.insert(name, line.mid(equals + 1).trimmed());
    }
    return environment;
}

void ShellBridge::onPtyError(SuperPty* pty, const QString& target)
{
    if (pty != pty_)
        return;
    const QString text = pty->errorString();
    if (text.contains("exited"))
        setState(Tovik::Unconnected);
    Q_EMIT SuperBridge::error(pty->errorCode(), QString("%1: %2").arg(target, text));
}

QVariant ShellBridge::sessionOption(const QByteArray& key) const
{
    // The session implements the commander's host, which answers options.
    if (auto* host = dynamic_cast<CommanderHost*>(session()))
        return host->option(key);
    return QVariant();
}
