#include "actions/ToolRunner.h"

#include "actions/CommandLine.h"
#include "actions/ToolOutputAccess.h"
#include "actions/WidePipeProcess.h"
#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "app/VariableExpander.h"
#include "kit/KitWindow.h"

#include <QApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTextCodec>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

QTextCodec* codecNamed(const QString& name)
{
    QTextCodec* codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.toUtf8());
    return codec ? codec : QTextCodec::codecForLocale();
}

bool collectsNothing(const QString& destination)
{
    return destination.isEmpty() || destination == QLatin1String("ignore");
}

// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or
// code point past U+10FFFF) and end with a whole character: then decoding
// them gives them back unchanged.
bool isWholeUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080u) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p <= more || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k <= more; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        }
        p += more + 1;
    }
    return true;
}

} // namespace

ToolRunner::ToolRunner(std::shared_ptr<Tool> tool, QObject* parent)
    : ToolProcess(std::move(tool), parent)
    , process_(new WidePipeProcess(this))
{
    connect(process_, &QProcess::started, this, &ToolRunner::feedStdin);
    connect(process_, &QProcess::errorOccurred, this, &ToolRunner::reportError, Qt::QueuedConnection);
    connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &ToolRunner::reportFinished,
            Qt::QueuedConnection);
}

ToolRunner::~ToolRunner()
{
    if (process_->state() != QProcess::NotRunning) {
        // Whoever still listens (the output pane too) must not hear the kill
        // as a crash of a run that was stopped or replaced.
        process_->disconnect();
        process_->kill();
        process_->waitForFinished(3000);
    }
}

QString ToolRunner::expand(const QString& text) const
{
    return VariableExpander(mainWindowOf(parent())).expand(text);
}

qint64 ToolRunner::processId() const
{
    return process_->state() == QProcess::NotRunning ? 0 : process_->processId();
}

qint64 ToolRunner::start()
{
    const std::shared_ptr<Tool>& definition = tool();
    if (!definition)
        return 0;
    const QString command = definition->stringValue("command");
    const QString program = expand(command);
    if (program.isEmpty())
        return 0;
    const QString workingDirectory = expand(definition->stringValue("workingDirectory"));
    if (!workingDirectory.isEmpty())
        process_->setWorkingDirectory(workingDirectory);
    const QStringList environment = definition->environment([this](const QString& text) { return expand(text); });
    if (!environment.isEmpty()) {
        // The program's own variables come last and win: a tool adds variables,
        // it does not replace those the program already has.
        QStringList entries = environment;
        entries.append(QProcessEnvironment::systemEnvironment().toStringList());
        process_->setEnvironment(entries);
    }
    const QStringList rawArguments = definition->stringListValue("arguments");
    QStringList arguments;
    // A single entry is a command line of its own: split as written, then
    // each piece expanded.
    QStringList pieces = rawArguments;
    QString splitError;
    if (rawArguments.size() == 1 && !CommandLine::split(rawArguments.first(), &pieces, &splitError))
        return failToStart(splitError);
    for (const QString& piece : pieces)
        arguments.append(expand(piece));

    // Every variable is read before anything is shown: showing the output
    // pane moves the focus, and the text at the caret with it.
    stdinText_ = expand(definition->stringValue("stdin"));
    const QString destination = definition->stringValue("stdout");
    const bool ownLine = workingDirectory.isEmpty() && rawArguments.isEmpty() && environment.isEmpty();
    const bool attached = !ownLine || !definition->stringValue("stdin").isEmpty() || !collectsNothing(destination);
    QString programName = program;
    if (ownLine) {
        // No arguments: the command is a line of its own, split as written,
        // whether the program runs attached or on its own.
        QStringList words;
        if (!CommandLine::split(command, &words, &splitError))
            return failToStart(splitError);
        for (const QString& piece : words)
            arguments.append(expand(piece));
        if (arguments.isEmpty() || arguments.first().isEmpty())
            return 0;
        programName = arguments.takeFirst();
    }

    auto* kit = qobject_cast<KitWindow*>(parent());
    if (kit) {
        if (collectsNothing(destination)) {
            process_->closeReadChannel(QProcess::StandardError);
            process_->closeReadChannel(QProcess::StandardOutput);
        } else if (destination == QLatin1String("showOutput")) {
            showOutputPane(kit);
        } else {
            // What the window will not use is read and dropped as it comes,
            // so a tool that prints without end neither fills the memory nor
            // blocks on a full pipe.
            outputLimit_ = kit->toolOutputLimit(destination);
            connect(process_, &QProcess::readyReadStandardOutput, this, &ToolRunner::captureStdout);
            connect(process_, &QProcess::readyReadStandardError, this, [this] { process_->readAllStandardError(); });
        }
    }

    if (attached) {
        process_->start(programName, arguments, QIODevice::ReadWrite);
    } else {
        detached_ = true;
        process_->setProgram(programName);
        process_->setArguments(arguments);
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        return process_->startDetached(&pid) ? pid : 0;
    }
    return processId();
}

void ToolRunner::showOutputPane(KitWindow* kit)
{
    // The pane shows the run; the keys stay where the user was typing. A
    // widget of the new pane that asked for the focus while still hidden
    // takes it when it is shown, a turn of the loop later: the focus comes
    // back then too, unless the user has moved it elsewhere meanwhile.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    kit->setPaneVisible(QStringLiteral("OutputPane"), true);
    const QPointer<QWidget> pane = kit->findChild<QWidget*>(QStringLiteral("OutputPane"));
    if (auto* output = dynamic_cast<ToolOutputAccess*>(pane.data()))
        output->runTool(this);
    if (!focused)
        return;
    focused->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, focused, [focused, pane] {
        QWidget* now = QApplication::focusWidget();
        if (focused && pane && now && pane->isAncestorOf(now))
            focused->setFocus(Qt::OtherFocusReason);
    });
}

void ToolRunner::feedStdin()
{
    if (!stdinText_.isEmpty()) {
        QTextEncoder encoder(codecNamed(tool()->stringValue("stdinEncoding")), QTextCodec::IgnoreHeader);
        process_->write(encoder.fromUnicode(stdinText_));
    }
    process_->closeWriteChannel();
}

QTextDecoder* ToolRunner::ensureStdoutDecoder()
{
    if (!decoder_) {
        QTextCodec* codec = codecNamed(tool()->stringValue("stdoutEncoding"));
        decoder_ = std::make_unique<QTextDecoder>(codec);
        utf8Output_ = codec->mibEnum() == 106;
    }
    return decoder_.get();
}

QByteArray ToolRunner::decodeOutput(const QByteArray& bytes)
{
    QTextDecoder* decoder = ensureStdoutDecoder();
    // A fast tool prints hundreds of megabytes: turned into UTF-16 and back,
    // valid text would come out as it went in. The decoder keeps what it
    // must: the start of the output (a byte order mark is dropped there), a
    // character cut by the previous read, and text that is not valid.
    if (utf8Output_ && outputStarted_ && !decoder->needsMoreData() && isWholeUtf8(bytes))
        return bytes;
    outputStarted_ = outputStarted_ || !bytes.isEmpty();
    return decoder->toUnicode(bytes).toUtf8();
}

void ToolRunner::captureStdout()
{
    const QByteArray bytes = process_->readAllStandardOutput();
    if (outputLimit_ >= 0 && capturedText_.size() >= outputLimit_)
        return;
    capturedText_ += ensureStdoutDecoder()->toUnicode(bytes);
    if (outputLimit_ >= 0 && capturedText_.size() > outputLimit_)
        capturedText_.truncate(outputLimit_);
}

void ToolRunner::playSound() const
{
    if (SuperApplication* app = superApp())
        app->playSound(tool()->stringValue("sound"));
}

void ToolRunner::reportError()
{
    // The window shows this as plain text: the name and the reason are quoted,
    // never read as markup.
    Q_EMIT errored(QStringLiteral("\"%1\" - %2").arg(tool()->name(), process_->errorString()));
    playSound();
}

qint64 ToolRunner::failToStart(const QString& reason)
{
    // Reported on a later turn, as a failed start of the process is.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            Q_EMIT errored(QStringLiteral("\"%1\" - %2").arg(tool()->name(), reason));
            playSound();
        },
        Qt::QueuedConnection);
    return 0;
}

void ToolRunner::reportFinished()
{
    Q_EMIT captured(tool()->stringValue("stdout"), capturedText_);
    playSound();
}
