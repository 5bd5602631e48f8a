#pragma once

#include "testing/TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QVector>

// A capture peer: socat listening on a free loopback port and copying what a
// session writes to its output, read here with the time each piece came in.
class SocatCapture {
public:
    SocatCapture()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral("socat"),
                       {QStringLiteral("-u"),
                        QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port), QStringLiteral("STDOUT")});
        clock_.start();
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            const QByteArray piece = process_.readAllStandardOutput();
            bytes += piece;
            for (int i = 0; i < piece.size(); ++i)
                arrivals.append(clock_.elapsed());
        });
        // socat listens a moment after it starts; a session that connects
        // before that is refused.
        started = process_.waitForStarted(30000) && TestSupport::waitUntilListening(port);
    }
    ~SocatCapture()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    quint16 port = 0;
    bool started = false;
    QByteArray bytes;
    QVector<qint64> arrivals; // one per byte, ms since the peer started

private:
    QProcess process_;
    QElapsedTimer clock_;
};
