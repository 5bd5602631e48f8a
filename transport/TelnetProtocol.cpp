#include "transport/TelnetProtocol.h"

#include "transport/TelnetOptions.h"

void TelnetProtocol::feed(const QByteArray& bytes, const Sink& sink)
{
    const char* p = bytes.constData();
    const int64_t size = bytes.size();
    // Where the current run of data bytes began; meaningful in Data only.
    int64_t runStart = 0;
    auto backToData = [&](int64_t dataFrom) {
        state_ = Data;
        runStart = dataFrom;
    };
    auto finishSub = [&] {
        if (!sub_.isEmpty() && sink.subOption)
            sink.subOption(uchar(sub_[0]), sub_.mid(1));
        sub_.clear();
    };
    for (int64_t i = 0; i < size; ++i) {
        const unsigned char b = uchar(p[i]);
        switch (state_) {
        case Data:
            if (b == Telnet::IAC) {
                if (i > runStart && sink.data)
                    sink.data(p + runStart, i - runStart);
                state_ = Iac;
            }
            break;
        case Iac:
            if (b == Telnet::IAC) {
                // A doubled 255 is one data byte, which starts the next run.
                backToData(i);
            } else if (b >= Telnet::WILL) {
                command_ = b;
                state_ = Option;
            } else if (b == Telnet::SB) {
                sub_.clear();
                state_ = Sub;
            } else {
                if (sink.command)
                    sink.command(b);
                backToData(i + 1);
            }
            break;
        case Option:
            if (sink.option)
                sink.option(command_, b);
            backToData(i + 1);
            break;
        case Sub:
            if (b == Telnet::IAC) {
                state_ = SubIac;
            } else if (sub_.size() >= maxSubOption) {
                sub_.clear();
                backToData(i);
            } else {
                sub_.append(char(b));
            }
            break;
        case SubIac:
            if (b == Telnet::IAC) {
                sub_.append(char(b));
                state_ = Sub;
            } else if (b == Telnet::SE) {
                finishSub();
                backToData(i + 1);
            } else {
                // IAC and a command inside a sub-negotiation: the host left out
                // its IAC SE. The sub-negotiation ends here and the command counts.
                finishSub();
                state_ = Iac;
                --i;
            }
            break;
        }
    }
    if (state_ == Data && size > runStart && sink.data)
        sink.data(p + runStart, size - runStart);
}
