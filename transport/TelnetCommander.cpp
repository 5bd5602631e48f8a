/*
 * Splits what a Telnet host sends into terminal data and protocol commands, and frames what goes
 * back. parseProtocolInput cuts the input with the definition's pattern, and runProtocolCommand
 * invokes the method that a match names. Negotiation moves the entries of optionStates_, which
 * lineMode, suppressesLocalEcho and write then consult. Outgoing negotiation passes through send,
 * which adds the framing, while user data passes through write, which escapes it. The first
 * requests leave from the event loop, after the constructor has returned.
 */
#include "transport/TelnetCommander.h"

#include "app/Tovik.h"
#include "terminal/emulator/InputPattern.h"
#include "text/regex/ByteSet.h"
#include "transport/ProtocolFile.h"
#include "transport/TelnetOptions.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// Unanchored, never empty, and a sequence cut by the end of the bytes is
// reported as partial even where a shorter one would already match.
constexpr uint32_t protocolMatchOptions = 0x24;

} // namespace

TelnetCommander::TelnetCommander(CommanderHost* session, TermTransport* bridge)
    : SuperCommander(session, bridge)
{
    // Entry n of optionStates_ belongs to row n of the table; the loops below and the TelnetRow
    // positions rely on this pairing.
    for (const TelnetOption& row : telnetOptionTable())
        optionStates_.push_back(row.initialState);
    connect(this, &SuperCommander::windowSizeChanged, this,
        [this](int, int) { negotiateSubOption(Telnet::NAWS, 0); }, Qt::DirectConnection);
    QTimer::singleShot(0, this, &TelnetCommander::startNegotiation);
}

TelnetCommander::~TelnetCommander() = default;

QByteArray TelnetCommander::keepAliveBytes()
{
    return QByteArray::fromRawData("\xff\xf1", 2);
}

const ActionHandler::MethodTable& TelnetCommander::methodTable() const
{
    static const MethodTable table = buildMethodTable();
    return table;
}

// Tests the On bit alone, so a request still unanswered (16) counts as off, while 17 counts as on.
// A negative row becomes a huge size_t and gives false.
bool TelnetCommander::rowOn(int row) const
{
    return size_t(row) < optionStates_.size() && (optionStates_[size_t(row)] & TelnetState::On);
}

bool TelnetCommander::lineMode() const
{
    return !rowOn(TelnetRow::HostSuppressGoAhead);
}

bool TelnetCommander::suppressesLocalEcho() const
{
    return !rowOn(TelnetRow::Echo);
}

// Only asks: the rows stay Requested, which is how negotiateOption knows a later reply for the
// answer to our own request. By the table this sends WILL NAWS, WILL TERMINAL-TYPE, DO ECHO, then
// DO and WILL SUPPRESS-GO-AHEAD.
void TelnetCommander::startNegotiation()
{
    const std::vector<TelnetOption>& table = telnetOptionTable();
    for (size_t row = 0; row < optionStates_.size(); ++row) {
        if (optionStates_[row] & TelnetState::Requested)
            sendCommand(table[row].localSide ? Telnet::WILL : Telnet::DO, uchar(table[row].option));
    }
}

// Finds the row by option and by side, since one option may have a row for each end. DO 3, for
// example, passes over row 7, which takes only WILL and WONT, and settles on row 8. For a row, a
// command that repeats the state already held gets no reply, so the two ends cannot keep answering
// each other.
void TelnetCommander::negotiateOption(uchar command, uchar option)
{
    traceCommand("Server", command, option);
    const std::vector<TelnetOption>& table = telnetOptionTable();
    for (size_t row = 0; row < optionStates_.size(); ++row) {
        if (table[row].option != int(option))
            continue;
        const bool local = table[row].localSide;
        int& state = optionStates_[row];
        const bool requested = state == 16 || state == 17;
        if (command == (local ? Telnet::DO : Telnet::WILL)) {
            if (state == TelnetState::Off || requested) {
                // A request of ours that the host grants gets no reply: the
                // grant is the reply, and answering again could loop.
                if (state == TelnetState::Off)
                    sendCommand(local ? Telnet::WILL : Telnet::DO, option);
                // Set before the size report, because negotiateSubOption sends nothing for a row
                // that is not On.
                state = TelnetState::On;
                if (option == Telnet::NAWS)
                    negotiateSubOption(Telnet::NAWS, 0);
            }
            return;
        }
        if (command == (local ? Telnet::DONT : Telnet::WONT)) {
            if (state == TelnetState::On) {
                if (option == Telnet::NAWS)
                    sendCommand(Telnet::WONT, Telnet::NAWS);
                state = TelnetState::Off;
            } else if (requested) {
                state = TelnetState::Off;
            }
            return;
        }
    }
    // Reached when no row fits both option and side: the offer is refused, as WILL 24 is with DONT
    // 24. WONT and DONT need no answer, since the option is not in use.
    if (command == Telnet::WILL)
        sendCommand(Telnet::DONT, option);
    else if (command == Telnet::DO)
        sendCommand(Telnet::WONT, option);
}

// Also called on each resize, so the On test is what holds size reports back until the host has
// agreed to NAWS.
void TelnetCommander::negotiateSubOption(uchar option, uchar action)
{
    const std::vector<TelnetOption>& table = telnetOptionTable();
    for (size_t row = 0; row < optionStates_.size(); ++row) {
        if (table[row].option == int(option) && table[row].localSide) {
            if (optionStates_[row] & TelnetState::On)
                sendSubOption(option, action);
            return;
        }
    }
}

void TelnetCommander::sendSubOption(uchar option, uchar action)
{
    QByteArray payload;
    QByteArray detail;
    if (option == Telnet::TERMINAL_TYPE && action == Telnet::SEND) {
        payload.append(char(Telnet::IS));
        payload.append(this->option("session.term").toByteArray());
    } else if (option == Telnet::NAWS) {
        const int rows = windowRows();
        const int columns = windowColumns();
        // Only a changed size is sent; the initial -1 lets the first one through.
        if (rows != reportedRows_ || columns != reportedColumns_) {
            reportedRows_ = rows;
            reportedColumns_ = columns;
            // Width first, each number high byte first: 300 columns by 24 rows gives 1, 44, 0, 24.
            payload.append(char((columns >> 8) & 0xff));
            payload.append(char(columns & 0xff));
            payload.append(char((rows >> 8) & 0xff));
            payload.append(char(rows & 0xff));
            detail = "Rows " + QByteArray::number(rows) + " Columns " + QByteArray::number(columns);
        }
    }
    if (payload.isEmpty())
        return;
    send(char(option) + payload, SendSubOption);
    if (hasLoggerOfKind(Tovik::eLogProtocol))
        writeToLoggers("Client:\tSubOption " + telnetOptionName(option) + " " + detail, Tovik::eLogProtocol, false);
}

void TelnetCommander::sendCommand(uchar command, uchar option)
{
    QByteArray bytes;
    bytes.append(char(command));
    bytes.append(char(option));
    send(bytes, SendCommand);
    traceCommand("Client", command, option);
}

void TelnetCommander::traceCommand(const char* side, uchar command, uchar option)
{
    if (!hasLoggerOfKind(Tovik::eLogProtocol))
        return;
    writeToLoggers(QByteArray(side) + ":\t" + telnetCommandName(command) + " " + telnetOptionName(option),
        Tovik::eLogProtocol, false);
}

namespace {

QByteArray doubled255(const QByteArray& data)
{
    if (!data.contains(char(Telnet::IAC)))
        return data;
    QByteArray out;
    out.reserve(data.size() + 16);
    for (char c : data) {
        out.append(c);
        if (uchar(c) == Telnet::IAC)
            out.append(c);
    }
    return out;
}

} // namespace

// The framed kinds go straight to SuperCommander::write, because this class's own write would
// double the IAC bytes just added. SendData takes the own write, as its 255s need that doubling.
int64_t TelnetCommander::send(const QByteArray& data, TelnetSendKind kind)
{
    if (data.isEmpty())
        return 0;
    QByteArray framed;
    switch (kind) {
    case SendCommand:
        framed = char(Telnet::IAC) + data;
        break;
    case SendSubOption:
        // Only the contents are doubled: a width of 255 columns goes out as 0, 255, 255 between
        // the unescaped IAC SB and IAC SE.
        framed = QByteArray("\xff\xfa", 2) + doubled255(data) + QByteArray("\xff\xf0", 2);
        break;
    case SendData:
        return write(data);
    }
    return SuperCommander::write(framed);
}

int64_t TelnetCommander::write(const QByteArray& bytes)
{
    // A 255 in the data would start a command at the host, so it is doubled;
    // a bare CR is a line end on the wire only as CR NUL, unless both sides
    // agreed to send binary.
    const bool binary = rowOn(TelnetRow::LocalBinary);
    QByteArray out;
    out.reserve(bytes.size() + 8);
    // The look ahead ends with this call: a final CR gets its NUL, while CR LF within one call
    // stays as it is.
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        out.append(c);
        if (uchar(c) == Telnet::IAC)
            out.append(c);
        else if (c == '\r' && !binary && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            out.append('\0');
    }
    const int64_t written = SuperCommander::write(out);
    // Callers count in their own bytes, not in the escaped ones.
    return written == out.size() ? bytes.size() : written;
}

// Skips the protocol matching: a 255 sent through it again could be taken for the start of a
// sequence.
void TelnetCommander::escapedData(const QByteArray& data)
{
    parseTerminalInput(data, 0, data.size());
}

void TelnetCommander::parseProtocolInput(const QByteArray& chunk)
{
    const InputPattern* pattern = protocol_ ? protocol_->pattern() : nullptr;
    QByteArray bytes = chunk;
    if (!pendingProtocolInput_.isEmpty()) {
        bytes.prepend(pendingProtocolInput_);
        pendingProtocolInput_.clear();
    }
    if (!pattern) {
        parseTerminalInput(bytes, 0, bytes.size());
        return;
    }
    // Marks the bytes that can begin a sequence, so that runs of other bytes skip the matcher.
    // Without a start set every byte is tried.
    std::array<uint8_t, 256> startTable;
    if (const ByteSet* startBytes = protocol_->startBytes())
        fillByteTableFromBits(*startBytes, startTable.data());
    else
        startTable.fill(1);

    InputPatternContext& context = pattern->threadContext();
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int64_t size = bytes.size();
    int64_t i = 0;
    while (i < size) {
        if (!startTable[raw[i]]) {
            int64_t j = i + 1;
            while (j < size && !startTable[raw[j]])
                ++j;
            parseTerminalInput(bytes, i, j);
            i = j;
            continue;
        }
        const int rc = pattern->match(bytes.constData(), size, i, protocolMatchOptions, context);
        // No sequence in the rest, or the match gave up: the rest is data.
        if (rc == -1 || rc < -2)
            break;
        // Both ends are copied out before anything else runs, so the loop's next position does not
        // depend on what the calls below do to the context.
        const int64_t start = context.groupStart(0);
        const int64_t end = context.groupEnd(0);
        if (i < start)
            parseTerminalInput(bytes, i, start);
        if (rc == -2) {
            if (size - start <= maxPendingProtocolInput) {
                // A copy: the bytes may be a view into a read that ends here.
                pendingProtocolInput_ = QByteArray(bytes.constData() + start, int(size - start));
                return;
            }
            parseTerminalInput(bytes, start, size);
            return;
        }
        runProtocolCommand(bytes, context, rc);
        // Moves forward on each turn, since the match options rule out an empty match.
        i = end;
    }
    if (i < size)
        parseTerminalInput(bytes, i, size);
}

void TelnetCommander::runProtocolCommand(const QByteArray& bytes, const InputPatternContext& context, int rc)
{
    // As the terminal's own dispatch does: the highest set group and the
    // eight below it; the lowest capitalised one names the command and the
    // lowest of a repeated parameter name gives its value.
    const std::vector<QByteArray>& names = *context.names;
    const std::vector<QByteArray>& commands = *context.commands;
    // rc is one above the highest set group: 12 gives groups 11 down to 3, and 3 gives 2 and 1.
    // Group 0, the whole match, is left out.
    const int lowest = std::max(rc - 10, 0) + 1;
    const QByteArray* command = nullptr;
    protocolAction_.clearArguments();
    for (int group = rc - 1; group >= lowest; --group) {
        const int64_t start = context.groupStart(group);
        if (start < 0 || size_t(group) >= names.size() || names[size_t(group)].isEmpty())
            continue;
        // Going downwards, a later hit replaces an earlier one, so the lowest stays. The index was
        // checked against names alone, so commands must be at least as long.
        if (!commands[size_t(group)].isEmpty())
            command = &commands[size_t(group)];
        else
            protocolAction_.setArgument(names[size_t(group)], bytes.constData() + start,
                int(context.groupEnd(group) - start));
    }
    // A match that names no command is a sequence to drop (NOP, GA, ...).
    if (!command)
        return;
    protocolAction_.setName(*command);
    invokeAction(protocolAction_);
}
