#include "session/SessionLogger.h"

#include "app/Tovik.h"

#include <spdlog/async.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const defaultLinePattern = "[%Y-%m-%d %H:%M:%S] %v";
const char* const unknownHost = "UnknownIP";

// How long close waits for spdlog's worker to write what was queued. A
// worker stuck on a dead network drive must not hold the session for good.
constexpr int drainWaitMilliseconds = 5000;

} // namespace

// The worker thread reports write failures through this; the logger clears
// owner when it goes, so a late failure finds nobody rather than a dangling
// pointer. Only the first failure of an opening is reported: a full disk
// would otherwise report every record.
struct SessionLogger::FailureRelay {
    std::mutex lock;
    SessionLogger* owner = nullptr;
    bool reported = false;
};

SessionLogger::SessionLogger(QObject* parent)
    : TermLogSink(parent)
{
}

SessionLogger::~SessionLogger()
{
    if (relay_) {
        std::lock_guard<std::mutex> guard(relay_->lock);
        relay_->owner = nullptr;
    }
    // The queued records still reach the file: each holds the writer. Only
    // the registry's reference goes, which would otherwise keep the file open
    // until the program ends.
    if (writer_)
        spdlog::drop(writerName_);
}

QString SessionLogger::plainFileName(const QString& text)
{
    QString name = text;
    for (QChar& c : name) {
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = '_';
    }
    if (!name.isEmpty() && name.count('.') == name.size())
        name.fill('_');
    return name;
}

QString SessionLogger::expandFilePattern(const QString& pattern, const QString& sessionName,
                                         const QString& hostAddress, const QDateTime& now)
{
    QString result;
    result.reserve(pattern.size() + 32);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            result += c;
            continue;
        }
        const char key = pattern[++i].toLatin1();
        switch (key) {
        case '%': result += '%'; break;
        case 'n': result += plainFileName(sessionName); break;
        case 'h': result += hostAddress.isEmpty() ? QString(unknownHost) : plainFileName(hostAddress); break;
        case 'Y': result += now.toString("yyyy"); break;
        case 'C': result += now.toString("yy"); break;
        case 'm': result += now.toString("MM"); break;
        case 'd': result += now.toString("dd"); break;
        case 'H': result += now.toString("HH"); break;
        case 'I': {
            // The 12-hour clock's hour, as strftime writes it: 01 to 12.
            const int hour = now.time().hour() % 12;
            result += QString::asprintf("%02d", hour == 0 ? 12 : hour);
            break;
        }
        case 'M': result += now.toString("mm"); break;
        case 'S': result += now.toString("ss"); break;
        case 'e': result += now.toString("zzz"); break;
        case 'p': result += now.toString("AP"); break;
        case 'A': result += now.toString("dddd"); break;
        case 'a': result += now.toString("ddd"); break;
        case 'B': result += now.toString("MMMM"); break;
        case 'b': result += now.toString("MMM"); break;
        default: break;
        }
    }
    return result;
}

QString SessionLogger::resolveFilePath(const QString& pattern, const QString& sessionName,
                                       const QString& hostAddress, const QDateTime& now,
                                       const QString& logFolder, QString* problem)
{
    const QString expanded = expandFilePattern(pattern, sessionName, hostAddress, now);
    if (QDir::isAbsolutePath(expanded)) {
        const QString native = QDir::toNativeSeparators(expanded).toLower();
        if (native == QDir::toNativeSeparators(QFileInfo(expanded).absoluteFilePath()).toLower())
            return expanded;
    }
    QString sessionFolder = QDir::cleanPath(logFolder + '/' + plainFileName(sessionName));
    const QString path = QDir::cleanPath(sessionFolder + '/' + expanded);
    if (!path.startsWith(sessionFolder + '/')) {
        if (problem)
            *problem = QCoreApplication::translate("SessionLogger", "The log file name \"%1\" leads out of the session's log folder %2.")
                           .arg(pattern, QDir::toNativeSeparators(sessionFolder));
        return QString();
    }
    return path;
}

bool SessionLogger::open(const QString& sessionName, const QString& hostAddress, int logType, int logOption,
                         int64_t fileSizeKiB, const QString& filePattern, const QString& linePattern,
                         const QString& logFolder)
{
    if (logType == 0)
        return false;
    if (writer_)
        close();
    hostAddress_ = hostAddress;
    kinds_ = logType & 0xff;
    doNotLogCheck_ = (logOption & Tovik::eLogCheckDontLog) != 0;

    QString problem;
    const QString path = resolveFilePath(filePattern, sessionName, hostAddress, QDateTime::currentDateTime(),
                                         logFolder, &problem);
    if (path.isEmpty()) {
        Q_EMIT error(-1, problem);
        return false;
    }
    filePath_ = path;

    if (logOption & Tovik::eLogOverwrite) {
        QFile existing(path);
        if (existing.exists())
            existing.resize(0);
    }
    const QString lines = linePattern.isEmpty() ? QString(defaultLinePattern) : linePattern;
    const int64_t sizeKiB = fileSizeKiB < 1 || fileSizeKiB > largestSizeKiB ? largestSizeKiB : fileSizeKiB;

    relay_ = std::make_shared<FailureRelay>();
    relay_->owner = this;
    writerName_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    try {
        // What a session shows and what is typed into it is its owner's
        // alone: every file the writer opens, rotated ones too, is made
        // readable by the owner only before anything is written to it.
        spdlog::file_event_handlers handlers;
        handlers.before_open = [](const spdlog::filename_t& name) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        };
        handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) { ::fchmod(::fileno(file), 0600); };
        auto writer = spdlog::create_async<spdlog::sinks::rotating_file_sink_mt>(
            writerName_, QFile::encodeName(path).toStdString(), size_t(sizeKiB) * 1024, size_t(1), false, handlers);
        writer->set_pattern(lines.toStdString(), spdlog::pattern_time_type::local);
        // The program's debug log may lower the global level; a session log
        // always takes its records.
        writer->set_level(spdlog::level::trace);
        std::shared_ptr<FailureRelay> relay = relay_;
        writer->set_error_handler([relay](const std::string& message) {
            std::lock_guard<std::mutex> guard(relay->lock);
            if (!relay->owner || relay->reported)
                return;
            relay->reported = true;
            SessionLogger* owner = relay->owner;
            const QString text = QString::fromStdString(message);
            QMetaObject::invokeMethod(owner, [owner, text] { owner->reportFailure(text); }, Qt::QueuedConnection);
        });
        writer_ = std::move(writer);
    } catch (const std::exception& failure) {
        spdlog::drop(writerName_);
        writer_.reset();
        Q_EMIT error(-1, QString::fromStdString(failure.what()));
        return false;
    }
    return true;
}

void SessionLogger::reportFailure(const QString& text)
{
    Q_EMIT error(-1, tr("The session log %1 could not be written: %2").arg(QDir::toNativeSeparators(filePath_), text));
}

void SessionLogger::write(const QByteArray& text, int kind, bool doNotLog)
{
    if (!writer_ || !(kind & kinds_) || (doNotLogCheck_ && doNotLog))
        return;
    writer_->log(spdlog::source_loc{}, spdlog::level::info, spdlog::string_view_t(text.constData(), size_t(text.size())));
}

void SessionLogger::writeRecord(const QByteArray& text, bool unlogged)
{
    if (!writer_ || (doNotLogCheck_ && unlogged))
        return;
    writer_->log(spdlog::source_loc{}, spdlog::level::info, spdlog::string_view_t(text.constData(), size_t(text.size())));
}

void SessionLogger::flush()
{
    if (writer_)
        writer_->flush();
}

void SessionLogger::close()
{
    if (writer_) {
        std::weak_ptr<spdlog::logger> watch = writer_;
        try {
            writer_->flush();
            spdlog::drop(writerName_);
        } catch (const std::exception& failure) {
            Q_EMIT error(-1, QString::fromStdString(failure.what()));
        }
        writer_.reset();
        // Every queued record holds the writer; when the last is written the
        // file is closed, and only then may it be renamed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(drainWaitMilliseconds);
        while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (filePath_.contains(unknownHost) && !hostAddress_.isEmpty()) {
        QString renamed = filePath_;
        renamed.replace(unknownHost, plainFileName(hostAddress_));
        if (QFile::rename(filePath_, renamed))
            filePath_ = renamed;
    }
}
