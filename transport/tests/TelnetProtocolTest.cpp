/*
 * Checks the framing of TelnetProtocol by itself: which data, options, sub-options and commands
 * come out of raw wire bytes. The sink's callbacks write each event down as text, so a single
 * string comparison covers both values and order. Cutting the same bytes at each position shows
 * that state kept between feeds gives the same events as one whole feed.
 */
#include "transport/TelnetProtocol.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Feeds the wire bytes cut at every position (and whole) and returns the
// events as text: data runs joined, then commands in order.
QString framed(const QByteArray& wire, int cut)
{
    TelnetProtocol protocol;
    QByteArray data;
    QStringList events;
    TelnetProtocol::Sink sink;
    sink.data = [&](const char* p, int64_t n) { data.append(p, int(n)); };
    sink.option = [&](unsigned char c, unsigned char o) {
        // Noting the data seen so far proves the order: "after 61" means that the a before the
        // option was delivered first and the b was not yet.
        events << QString("opt %1 %2 after %3").arg(c).arg(o).arg(QString::fromLatin1(data.toHex()));
    };
    sink.subOption = [&](unsigned char o, const QByteArray& payload) {
        events << QString("sub %1 %2 after %3").arg(o).arg(QString::fromLatin1(payload.toHex())).arg(
            QString::fromLatin1(data.toHex()));
    };
    sink.command = [&](unsigned char c) { events << QString("cmd %1").arg(c); };
    // A negative cut stands for one feed of the whole wire.
    if (cut < 0) {
        protocol.feed(wire, sink);
    } else {
        protocol.feed(wire.left(cut), sink);
        protocol.feed(wire.mid(cut), sink);
    }
    events << "data " + QString::fromLatin1(data.toHex());
    return events.join("; ");
}

} // namespace

TEST(TelnetProtocol, FramesTheSameWhereverAReadEnds)
{
    struct Case {
        const char* name;
        QByteArray wire;
        const char* expected;
    };
    // The explicit lengths keep zero bytes, as in the NAWS case. There 00 ff ff ff f0 gives the
    // payload 00ff: the first two ff are one data byte, and the third begins the IAC SE that ends
    // it.
    const Case cases[] = {
        {"plain", "ab", "data 6162"},
        {"doubled 255 is one data byte", QByteArray("a\xff\xff" "b", 4), "data 61ff62"},
        {"option between data", QByteArray("a\xff\xfb\x05" "b", 5), "opt 251 5 after 61; data 6162"},
        {"sub-negotiation with a doubled 255",
            QByteArray("\xff\xfa\x1f\x00\xff\xff\xff\xf0z", 9), "sub 31 00ff after ; data 7a"},
        {"sub-negotiation without IAC SE ends at the next command",
            QByteArray("\xff\xfa\x18\x01\xff\xfd\x01x", 8), "sub 24 01 after ; opt 253 1 after ; data 78"},
        {"keep-alive NOP is no data", QByteArray("a\xff\xf1" "b", 4), "cmd 241; data 6162"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int cut = -1; cut <= c.wire.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_EQ(framed(c.wire, cut).toStdString(), c.expected);
        }
    }
}

TEST(TelnetProtocol, ASubNegotiationThatNeverEndsIsDroppedAndDataFlowsAgain)
{
    TelnetProtocol protocol;
    QByteArray data;
    int subs = 0;
    TelnetProtocol::Sink sink;
    sink.data = [&](const char* p, int64_t n) { data.append(p, int(n)); };
    sink.subOption = [&](unsigned char, const QByteArray&) { ++subs; };
    // One byte short of the limit the sequence is still open. The next feed crosses it: the
    // collected bytes are dropped without a subOption event, and hello comes out whole as data.
    protocol.feed(QByteArray("\xff\xfa\x18", 3) + QByteArray(TelnetProtocol::maxSubOption - 1, 'x'), sink);
    EXPECT_TRUE(protocol.inSequence());
    protocol.feed("hello", sink);
    EXPECT_FALSE(protocol.inSequence());
    EXPECT_EQ(subs, 0);
    EXPECT_EQ(data, "hello");
}
