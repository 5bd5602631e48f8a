/*
 * Runs a ZMODEM transfer by starting an external program, sz to send or rz to receive, and piping
 * the terminal's byte stream through it. Remote bytes enter at write() and go to the child's
 * input, passing a file name guard first when receiving; the child's standard output goes back to
 * the line, and its standard error is read for progress and the verdict. processState_ and ended_
 * together decide whether a transfer still owns the stream, and reported_ keeps the result to one
 * per start(). All of it is driven by QProcess signals, so start() connects them before launching
 * the child.
 */
#include "transfer/ZModem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString zmodemText(const char* text) { return QCoreApplication::translate("ZModem", text); }

// Options that would lift the receiver's restrictions or let the sender run
// commands here never reach the child.
bool zmodemUnsafeOption(const QString& option)
{
    return option == QLatin1String("-U") || option == QLatin1String("--unrestrict") || option == QLatin1String("-C")
        || option == QLatin1String("--allow-remote-commands");
}

} // namespace

ZModem::ZModem(SuperCommander& commander)
    : Modem(commander)
    , line_(commander)
{
}

ZModem::~ZModem()
{
    // The commander drops a cancelled transfer: the child ends with it and
    // reports nothing more.
    reported_ = true;
    stop();
}

// The hex ZFIN header that closes a ZMODEM session, 20 bytes long. The literal is split after \x18
// because the B that follows is a hex digit and would otherwise be read as part of the escape.
const QByteArray& ZModem::endHeader()
{
    static const QByteArray header("**\x18" "B0800000000022d\r\x8a", 20);
    return header;
}

// A program beside the application wins over one on the search path. The result is empty when
// neither exists, which start() reports as a failed start.
QString ZModem::findProgram(const QString& name)
{
    const QFileInfo own(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    if (own.isFile() && own.isExecutable())
        return own.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

QStringList ZModem::arguments(bool send, const QStringList& options, const QStringList& files)
{
    QStringList arguments;
    for (const QString& option : options) {
        if (!zmodemUnsafeOption(option))
            arguments << option;
    }
    // Binary mode, escaped control characters and verbose output; the verbose text is what
    // onDiagnostics() reads.
    arguments << QStringLiteral("-b") << QStringLiteral("-e") << QStringLiteral("-v");
    if (send) {
        for (const QString& file : files)
            arguments << QDir::toNativeSeparators(file);
    } else {
        // Restricted: no absolute names, no way up, no new folders or
        // hidden files.
        arguments << QStringLiteral("-R");
    }
    return arguments;
}

void ZModem::start(Tovik::TransmitType direction, const QStringList& options, const QString& folder)
{
    // Must come before the resets below: it ends a child left from an earlier transfer and
    // detaches its signals, so nothing late from it can touch the new state.
    stop();
    sending_ = direction == Tovik::Upload;
    status_ = 0;
    ended_ = false;
    reported_ = false;
    pendingText_.clear();
    remoteTail_.clear();
    childTail_.clear();
    guard_ = ZModemNameGuard();
    programName_ = sending_ ? QStringLiteral("sz") : QStringLiteral("rz");
    QString why;
    if (!sending_ && !line_.carriesDownload(true, &why)) {
        cancelWithError(-1, why);
        return;
    }
    const QString programPath = findProgram(programName_);
    if (programPath.isEmpty()) {
        cancelWithError(QProcess::FailedToStart, zmodemText("Process %1 failed to start.").arg(programName_));
        return;
    }
    // Matches the program's own path with an optional colon and the blanks after it, so that
    // onDiagnostics() can turn that prefix into a line break.
    pathPattern_ = QRegularExpression(QRegularExpression::escape(programPath) + QStringLiteral(":?\\s*"));
    process_ = std::make_unique<QProcess>();
    process_->setProgram(programPath);
    process_->setArguments(arguments(sending_, options, files));
    if (!sending_)
        process_->setWorkingDirectory(folder);
    QObject::connect(process_.get(), &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
        onStateChanged(state);
    });
    QObject::connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        onError(error);
    });
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, this, [this] { onOutput(); });
    QObject::connect(process_.get(), &QProcess::readyReadStandardError, this, [this] { onDiagnostics(); });
    process_->start(QIODevice::ReadWrite);
}

void ZModem::stop()
{
    if (!process_)
        return;
    // Taking the process out of the member and disconnecting it first keeps the waits below from
    // re-entering the handlers. With stateChanged cut off, processState_ has to be set by hand.
    // Nothing is reported from here; a caller that needs a result must do so itself. The calling
    // thread may block for up to about five seconds, 2000 ms for a voluntary exit and 3000 ms
    // after the kill.
    std::unique_ptr<QProcess> process = std::move(process_);
    process->disconnect(this);
    processState_ = QProcess::NotRunning;
    if (process->state() == QProcess::Running) {
        // Cancelled, the program ends the transfer itself: a receiver
        // removes the file it had begun.
        process->write(QByteArray(8, 0x18) + QByteArray(8, '\b'));
        process->closeWriteChannel();
        if (process->waitForFinished(2000))
            return;
    }
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(3000);
    }
}

// A starting child already takes input: the sender's first frames are
// not lost to the terminal meanwhile.
bool ZModem::isRunning() const { return processState_ != QProcess::NotRunning && !ended_; }

// Looks for the closing header in a stream that arrives in arbitrary pieces. The last 19 bytes are
// carried over, one fewer than the header: if 12 bytes of it end one chunk and 8 begin the next,
// the joined text still matches, yet a header already found cannot match again.
bool ZModem::passesEnd(QByteArray& tail, const QByteArray& chunk)
{
    const QByteArray& header = endHeader();
    tail += chunk;
    const bool found = tail.contains(header);
    tail = tail.right(header.size() - 1);
    return found;
}

void ZModem::write(const QByteArray& bytes)
{
    if (bytes.isEmpty() || processState_ == QProcess::NotRunning || !process_)
        return;
    const QByteArray data = line_.unframe(bytes);
    if (sending_) {
        // The receiver's closing header ends the session for isRunning(), but it is still passed
        // on below, since the child needs it to finish its side.
        if (passesEnd(remoteTail_, data))
            ended_ = true;
        process_->write(data);
        return;
    }
    QByteArray allowed;
    const bool accepted = guard_.feed(data, allowed);
    if (!allowed.isEmpty())
        process_->write(allowed);
    if (!accepted) {
        // The name is fetched and the child ended before the remote side is cancelled, so no more
        // of the child's output can follow the cancel sequence onto the line.
        const QString name = guard_.refusedName();
        stop();
        cancelWithError(-1, zmodemText("The sender's file name \"%1\" was refused.").arg(name));
    }
}

void ZModem::onOutput()
{
    if (!process_)
        return;
    const QByteArray bytes = process_->readAllStandardOutput();
    // Once a receiver has closed the session, what it still writes is its
    // farewell to a sender that has gone: the terminal has the line again.
    if (!sending_ && ended_)
        return;
    line_.write(bytes);
    if (!sending_ && passesEnd(childTail_, bytes)) {
        // The header has already gone out to the sender. Closing the input lets the child see the
        // end of its data instead of waiting for more.
        ended_ = true;
        process_->closeWriteChannel();
    }
}

// Gathers standard error into whole lines, ended by either \r or \n because progress is redrawn
// with bare carriage returns. An unfinished last piece stays in pendingText_ for the next call:
// "Transfer comp" is held until "lete\n" arrives, and only then is it judged.
void ZModem::onDiagnostics()
{
    if (!process_)
        return;
    pendingText_ += QString::fromUtf8(process_->readAllStandardError());
    pendingText_.replace(pathPattern_, QStringLiteral("\n"));
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    QStringList lines = pendingText_.split(lineEnds, Qt::SkipEmptyParts);
    if (!lines.isEmpty() && !pendingText_.endsWith(QLatin1Char('\n')) && !pendingText_.endsWith(QLatin1Char('\r')))
        pendingText_ = lines.takeLast();
    else
        pendingText_.clear();
    if (lines.isEmpty())
        return;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1String("transfer"), Qt::CaseInsensitive))
            continue;
        // "incomplete" contains "complete", so it has to be tested first.
        if (line.contains(QLatin1String("incomplete")))
            status_ = 2;
        else if (line.contains(QLatin1String("complete")))
            status_ = 3;
    }
    showProgress(lines);
    if (status_ == 3)
        finish(true);
    else if (status_ == 2)
        finish(false, -1, zmodemText("Process %1 reported an incomplete transfer.").arg(programName_));
}

void ZModem::onStateChanged(QProcess::ProcessState state)
{
    if (state == processState_)
        return;
    if (processState_ == QProcess::Running && state == QProcess::NotRunning) {
        // The last diagnostic line may have come without its line end.
        if (process_)
            onDiagnostics();
        // The added line end forces the held piece through the parser, so a verdict in it counts
        // before status_ is examined.
        if (!pendingText_.isEmpty()) {
            pendingText_ += QLatin1Char('\n');
            onDiagnostics();
        }
        // Still 1 means the child ran and left without a verdict; 2 and 3 were already reported by
        // onDiagnostics().
        if (status_ == 1) {
            const QString text = QStringLiteral("Process %1 crashed before the transfer is completed.").arg(programName_);
            showProgress({text, QStringLiteral("Transfer incomplete")});
            cancelWithError(-1, text);
        }
    } else if (state == QProcess::Running) {
        status_ = 1;
    }
    processState_ = state;
}

void ZModem::onError(QProcess::ProcessError error)
{
    // Ordered as QProcess::ProcessError, from FailedToStart at 0 to UnknownError at 5; a value
    // outside that range takes the last text.
    const char* texts[] = {
        "Process %1 failed to start.",
        "Process %1 crashed.",
        "Process %1 timeout.",
        "An error occurred when attempting to read from the %1 process.",
        "An error occurred when attempting to write to the %1 process.",
        "An unknown error occurred in %1 process.",
    };
    const int index = int(error) >= 0 && int(error) <= 5 ? int(error) : 5;
    cancelWithError(int(error), zmodemText(texts[index]).arg(programName_));
}

void ZModem::finish(bool success, int code, const QString& text)
{
    if (reported_)
        return;
    // Set before notifying, so a further call made during the notification returns at once.
    reported_ = true;
    if (success)
        notifyFinished(true);
    else
        finishWithError(code, text);
}

void ZModem::cancelWithError(int code, const QString& text)
{
    // Checked before writing, not just in finish(): after a reported result, a late process error
    // must not put cancel bytes into the terminal's stream. The run of CAN bytes aborts a ZMODEM
    // peer, and the backspaces rub them out if a shell has received them instead.
    if (reported_)
        return;
    line_.write(QByteArray(8, 0x18) + QByteArray(8, '\b'));
    finish(false, code, text);
}
