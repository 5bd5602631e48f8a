#pragma once

#include "terminal/emulator/TermLogSink.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

namespace spdlog {
class logger;
}

// One session log file. The session creates it on its own thread, opens it
// with the log settings of the view, and its commander and transports write
// records to it there; the file itself is written by spdlog's worker thread,
// which this logger only feeds.
//
// Failures (a file that cannot be made, a write or flush that fails on the
// worker) are reported through error, delivered on the logger's own thread.
class SessionLogger : public TermLogSink {
    Q_OBJECT

public:
    static constexpr int64_t largestSizeKiB = 4194303;

    explicit SessionLogger(QObject* parent = nullptr);
    // Does not close: the records already queued are still written.
    ~SessionLogger() override;

    // logType and logOption are Tovik::LogType and Tovik::LogOption bits; the
    // size is in KiB. A relative file pattern lands in the session's folder
    // under logFolder (the kit's "logs/" folder of the profile). False for a
    // log type of 0, a pattern that leaves the session's folder, or a file
    // that cannot be made (the last two also through error).
    bool open(const QString& sessionName, const QString& hostAddress, int logType, int logOption,
              int64_t fileSizeKiB, const QString& filePattern, const QString& linePattern,
              const QString& logFolder);
    // One record, when open, of a kind the log records, and unless the
    // do-not-log check is on and the record is marked not to be logged.
    void write(const QByteArray& text, int kind, bool doNotLog);
    void flush();
    // Waits (bounded) until the queued records are in the file, then renames a
    // file named before the host was known after the host address.
    void close();

    // Set when the session's transport has connected.
    void setHostAddress(const QString& address) { hostAddress_ = address; }
    void setPaused(bool paused) { paused_ = paused; }
    QString filePath() const { return filePath_; }

    // TermLogSink
    int kinds() const override { return kinds_; }
    bool isOpen() const override { return writer_ != nullptr; }
    bool isPaused() const override { return paused_; }
    void writeRecord(const QByteArray& text, bool unlogged) override;

    // The file pattern with its placeholders replaced. Session names and host
    // addresses are made into plain file names first, so that a label such as
    // "../x" cannot move the file.
    static QString expandFilePattern(const QString& pattern, const QString& sessionName,
                                     const QString& hostAddress, const QDateTime& now);
    // The path the log goes to; empty, with the reason in problem, when a
    // relative pattern climbs out of the session's folder.
    static QString resolveFilePath(const QString& pattern, const QString& sessionName,
                                   const QString& hostAddress, const QDateTime& now,
                                   const QString& logFolder, QString* problem);
    // A text usable as one file name: separators and control characters
    // become "_", and a name of dots only becomes underscores.
    static QString plainFileName(const QString& text);

Q_SIGNALS:
    void error(int code, const QString& text);

private:
    struct FailureRelay;
    void reportFailure(const QString& text);

    bool doNotLogCheck_ = false;
    int kinds_ = 0;
    bool paused_ = false;
    QString filePath_;
    QString hostAddress_;
    std::string writerName_;
    std::shared_ptr<spdlog::logger> writer_;
    std::shared_ptr<FailureRelay> relay_;
};
