#include "transport/TelnetCommander.h"

#include "app/Tovik.h"
#include "transport/SuperBridge.h"
#include "transport/TelnetOptions.h"

#include <QTimer>

TelnetCommander::TelnetCommander(CommanderHost* session, SuperBridge* bridge)
    : SuperCommander(session, bridge)
{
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

void TelnetCommander::startNegotiation()
{
    const std::vector<TelnetOption>& table = telnetOptionTable();
    for (size_t row = 0; row < optionStates_.size(); ++row) {
        if (optionStates_[row] & TelnetState::Requested)
            sendCommand(table[row].localSide ? Telnet::WILL : Telnet::DO, uchar(table[row].option));
    }
}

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
    if (command == Telnet::WILL)
        sendCommand(Telnet::DONT, option);
    else if (command == Telnet::DO)
        sendCommand(Telnet::WONT, option);
}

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
        if (rows != reportedRows_ || columns != reportedColumns_) {
            reportedRows_ = rows;
            reportedColumns_ = columns;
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

void TelnetCommander::parseProtocolInput(const QByteArray& bytes)
{
    TelnetProtocol::Sink sink;
    sink.data = [this, &bytes](const char* data, int64_t size) {
        const int64_t from = data - bytes.constData();
        parseTerminalInput(bytes, from, from + size);
    };
    sink.option = [this](uchar command, uchar option) { negotiateOption(command, option); };
    sink.subOption = [this](uchar option, const QByteArray& payload) {
        if (!payload.isEmpty())
            negotiateSubOption(option, uchar(payload[0]));
    };
    protocol_.feed(bytes, sink);
}
