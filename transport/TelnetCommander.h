#pragma once

#include "terminal/emulator/ActionParser.h"
#include "terminal/emulator/SuperCommander.h"

#include <vector>

class ProtocolFile;
class TermTransport;

// The handler of Telnet sessions, over a TcpBridge: takes part in option
// negotiation by a fixed table (offers NAWS, TERMINAL-TYPE and SUPPRESS-GO-AHEAD,
// asks the host to ECHO and to SUPPRESS-GO-AHEAD), answers TERMINAL-TYPE with
// the session's terminal type, reports the window size on every resize, and
// escapes 255 in everything written as data. Lives in the session's thread.
//
// What of the received bytes is Telnet's own is decided by the protocol
// definition it is given: each match of its pattern runs the invokable that
// the match names (negotiateOption, negotiateSubOption, escapedData), and the
// bytes between matches go to the terminal.
class TelnetCommander : public SuperCommander {
    Q_OBJECT

public:
    enum TelnetSendKind { SendData = 0, SendCommand = 1, SendSubOption = 2 };

    TelnetCommander(CommanderHost* session, TermTransport* bridge);
    ~TelnetCommander() override;

    // The bytes of the session's keep-alive: IAC NOP, which a host ignores.
    static QByteArray keepAliveBytes();

    // A sequence still unfinished after this many bytes is taken for a host
    // that never ends it: its bytes go to the terminal, so that the session
    // does not go silent for good.
    static constexpr int maxPendingProtocolInput = 4096;

    // The definition outlives the commander (the session store owns it).
    // Without one, or while it has no pattern, every byte is the terminal's.
    void setProtocol(const ProtocolFile* protocol) { protocol_ = protocol; }
    const ProtocolFile* protocol() const { return protocol_; }

    Q_INVOKABLE void negotiateOption(uchar command, uchar option);
    Q_INVOKABLE void negotiateSubOption(uchar option, uchar action);
    // Bytes that the protocol escaped (a doubled 255), handed on as data.
    Q_INVOKABLE void escapedData(const QByteArray& data);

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
    // Runs the command that the match names, with its other groups as arguments.
    void runProtocolCommand(const QByteArray& bytes, const InputPatternContext& context, int rc);

    std::vector<int> optionStates_;
    const ProtocolFile* protocol_ = nullptr;
    // The start of a sequence cut by the end of the last read.
    QByteArray pendingProtocolInput_;
    ActionParser protocolAction_{"terminal"};
    int reportedRows_ = -1;
    int reportedColumns_ = -1;
};
