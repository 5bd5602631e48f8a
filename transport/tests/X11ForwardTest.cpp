// X11 forwarding's pieces: where a display lives, xauth's listing, and the
// swap of the remote side's fake cookie for the real one.
#include "transport/X11AuthRewriter.h"
#include "transport/X11Display.h"

#include <gtest/gtest.h>

namespace test_X11ForwardTest {

// The host column shows how the parser reports a local display: both ":0" and "unix:3" come out
// with an empty host and as a unix socket, while a named or numeric host means TCP. A screen
// suffix does not touch the number, so "localhost:10.0" gives 10.
TEST(X11Display, ParsesDisplayNames)
{
    const struct {
        const char* text;
        bool valid;
        bool unixSocket;
        const char* host;
        int number;
    } cases[] = {
        {":0", true, true, "", 0},
        {":0.0", true, true, "", 0},
        {"unix:3", true, true, "", 3},
        {"localhost:10.0", true, false, "localhost", 10},
        {"192.0.2.7:1", true, false, "192.0.2.7", 1},
        {"", false, false, "", 0},
        {"nodisplay", false, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const X11Display d = X11Display::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(d.isValid(), c.valid);
        // For a refused text the other columns are only fillers, so nothing beyond isValid() is
        // promised.
        if (!c.valid)
            continue;
        EXPECT_EQ(d.isUnixSocket(), c.unixSocket);
        EXPECT_EQ(d.host(), QString::fromLatin1(c.host));
        EXPECT_EQ(d.number(), c.number);
    }
    // The TCP port is 6000 plus the display number, so display 1 gives 6001.
    EXPECT_EQ(X11Display::parse(QStringLiteral("host:1")).tcpPort(), 6001);
    EXPECT_EQ(X11Display::parse(QStringLiteral(":7")).socketPath(), QStringLiteral("/tmp/.X11-unix/X7"));
}

TEST(X11Display, TakesTheMagicCookieFromXauthListing)
{
    // The first line carries another protocol for the same display, so the parser has to choose by
    // protocol name and not by position. The hex text is decoded: eight digits become four bytes.
    const X11Display::Cookie cookie = X11Display::parseXauthList(
        "box/unix:5  XDM-AUTHORIZATION-1  00ff\nbox/unix:5  MIT-MAGIC-COOKIE-1  0a0b0c0d\n");
    EXPECT_EQ(cookie.name, QByteArray("MIT-MAGIC-COOKIE-1"));
    EXPECT_EQ(cookie.data, QByteArray("\x0a\x0b\x0c\x0d", 4));
    EXPECT_TRUE(X11Display::parseXauthList("").name.isEmpty());
}

namespace {

// Builds the setup message an X11 client sends first: a 12-byte head, then name and data, each
// padded to a multiple of four. With the 18-byte name and a 16-byte cookie that is 12 + 20 + 16 =
// 48 bytes.
QByteArray setup(char order, const QByteArray& name, const QByteArray& data)
{
    // 11 becomes 00 0b for 'B' and 0b 00 for 'l'.
    auto card16 = [order](int v) {
        return order == 'B' ? QByteArray(1, char(v >> 8)) + char(v & 0xff) : QByteArray(1, char(v & 0xff)) + char(v >> 8);
    };
    QByteArray bytes(1, order);
    bytes += '\0' + card16(11) + card16(0) + card16(name.size()) + card16(data.size()) + QByteArray(2, '\0');
    // The length fields above hold the unpadded sizes. The outer modulo turns a pad of 4 into 0:
    // 18 bytes get 2 zeros, 16 get none.
    bytes += name + QByteArray((4 - name.size() % 4) % 4, '\0');
    bytes += data + QByteArray((4 - data.size() % 4) % 4, '\0');
    return bytes;
}

} // namespace

TEST(X11AuthRewriter, SwapsTheFakeCookieForTheRealOneAndRefusesOthers)
{
    const QByteArray fake(16, '\x11');
    const QByteArray real(16, '\x22');
    const QByteArray magic = "MIT-MAGIC-COOKIE-1";
    for (char order : {'B', 'l'}) {
        SCOPED_TRACE(order);
        // Fed in pieces, with the client's first request right behind.
        X11AuthRewriter rewriter(fake, magic, real);
        // 51 bytes in steps of 5 split the head, the name and the cookie, and one piece holds the
        // cookie's end together with "RE".
        const QByteArray sent = setup(order, magic, fake) + "REQ";
        QByteArray out;
        for (int i = 0; i < sent.size(); i += 5)
            out += rewriter.feed(sent.mid(i, 5));
        EXPECT_FALSE(rewriter.failed());
        EXPECT_EQ(out, setup(order, magic, real) + "REQ");
        // Once the setup is through, later bytes pass unchanged.
        EXPECT_EQ(rewriter.feed("more"), QByteArray("more"));

        // With no real cookie the setup goes out with both lengths zero, so the 48 bytes shrink to
        // 12.
        X11AuthRewriter noAuth(fake, QByteArray(), QByteArray());
        EXPECT_EQ(noAuth.feed(setup(order, magic, fake)), setup(order, QByteArray(), QByteArray()));
    }
    const struct {
        const char* what;
        QByteArray fakeKnown;
        QByteArray sent;
    } refused[] = {
        {"wrong cookie", fake, setup('l', magic, real)},
        {"no cookie", fake, setup('l', QByteArray(), QByteArray())},
        {"fake unknown", QByteArray(), setup('l', magic, fake)},
        {"not X11", fake, QByteArray("GET / HTTP/1.1\r\n\r\n")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        X11AuthRewriter rewriter(c.fakeKnown, magic, real);
        // A refusal lets nothing out, not even the head that came before the bad cookie.
        EXPECT_TRUE(rewriter.feed(c.sent).isEmpty());
        EXPECT_TRUE(rewriter.failed());
    }
}

} // namespace test_X11ForwardTest
