// Session logging of the terminal widget: the session's configured logger and
// the widget's own logger, started on demand.
#include "terminal/view/TerminalWidget.h"

#include "app/SuperApplication.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/TerminalServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace {

QString newLoggerName() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

const char* const defaultLinePattern = "[%Y-%m-%d %H:%M:%S] %v";

} // namespace

void TerminalWidget::startLogger(const QString& logPath)
{
    if (!session_)
        return;
    if (!logPath.isEmpty()) {
        stopLogger();
        createOwnLogger({int(Tovik::eLogPrintable), int(Tovik::eLogOverwrite | Tovik::eLogCheckDontLog),
            int(2147483647), logPath, QString::fromLatin1(defaultLinePattern)});
        return;
    }
    const QPointer<TerminalWidget> self(this);
    TerminalServices::askLogSettings(this, session_, [self](TerminalServices::LogChoice choice) {
        if (!self || !choice.accepted || !self->session_)
            return;
        self->stopLogger();
        const int option = choice.overwrite ? Tovik::eLogOverwrite | Tovik::eLogCheckDontLog
                                            : Tovik::eLogAppend | Tovik::eLogCheckDontLog;
        const int type = choice.printable ? Tovik::eLogPrintable : Tovik::eLogEverything;
        self->createOwnLogger({type, option, int(2147483647), choice.path, choice.pattern});
    });
}

void TerminalWidget::createOwnLogger(const QVariantList& values)
{
    loggerName_ = newLoggerName();
    loggerPaused_ = false;
    session_->asyncRequest(SuperSession::CreateLogger, loggerName_, values);
    if (SuperCommander* commander = boundCommander())
        commander->asyncAttachLogger(loggerName_);
    // Asked on the session's thread behind the creation, so it reads the new
    // logger's file; the answer comes back as a post, since a wait for it
    // would hold the GUI up for as long as the session is busy with output.
    const QPointer<TerminalWidget> self(this);
    const QString name = loggerName_;
    SuperSession* session = session_;
    QMetaObject::invokeMethod(session, [self, session, name] {
        const QString path = session->loggerFilePath(name);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, name, path] {
            // A logger started since then has the newer file; one stopped
            // before its answer came leaves the path as it was. No path: the
            // session refused the logger, and there is none to stop.
            if (!self || self->loggerName_ != name)
                return;
            if (path.isEmpty())
                self->loggerName_.clear();
            else
                self->logFilePath_ = path;
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void TerminalWidget::stopLogger()
{
    if (!commander_ || loggerName_.isEmpty())
        return;
    if (session_)
        session_->asyncRequest(SuperSession::RemoveLogger, loggerName_, false);
    loggerName_.clear();
    loggerPaused_ = false;
}

void TerminalWidget::pauseLogger()
{
    if (!isLoggerStarted())
        return;
    session_->asyncRequest(SuperSession::PauseLogger, loggerName_);
    loggerPaused_ = true;
}

void TerminalWidget::resumeLogger()
{
    if (!isLoggerStarted())
        return;
    session_->asyncRequest(SuperSession::ResumeLogger, loggerName_);
    loggerPaused_ = false;
}

bool TerminalWidget::isLoggerStarted() const { return commander_ && session_ && !loggerName_.isEmpty(); }

// The widget pauses and resumes its own logger, so it knows the answer
// without waiting for the session's thread: asked by every refresh of the
// window's action states, a wait there would stall the GUI behind the
// session's output.
bool TerminalWidget::isLoggerPaused() const { return isLoggerStarted() && loggerPaused_; }

bool TerminalWidget::isLogFileExists() const { return !logFilePath_.isEmpty() && QFileInfo::exists(logFilePath_); }

void TerminalWidget::flushOwnLogger()
{
    if (isLoggerStarted())
        session_->asyncRequest(SuperSession::FlushLogger, loggerName_);
}

void TerminalWidget::openLogFolder()
{
    QString folder;
    if (!logFilePath_.isEmpty()) {
        folder = QFileInfo(logFilePath_).absolutePath();
    } else if (CTerminalConfig* store = SessionConnector::sessionStore()) {
        folder = store->sessionLogFolder();
    }
    flushOwnLogger();
    if (SuperApplication* application = superApp())
        application->openShellDirectory(folder, false);
}

void TerminalWidget::openLogFile()
{
    if (!isLogFileExists())
        return;
    flushOwnLogger();
    TerminalServices::openLocalFile(logFilePath_);
}

void TerminalWidget::sessionLoggersRequested(SuperSession* session)
{
    if (!session)
        return;
    const int type = session->option("session.logType").toInt();
    if (type != 0) {
        const QVariantList values{type, session->option("session.logOption").toInt(),
            session->option("session.logFileSize").toInt(), session->option("session.logFilePath").toString(),
            session->option("session.logPattern").toString()};
        const QString name = newLoggerName();
        session->asyncRequest(SuperSession::CreateLogger, name, values);
        sessionLoggers_.insert(name, session);
    }
    connect(session, &SuperSession::loggerRemoved, this, &TerminalWidget::onLoggerRemoved, Qt::UniqueConnection);
    connect(session, &SuperSession::loggerFailed, this, &TerminalWidget::onLoggerFailed, Qt::UniqueConnection);
}

// A log that cannot be written is told, but the session runs on: the tab is
// not marked as failed.
void TerminalWidget::onLoggerFailed(const QString&, const QString& info) { sessionErrorMessage(QString(), info); }
