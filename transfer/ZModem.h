#pragma once

#include "terminal/view/Modem.h"
#include "transfer/ModemLine.h"
#include "transfer/ZModemNameGuard.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <memory>

// Z-modem inside a terminal session's byte stream, spoken by an external
// sender or receiver program (sz, rz) that runs as a child process: what the
// remote side sends goes to the child's input, what the child writes goes to
// the remote side, and the child's diagnostic lines become the progress the
// terminal view shows.
//
// Lives on its commander's thread, like the child's process object; the
// child's I/O is asynchronous there. Reports through the commander's modem
// signals, exactly one finish per transfer. A receiving child runs in its
// restricted mode in the chosen folder, and every file header passes the
// name guard first.
class ZModem : public Modem {
public:
    explicit ZModem(SuperCommander& commander);
    ~ZModem() override;

    void start(Tovik::TransmitType direction, const QStringList& options, const QString& folder) override;
    void stop() override;
    bool isRunning() const override;
    void write(const QByteArray& bytes) override;

    // The program's full path: the application folder's own copy first,
    // then the one on PATH; empty when there is none.
    static QString findProgram(const QString& name);
    // The child's arguments after the program.
    static QStringList arguments(bool send, const QStringList& options, const QStringList& files);
    // The hex header of the closing frame (ZFIN at position zero).
    static const QByteArray& endHeader();

private:
    void onStateChanged(QProcess::ProcessState state);
    void onError(QProcess::ProcessError error);
    void onOutput();
    void onDiagnostics();
    void finish(bool success, int code = 0, const QString& text = QString());
    void cancelWithError(int code, const QString& text);
    // Whether the end header is in the stream, across chunk boundaries.
    static bool passesEnd(QByteArray& tail, const QByteArray& chunk);

    ModemLine line_;
    ZModemNameGuard guard_;
    std::unique_ptr<QProcess> process_;
    QProcess::ProcessState processState_ = QProcess::NotRunning;
    bool sending_ = false;
    // 0 not begun, 1 running without an end line, 2 incomplete, 3 complete.
    int status_ = 0;
    bool ended_ = false;
    bool reported_ = false;
    QString programName_;
    QString pendingText_;
    QRegularExpression pathPattern_;
    QByteArray remoteTail_;
    QByteArray childTail_;
};
