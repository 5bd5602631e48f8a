#include "actions/ToolRunner.h"

#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "app/VariableExpander.h"
#include "kit/KitWindow.h"

#include <QProcessEnvironment>
#include <QTextCodec>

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

} // namespace

ToolRunner::ToolRunner(std::shared_ptr<Tool> tool, QObject* parent)
    : ToolProcess(std::move(tool), parent)
    , process_(new QProcess(this))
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
    const QStringList pieces = rawArguments.size() == 1 ? QProcess::splitCommand(rawArguments.first()) : rawArguments;
    for (const QString& piece : pieces)
        arguments.append(expand(piece));

    const QString destination = definition->stringValue("stdout");
    auto* kit = qobject_cast<KitWindow*>(parent());
    if (kit) {
        if (collectsNothing(destination)) {
            process_->closeReadChannel(QProcess::StandardError);
            process_->closeReadChannel(QProcess::StandardOutput);
        } else if (destination == QLatin1String("showOutput")) {
            kit->setPaneVisible(QStringLiteral("OutputPane"), true);
            if (QObject* pane = kit->findChild<QObject*>(QStringLiteral("OutputPane")))
                QMetaObject::invokeMethod(pane, "runTool", Q_ARG(QObject*, this));
        } else {
            connect(process_, &QProcess::readyReadStandardOutput, this, &ToolRunner::captureStdout);
        }
    }

    if (!workingDirectory.isEmpty() || !rawArguments.isEmpty() || !environment.isEmpty()) {
        process_->start(program, arguments, QIODevice::ReadWrite);
    } else if (!definition->stringValue("stdin").isEmpty() || !collectsNothing(destination)) {
        QStringList line;
        for (const QString& piece : QProcess::splitCommand(command))
            line.append(expand(piece));
        if (line.isEmpty() || line.first().isEmpty())
            return 0;
        const QString lineProgram = line.takeFirst();
        process_->start(lineProgram, line, QIODevice::ReadWrite);
    } else {
        detached_ = true;
        process_->setProgram(program);
        process_->setArguments({});
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        return process_->startDetached(&pid) ? pid : 0;
    }
    return processId();
}

void ToolRunner::feedStdin()
{
    const QString text = expand(tool()->stringValue("stdin"));
    if (!text.isEmpty()) {
        QTextEncoder encoder(codecNamed(tool()->stringValue("stdinEncoding")), QTextCodec::IgnoreHeader);
        process_->write(encoder.fromUnicode(text));
    }
    process_->closeWriteChannel();
}

QTextDecoder* ToolRunner::ensureStdoutDecoder()
{
    if (!decoder_)
        decoder_ = std::make_unique<QTextDecoder>(codecNamed(tool()->stringValue("stdoutEncoding")));
    return decoder_.get();
}

void ToolRunner::captureStdout()
{
    capturedText_ += ensureStdoutDecoder()->toUnicode(process_->readAllStandardOutput());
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

void ToolRunner::reportFinished()
{
    Q_EMIT captured(tool()->stringValue("stdout"), capturedText_);
    playSound();
}
