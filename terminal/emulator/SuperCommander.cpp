#include "terminal/emulator/SuperCommander.h"

#include "app/DebugLog.h"
#include "app/PeriodTimer.h"
#include "terminal/emulator/CommanderHost.h"
#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/InputPattern.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermLogSink.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TermTransfer.h"
#include "terminal/emulator/TermTransport.h"
#include "terminal/emulator/TerminalKeyboard.h"
#include "terminal/emulator/TerminalSnapshot.h"
#include "terminal/emulator/Utf8.h"
#include "text/regex/ByteSet.h"

#include <QDateTime>
#include <QTimer>
#include <QtEndian>
#include <QTextCodec>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

// PCRE2 match options of the parser: NOTEMPTY and PARTIAL_HARD.
constexpr uint32_t matchOptions = 0x24;
constexpr int noMatch = -1;
constexpr int partialMatch = -2;

QTextCodec* latin1Codec()
{
    static QTextCodec* codec = QTextCodec::codecForName("ISO-8859-1");
    return codec;
}

// A longer join is made afresh, so that the kept buffer never holds on to the
// memory of one huge read.
constexpr int64_t keptJoinLimit = 1024 * 1024;

// How many bytes of a read are joined to a sequence cut by the read before it.
constexpr int joinLookahead = 4096;

// Every byte may begin a sequence when the type gives no start bytes.
std::array<uint8_t, 256> startByteTable(const ByteSet* set)
{
    std::array<uint8_t, 256> table;
    if (set)
        fillByteTableFromBits(*set, table.data());
    else
        table.fill(1);
    return table;
}

// The bytes that end a run of printable text in the scan below: everything
// outside printable ASCII, and the few printable bytes that can begin a
// sequence. Empty when too many printable bytes can, and text is then
// scanned byte by byte.
struct TextStops {
    bool blockScan = false;
    uint8_t printableStarts[2] = {0x7F, 0x7F};
};

TextStops textStopsFor(const std::array<uint8_t, 256>& table)
{
    TextStops stops;
    int found = 0;
    for (int b = 0x20; b < 0x7F; ++b) {
        if (!table[size_t(b)])
            continue;
        if (found == 2)
            return TextStops();
        stops.printableStarts[found++] = uint8_t(b);
    }
    stops.blockScan = true;
    return stops;
}

// How many of the eight bytes at p come before the first stop. A borrow only
// runs on from a byte that is itself a stop, so the first stop found is exact.
// Bytes from 0x80 stop the scan unless highIsText.
int bytesBeforeStop(const unsigned char* p, const TextStops& stops, bool highIsText)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    const uint64_t x = qFromLittleEndian<uint64_t>(p);
    uint64_t hits = (highIsText ? 0 : x & highs) | ((x - ones * 0x20) & ~x & highs);
    for (uint8_t stop : {uint8_t(0x7F), stops.printableStarts[0], stops.printableStarts[1]}) {
        const uint64_t equal = x ^ (ones * stop);
        hits |= (equal - ones) & ~equal & highs;
    }
    return hits ? __builtin_ctzll(hits) >> 3 : 8;
}

} // namespace

SuperCommander::SuperCommander(CommanderHost* session, TermTransport* bridge, QObject* parent)
    : QObject(parent)
    , bridge_(bridge)
    , term_(new Term(this))
    , parser_("terminal")
    , codec_(latin1Codec())
    , charLength_(charLengthForCodec("ISO-8859-1"))
{
    qRegisterMetaType<QSharedPointer<TerminalSnapshot>>();
    // Signal parameters that travel through queued connections to the view.
    qRegisterMetaType<Tovik::CaretShape>();
    qRegisterMetaType<Tovik::ModemType>();
    qRegisterMetaType<Tovik::TransmitType>();
    qRegisterMetaType<SuperCommander::WindowState>();
    connect(this, &SuperCommander::asyncMessage, this, &SuperCommander::onAsyncMessage, Qt::QueuedConnection);
    setSession(session);
}

SuperCommander::~SuperCommander()
{
    for (const QPointer<TermLogSink>& logger : loggers_) {
        if (logger)
            removeLogger(logger);
    }
    modem_.reset();
}

void SuperCommander::setSession(CommanderHost* session)
{
    if (!session)
        return;
    session_ = session;
    setTerm(option("session.term").toByteArray());
    QString protocol = option("session.protocol").toString();
    if (protocol.compare("Tcp", Qt::CaseInsensitive) == 0 || protocol.compare("Serial", Qt::CaseInsensitive) == 0)
        sessionDataType_ = option("session.dataType").toString() == "binary" ? 1 : 0;
    QTextCodec* codec = latin1Codec();
    if (sessionDataType_ != 1) {
        QByteArray charset = option("session.charset").toByteArray();
        if (QTextCodec* named = charset.isEmpty() ? nullptr : QTextCodec::codecForName(charset))
            codec = named;
    }
    applyCodec(codec);
    term_->setBackColorErase(option("terminal.eraseWithBackground").toBool());
    scrollbackLimit_ = option("window.scrollbackLimit").toInt();
    timestampFormat_ = option("window.timestampFormat").toByteArray();
    timestampLongFormat_ = option("window.timestampLongFormat").toByteArray();
    int rows = option("window.rows").toInt();
    int columns = option("window.columns").toInt();
    term_->setScreenSize(std::max(rows, 2), std::max(columns, 8));
}

const TermDefinition* SuperCommander::termDefinitionNamed(const QByteArray& name) const
{
    const TermDefinitionList* list = session_ ? session_->termDefinitions() : nullptr;
    return list ? list->find(name) : nullptr;
}

void SuperCommander::setTerm(const QByteArray& name)
{
    QSharedPointer<Term> term(new Term(this));
    const TermDefinition* definition = termDefinitionNamed(name);
    term->setDefinition(definition ? definition : TermDefinition::builtin());
    term->keyboard().setFormatOtherKeys(option("terminal.formatOtherKeys").toInt());
    // The view may still hold the old core; it goes when the last holder lets go.
    SpinLockGuard guard(codecLock_);
    term_.swap(term);
}

QSharedPointer<Term> SuperCommander::term() const
{
    SpinLockGuard guard(codecLock_);
    return term_;
}

QTextCodec* SuperCommander::codec() const
{
    SpinLockGuard guard(codecLock_);
    return codec_;
}

CharLengthFunction SuperCommander::charLength() const
{
    SpinLockGuard guard(codecLock_);
    return charLength_;
}

void SuperCommander::applyCodec(QTextCodec* codec)
{
    if (!codec)
        return;
    CharLengthFunction length = charLengthForCodec(codec->name());
    SpinLockGuard guard(codecLock_);
    if (codec == codec_ || !length)
        return;
    codec_ = codec;
    charLength_ = length;
    guard.unlockIfOwned();
    Q_EMIT charsetChanged(codec->name());
}

QVariant SuperCommander::option(const QByteArray& name) const
{
    return session_ ? session_->option(name) : QVariant();
}

void SuperCommander::setCodec(const QByteArray& name)
{
    if (QTextCodec* codec = QTextCodec::codecForName(name))
        applyCodec(codec);
}

QString SuperCommander::toUnicode(const QByteArray& text) const
{
    return codec()->toUnicode(text);
}

// ---------------------------------------------------------------------------
// Byte path

bool SuperCommander::transferRunning() const
{
    return modem_ && modem_->isRunning();
}

int SuperCommander::bridgeRead()
{
    if (!watcher_ || !bridge_)
        return 0;
    QByteArray bytes = bridge_->read(channel_);
    const int count = bytes.size();
    if (count <= 0)
        return count;
    markStaleBeforeInterrupt(count);
    if (transferRunning()) {
        staleOutput_ = std::max<int64_t>(0, staleOutput_ - count);
        modem_->write(bytes);
        return count;
    }
    std::unique_ptr<TraceScope> trace;
    if (debugTrace_) {
        trace = std::make_unique<TraceScope>("Session::bridgeRead");
        writeDebugLog(QString("bridge read\nlength: %1, content:\n%2").arg(count).arg(QString::fromLatin1(bytes))
                          .toStdString());
    }
    if (sessionDataType_ == 1) {
        staleOutput_ = std::max<int64_t>(0, staleOutput_ - count);
        if (logPrintable_)
            writeBinaryToLoggers("Received", bytes);
        Q_EMIT bytesRead(bytes);
        return count;
    }
    repliedInRead_ = 0;
    parseInSlices(bytes);
    refreshScreen();
    return count;
}

// A host that prints fast leaves megabytes waiting for one read; parsed in
// one go they would hold the session's thread, and every typed key queued
// behind it, for seconds. The slices are views into the read, not copies:
// copying each cost a tenth of the parse. Whatever keeps input past its
// slice copies it (pendingInput_, a protocol's unfinished command).
void SuperCommander::parseInSlices(const QByteArray& bytes)
{
    constexpr int slice = 4096;
    for (int from = 0; from < bytes.size(); from += slice) {
        if (from > 0)
            writeTyped(bytes.size() - from);
        const int size = std::min(slice, bytes.size() - from);
        parseProtocolInput(size == bytes.size() ? bytes : QByteArray::fromRawData(bytes.constData() + from, size));
        staleOutput_ = std::max<int64_t>(0, staleOutput_ - size);
    }
}

void SuperCommander::markStaleBeforeInterrupt(int64_t count)
{
    if (awaitedDiscard_ < 0)
        return;
    const OutputDiscards discards = bridge_->outputDiscards(channel_);
    if (discards.count != awaitedDiscard_) {
        awaitedDiscard_ = -1;
        staleOutput_ = std::max(staleOutput_, count + discards.unreadBefore);
    } else if (bridge_->interrupts(interruptKey_, channel_)) {
        staleOutput_ = std::max(staleOutput_, count);
    } else {
        // The program turned signals off before the key reached its
        // terminal: it took the key as a key, and nothing is thrown away.
        awaitedDiscard_ = -1;
    }
}

void SuperCommander::serveTurn()
{
    writeTyped(0);
    bridgeRead();
    // The period's timer cannot fire while the loop is held.
    if (refreshTimer_)
        refreshTimer_->check();
}

void SuperCommander::asyncWrite(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    {
        SpinLockGuard guard(typedLock_);
        typed_.append(bytes);
    }
    typedWaiting_.store(true);
    QMetaObject::invokeMethod(this, [this] { writeTyped(0); }, Qt::QueuedConnection);
}

void SuperCommander::writeTyped(int64_t unparsed)
{
    if (!typedWaiting_.exchange(false))
        return;
    QList<QByteArray> typed;
    {
        SpinLockGuard guard(typedLock_);
        typed.swap(typed_);
    }
    // Taken before the key goes: the discard it causes may follow at once.
    const int64_t discards = bridge_ ? bridge_->outputDiscards(channel_).count : -1;
    QByteArray interrupting;
    for (const QByteArray& bytes : typed) {
        write(bytes);
        if (bridge_ && bridge_->interrupts(bytes, channel_))
            interrupting = bytes;
    }
    // The system's terminal throws away the output it still holds when it
    // interrupts the program; what was read ahead of that, here and in the
    // transport, was printed before the interrupt all the same. So is what
    // the program prints until the key takes effect, behind what waits for
    // the program to read: where the transport tells when that is, nothing
    // is answered until then.
    if (!interrupting.isEmpty()) {
        staleOutput_ = unparsed + bridge_->readableBytes(channel_);
        awaitedDiscard_ = discards;
        interruptKey_ = interrupting;
    }
}

int64_t SuperCommander::write(const QByteArray& input)
{
    if (!bridge_ || input.isEmpty())
        return 0;
    if (transferRunning())
        return 0;
    if (sessionDataType_ == 1) {
        // What goes out may be typed, and what is typed may be a password
        // at a prompt of the host: the log gets the count only.
        if (logPrintable_)
            writeToLoggers("Sent " + QByteArray::number(input.size()) + " bytes.", Tovik::eLogPrintable, false);
        writeTrace(input.size());
        return bridge_->write(input, this, channel_);
    }
    QByteArray bytes = input;
    if (term_->mode(Term::EightBitControls)) {
        static const QByteArray finals("DEHMNOPXZ[\\]^_");
        QByteArray converted;
        converted.reserve(bytes.size());
        for (int i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\x1b' && i + 1 < bytes.size() && finals.contains(bytes[i + 1])) {
                converted.append(char(uchar(bytes[i + 1]) + 0x40));
                ++i;
            } else {
                converted.append(bytes[i]);
            }
        }
        bytes = converted;
    }
    writeTrace(bytes.size());
    int64_t written = bridge_->write(bytes, this, channel_);
    const bool echo = term_->mode(Term::LocalEcho);
    if (echo && !suppressesLocalEcho())
        term_->readText(bytes);
    if (suppressesLocalEcho() || echo) {
        refreshInterval_.store(0);
        refreshScreen();
    }
    return written;
}

int64_t SuperCommander::writeReply(const QByteArray& bytes)
{
    if (!bridge_ || staleOutput_ > 0 || awaitedDiscard_ >= 0 || repliedInRead_ + bytes.size() > maxRepliesPerRead
        || bridge_->waitingBytes(channel_) >= maxWaitingForReplies)
        return 0;
    repliedInRead_ += bytes.size();
    return write(bytes);
}

void SuperCommander::writeTrace(int size)
{
    if (!debugTrace_)
        return;
    TraceScope trace("Session::write");
    // Typed bytes go out here, passwords among them: the count only.
    writeDebugLog("session write\nlength: " + std::to_string(size));
}

// The period's end: what changed within it is shown now, and another period
// follows. A period that ends with nothing to show leaves the timer stopped,
// so that the next output, after a quiet spell, is shown at once.
void SuperCommander::refreshNow()
{
    if (!term_->screen().has(TermScreen::Changed))
        return;
    term_->refreshScreen();
    startRefreshPeriod(refreshInterval_.load());
}

void SuperCommander::refreshScreen()
{
    if (!refreshTimer_) {
        refreshTimer_ = new PeriodTimer(this);
        connect(refreshTimer_, &PeriodTimer::timeout, this, &SuperCommander::refreshNow);
    }
    const int interval = refreshInterval_.load();
    if (!refreshTimer_->isActive()) {
        // Nothing was shown for a whole period: a typed key's echo or the
        // first lines of a flood go out at once, and only what follows within
        // the period waits for it.
        term_->refreshScreen();
        startRefreshPeriod(interval);
    } else if (interval < refreshTimerInterval_) {
        startRefreshPeriod(interval);
    } else {
        refreshTimer_->check();
    }
}

void SuperCommander::startRefreshPeriod(int interval)
{
    if (debugTrace_)
        writeDebugLog(QString("Show timer interval: %1ms").arg(interval).toStdString());
    refreshTimer_->start(interval);
    refreshTimerInterval_ = interval;
    if (interval < 100)
        refreshInterval_.fetch_add(2);
}

void SuperCommander::parseProtocolInput(const QByteArray& bytes)
{
    // The base commander has no protocol layer: every byte belongs to the terminal.
    parseTerminalInput(bytes, 0, bytes.size());
}

void SuperCommander::readTextRange(const QByteArray& bytes, int64_t from, int64_t to)
{
    if (to > from)
        term_->readText(bytes.constData() + from, to - from);
}

// A control met inside a sequence runs at once, as text runs it; one that
// the pattern consumes alone, having no function, is dropped instead of
// being drawn.
void SuperCommander::readControlInSequence(const QByteArray& bytes, int64_t at, const InputPattern* pattern)
{
    if (pattern) {
        sequenceMemo_.bind(pattern);
        startPairs_.bind(pattern, sequenceMemo_.generation());
        if (startPairs_.consumedAlone(uchar(bytes[int(at)]), matchOptions, pattern->threadContext()))
            return;
    }
    readTextRange(bytes, at, at + 1);
}

// A character cut by the end of the previous read waits in the core; its
// remaining bytes are handed over as text first, so that a continuation byte
// is never taken for the start of an 8-bit control.
void SuperCommander::takeUnfinishedCharacter(const QByteArray& data, int64_t& pos)
{
    const QByteArray& pending = term_->pendingText();
    if (pending.isEmpty() || data.isEmpty())
        return;
    unsigned char probe[8];
    int have = std::min(pending.size(), 4);
    std::copy(pending.constBegin(), pending.constBegin() + have, probe);
    int extra = int(std::min<int64_t>(data.size(), 4));
    std::copy(data.constBegin(), data.constBegin() + extra, probe + have);
    int length = charLength_(probe, have + extra);
    if (length > have) {
        int64_t take = std::min<int64_t>(length - have, data.size());
        readTextRange(data, 0, take);
        pos = take;
    }
}

void SuperCommander::parseTerminalInput(const QByteArray& bytes, int64_t from, int64_t to)
{
    // A sequence cut by the previous read is joined with only as many of the
    // new bytes as can mostly finish it: copying a whole read costs more than
    // much of its parse. The bytes after the join are parsed where they lie, as
    // if the read had been cut there.
    while (!pendingInput_.isEmpty() && pendingInput_.size() <= joinLookahead && to - from > joinLookahead) {
        parseInput(bytes, from, from + joinLookahead, true);
        from += joinLookahead;
    }
    parseInput(bytes, from, to, false);
}

void SuperCommander::parseInput(const QByteArray& bytes, int64_t from, int64_t to, bool cut)
{
    QByteArray data;
    if (!pendingInput_.isEmpty()) {
        const int pending = pendingInput_.size();
        const int64_t joined = pending + (to - from);
        if (joined <= keptJoinLimit) {
            // A command that reads input again finds the buffer shared and
            // gets a copy of its own.
            joinedInput_.resize(int(joined));
            std::memcpy(joinedInput_.data(), pendingInput_.constData(), size_t(pending));
            std::memcpy(joinedInput_.data() + pending, bytes.constData() + from, size_t(to - from));
            data = joinedInput_;
        } else {
            data = pendingInput_ + QByteArray::fromRawData(bytes.constData() + from, int(to - from));
        }
        pendingInput_.clear();
    } else if (from == 0 && to == bytes.size()) {
        data = bytes;
    } else {
        data = QByteArray::fromRawData(bytes.constData() + from, int(to - from));
    }
    const int64_t n = data.size();
    const TermDefinition* definition = term_->definition();
    const InputPattern* pattern = definition ? definition->pattern.get() : nullptr;
    const auto* raw = reinterpret_cast<const unsigned char*>(data.constData());
    int64_t pos = 0;
    // The rest of a sequence too long to keep goes up to its end; the
    // controls within it still run.
    while (overlong_.active() && pos < n) {
        pos += overlong_.skip(raw + pos, n - pos);
        if (overlong_.active() && pos < n) {
            readControlInSequence(data, pos, pattern);
            ++pos;
        }
    }
    if (pos == 0)
        takeUnfinishedCharacter(data, pos);
    if (!pattern) {
        readTextRange(data, pos, n);
        return;
    }
    if (n == 0)
        return;
    InputPattern::ThreadContext* contextOf = &pattern->threadContext();
    sequenceMemo_.bind(pattern);
    startPairs_.bind(pattern, sequenceMemo_.generation());
    std::array<uint8_t, 256> table = startByteTable(definition->startBytes.get());
    TextStops stops = textStopsFor(table);
    const CharLengthFunction charLength = charLength_;
    // In a UTF-8 session a lone byte of 0x80-0x9F is malformed text, not a C1
    // control, unless the host selected 8-bit controls.
    const bool utf8 = charLength == &Utf8::sequenceLength;
    // Set where a byte that may begin a sequence begins none: it is text.
    bool startsNone = false;
    while (pos < n) {
        const bool eightBit = term_->mode(Term::EightBitControls);
        const unsigned char head = raw[pos];
        if (startsNone || !table[head] || (head >= 0x80 && utf8 && !eightBit)) {
            startsNone = false;
            int64_t j = pos + (utf8 && head < 0x80 ? 1 : std::max(1, charLength(raw + pos, n - pos)));
            // In UTF-8 without 8-bit controls no byte from 0x80 ends the text,
            // and none of a character's continuation bytes is below it: the
            // scan need not step from character to character.
            const bool highIsText = utf8 && !eightBit;
            while (j < n) {
                unsigned char b = raw[j];
                if (b < 0x80 || highIsText) {
                    if (b < 0x80 && table[b])
                        break;
                    ++j;
                    while (stops.blockScan && j + 8 <= n) {
                        const int printable = bytesBeforeStop(raw + j, stops, highIsText);
                        j += printable;
                        if (printable < 8)
                            break;
                    }
                } else if (table[b] && eightBit) {
                    break;
                } else {
                    j += std::max(1, utf8 ? Utf8::sequenceLength(raw + j, n - j) : charLength(raw + j, n - j));
                }
            }
            j = std::min(j, n);
            readTextRange(data, pos, j);
            if (j >= n)
                return;
            pos = j;
        }
        InputPattern::ThreadContext& context = *contextOf;
        // A control the pattern consumes with nothing to run (binary output
        // is full of them) goes without an attempt of every alternative.
        if (!logTerm_ && !debugTrace_ && startPairs_.consumedAlone(raw[pos], matchOptions, context)) {
            ++pos;
            continue;
        }
        // Sequences of a shape the pattern has read before are taken as it
        // read them; the rest, and every shape's first, are matched.
        bool noted = false;
        int recalled = -1;
        SequenceMemo::Reading reading;
        if (sequenceMemoEnabled_)
            recalled = sequenceMemo_.find(data.constData(), n, pos, reading);
        int64_t s = pos;
        int64_t e = pos;
        const RecalledShape* direct = recalled >= 0 && !logTerm_ && !debugTrace_ ? directShape(recalled) : nullptr;
        if (direct && callRecalled(*direct, data.constData(), reading)) {
            // Run from the places of its reading: the pattern's groups for it
            // are those places, so the sequence spans the whole reading.
            e = reading.end();
        } else {
            int rc = recalled >= 0 ? sequenceMemo_.fill(recalled, reading, context) : 0;
            if (rc == 0) {
                recalled = -1;
                // Only a sequence that begins here: a search would read on
                // from a '*' in text to the next sequence, at the pattern's
                // pace, and could stop inside a character of the text at a
                // continuation byte that is a C1 code on its own.
                const bool mayBegin
                    = pos + 1 >= n || startPairs_.mayBegin(raw[pos], raw[pos + 1], matchOptions, context);
                rc = mayBegin ? pattern->matchAt(data.constData(), n, pos, matchOptions, context) : noMatch;
                noted = sequenceMemoEnabled_ && rc > 0 && sequenceMemo_.note(data.constData(), n, pos, rc, context);
            }
            if (rc == noMatch) {
                startsNone = true;
                continue;
            }
            if (rc < partialMatch) {
                readTextRange(data, pos, n);
                return;
            }
            s = context.groupStart(0);
            e = context.groupEnd(0);
            if (s > pos)
                readTextRange(data, pos, s);
            if (rc == partialMatch) {
                // Where the parse was cut short of the read, the sequence waits
                // for the rest whatever its length: the cap applies to the read.
                // Past it the sequence is dropped up to its end; none of its
                // bytes so far ends it.
                if (cut || n - s < maxPendingInput)
                    pendingInput_ = QByteArray(data.constData() + s, int(n - s));
                else
                    overlong_.begin(raw + s, n - s);
                return;
            }
            if (recalled < 0 || logTerm_ || debugTrace_ || !doRecalledAction(data, context, rc, recalled))
                doAction(data, *pattern, context, rc);
        }
        // A command may have switched the terminal type (VT52 mode and back):
        // the bytes after it follow the new one.
        if (term_->definition() == definition && noted)
            sequenceMemo_.confirm(*pattern, matchOptions);
        if (term_->definition() != definition) {
            definition = term_->definition();
            pattern = definition ? definition->pattern.get() : nullptr;
            if (!pattern) {
                readTextRange(data, e, n);
                return;
            }
            contextOf = &pattern->threadContext();
            sequenceMemo_.bind(pattern);
            startPairs_.bind(pattern, sequenceMemo_.generation());
            table = startByteTable(definition->startBytes.get());
            stops = textStopsFor(table);
        }
        if (checkControlPending_ && e > s) {
            checkControlPending_ = false;
            unsigned char c = raw[e - 1];
            if (c == 0x18 || c == 0x1A) {
                pos = e;
            } else if (c == 0x1B || (c >= 0x20 && c != 0x7F)) {
                readTextRange(data, s, e);
                pos = e;
            } else {
                int rc2 = pattern->match(data.constData(), e - 1, s, matchOptions, context);
                if (rc2 != partialMatch) {
                    readTextRange(data, s, e);
                    pos = e;
                } else {
                    int64_t s2 = context.groupStart(0);
                    // Execute the control first; the interrupted sequence then
                    // goes on with the bytes that followed the control.
                    data.detach();
                    char* w = data.data();
                    std::memmove(w + s2 + 1, w + s2, size_t(e - 1 - s2));
                    w[s2] = char(c);
                    raw = reinterpret_cast<const unsigned char*>(data.constData());
                    readTextRange(data, s, s2);
                    readControlInSequence(data, s2, pattern);
                    pos = s2 + 1;
                }
            }
        } else {
            pos = e;
        }
    }
}

void SuperCommander::doAction(const QByteArray& bytes, const InputPattern& pattern,
    const InputPatternContext& context, int rc)
{
    std::unique_ptr<TraceScope> trace;
    if (debugTrace_)
        trace = std::make_unique<TraceScope>("Session::doAction");
    const std::vector<QByteArray>& names = *context.names;
    const std::vector<QByteArray>& commands = *context.commands;
    // The highest set group and the eight below it; the lowest capitalised one names the command.
    const int lowest = std::max(rc - 10, 0) + 1;
    const QByteArray* command = nullptr;
    uint32_t set = 0;
    for (int i = rc - 1; i >= lowest; --i) {
        if (context.groupStart(i) < 0)
            continue;
        set |= 1u << (i - lowest);
        if (size_t(i) < names.size() && !commands[size_t(i)].isEmpty())
            command = &commands[size_t(i)];
    }
    // Without a command the match is consumed and the record keeps the last command.
    if (!command)
        return;
    const bool logging = logTerm_ || debugTrace_;
    if (!logging && doResolvedAction(bytes, context, rc, lowest, set))
        return;
    parser_.clearArguments();
    for (int i = rc - 1; i >= lowest; --i) {
        int64_t start = context.groupStart(i);
        if (start < 0 || size_t(i) >= names.size() || names[size_t(i)].isEmpty() || !commands[size_t(i)].isEmpty())
            continue;
        parser_.setArgument(names[size_t(i)], bytes.constData() + start, int(context.groupEnd(i) - start));
    }
    parser_.setName(*command);
    const bool supported = invokeAction(parser_);
    if (!logging) {
        resolveShape(context, rc, lowest, set);
        return;
    }
    QByteArray parameters;
    const ActionParser::Arguments arguments = parser_.arguments();
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it) {
        if (!parameters.isEmpty())
            parameters += ',';
        parameters += QByteArray(it.key().constData()) + " = " + QByteArray(it.value().constData());
    }
    QByteArray line = "[TERM] " + *command + "(" + parameters + ")";
    if (logTerm_) {
        if (supported)
            writeToLoggers(line, Tovik::eLogTerm, false);
        else
            writeUnsupportedToLoggers(line);
    }
    if (debugTrace_)
        writeDebugLog(((supported ? QByteArray() : QByteArray("[Not Supported]")) + line).toStdString());
}

// A number argument of other than one or two digits, as the action record
// converts its text.
Q_NEVER_INLINE static int longNumberAt(const char* text, int length)
{
    if (length > 0 && length <= 9) {
        int value = 0;
        int k = 0;
        for (; k < length && text[k] >= '0' && text[k] <= '9'; ++k)
            value = value * 10 + (text[k] - '0');
        if (k == length)
            return value;
    }
    return ActionParser::convertArgument(QMetaType::Int, QByteArray(text, length)).intValue;
}

// A number argument as the action record converts its text.
static inline int numberAt(const char* text, int length)
{
    // Rows and columns: one or two digits, without a loop whose end the
    // processor would have to guess.
    if (length == 1 || length == 2) {
        const unsigned d0 = unsigned(uchar(text[0])) - '0';
        const unsigned d1 = length == 2 ? unsigned(uchar(text[1])) - '0' : 0;
        if (d0 <= 9 && d1 <= 9)
            return int(length == 2 ? d0 * 10 + d1 : d0);
    }
    return longNumberAt(text, length);
}

static size_t shapeSlot(const std::vector<QByteArray>* names, int rc, uint32_t set)
{
    return ((reinterpret_cast<uintptr_t>(names) >> 4) ^ size_t(rc) * 31 ^ size_t(set) * 131) % 16;
}

bool SuperCommander::doResolvedAction(const QByteArray& bytes, const InputPatternContext& context, int rc, int lowest,
    uint32_t set)
{
    const std::vector<QByteArray>& names = *context.names;
    const std::vector<QByteArray>& commands = *context.commands;
    CommandShape& shape = shapes_[shapeSlot(&names, rc, set)];
    if (!shape.resolved.method || shape.names != &names || shape.rc != rc || shape.setGroups != set
        || shape.resolved.table != &methodTable())
        return false;
    size_t held = 0;
    for (int i = lowest; i < rc; ++i) {
        if (!(set & (1u << (i - lowest))))
            continue;
        if (size_t(i) >= names.size() || !shape.heldNames[held].isSharedWith(names[size_t(i)])
            || !shape.heldCommands[held].isSharedWith(commands[size_t(i)]))
            return false;
        ++held;
    }
    return callShape(shape, bytes, context);
}

bool SuperCommander::callShape(const CommandShape& shape, const QByteArray& bytes, const InputPatternContext& context)
{
    const ActionHandler::Method& method = *shape.resolved.method;
    if (!defaultArguments(shape.command).isEmpty())
        return false;
    if (shape.renditions) {
        const int64_t start = context.groupStart(shape.parameterGroups[0]);
        const int64_t end = context.groupEnd(shape.parameterGroups[0]);
        term_->selectGraphicRendition(
            bytes.constData() + std::max<int64_t>(start, 0), int(std::max<int64_t>(end - start, 0)));
        return true;
    }
    if (shape.allInt) {
        // Counts and positions: a few digits each, read in place.
        int values[10];
        for (size_t p = 0; p < shape.parameterGroups.size(); ++p) {
            const int group = shape.parameterGroups[p];
            const int64_t start = context.groupStart(group);
            const int length = int(context.groupEnd(group) - start);
            values[p] = numberAt(bytes.constData() + start, length);
        }
        callWithNumbers(method, values, shape.parameterGroups.size());
        return true;
    }
    shapeArguments_.resize(shape.parameterGroups.size());
    for (size_t p = 0; p < shape.parameterGroups.size(); ++p) {
        const int group = shape.parameterGroups[p];
        const int64_t start = context.groupStart(group);
        const int length = int(context.groupEnd(group) - start);
        const char* text = bytes.constData() + start;
        ActionArgument& argument = shapeArguments_[p];
        const int type = method.parameterTypes[int(p)];
        if (type == QMetaType::Int) {
            argument.typeId = QMetaType::Int;
            argument.intValue = numberAt(text, length);
            continue;
        }
        if (shapeText_.isDetached() && shapeText_.capacity() >= length) {
            shapeText_.resize(length);
            std::memcpy(shapeText_.data(), text, size_t(length));
        } else {
            shapeText_ = QByteArray(text, length);
        }
        ActionParser::convertParameter(type, method.parameterTypeNames[int(p)], shapeText_, argument);
    }
    return invokeResolved(method, shapeArguments_);
}

struct SuperCommander::RecalledShape {
    CommandShape shape;
    // Each parameter's group as places of the memo's reading; the shape can
    // run from a reading alone when it reads only numbers or renditions.
    std::vector<std::pair<int, int>> places;
    bool fromReading = false;
    // Our own cursor address with both numbers: called as it stands.
    bool cursorAddress = false;
};

const SuperCommander::RecalledShape* SuperCommander::directShape(int entry) const
{
    if (recalledGeneration_ != sequenceMemo_.generation() || size_t(entry) >= recalledShapes_.size())
        return nullptr;
    const RecalledShape* recalled = recalledShapes_[size_t(entry)].get();
    return recalled && recalled->fromReading ? recalled : nullptr;
}

bool SuperCommander::callRecalled(const RecalledShape& recalled, const char* data, const SequenceMemo::Reading& reading)
{
    const CommandShape& shape = recalled.shape;
    if (!defaultArguments(shape.command).isEmpty())
        return false;
    const int64_t* offsets = reading.offsets;
    if (shape.renditions) {
        const int first = recalled.places[0].first;
        const int last = recalled.places[0].second;
        const int64_t start = offsets[first];
        const char* text = data + start;
        const int length = int(offsets[last] - start);
        // The reading found the numbers' places already: read from there
        // rather than the text again a byte at a time. Colons and numbers
        // too long for an int take the text's own reading.
        int numbers[SequenceMemo::maxPlaces + 1];
        int count = 0;
        bool value = false;
        for (int k = first; k < last; ++k) {
            const char c = reading.key[k];
            if (c == ';') {
                if (!value)
                    numbers[count] = 0;
                ++count;
                value = false;
                continue;
            }
            const int digits = int(offsets[k + 1] - offsets[k]);
            if (c != '#' || digits > 9) {
                term_->selectGraphicRendition(text, length);
                return true;
            }
            numbers[count] = numberAt(data + offsets[k], digits);
            value = true;
        }
        if (!value)
            numbers[count] = 0;
        term_->selectGraphicRendition(text, length, numbers, count + 1);
        return true;
    }
    int values[10];
    for (size_t p = 0; p < recalled.places.size(); ++p) {
        const int64_t start = offsets[recalled.places[p].first];
        values[p] = numberAt(data + start, int(offsets[recalled.places[p].second] - start));
    }
    if (recalled.cursorAddress) {
        moveCursor(values[0], values[1]);
        return true;
    }
    callWithNumbers(*shape.resolved.method, values, recalled.places.size());
    return true;
}

void SuperCommander::callWithNumbers(const ActionHandler::Method& method, int* values, size_t count)
{
    // Only the slots the method reads are set: clearing all eleven costs a
    // store per sequence.
    void* argv[11];
    argv[0] = nullptr;
    for (size_t p = 0; p < count; ++p)
        argv[p + 1] = &values[p];
    if (method.call)
        method.call(this, QMetaObject::InvokeMetaMethod, method.localIndex, argv);
    else
        QMetaObject::metacall(this, QMetaObject::InvokeMetaMethod, method.method.methodIndex(), argv);
}

bool SuperCommander::doRecalledAction(const QByteArray& bytes, const InputPatternContext& context, int rc, int entry)
{
    if (recalledGeneration_ != sequenceMemo_.generation()) {
        recalledShapes_.clear();
        recalledGeneration_ = sequenceMemo_.generation();
    }
    if (size_t(entry) < recalledShapes_.size() && recalledShapes_[size_t(entry)])
        return callShape(recalledShapes_[size_t(entry)]->shape, bytes, context);
    // The first of its shape runs the long way; the call it resolved to is
    // then kept for the shape, whose sequences all have the same groups.
    doAction(bytes, *term_->definition()->pattern, context, rc);
    const std::vector<QByteArray>& names = *context.names;
    const int lowest = std::max(rc - 10, 0) + 1;
    uint32_t set = 0;
    for (int i = rc - 1; i >= lowest; --i) {
        if (context.groupStart(i) >= 0)
            set |= 1u << (i - lowest);
    }
    const CommandShape& shape = shapes_[shapeSlot(&names, rc, set)];
    // A shape that did not resolve (no command, a command that is not ours)
    // goes the long way each time, as it would unremembered.
    if (shape.resolved.method && shape.names == &names && shape.rc == rc && shape.setGroups == set
        && shape.resolved.table == &methodTable()) {
        if (size_t(entry) >= recalledShapes_.size())
            recalledShapes_.resize(size_t(entry) + 1);
        auto recalled = std::make_unique<RecalledShape>();
        recalled->shape = shape;
        recalled->fromReading = shape.renditions || shape.allInt;
        for (const int group : shape.parameterGroups) {
            std::pair<int, int> places;
            recalled->fromReading = recalled->fromReading
                && sequenceMemo_.groupPlaces(entry, group, places.first, places.second);
            recalled->places.push_back(places);
        }
        const QMetaMethod& method = shape.resolved.method->method;
        recalled->cursorAddress = shape.allInt && recalled->places.size() == 2
            && method.enclosingMetaObject() == &SuperCommander::staticMetaObject && method.name() == "moveCursor";
        recalledShapes_[size_t(entry)] = std::move(recalled);
    }
    return true;
}

void SuperCommander::resolveShape(const InputPatternContext& context, int rc, int lowest, uint32_t set)
{
    const std::vector<QByteArray>& names = *context.names;
    const std::vector<QByteArray>& commands = *context.commands;
    CommandShape shape;
    if (!resolveAction(parser_, shape.resolved))
        return;
    for (int i = lowest; i < rc; ++i) {
        if (!(set & (1u << (i - lowest))))
            continue;
        if (size_t(i) >= names.size())
            return;
        shape.heldNames.push_back(names[size_t(i)]);
        shape.heldCommands.push_back(commands[size_t(i)]);
    }
    // An argument given by two groups takes the lower one's text, as the
    // record was filled.
    for (int argument : shape.resolved.order) {
        const QByteArray& name = parser_.argumentName(argument);
        int group = -1;
        for (int i = lowest; i < rc && group < 0; ++i) {
            if ((set & (1u << (i - lowest))) && size_t(i) < names.size() && commands[size_t(i)].isEmpty()
                && names[size_t(i)] == name)
                group = i;
        }
        if (group < 0)
            return;
        shape.parameterGroups.push_back(group);
    }
    shape.command = parser_.name();
    const QList<int>& types = shape.resolved.method->parameterTypes;
    shape.allInt = types.size() <= 10 && std::all_of(types.begin(), types.end(), [](int type) {
        return type == QMetaType::Int;
    });
    const QMetaMethod& method = shape.resolved.method->method;
    shape.renditions = method.enclosingMetaObject() == &SuperCommander::staticMetaObject
        && method.name() == "selectGraphicRendition" && shape.parameterGroups.size() == 1;
    shape.names = &names;
    shape.rc = rc;
    shape.setGroups = set;
    shapes_[shapeSlot(&names, rc, set)] = std::move(shape);
}

void SuperCommander::checkControlCharacter()
{
    checkControlPending_ = true;
}

// ---------------------------------------------------------------------------
// Loggers and transfers

void SuperCommander::writeToLoggers(const QByteArray& text, int kindMask, bool skipPaused, bool unlogged)
{
    for (const QPointer<TermLogSink>& logger : loggers_) {
        if (!logger || !logger->isOpen() || !(logger->kinds() & kindMask))
            continue;
        if (skipPaused && logger->isPaused())
            continue;
        logger->writeRecord(text, unlogged);
    }
}

void SuperCommander::writeBinaryToLoggers(const QByteArray& label, const QByteArray& bytes)
{
    QByteArray record = label + " " + QByteArray::number(bytes.size()) + " bytes.";
    for (int row = 0; row < bytes.size(); row += 16) {
        QByteArray hex, ascii;
        for (int i = row; i < std::min(row + 16, bytes.size()); ++i) {
            uchar c = uchar(bytes[i]);
            hex += QByteArray::number(c, 16).rightJustified(2, '0') + ' ';
            ascii += (c >= 0x20 && c < 0x7F) ? char(c) : '.';
        }
        record += "\n" + QByteArray::number(row, 16).toUpper().rightJustified(4, '0') + ": "
            + hex.leftJustified(48, ' ') + "   " + ascii;
    }
    writeToLoggers(record, Tovik::eLogPrintable, false);
}

void SuperCommander::writeUnsupportedToLoggers(const QByteArray& text)
{
    writeToLoggers("[NOT SUPPORTED] " + text, Tovik::eLogTerm, false);
}

bool SuperCommander::hasLoggerOfKind(int kindMask) const
{
    return std::any_of(loggers_.begin(), loggers_.end(),
        [kindMask](const QPointer<TermLogSink>& logger) { return logger && (logger->kinds() & kindMask); });
}

void SuperCommander::removeLogger(TermLogSink* logger)
{
    if (!logger || !(logger->kinds() & Tovik::eLogPrintable))
        return;
    TermScreen& screen = term_->screen();
    int used = screen.usedRowCount();
    for (int r = 0; r < used; ++r) {
        const TermLine& line = screen.lineAt(r);
        QByteArray text;
        std::unique_ptr<Uint64RunStyles> runs;
        screen.exportLine(line, text, runs);
        term_->printLine(text, line.has(TermLine::Wrapped), line.has(TermLine::Unlogged));
    }
}

void SuperCommander::attachLogger(const QString& name)
{
    if (!session_ || name.isEmpty())
        return;
    TermLogSink* logger = session_->findLogger(name);
    if (!logger)
        return;
    connect(logger, &QObject::destroyed, this, &SuperCommander::dropDeadLoggers, Qt::QueuedConnection);
    loggers_.append(logger);
    term_->mainScreen().markRowsAboveCursorUnlogged();
    term_->setLoggingPaused(false);
    logPrintable_ = hasLoggerOfKind(Tovik::eLogPrintable);
    logTerm_ = hasLoggerOfKind(Tovik::eLogTerm);
}

void SuperCommander::setLoggerPaused(TermLogSink* logger, bool paused)
{
    if (logger && loggers_.contains(logger))
        term_->setLoggingPaused(paused);
}

void SuperCommander::dropDeadLoggers()
{
    for (int i = loggers_.size() - 1; i >= 0; --i) {
        if (!loggers_[i]) {
            loggers_.removeAt(i);
            break;
        }
    }
    logPrintable_ = hasLoggerOfKind(Tovik::eLogPrintable);
    logTerm_ = hasLoggerOfKind(Tovik::eLogTerm);
}

void SuperCommander::setTransfer(std::unique_ptr<TermTransfer> transfer)
{
    // A transfer that overtook the prompt makes the prompt moot.
    dropZmodemTimer();
    modem_ = std::move(transfer);
}

void SuperCommander::cancelModem(bool sendAbort)
{
    // Stop first: a running transfer owns the line and would swallow the abort.
    if (modem_)
        modem_->stop();
    if (sendAbort)
        write(QByteArray(8, '\x18') + QByteArray(8, '\x08'));
    modem_.reset();
    dropZmodemTimer();
}

// ---------------------------------------------------------------------------
// Requests of the view

void SuperCommander::asyncAttachLogger(const QString& name) { Q_EMIT asyncMessage(0, name, QVariant()); }
void SuperCommander::asyncSetWatcher(CommanderWatcher* watcher)
{
    Q_EMIT asyncMessage(1, QVariant::fromValue(quint64(reinterpret_cast<quintptr>(watcher))), QVariant());
}
void SuperCommander::asyncCancelModem(bool sendAbort) { Q_EMIT asyncMessage(3, sendAbort, QVariant()); }
void SuperCommander::asyncResetCodec() { Q_EMIT asyncMessage(6, QVariant(), QVariant()); }
void SuperCommander::asyncResetCharacterSets() { Q_EMIT asyncMessage(7, QVariant(), QVariant()); }
void SuperCommander::asyncResetHard() { Q_EMIT asyncMessage(8, QVariant(), QVariant()); }
void SuperCommander::asyncResetSoft() { Q_EMIT asyncMessage(9, QVariant(), QVariant()); }
void SuperCommander::asyncSetDebugMode(bool on) { Q_EMIT asyncMessage(10, on, QVariant()); }
void SuperCommander::asyncSetFocus(bool focused) { Q_EMIT asyncMessage(11, focused, QVariant()); }
void SuperCommander::asyncSetRefreshInterval(int milliseconds) { Q_EMIT asyncMessage(12, milliseconds, QVariant()); }
void SuperCommander::asyncSetWindowSize(int rows, int columns) { Q_EMIT asyncMessage(13, rows, columns); }

void SuperCommander::onAsyncMessage(int commanderMessage, const QVariant& wParam, const QVariant& lParam)
{
    switch (commanderMessage) {
    case 0:
        attachLogger(wParam.toString());
        break;
    case 1:
        watcher_ = reinterpret_cast<CommanderWatcher*>(quintptr(wParam.toULongLong()));
        // What the host sent before the view came was left with the
        // transport, whose one news of it is spent: a prompt that came first
        // would otherwise wait for the host's next output.
        if (watcher_)
            bridgeRead();
        break;
    case 3:
        cancelModem(wParam.toBool());
        break;
    case 6: {
        SpinLockGuard guard(codecLock_);
        codec_ = latin1Codec();
        charLength_ = charLengthForCodec("ISO-8859-1");
        break;
    }
    case 7: {
        TermScreen& screen = term_->screen();
        screen.charsets().reset();
        screen.setShiftState(uint8_t((screen.shiftState() & 0x30) | (2 << 2)));
        break;
    }
    case 8:
        term_->resetHard();
        break;
    case 9:
        term_->resetSoft();
        break;
    case 10:
        debugTrace_ = wParam.toBool();
        break;
    case 11:
        term_->reportFocus(wParam.toBool());
        break;
    case 12:
        refreshInterval_.exchange(wParam.toInt());
        break;
    case 13:
        term_->setViewSize(std::max(wParam.toInt(), 2), std::max(lParam.toInt(), 8));
        break;
    default:
        break;
    }
}

int SuperCommander::mapToScreenColumn(QPoint point) { return watcher_ ? watcher_->mapToScreenColumn(point) : -1; }
QPoint SuperCommander::mapToScreenPoint(QPoint point) { return watcher_ ? watcher_->mapToScreenPoint(point) : QPoint(); }
int SuperCommander::mapToScreenRow(QPoint point) { return watcher_ ? watcher_->mapToScreenRow(point) : -1; }

QColor SuperCommander::requestWindowColor(const QString& key, bool foreground)
{
    if (!watcher_ || key.isEmpty())
        return QColor();
    return watcher_->requestWindowColor(key, foreground);
}

const ActionHandler::MethodTable& SuperCommander::methodTable() const
{
    // Asked once per control sequence: after the first call this is one test
    // of the guard.
    static const MethodTable table = buildMethodTable();
    return table;
}

const QList<QByteArray>& SuperCommander::actionScopes() const
{
    static const QList<QByteArray> scopes{"session", "terminal"};
    return scopes;
}
