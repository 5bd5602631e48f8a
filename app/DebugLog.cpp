#include "app/DebugLog.h"

#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "app/SpinLock.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DebugLogState {
    std::atomic<int> enableCount{0};
    std::atomic<int> nestingLevel{0};
    std::shared_ptr<spdlog::logger> logger;
    QDateTime (*clock)() = nullptr;
    SpinLock lock;
};

DebugLogState& logState()
{
    static DebugLogState state;
    return state;
}

const char* const loggerName = "debug";

QString debugLogFolder()
{
    CGlobalConfig* config = globalConfig();
    return config ? config->userFilePath("terminal/logs/") + "debug/" : debugLogFallbackFolder();
}

// spdlog creates its file with the process umask; the log may hold host names
// and screen contents, so it is made private before the logger opens it.
void createPrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

void openDebugLog()
{
    DebugLogState& state = logState();
    SpinLockGuard guard(state.lock);
    if (state.logger)
        return;
    const QString folder = debugLogFolder();
    AppPaths::makePrivateFolder(folder);
    const QDateTime openedAt = state.clock ? state.clock() : QDateTime::currentDateTime();
    const QString path = folder + openedAt.toString("yyyy-MM-dd_HH.mm.ss") + ".log";
    createPrivateFile(path);
    try {
        auto logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(loggerName, path.toStdString(), false);
        logger->set_pattern("[thread %t][elapsed %oms] %v");
        state.logger = std::move(logger);
    } catch (const spdlog::spdlog_ex&) {
        // A log that cannot be opened stays closed; tracing is best effort.
        spdlog::drop(loggerName);
    }
}

void closeDebugLog()
{
    DebugLogState& state = logState();
    SpinLockGuard guard(state.lock);
    if (!state.logger)
        return;
    try {
        state.logger->flush();
        spdlog::drop(loggerName);
    } catch (const spdlog::spdlog_ex&) {
    }
    // The flush is only queued: every message still waiting in the worker's queue
    // holds the logger. Wait (briefly) until they are written, so that a closed
    // log is complete on disk for whoever opens it next.
    for (int waited = 0; state.logger.use_count() > 1 && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.logger.reset();
}

int64_t nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void setDebugLogClock(QDateTime (*now)())
{
    DebugLogState& state = logState();
    SpinLockGuard guard(state.lock);
    state.clock = now;
}

QString debugLogFallbackFolder()
{
    // Never a shared temporary folder: another user could plant the file, or a
    // link in its place, before the log opens it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                                 ? runtime + "/ardvane"
                                 : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/ardvane";
    return base + "/logs/debug/";
}

void setDebugLogEnabled(bool on)
{
    DebugLogState& state = logState();
    const int old = state.enableCount.fetch_add(on ? 1 : -1);
    const int now = old + (on ? 1 : -1);
    if (now == 0 && old > 0)
        closeDebugLog();
    else if (old == 0 && now > 0)
        openDebugLog();
}

bool isDebugLogOpen()
{
    DebugLogState& state = logState();
    SpinLockGuard guard(state.lock);
    return state.logger != nullptr;
}

void writeDebugLog(const std::string& text)
{
    DebugLogState& state = logState();
    SpinLockGuard guard(state.lock);
    if (!state.logger)
        return;
    size_t start = 0;
    while (start < text.size() && (text[start] == '\n' || text[start] == '\r'))
        ++start;
    const std::string time = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
    state.logger->info("\n[Time {}] {}", time, text.substr(start));
}

TraceScope::TraceScope(const QString& name)
    : name_(name)
    , start_(nowMs())
{
    const int level = logState().nestingLevel.load();
    writeDebugLog(QStringLiteral("\n[Level %1] Enter %2").arg(level).arg(name_).toStdString());
    logState().nestingLevel.fetch_add(1);
}

TraceScope::~TraceScope()
{
    const int level = logState().nestingLevel.fetch_sub(1) - 1;
    writeDebugLog(QStringLiteral("\n[Level %1] Leave %2, Elapsed %3 ms")
                          .arg(level)
                          .arg(name_)
                          .arg(nowMs() - start_)
                          .toStdString());
}
