/*
 * Turns a code or a byte into the short text shown in its place, from two name tables for the
 * control ranges and in hexadecimal otherwise.
 */
#include "text/layout/ControlCharName.h"

#include <QString>

namespace {

const char* const c0Names[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
    "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EOM", "SUB", "ESC", "FS", "GS", "RS", "US"};

// DEL and the C1 block, 127 to 159.
const char* const c1Names[33] = {
    "DEL", "PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ",
    "VTS", "PLD", "PLU", "RI", "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH",
    "MW", "SPA", "EPA", "SOS", "SGC", "SCI", "CSI", "ST", "OSC", "PM", "APC"};

} // namespace

QString controlCharName(uint32_t code)
{
    if (code < 32)
        return QString::fromLatin1(c0Names[code]);
    // The table starts at 127, so code 155 reads entry 28, "CSI".
    if (code >= 127 && code <= 159)
        return QString::fromLatin1(c1Names[code - 127]);
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

QString undecodableByteName(uint8_t byte)
{
    // The tables are not consulted: byte 27 gives "1B", not "ESC", and byte 10 is padded to "0A".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}
