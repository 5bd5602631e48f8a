/*
 * Puts Telnet framing on a modem's outgoing bytes and takes it off the incoming ones; whether to
 * do so is settled once, from the commander's type. Sending keeps no state and asks for the binary
 * option at each write. Receiving remembers the last byte, so the chunks of one stream must pass
 * through the same object in the order they came.
 */
#include "transfer/ModemLine.h"

#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermTransport.h"
#include "transport/ShellCommander.h"
#include "transport/TelnetCommander.h"
#include "transport/TelnetOptions.h"

#include <QCoreApplication>

namespace {

// A commander that is not Telnet counts as binary. A state list too short to hold the row counts
// as not binary, which keeps the NUL after each CR.
bool modemLineSendsBinary(const SuperCommander& commander)
{
    const auto* telnet = qobject_cast<const TelnetCommander*>(&commander);
    if (!telnet)
        return true;
    const std::vector<int>& states = telnet->optionStates();
    const auto row = size_t(TelnetRow::LocalBinary);
    return row < states.size() && (states[row] & TelnetState::On);
}

} // namespace

ModemLine::ModemLine(SuperCommander& commander)
    : commander_(commander)
    , telnet_(qobject_cast<TelnetCommander*>(&commander) != nullptr)
{
}

QByteArray ModemLine::escapeTelnet(const QByteArray& bytes, bool binary)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 64 + 8);
    for (const char c : bytes) {
        out.append(c);
        // The bytes FF 0D 41 leave as FF FF 0D 00 41, or as FF FF 0D 41 when this end sends
        // binary; FF is doubled either way.
        if (uchar(c) == Telnet::IAC)
            out.append(c);
        else if (c == '\r' && !binary)
            out.append('\0');
    }
    return out;
}

void ModemLine::write(const QByteArray& bytes) const
{
    TermTransport* transport = commander_.transport();
    if (!transport || bytes.isEmpty())
        return;
    if (telnet_)
        transport->write(escapeTelnet(bytes, modemLineSendsBinary(commander_)), &commander_, commander_.channel());
    else
        transport->write(bytes, &commander_, commander_.channel());
}

QByteArray ModemLine::unframe(const QByteArray& bytes)
{
    if (!telnet_)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const int byte = uchar(c);
        // Four FF bytes in a row must give two: the first is kept, the second dropped, and the
        // reset lets the third be kept again.
        if ((byte == 0 && previous_ == '\r') || (byte == Telnet::IAC && previous_ == Telnet::IAC)) {
            // The pair is one byte: the next one starts afresh.
            previous_ = -1;
            continue;
        }
        out.append(c);
        previous_ = byte;
    }
    return out;
}

bool ModemLine::carriesDownload(bool zmodem, QString* why) const
{
    // A local shell's pseudo-terminal rewrites line ends and control bytes
    // on their way out; a Telnet host's framing of an external sender is
    // not undone byte-exactly.
    const bool shell = qobject_cast<ShellCommander*>(&commander_) != nullptr;
    // A local shell refuses every protocol, Telnet only ZMODEM. The reason is written only on
    // refusal, and the caller may pass null for it.
    if (!shell && !(telnet_ && zmodem))
        return true;
    if (why) {
        *why = QCoreApplication::translate("Modem",
            "%1 download is not possible in this session: its connection cannot carry binary data unchanged.")
                   .arg(zmodem ? QStringLiteral("ZMODEM") : QStringLiteral("XMODEM/YMODEM"));
    }
    return false;
}
