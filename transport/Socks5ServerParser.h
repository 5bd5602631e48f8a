#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The server side of one SOCKS 5 conversation (no authentication, CONNECT
// only), as a pure state machine over the bytes the client has sent so far.
// It never touches a socket: the caller peeks at what is waiting, offers it to
// parse(), and then takes exactly `consumed` bytes off the socket and writes
// `reply`. Bytes past the message stay where they are, so a message split over
// several reads waits for its rest and data sent right after a message is kept
// for whoever reads the connection next.
class Socks5ServerParser {
public:
    enum class State { AwaitingGreeting, AwaitingRequest, Requested, Failed };

    struct Step {
        int64_t consumed = 0; // bytes of the input that made up the message
        QByteArray reply;     // to be written to the client now (may be empty)
        QString error;        // set when the conversation failed
        bool close = false;   // the connection is to be closed after the reply
    };

    State state() const { return state_; }
    // Valid once the state is Requested.
    const QString& host() const { return host_; }
    quint16 port() const { return port_; }

    // Reads one message from the start of input when it is complete; with an
    // incomplete message consumes nothing and answers nothing.
    Step parse(const QByteArray& input);

    // The answers to a CONNECT once the caller knows whether the destination
    // could be reached. rep is the RFC 1928 reply code (1 general failure,
    // 5 connection refused, ...).
    static QByteArray successReply();
    static QByteArray failureReply(char rep);

    // Longest message a client may send: a request with a 255-byte name.
    static constexpr int64_t maxMessage = 4 + 1 + 255 + 2;

private:
    Step parseGreeting(const QByteArray& input);
    Step parseRequest(const QByteArray& input);
    Step fail(const QString& error, const QByteArray& reply);

    State state_ = State::AwaitingGreeting;
    QString host_;
    quint16 port_ = 0;
};
