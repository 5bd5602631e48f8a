/*
 * Decodes a client's greeting and then its CONNECT request, and builds the protocol answers. parse
 * picks the reader by state_, which moves on only when a whole valid message was seen or when fail
 * ends the conversation. An incomplete message yields a default Step, so the caller offers the
 * same bytes again with more behind them. An accepted request gets no reply here, because success
 * is known only once the destination has been tried.
 */
#include "transport/Socks5ServerParser.h"

#include <QHostAddress>
#include <QtEndian>

namespace {

constexpr char socksVersion = 5;
constexpr char noAuthentication = 0;
constexpr char noAcceptableMethod = char(0xFF);
constexpr char cmdConnect = 1;
constexpr char atypIpv4 = 1;
constexpr char atypDomain = 3;
constexpr char atypIpv6 = 4;
constexpr char repGeneralFailure = 1;
constexpr char repCommandNotSupported = 7;
constexpr char repAddressTypeNotSupported = 8;

// The cast to quint8 matters where char is signed: a length byte of 200 would otherwise be read as
// -56.
quint8 byteAt(const QByteArray& bytes, int64_t index)
{
    return static_cast<quint8>(bytes.at(static_cast<int>(index)));
}

} // namespace

QByteArray Socks5ServerParser::successReply()
{
    // BND.ADDR and BND.PORT carry nothing a CONNECT client uses: 0.0.0.0:0.
    return QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
}

QByteArray Socks5ServerParser::failureReply(char rep)
{
    // Both answers share one layout with the code in byte 1, so rep 7 gives 05 07 00 01 and six
    // zero bytes.
    QByteArray reply = successReply();
    reply[1] = rep;
    return reply;
}

Socks5ServerParser::Step Socks5ServerParser::parse(const QByteArray& input)
{
    switch (state_) {
    case State::AwaitingGreeting:
        return parseGreeting(input);
    case State::AwaitingRequest:
        return parseRequest(input);
    // Nothing is consumed in the two end states: bytes behind a request belong to the forwarded
    // connection.
    case State::Requested:
    case State::Failed:
        break;
    }
    return Step();
}

Socks5ServerParser::Step Socks5ServerParser::fail(const QString& error, const QByteArray& reply)
{
    // consumed stays 0, so the faulty bytes are left with the caller unless the reader sets it
    // afterwards.
    state_ = State::Failed;
    Step step;
    step.reply = reply;
    step.error = error;
    step.close = true;
    return step;
}

Socks5ServerParser::Step Socks5ServerParser::parseGreeting(const QByteArray& input)
{
    if (input.isEmpty())
        return Step();
    // A client speaking another version gets the refusal it understands
    // best, instead of a silence it would wait on for ever.
    if (input.at(0) != socksVersion)
        return fail(QStringLiteral("SOCKS 5 handshake request is invalid."),
            QByteArray(1, socksVersion) + noAcceptableMethod);
    if (input.size() < 2)
        return Step();
    const int64_t methods = byteAt(input, 1);
    if (methods == 0)
        return fail(QStringLiteral("SOCKS 5 handshake request is invalid."),
            QByteArray(1, socksVersion) + noAcceptableMethod);
    // Version, count, then one byte per method: 05 02 00 02 has methods = 2 and is 4 bytes long.
    const int64_t length = 2 + methods;
    if (input.size() < length)
        return Step();
    bool acceptable = false;
    for (int64_t i = 2; i < length; ++i)
        acceptable = acceptable || input.at(static_cast<int>(i)) == noAuthentication;
    if (!acceptable) {
        // This greeting is well formed and merely offers no usable method, so the error text stays
        // empty: the client gets 05 FF and is closed without a reported error.
        Step step = fail(QString(), QByteArray(1, socksVersion) + noAcceptableMethod);
        step.consumed = length;
        return step;
    }
    state_ = State::AwaitingRequest;
    Step step;
    step.consumed = length;
    step.reply = QByteArray(1, socksVersion) + noAuthentication;
    return step;
}

Socks5ServerParser::Step Socks5ServerParser::parseRequest(const QByteArray& input)
{
    if (input.size() < 4)
        return Step();
    if (input.at(0) != socksVersion)
        return fail(QStringLiteral("SOCKS 5 request is invalid."), failureReply(repGeneralFailure));
    if (input.at(1) != cmdConnect)
        return fail(QStringLiteral("SOCKS 5 request is invalid."), failureReply(repCommandNotSupported));
    const char atyp = input.at(3);
    int64_t addressLength = 0;
    int64_t addressStart = 4;
    if (atyp == atypIpv4) {
        addressLength = 4;
    } else if (atyp == atypIpv6) {
        addressLength = 16;
    } else if (atyp == atypDomain) {
        // A name brings its own length byte at index 4, needed before the total can be worked out.
        if (input.size() < 5)
            return Step();
        addressLength = byteAt(input, 4);
        addressStart = 5;
        if (addressLength == 0)
            return fail(QStringLiteral("SOCKS 5 address length is invalid."), failureReply(repGeneralFailure));
    } else {
        return fail(QStringLiteral("SOCKS 5 request is invalid."), failureReply(repAddressTypeNotSupported));
    }
    // The 2 is the port. An IPv4 request takes 4 + 4 + 2 = 10 bytes, a name of 11 bytes 5 + 11 + 2
    // = 18.
    const int64_t length = addressStart + addressLength + 2;
    if (input.size() < length)
        return Step();

    const QByteArray address = input.mid(static_cast<int>(addressStart), static_cast<int>(addressLength));
    if (atyp == atypIpv4) {
        host_ = QHostAddress(qFromBigEndian<quint32>(address.constData())).toString();
    } else if (atyp == atypIpv6) {
        host_ = QHostAddress(reinterpret_cast<const quint8*>(address.constData())).toString();
    } else {
        // The name goes on as text, and on to the server as a C string: one
        // that would not come out as the same bytes (cut at a NUL, or bytes
        // that are no UTF-8 replaced) leads somewhere the client never named.
        const QString name = QString::fromUtf8(address);
        if (address.contains('\0') || name.toUtf8() != address)
            return fail(QStringLiteral("SOCKS 5 destination name is invalid."), failureReply(repGeneralFailure));
        host_ = name;
    }
    const int64_t portAt = addressStart + addressLength;
    // High byte first: 01 BB gives 1 * 256 + 187 = 443.
    port_ = static_cast<quint16>((byteAt(input, portAt) << 8) | byteAt(input, portAt + 1));
    state_ = State::Requested;
    Step step;
    step.consumed = length;
    return step;
}
