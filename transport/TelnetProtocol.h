#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

// Splits the bytes a Telnet host sends into terminal data and protocol
// events. Knows nothing of the terminal or of negotiation: it only frames.
// Its state carries over from one read to the next, so a sequence cut by a
// read (IAC at the end, IAC WILL without its option, a sub-negotiation in
// pieces) is finished by the next one.
class TelnetProtocol {
public:
    struct Sink {
        // A run of data bytes: a doubled 255 arrives as one 255.
        std::function<void(const char* data, int64_t size)> data;
        // IAC WILL/WONT/DO/DONT option.
        std::function<void(unsigned char command, unsigned char option)> option;
        // IAC SB option payload IAC SE, with doubled 255s in the payload undoubled.
        std::function<void(unsigned char option, const QByteArray& payload)> subOption;
        // Any other command (NOP, GA, DM, ...); may be left empty.
        std::function<void(unsigned char command)> command;
    };

    // A sub-negotiation longer than this is taken for a host that never sends
    // its IAC SE: it is dropped and what follows is data again, so the session
    // does not go silent for good.
    static constexpr int maxSubOption = 4096;

    void feed(const QByteArray& bytes, const Sink& sink);
    // True while a sequence waits for more bytes.
    bool inSequence() const { return state_ != Data; }

private:
    enum State { Data, Iac, Option, Sub, SubIac };

    State state_ = Data;
    unsigned char command_ = 0;
    QByteArray sub_;
};
