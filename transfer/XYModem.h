#pragma once

#include "terminal/view/Modem.h"
#include "transfer/ModemLine.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

class QFile;
class QSaveFile;
class QTimer;

// X-modem (one file, no name on the wire) and Y-modem (a batch, each file
// announced by a header block) inside a terminal session's byte stream:
// the sender's and the receiver's state machines, block checks, timers and
// retries, and the writing of received files.
//
// Lives on its commander's thread; the commander hands it every received
// chunk while it runs. It writes straight to the commander's transport and
// reports through the commander's modem signals, with exactly one finish
// per transfer.
class XYModem : public Modem {
public:
    XYModem(SuperCommander& commander, bool batch);
    ~XYModem() override;

    void start(Tovik::TransmitType direction, const QStringList& options, const QString& folder) override;
    void stop() override;
    bool isRunning() const override { return state_ != kFinished; }
    void write(const QByteArray& bytes) override;
    void showReceivingFile(const QString& path) override;

    void setPacketSize(bool large) { packetSize_ = large ? 1024 : 128; }

    static uint16_t crc16(const char* data, int length);
    static uint8_t checksum(const char* data, int length);

private:
    enum State : uint8_t { kIdle = 0, kHeaderSent = 1, kHeaderAcked = 2, kData = 3, kEndSent = 4, kFinished = 6 };
    // What the sender sends next: the next data block (or the end of the
    // file), the next header, or the last packet again.
    enum Send : uint8_t { kSendBlock, kSendHeader, kSendAgain };

    void reset();
    void finish(bool success, int code = 0, const QString& text = QString());
    void cancelWithError(int code, const QString& text);
    void writeRemote(const QByteArray& bytes);
    void writeByte(uint8_t byte) { writeRemote(QByteArray(1, char(byte))); }

    // Receiver.
    void receiveData(const QByteArray& chunk);
    void onStartTimeout();
    void retransmit(const QByteArray& bytes);
    bool storeData(const QByteArray* block);
    void parseHeader(const QByteArray& block);
    bool openReceiveFile();
    bool finishFile();
    bool keepsExisting(const QString& target) const;
    void restartPacketTimer();

    // Sender.
    void readReply(const QByteArray& chunk);
    void sendNextPacket(bool header);
    void sendSoon(Send what, int pause = 0);
    void sendNow(Send what);
    void noteReplyTime();
    bool takeEcho();
    void answered();
    int64_t resendAfterMs() const;
    void startReplyTimer();
    void onReplyTimeout();
    bool makePacket(bool header);
    bool openNextFile();
    void fillPacket(const QByteArray& data);

    QString bytesPerSecond(int64_t position) const;
    QString estimatedTime(int64_t done, int64_t total) const;
    QString canText(const QByteArray& chunk) const;

    ModemLine line_;
    bool batch_;
    bool trimPadding_;
    bool sending_ = false;
    bool finished_ = false;
    bool checksumMode_ = false;
    uint8_t paddingChar_ = 0x1A;
    uint8_t blockNumber_ = 0;
    uint16_t packetSize_ = 128;
    State state_ = kFinished;
    uint8_t existMode_ = 0;
    QString folder_;
    QString fileName_;
    QByteArray rxBuffer_;
    QByteArray packet_;
    QByteArray writeBuffer_;
    std::unique_ptr<QSaveFile> saveFile_;
    std::unique_ptr<QFile> sendFile_;
    int64_t startTime_ = 0;
    int32_t errorCount_ = 0;
    int64_t expectedSize_ = -1;
    int64_t remoteTime_ = -1;
    int64_t received_ = 0;
    int32_t retries_ = 0;
    int32_t startAttempts_ = 0;
    int32_t silentResends_ = 0;
    // The latest answers to a packet (ms): replyCount_ of them, the next
    // one goes to replyNext_.
    std::array<int32_t, 15> replyMs_{};
    size_t replyCount_ = 0;
    size_t replyNext_ = 0;
    // Copies of the current packet sent. An ACK is not numbered: every copy
    // of a packet may draw one, so the ones beyond the first may still come
    // after the next packet left (echoesOwed_). An ACK that may be such an
    // echo moves nothing on (doubted_); the packet goes again once the wait
    // for its own answer passes (doubtResent_).
    int copies_ = 0;
    int echoesOwed_ = 0;
    bool doubted_ = false;
    bool doubtResent_ = false;
    Send paced_ = kSendBlock;
    QTimer* packetTimer_ = nullptr;
    QTimer* startTimer_ = nullptr;
    QTimer* paceTimer_ = nullptr;
    QTimer* replyTimer_ = nullptr;
    std::chrono::steady_clock::time_point blockSentAt_;
};
