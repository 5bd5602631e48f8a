#pragma once

#include <QByteArray>

#include <vector>

// Telnet byte values and option numbers (RFC 854, 855 and the option RFCs).
namespace Telnet {
enum : unsigned char {
    SE = 240, NOP = 241, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255
};
enum : unsigned char { IS = 0, SEND = 1 };
// Not plain ECHO: <termios.h> defines that as a macro.
enum : unsigned char { BINARY = 0, ECHO_OPTION = 1, SUPPRESS_GO_AHEAD = 3, TERMINAL_TYPE = 24, NAWS = 31 };
} // namespace Telnet

// One row of the negotiation table. localSide: this end performs the option
// (sends WILL/WONT, receives DO/DONT); otherwise the host does.
struct TelnetOption {
    int option = -1; // -1: an empty row that matches nothing
    bool localSide = false;
    int initialState = 0;
};

// Per-row negotiation states.
namespace TelnetState {
enum : int { Off = 0, On = 1, Requested = 16 };
}

// The table rows the commander reads by position.
namespace TelnetRow {
enum : int { Echo = 6, HostSuppressGoAhead = 7, LocalBinary = 10 };
}

// The one table of the process, built on first use and never changed.
const std::vector<TelnetOption>& telnetOptionTable();

// Names for the protocol trace.
QByteArray telnetCommandName(unsigned char command);
QByteArray telnetOptionName(unsigned char option);
