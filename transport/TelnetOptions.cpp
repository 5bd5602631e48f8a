/*
 * Holds the negotiation table and turns protocol bytes into names for the trace. TelnetCommander
 * copies the initial states from the table and walks its rows in step with them; the two name
 * functions share unknownName for values without a name.
 */
#include "transport/TelnetOptions.h"

#include <array>

const std::vector<TelnetOption>& telnetOptionTable()
{
    // Positions count: TelnetRow names rows 6, 7 and 10, so the empty rows must stay, and a row
    // put in between would shift what the commander reads. The order is also that of the first
    // requests.
    static const std::vector<TelnetOption> table = {
        {Telnet::NAWS, true, TelnetState::Requested},
        {},
        {Telnet::TERMINAL_TYPE, true, TelnetState::Requested},
        {},
        {},
        {},
        {Telnet::ECHO_OPTION, false, TelnetState::Requested},
        {Telnet::SUPPRESS_GO_AHEAD, false, TelnetState::Requested},
        {Telnet::SUPPRESS_GO_AHEAD, true, TelnetState::Requested},
        {Telnet::BINARY, false, TelnetState::Off},
        {Telnet::BINARY, true, TelnetState::Off},
    };
    return table;
}

namespace {

// Pads to two digits: 5 gives 0x05, followed by the text in what.
QByteArray unknownName(unsigned char value, const char* what)
{
    return "0x" + QByteArray::number(value, 16).rightJustified(2, '0') + what;
}

} // namespace

QByteArray telnetCommandName(unsigned char command)
{
    static const std::array<const char*, 20> names = {"XEOF", "SUSP", "ABORT", "EOR", "SE", "NOP", "DM", "BREAK",
        "IP", "AO", "AYT", "EC", "EL", "GA", "SB", "WILL", "WONT", "DO", "DONT", "IAC"};
    // The names start at 236, so 251 takes entry 15, WILL; the 20 entries end exactly at 255.
    if (command >= 236)
        return names[size_t(command - 236)];
    return unknownName(command, "(Unknown Telnet Command)");
}

QByteArray telnetOptionName(unsigned char option)
{
    static const std::array<const char*, 50> names = {"BINARY", "ECHO", "RCP", "SUPPRESS GO AHEAD", "NAME",
        "STATUS", "TIMING MARK", "RCTE", "NAOL", "NAOP", "NAOCRD", "NAOHTS", "NAOHTD", "NAOFFD", "NAOVTS", "NAOVTD",
        "NAOLFD", "EXTEND ASCII", "LOGOUT", "BYTE MACRO", "DATA ENTRY TERMINAL", "SUPDUP", "SUPDUP OUTPUT",
        "SEND LOCATION", "TERMINAL TYPE", "END OF RECORD", "TACACS UID", "OUTPUT MARKING", "TTYLOC", "3270 REGIME",
        "X.3 PAD", "NAWS", "TSPEED", "LFLOW", "LINEMODE", "XDISPLOC", "OLD ENVIRON", "AUTHENTICATION", "ENCRYPT",
        "NEW ENVIRON", "TN3270E", "XAUTH", "CHARSET", "RSP", "COM PORT CONTROL", "SUPPRESS LOCAL ECHO", "START TLS",
        "KERMIT", "SEND-URL", "FORWARD_X"};
    // Options 0 to 49 are their own index, as 31 is for NAWS.
    if (option < names.size())
        return names[option];
    switch (option) {
    case 85: return "MUD COMPRESSION PROTOCOL (V1)";
    case 86: return "MUD COMPRESSION PROTOCOL (V2)";
    case 90: return "MUD SOUND PROTOCOL";
    case 91: return "MUD EXTENSION PROTOCOL";
    case 138: return "TELOPT PRAGMA LOGON";
    case 139: return "TELOPT SSPI LOGON";
    case 140: return "TELOPT PRAGMA HEARTBEAT";
    case 255: return "EXTENDED OPTIONS LIST";
    default: return unknownName(option, "(Unknown Telnet Option)");
    }
}
