#include "transfer/XYModem.h"

#include "terminal/emulator/SuperCommander.h"
#include "transfer/LocalConfinement.h"
#include "transfer/SizeTexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr char kSoh = 0x01;
constexpr char kStx = 0x02;
constexpr char kEot = 0x04;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kCan = 0x18;
constexpr char kCrcRequest = 'C';
constexpr int kSlice = 131072;
// An ACK this soon after its block comes from a line fast enough to outrun
// the receiver (see sendSoon), which then gets this pause.
constexpr auto kFastLine = std::chrono::milliseconds(2);
constexpr unsigned long kFastLinePauseUs = 50;
// A receiver that says nothing for kSlowReplies times its typical answer
// (the median of the latest), and at least kResendFloorMs, lost the block.
// It goes again, each further time after twice the wait before (up to
// kResendCapMs), at most kSilentResends times in a row. Until an answer was
// timed the line's speed is unknown (a slow serial line takes seconds per
// block), and only the receiver's own request brings a packet again. A
// header or an end of file is answered only after the receiver opened or
// closed a file, and some receivers take an end of file only after a
// silent second: those wait at least kReplyTimeoutMs.
constexpr int kResendFloorMs = 20;
constexpr int kReplyTimeoutMs = 2000;
constexpr int kSlowReplies = 3;
constexpr int kSilentResends = 10;
constexpr int64_t kResendCapMs = 10000;
// After a packet sent twice, both copies may be acknowledged: the next one
// leaves only after the resend wait, so that the echo mostly comes before it
// (one that comes later is doubted, see takeEcho). Before any answer was
// timed, after this time.
constexpr int kSettleMs = 250;
// A receiver asking again for a header within this time of it leaving
// asked before it arrived.
constexpr auto kReaskAfter = std::chrono::milliseconds(500);
// The pause before answering a request for a header or the first block:
// once per file, so it can be long enough for a receiver that a busy
// machine keeps from emptying its input at once.
constexpr int kRequestPauseMs = 50;

QString modemText(const char* text) { return QCoreApplication::translate("Modem", text); }

int64_t modemNow() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

XYModem::XYModem(SuperCommander& commander, bool batch)
    : Modem(commander)
    , line_(commander)
    , batch_(batch)
    , trimPadding_(batch)
    , packetSize_(batch ? 1024 : 128)
{
    reset();
    state_ = kFinished;
}

XYModem::~XYModem()
{
    state_ = kFinished;
    // An uncommitted target goes with the save file.
    saveFile_.reset();
    sendFile_.reset();
}

uint16_t XYModem::crc16(const char* data, int length)
{
    uint16_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= uint16_t(uint8_t(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint8_t XYModem::checksum(const char* data, int length)
{
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum = uint8_t(sum + uint8_t(data[i]));
    return sum;
}

void XYModem::showReceivingFile(const QString& path)
{
    if (path.isEmpty())
        return;
    fileName_ = QDir::toNativeSeparators(path);
    Modem::showReceivingFile(path);
}

void XYModem::start(Tovik::TransmitType direction, const QStringList& options, const QString& folder)
{
    sending_ = direction == Tovik::Upload;
    state_ = kFinished;
    replyCount_ = 0;
    replyNext_ = 0;
    copies_ = 0;
    echoesOwed_ = 0;
    doubted_ = false;
    doubtResent_ = false;
    folder_ = QDir::fromNativeSeparators(folder);
    if (!folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
    if (sending_) {
        if (files.isEmpty()) {
            cancelWithError(-1, modemText("No files selected to transfer."));
            return;
        }
        if (!batch_) {
            for (const QString& option : options) {
                if (!option.contains(QLatin1String("--padding")))
                    continue;
                const QByteArray value = QByteArray::fromHex(option.section(QLatin1Char(' '), -1).toLatin1());
                if (!value.isEmpty())
                    paddingChar_ = uint8_t(value.at(0));
            }
        }
    } else {
        QString why;
        if (!line_.carriesDownload(false, &why)) {
            cancelWithError(-1, why);
            return;
        }
        if (batch_) {
            existMode_ = 4;
            const char* const modes[] = {"-n", "-N", "-E", "-y"};
            const uint8_t values[] = {1, 2, 3, 0};
            for (int i = 0; i < 4; ++i) {
                if (options.contains(QLatin1String(modes[i]))) {
                    existMode_ = values[i];
                    break;
                }
            }
        }
        if (options.contains(QStringLiteral("--trimPadding")))
            trimPadding_ = true;
    }
    reset();
    if (!sending_) {
        startTimer_ = new QTimer(this);
        startTimer_->setInterval(0);
        connect(startTimer_, &QTimer::timeout, this, &XYModem::onStartTimeout);
        startTimer_->start();
    }
}

void XYModem::stop() { state_ = kFinished; }

void XYModem::reset()
{
    state_ = kIdle;
    retries_ = 0;
    startAttempts_ = 0;
    startTime_ = 0;
    errorCount_ = 0;
    received_ = 0;
    blockNumber_ = batch_ ? 0 : 1;
    expectedSize_ = -1;
    remoteTime_ = -1;
    if (batch_)
        fileName_.clear();
    rxBuffer_.clear();
    packet_.clear();
    writeBuffer_.clear();
    writeBuffer_.reserve(kSlice);
    saveFile_.reset();
    sendFile_.reset();
    for (QTimer** timer : {&startTimer_, &packetTimer_, &paceTimer_, &replyTimer_}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
}

void XYModem::finish(bool success, int code, const QString& text)
{
    state_ = kFinished;
    for (QTimer* timer : {startTimer_, packetTimer_, paceTimer_, replyTimer_}) {
        if (timer)
            timer->stop();
    }
    if (finished_)
        return;
    finished_ = true;
    if (success)
        notifyFinished(true);
    else
        finishWithError(code, text);
}

void XYModem::cancelWithError(int code, const QString& text)
{
    writeRemote(QByteArray(8, kCan) + QByteArray(8, '\b'));
    finish(false, code, text);
    // What was written so far is not a file.
    saveFile_.reset();
}

void XYModem::writeRemote(const QByteArray& bytes) { line_.write(bytes); }

void XYModem::write(const QByteArray& bytes)
{
    if (bytes.isEmpty() || state_ == kFinished)
        return;
    const QByteArray data = line_.unframe(bytes);
    if (data.isEmpty())
        return;
    if (sending_)
        readReply(data);
    else
        receiveData(data);
}

QString XYModem::canText(const QByteArray& chunk) const
{
    QByteArray text = chunk;
    text.replace(kCan, QByteArray()).replace('\b', QByteArray());
    return QString::fromUtf8(text).trimmed();
}

QString XYModem::bytesPerSecond(int64_t position) const
{
    const int64_t elapsed = modemNow() - startTime_;
    return elapsed <= 0 ? QStringLiteral("0") : QString::number(position * 1000 / elapsed);
}

QString XYModem::estimatedTime(int64_t done, int64_t total) const
{
    if (done <= 0)
        return QStringLiteral("?");
    const int64_t seconds = (modemNow() - startTime_) / 1000;
    const auto eta = int64_t(double(total - done) / double(done) * double(seconds));
    return eta < 0 ? QStringLiteral("?") : formatDuration(eta);
}

// ---- receiver

void XYModem::onStartTimeout()
{
    if (!startTimer_)
        return;
    startTimer_->setInterval(3000);
    if (startAttempts_ < 10) {
        checksumMode_ = startAttempts_ >= 3;
        writeByte(uint8_t(checksumMode_ ? kNak : kCrcRequest));
    } else {
        startTimer_->stop();
        cancelWithError(-1, modemText("The sender did not answer."));
    }
    ++startAttempts_;
}

void XYModem::retransmit(const QByteArray& bytes)
{
    if (retries_ < 5) {
        writeRemote(bytes);
        ++retries_;
        return;
    }
    cancelWithError(-1, modemText("The transfer was canceled because a packet was not %1 within retry limit.")
                            .arg(sending_ ? modemText("sent") : modemText("received")));
}

void XYModem::restartPacketTimer()
{
    if (!packetTimer_) {
        packetTimer_ = new QTimer(this);
        packetTimer_->setInterval(10000);
        connect(packetTimer_, &QTimer::timeout, this, [this] {
            if (state_ != kFinished)
                retransmit(QByteArray(1, kNak));
        });
    }
    retries_ = 0;
    if (state_ == kFinished)
        packetTimer_->stop();
    else
        packetTimer_->start();
}

void XYModem::receiveData(const QByteArray& chunk)
{
    const char first = chunk.at(0);
    if (startTimer_ && (first == kSoh || first == kStx || first == kEot || first == kCan))
        reset();
    rxBuffer_ += chunk;
    while (!rxBuffer_.isEmpty() && state_ != kFinished) {
        const char lead = rxBuffer_.at(0);
        QByteArray reply;
        if (lead == kSoh || lead == kStx) {
            const int length = lead == kSoh ? 128 : 1024;
            const int packet = length + (checksumMode_ ? 4 : 5);
            if (rxBuffer_.size() < packet)
                return;
            const uint8_t n = uint8_t(rxBuffer_.at(1));
            const QByteArray block = rxBuffer_.mid(3, length);
            if (uint8_t(rxBuffer_.at(2)) != uint8_t(255 - n)) {
                reply = QByteArray(1, kNak);
            } else if (n == blockNumber_) {
                const char* check = rxBuffer_.constData() + 3 + length;
                const bool good = checksumMode_
                    ? uint8_t(check[0]) == checksum(block.constData(), length)
                    : ((uint16_t(uint8_t(check[0])) << 8) | uint8_t(check[1])) == crc16(block.constData(), length);
                if (!good) {
                    reply = QByteArray(1, kNak);
                } else if (n != 0 || !fileName_.isEmpty()) {
                    if (storeData(&block)) {
                        ++blockNumber_;
                        state_ = kData;
                        reply = QByteArray(1, kAck);
                    }
                } else {
                    parseHeader(block);
                    if (state_ == kFinished) {
                        // refused
                    } else if (!fileName_.isEmpty()) {
                        ++blockNumber_;
                        state_ = kData;
                        reply = QByteArray(1, kAck) + kCrcRequest;
                    } else {
                        finish(true);
                        reply = QByteArray(1, kAck);
                    }
                }
            } else if (n == uint8_t(blockNumber_ - 1)) {
                reply = QByteArray(1, kAck);
            } else {
                cancelWithError(-1, modemText("The transfer was canceled because the packet sequence number was wrong."));
            }
            rxBuffer_.remove(0, packet);
        } else if (lead == kEot) {
            if (finishFile()) {
                rxBuffer_.remove(0, 1);
                if (batch_) {
                    state_ = kIdle;
                    reply = QByteArray(1, kAck) + kCrcRequest;
                } else {
                    finish(true);
                    reply = QByteArray(1, kAck);
                }
            }
        } else if (lead == kCan) {
            const QString text = canText(chunk);
            if (!text.isEmpty())
                showProgress({text});
            finish(false, -1, modemText("The server canceled the transmission."));
            rxBuffer_.remove(0, 1);
        } else {
            rxBuffer_.remove(0, 1);
        }
        if (!reply.isEmpty())
            writeRemote(reply);
        restartPacketTimer();
    }
}

void XYModem::parseHeader(const QByteArray& block)
{
    const int nul = block.indexOf('\0');
    const QByteArray nameBytes = nul < 0 ? block : block.left(nul);
    const QString sent = QString::fromUtf8(nameBytes);
    received_ = 0;
    expectedSize_ = -1;
    remoteTime_ = -1;
    if (sent.isEmpty())
        return;
    // The sender names the file: only its last part, inside the folder.
    const QString name = sent.section(QRegExp(QStringLiteral("[/\\\\]")), -1);
    if (!LocalConfinement::isPlainName(name)) {
        cancelWithError(-1, modemText("The sender's file name \"%1\" was refused.").arg(sent));
        return;
    }
    showReceivingFile(name);
    if (nul < 0)
        return;
    const QList<QByteArray> parts = block.mid(nul + 1).split(' ');
    const auto field = [&parts](int index) {
        if (index >= parts.size())
            return QByteArray();
        const QByteArray& part = parts.at(index);
        const int end = part.indexOf('\0');
        return end < 0 ? part : part.left(end);
    };
    bool ok = false;
    const qulonglong size = field(0).toULongLong(&ok, 10);
    if (ok && size <= qulonglong(INT64_MAX))
        expectedSize_ = int64_t(size);
    const qlonglong time = field(1).toLongLong(&ok, 8);
    if (ok)
        remoteTime_ = time;
}

bool XYModem::openReceiveFile()
{
    if (saveFile_)
        return saveFile_->isOpen();
    QString target = batch_ ? folder_ + fileName_ : QDir::fromNativeSeparators(fileName_);
    if (batch_ && existMode_ == 3 && QFileInfo::exists(target)) {
        const QFileInfo info(target);
        const QString suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
        for (int i = 1; i < 2147483647; ++i) {
            const QString candidate = QStringLiteral("%1(%2)%3").arg(info.baseName()).arg(i).arg(suffix);
            if (!QFileInfo::exists(info.absolutePath() + QLatin1Char('/') + candidate)) {
                fileName_ = candidate;
                target = folder_ + candidate;
                break;
            }
        }
    }
    if (batch_ && !LocalConfinement::staysInside(LocalConfinement::canonicalFolder(folder_), target)) {
        cancelWithError(-1, modemText("The sender's file name \"%1\" was refused.").arg(fileName_));
        return false;
    }
    saveFile_ = std::make_unique<QSaveFile>(target);
    // Never straight into the target: a transfer cut short must leave no
    // half file behind under the final name.
    saveFile_->setDirectWriteFallback(false);
    if (!saveFile_->open(QIODevice::WriteOnly)) {
        cancelWithError(saveFile_->error(), saveFile_->errorString());
        return false;
    }
    startTime_ = modemNow();
    return true;
}

bool XYModem::storeData(const QByteArray* block)
{
    if (block) {
        writeBuffer_ += packet_;
        received_ += packet_.size();
        packet_ = *block;
    } else {
        if (expectedSize_ >= 0) {
            packet_.truncate(int(qBound<int64_t>(0, expectedSize_ - received_, packet_.size())));
        } else if (trimPadding_) {
            int end = packet_.size();
            while (end > 0 && packet_.at(end - 1) == 0x1A)
                --end;
            packet_.truncate(end);
        }
        writeBuffer_ += packet_;
        received_ += packet_.size();
        packet_.clear();
    }
    if (block && writeBuffer_.size() < kSlice)
        return true;
    if (!openReceiveFile())
        return false;
    if (saveFile_->write(writeBuffer_) != writeBuffer_.size()) {
        cancelWithError(saveFile_->error(), saveFile_->errorString());
        return false;
    }
    const int64_t position = saveFile_->pos();
    if (batch_) {
        showProgress({QStringLiteral("Bytes received: %1/%2 BPS: %3 ETA %4")
                          .arg(position)
                          .arg(expectedSize_ < 0 ? int64_t(4294967295) : expectedSize_)
                          .arg(bytesPerSecond(position), estimatedTime(position, expectedSize_))});
    } else {
        showProgress({QStringLiteral("Bytes received: %1 BPS: %3").arg(position).arg(bytesPerSecond(position))});
    }
    writeBuffer_.clear();
    return true;
}

bool XYModem::keepsExisting(const QString& target) const
{
    const QFileInfo info(target);
    if (!info.exists())
        return false;
    const int64_t mtime = info.lastModified().toSecsSinceEpoch();
    const bool notOlder = remoteTime_ < 0 || mtime >= remoteTime_;
    switch (existMode_) {
    case 1: return notOlder;
    case 2: return notOlder || expectedSize_ < 0 || info.size() >= expectedSize_;
    case 4: return true;
    default: return false;
    }
}

bool XYModem::finishFile()
{
    if (!openReceiveFile())
        return false;
    const bool keep = batch_ && keepsExisting(saveFile_->fileName());
    if (!storeData(nullptr))
        return false;
    if (expectedSize_ >= 0 && received_ < expectedSize_) {
        cancelWithError(-1, modemText("The file %1 ended after %2 of %3 bytes.")
                                .arg(fileName_)
                                .arg(received_)
                                .arg(expectedSize_));
        return false;
    }
    if (keep) {
        saveFile_->cancelWriting();
    } else if (!saveFile_->commit()) {
        cancelWithError(saveFile_->error(), saveFile_->errorString());
        return false;
    }
    reset();
    return true;
}

// ---- sender

void XYModem::readReply(const QByteArray& chunk)
{
    bool canceled = false;
    for (const char c : chunk) {
        if (c == kCrcRequest) {
            if (state_ == kIdle) {
                checksumMode_ = false;
                sendSoon(batch_ ? kSendHeader : kSendBlock, kRequestPauseMs);
            } else if (state_ == kHeaderAcked) {
                sendSoon(kSendBlock, kRequestPauseMs);
            } else if (state_ == kHeaderSent && std::chrono::steady_clock::now() - blockSentAt_ >= kReaskAfter) {
                // The header was lost on the way: the receiver asks anew.
                sendSoon(kSendAgain, kRequestPauseMs);
            } else if (state_ == kEndSent && batch_) {
                // Only a receiver past the end of the file asks for a
                // header: the end arrived, whatever its doubted ACK was.
                answered();
                reset();
                sendSoon(kSendHeader, kRequestPauseMs);
            }
        } else if (c == kNak) {
            if (!batch_ && state_ == kIdle) {
                checksumMode_ = true;
                sendSoon(kSendBlock);
            } else {
                sendSoon(kSendAgain);
            }
        } else if (c == kAck) {
            if (takeEcho())
                continue;
            answered();
            if (batch_ && state_ == kHeaderSent)
                state_ = kHeaderAcked;
            else if (state_ == kData)
                sendSoon(kSendBlock);
            else if (state_ == kEndSent && batch_)
                reset();
            else if (state_ == kEndSent)
                state_ = kFinished;
        } else if (c == kCan) {
            state_ = kFinished;
            canceled = true;
        }
        if (state_ == kFinished) {
            if (canceled) {
                const QString text = canText(chunk);
                if (!text.isEmpty())
                    showProgress({text});
                finish(false, -1, text.isEmpty() ? modemText("The receiver canceled the transmission.") : text);
            } else {
                finish(errorCount_ == 0, -1, modemText("The transfer failed."));
            }
            return;
        }
    }
}

void XYModem::sendNextPacket(bool header)
{
    if (!makePacket(header)) {
        if (state_ == kFinished)
            return;
        if (sendFile_ && sendFile_->error() != QFileDevice::NoError) {
            cancelWithError(sendFile_->error(), sendFile_->errorString());
            return;
        }
        packet_ = QByteArray(1, kEot);
    }
    writeRemote(packet_);
    blockSentAt_ = std::chrono::steady_clock::now();
    ++blockNumber_;
    retries_ = 0;
    silentResends_ = 0;
    copies_ = 1;
    doubted_ = false;
    doubtResent_ = false;
    startReplyTimer();
}

// Some receivers empty their input right after each answer (an ACK, a
// request for the next header). A packet that reaches them before that is
// dropped unseen, and they ask for it again only after their read timeout,
// seconds later. On a line that answers within a millisecond (a receiver on
// a pseudo-terminal of this machine) a block sent straight after the ACK
// was dropped one time in forty, and a timer's shortest pause, a
// millisecond per block, cost more than the resends: a sleep of 50 us,
// which also lets a receiver on the same processor run on, made the drops
// rare. A block that is dropped still goes again after the
// reply timer's wait, short on such a line. A request for a header or a
// first block, once per file, gets a longer pause.
void XYModem::sendSoon(Send what, int pause)
{
    if (paceTimer_ && paceTimer_->isActive())
        return; // a second answer to the packet already being served
    if (echoesOwed_ > 0) {
        const int64_t wait = resendAfterMs();
        pause = qMax(pause, int(qMin<int64_t>(wait < 0 ? kSettleMs : wait, INT32_MAX)));
    }
    if (pause == 0) {
        if (std::chrono::steady_clock::now() - blockSentAt_ < kFastLine)
            QThread::usleep(kFastLinePauseUs);
        sendNow(what);
        return;
    }
    if (!paceTimer_) {
        paceTimer_ = new QTimer(this);
        paceTimer_->setSingleShot(true);
        paceTimer_->setTimerType(Qt::PreciseTimer);
        connect(paceTimer_, &QTimer::timeout, this, [this] {
            if (state_ != kFinished)
                sendNow(paced_);
        });
    }
    paced_ = what;
    paceTimer_->start(pause);
}

void XYModem::sendNow(Send what)
{
    if (what == kSendAgain) {
        // Asked for again: the copy before drew this request instead of an
        // ACK, so the count of copies that may be acknowledged stays.
        retransmit(packet_);
        blockSentAt_ = std::chrono::steady_clock::now();
        startReplyTimer();
    } else {
        sendNextPacket(what == kSendHeader);
        // The empty header that ends a batch ends the transfer.
        if (state_ == kFinished)
            finish(errorCount_ == 0, -1, modemText("The transfer failed."));
    }
}

void XYModem::noteReplyTime()
{
    const bool waiting = state_ == kHeaderSent || state_ == kData || state_ == kEndSent;
    // The answer to a packet sent twice may be the answer to either copy.
    if (!waiting || copies_ > 1 || doubted_ || (paceTimer_ && paceTimer_->isActive()))
        return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - blockSentAt_);
    replyMs_[replyNext_] = int32_t(qMin<int64_t>(took.count(), INT32_MAX));
    replyNext_ = (replyNext_ + 1) % replyMs_.size();
    replyCount_ = qMin(replyCount_ + 1, replyMs_.size());
}

// An ACK while nothing awaits one, or while the next packet is about to
// leave, answers a copy already answered. One that comes for the current
// packet while copies of the one before may still be answered is taken for
// such an echo: moving on after it would skip the current packet whenever
// it was lost (a receiver that empties its input after each answer loses a
// packet that arrives while it answers the echo), and the receiver takes
// the packet again without harm when it had it. The packet's own answer
// then gets a full wait; without it the packet goes again.
bool XYModem::takeEcho()
{
    const bool waiting = state_ == kHeaderSent || state_ == kData || state_ == kEndSent;
    const bool serving = paceTimer_ && paceTimer_->isActive() && paced_ != kSendAgain;
    if (!waiting || serving) {
        echoesOwed_ = qMax(0, echoesOwed_ - 1);
        return true;
    }
    // An X-modem receiver may leave as it answers the end of the file: no
    // copy of that would be answered.
    if (echoesOwed_ == 0 || (!batch_ && state_ == kEndSent))
        return false;
    --echoesOwed_;
    doubted_ = true;
    startReplyTimer();
    return true;
}

// The current packet is answered. Its other copies may still draw an ACK,
// except the one sent because an ACK was doubted: that ACK was its echo or
// the packet's own answer, and the copy's answer is this one either way.
void XYModem::answered()
{
    noteReplyTime();
    echoesOwed_ = qMax(0, copies_ - 1 - (doubtResent_ ? 1 : 0));
    doubted_ = false;
    doubtResent_ = false;
}

int64_t XYModem::resendAfterMs() const
{
    if (replyCount_ == 0)
        return -1;
    // The median: one slow answer (a receiver's disk, a busy machine) moves
    // the wait as little as one that came at once.
    auto latest = replyMs_;
    const auto end = latest.begin() + replyCount_;
    const auto middle = latest.begin() + (end - latest.begin()) / 2;
    std::nth_element(latest.begin(), middle, end);
    return qMax<int64_t>(kResendFloorMs, int64_t(kSlowReplies) * *middle);
}

void XYModem::startReplyTimer()
{
    int64_t wait = resendAfterMs();
    if (state_ == kFinished || wait < 0)
        return;
    if (state_ != kData)
        wait = qMax<int64_t>(wait, kReplyTimeoutMs);
    if (!replyTimer_) {
        replyTimer_ = new QTimer(this);
        replyTimer_->setSingleShot(true);
        connect(replyTimer_, &QTimer::timeout, this, &XYModem::onReplyTimeout);
    }
    // A receiver silent through one resend may be busy rather than deaf:
    // each further copy waits twice as long as the one before.
    const int64_t backedOff = qMin(wait << qMin(silentResends_, 20), qMax(wait, kResendCapMs));
    replyTimer_->start(int(qMin<int64_t>(backedOff, INT32_MAX)));
}

void XYModem::onReplyTimeout()
{
    const bool waiting = state_ == kHeaderSent || state_ == kData || state_ == kEndSent;
    if (!waiting || (paceTimer_ && paceTimer_->isActive()))
        return;
    if (silentResends_ >= kSilentResends) {
        cancelWithError(-1, modemText("The transfer was canceled because a packet was not %1 within retry limit.")
                                .arg(modemText("sent")));
        return;
    }
    ++silentResends_;
    ++copies_;
    doubtResent_ = doubtResent_ || doubted_;
    writeRemote(packet_);
    blockSentAt_ = std::chrono::steady_clock::now();
    startReplyTimer();
}

bool XYModem::openNextFile()
{
    sendFile_.reset();
    if (files.isEmpty())
        return false;
    sendFile_ = std::make_unique<QFile>(QDir::fromNativeSeparators(files.takeFirst()));
    const QString name = QFileInfo(*sendFile_).fileName();
    if (!sendFile_->open(QIODevice::ReadOnly)) {
        showProgress({modemText("Sending %1 failed: %2").arg(name, sendFile_->errorString())});
        ++errorCount_;
        return false;
    }
    showProgress({modemText("Sending: %1").arg(name)});
    startTime_ = modemNow();
    return true;
}

bool XYModem::makePacket(bool header)
{
    if (header) {
        QByteArray text;
        if (openNextFile()) {
            const QFileInfo info(*sendFile_);
            text = info.fileName().toUtf8() + '\0' + QByteArray::number(info.size()) + ' '
                + QByteArray::number(info.lastModified().toSecsSinceEpoch(), 8);
            state_ = kHeaderSent;
        } else if (!sendFile_ && files.isEmpty()) {
            // The empty header ends the batch. Receivers may empty their
            // output as they leave, so no answer to it is awaited.
            state_ = kFinished;
        } else {
            return false;
        }
        text = text.left(packetSize_);
        text.append(QByteArray(packetSize_ - text.size(), '\0'));
        blockNumber_ = 0;
        fillPacket(text);
        return true;
    }
    if (!batch_ && !sendFile_ && !openNextFile())
        return false;
    if (!sendFile_ || !sendFile_->isOpen())
        return false;
    const QByteArray data = sendFile_->read(packetSize_);
    if (data.isEmpty()) {
        if (sendFile_->error() != QFileDevice::NoError)
            return false;
        sendFile_.reset();
        state_ = kEndSent;
        return false;
    }
    fillPacket(data);
    const int64_t position = sendFile_->pos();
    showProgress({QStringLiteral("Bytes Sent: %1/%2 BPS: %3 ETA %4")
                      .arg(position)
                      .arg(sendFile_->size())
                      .arg(bytesPerSecond(position), estimatedTime(position, sendFile_->size()))});
    state_ = kData;
    return true;
}

void XYModem::fillPacket(const QByteArray& data)
{
    QByteArray block = data.left(packetSize_);
    block.append(QByteArray(packetSize_ - block.size(), char(paddingChar_)));
    packet_.clear();
    packet_.reserve(packetSize_ + 5);
    packet_.append(packetSize_ == 128 ? kSoh : kStx);
    packet_.append(char(blockNumber_));
    packet_.append(char(255 - blockNumber_));
    packet_.append(block);
    if (checksumMode_) {
        packet_.append(char(checksum(block.constData(), block.size())));
    } else {
        const uint16_t crc = crc16(block.constData(), block.size());
        packet_.append(char(crc >> 8));
        packet_.append(char(crc & 0xFF));
    }
}
