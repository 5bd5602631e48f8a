#pragma once

#include "terminal/emulator/SuperCommander.h"
#include "transport/TelnetProtocol.h"

#include <vector>

class SuperBridge;

// The handler of Telnet sessions, over a TcpBridge: takes part in option
// negotiation by a fixed table (offers NAWS, TERMINAL-TYPE and SUPPRESS-GO-AHEAD,
// asks the host to ECHO and to SUPPRESS-GO-AHEAD), answers TERMINAL-TYPE with
// the session's terminal type, reports the window size on every resize, and
// escapes 255 in everything written as data. Lives in the session's thread.
class TelnetCommander : public SuperCommander {
    Q_OBJECT

public:
    enum TelnetSendKind { SendData = 0, SendCommand = 1, SendSubOption = 2 };

    TelnetCommander(CommanderHost* session, SuperBridge* bridge);
    ~TelnetCommander() override;

    // The bytes of the session's keep-alive: IAC NOP, which a host ignores.
    static QByteArray keepAliveBytes();

    Q_INVOKABLE void negotiateOption(uchar command, uchar option);
    Q_INVOKABLE void negotiateSubOption(uchar option, uchar action);

    // Typed, pasted and uploaded data: 255 doubled, CR followed by NUL unless
    // this end sends BINARY or a LF follows.
    int64_t write(const QByteArray& bytes) override;
    void parseProtocolInput(const QByteArray& bytes) override;
    // Line mode while the host does not suppress go-ahead.
    bool lineMode() const;
    bool isProtocolOptionOff() const override { return lineMode(); }
    // While the host does not echo, what is written is not shown again.
    bool suppressesLocalEcho() const override;

    const std::vector<int>& optionStates() const { return optionStates_; }
    const MethodTable& methodTable() const override;

    // Frames the data by kind and writes it; 0 for empty data.
    int64_t send(const QByteArray& data, TelnetSendKind kind);
    void sendCommand(uchar command, uchar option);
    void sendSubOption(uchar option, uchar action);

private:
    void startNegotiation();
    void traceCommand(const char* side, uchar command, uchar option);
    bool rowOn(int row) const;

    std::vector<int> optionStates_;
    TelnetProtocol protocol_;
    int reportedRows_ = -1;
    int reportedColumns_ = -1;
};
