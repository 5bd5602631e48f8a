// Window and colour operations: sizes, reports, title stacks, colours, the
// cursor style, keyboard lights and host notifications.
#include "TermFixture.h"

#include "app/Tovik.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace test_WindowTest {

TEST(Window, SizeRequests)
{
    TermFixture t(24, 80);
    QSignalSpy sized(t.commander.get(), &SuperCommander::windowSizeChanged);
    t.host.setOption("window.autoAdjustRowsAndColumns", true);
    // The alternate screen is entered and left once before the resize, so that the request, made
    // on the main screen, can be seen to reach both. The parameters are rows first, then columns.
    t.feed("\x1b[?1049h\x1b[?1049l\x1b[8;40;100t");
    EXPECT_EQ(t.core().mainScreen().rows(), 40);
    EXPECT_EQ(t.core().alternateScreen()->columns(), 100);
    ASSERT_FALSE(sized.isEmpty());
    EXPECT_EQ(sized.last().at(0).toInt(), 40);
    EXPECT_EQ(sized.last().at(1).toInt(), 100);
    EXPECT_EQ(t.ask("\x1b[18t"), "\x1b[8;40;100t");
    // Without automatic adjustment, a size once applied stays.
    t.host.setOption("window.autoAdjustRowsAndColumns", false);
    // With the option off, neither the request for 30 by 90 nor the one for 25 lines may change
    // the 40 rows.
    t.feed("\x1b[8;30;90t\x1b[25t");
    EXPECT_EQ(t.screen().rows(), 40);
    // DECSLPP takes only the page sizes of the terminals; DECSNLS resizes the
    // active screen alone, without telling the view.
    t.host.setOption("window.autoAdjustRowsAndColumns", true);
    // 30 is not among the page sizes taken and leaves 40 rows; 25 is, and applies.
    t.feed("\x1b[30t");
    EXPECT_EQ(t.screen().rows(), 40);
    t.feed("\x1b[25t");
    EXPECT_EQ(t.screen().rows(), 25);
    // The resizes above were signalled; clearing the spy leaves only what the next request might
    // send.
    sized.clear();
    t.feed("\x1b[10*|");
    EXPECT_EQ(t.screen().rows(), 10);
    EXPECT_TRUE(sized.isEmpty());
}

TEST(Window, ShrinkingKeepsTheCursorRowOnScreen)
{
    TermFixture t(30, 20);
    t.host.setOption("window.autoAdjustRowsAndColumns", true);
    // The text is in row index 28 of 30. Going to 24 rows takes six away: the empty one below the
    // cursor and five at the top, which puts the text at index 23, the last row.
    t.feed("\x1b[29;1Hbottom");
    t.commander->setWindowSize(24, 20);
    EXPECT_EQ(t.row(23), "bottom");
}

TEST(Window, WindowOperationsStayVirtual)
{
    TermFixture t(24, 80);
    QSignalSpy state(t.commander.get(), &SuperCommander::setWindowState);
    QSignalSpy moved(t.commander.get(), &SuperCommander::moveWindow);
    // Maximise, full screen, raise, iconify and move to 100;200. None of it may reach the view
    // through the two spied signals, yet the reports below answer as if it had happened: state 2
    // for iconified, and the position as it was given.
    t.feed("\x1b[9;1t\x1b[10;1t\x1b[5t\x1b[2t\x1b[3;100;200t");
    EXPECT_EQ(t.ask("\x1b[11t"), "\x1b[2t");
    EXPECT_EQ(t.ask("\x1b[13t"), "\x1b[3;100;200t");
    EXPECT_EQ(t.ask("\x1b[1t\x1b[11t"), "\x1b[1t");
    EXPECT_TRUE(state.isEmpty());
    EXPECT_TRUE(moved.isEmpty());
    // The size in pixels is answered with zeroes here, not left without a reply.
    EXPECT_EQ(t.ask("\x1b[14t"), "\x1b[4;0;0t");
    // Malformed requests end in a notice.
    RecordingLog& log = t.log();
    t.feed("\x1b[9t\x1b[4;1;1t");
    // The notice repeats the parameters as they came, joined by semicolons.
    EXPECT_TRUE(log.has("[NOT SUPPORTED] XTerm Set Window Attributes 9"));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] XTerm Set Window Attributes 4;1;1"));
}

TEST(Window, TitlesAndTheirStacks)
{
    TermFixture t(4, 20);
    QSignalSpy titles(t.commander.get(), &SuperCommander::windowTitleChanged);
    t.feed("\x1b]0;first\x07");
    EXPECT_EQ(t.commander->windowTitle(), "first");
    EXPECT_EQ(t.commander->windowIcon(), "first");
    // OSC 0 sets title and icon name together but announces the title once.
    EXPECT_EQ(titles.size(), 1);
    // Titles are never reported back.
    EXPECT_EQ(t.ask("\x1b[21t"), "\x1b]l\x1b\\");
    EXPECT_EQ(t.ask("\x1b[20t"), "\x1b]L\x1b\\");
    // 22;0 saves title and icon name. OSC 2 and OSC 1 then change one each, so that 23;0 has two
    // different values to bring back.
    t.feed("\x1b[22;0t\x1b]2;second\x1b\\\x1b]1;icon\x07");
    EXPECT_EQ(t.commander->windowTitle(), "second");
    t.feed("\x1b[23;0t");
    EXPECT_EQ(t.commander->windowTitle(), "first");
    EXPECT_EQ(t.commander->windowIcon(), "first");
    // The stack is empty by now; one more pop must leave the title alone.
    t.feed("\x1b[23;2t");
    EXPECT_EQ(t.commander->windowTitle(), "first");
}

TEST(Window, Colours)
{
    // In the default cube, entry 196 is 16 + 36 * 5, full red. Entry 20 is 16 + 4, the fourth step
    // of blue: 55 + 4 * 40 = 215, or d7.
    struct Case {
        const char* name;
        QByteArray stream;
        // Empty where no answer may come. Components are scaled to eight bits: a single 8 becomes
        // 88, and 8000 becomes 32768 * 255 / 65535 = 127.5, cut to 7f.
        QByteArray reply;
    } cases[] = {
        {"set and query an entry", "\x1b]4;1;rgb:ff/00/00\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ff/00/00\x1b\\"},
        {"one digit per component", "\x1b]4;1;rgb:f/0/8\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ff/00/88\x1b\\"},
        {"four digits per component", "\x1b]4;2;rgb:ffff/8000/0000\x07\x1b]4;2;?\x07", "\x1b]4;2;rgb:ff/7f/00\x1b\\"},
        {"too many digits are refused", "\x1b]4;1;rgb:fffffffffffffffff/0/0\x07\x1b]4;1;?\x07", ""},
        {"a named colour", "\x1b]4;3;blue\x07\x1b]4;3;?\x07", "\x1b]4;3;rgb:00/00/ff\x1b\\"},
        {"the default cube", "\x1b]4;196;?\x07", "\x1b]4;196;rgb:ff/00/00\x1b\\"},
        {"theme entries are not answered", "\x1b]4;1;?\x07", ""},
        {"reset one entry", "\x1b]4;1;red\x07\x1b]104;1\x07\x1b]4;1;?\x07", ""},
        {"reset all", "\x1b]4;20;red\x07\x1b]104\x07\x1b]4;20;?\x07", "\x1b]4;20;rgb:00/00/d7\x1b\\"},
        {"foreground from the view", "\x1b]10;?\x07", "\x1b]10;rgb:ff/ff/ff\x1b\\"},
        {"no answer for 15", "\x1b]15;?\x07", ""},
        {"13 is black", "\x1b]13;?\x1b\\", "\x1b]13;rgb:00/00/00\x1b\\"},
    };
    for (const Case& c : cases) {
        // Each case gets its own terminal, so a colour set by one cannot answer the query of the
        // next.
        TermFixture t(4, 20);
        t.watcher.colors.insert("text.default/fg", Qt::white);
        EXPECT_EQ(t.ask(c.stream), c.reply) << c.name;
    }
    TermFixture t(4, 20);
    QSignalSpy caret(t.commander.get(), &SuperCommander::setCaretColor);
    t.feed("\x1b]12;#00ff00\x07\x1b]112\x07");
    ASSERT_EQ(caret.size(), 2);
    EXPECT_EQ(caret[0].at(0).value<QColor>(), QColor(0, 255, 0));
    // The reset is passed on as an invalid colour, not as some default one.
    EXPECT_FALSE(caret[1].at(0).value<QColor>().isValid());
}

TEST(Window, CursorStyleAndLights)
{
    TermFixture t(4, 20);
    QSignalSpy style(t.commander.get(), &SuperCommander::setCaretStyle);
    t.feed("\x1b[4 q\x1b[2 q\x1b[2 q\x1b[5 q");
    // Four requests make three signals, because the second "2 q" changes nothing. The first
    // argument tells whether the caret blinks, the second its shape.
    ASSERT_EQ(style.size(), 3);
    EXPECT_EQ(style[0].at(1).value<Tovik::CaretShape>(), Tovik::UnderlineCaret);
    EXPECT_FALSE(style[1].at(0).toBool());
    EXPECT_EQ(style[1].at(1).value<Tovik::CaretShape>(), Tovik::BlockCaret);
    EXPECT_TRUE(style[2].at(0).toBool());
    EXPECT_EQ(style[2].at(1).value<Tovik::CaretShape>(), Tovik::LineCaret);
    // A program on the alternate screen changes the caret there (vim's
    // blink mode); back on the main screen its own style is asked again.
    t.feed("\x1b[?1049h\x1b[?12h\x1b[?12l\x1b[?1049l\x1b[5 q");
    // Style 5 was also the last one asked for on the main screen. Dropping it as a repeat would
    // leave the steady caret that ?12l set on the alternate screen.
    EXPECT_TRUE(style.last().at(0).toBool());
    EXPECT_EQ(style.last().at(1).value<Tovik::CaretShape>(), Tovik::LineCaret);
    // The keyboard lights are the emulator's own.
    t.feed("\x1b[0;1q");
    EXPECT_EQ(t.core().leds(), int(Tovik::NumLock));
    t.feed("\x1b[2;3;21q");
    // The parameters of one request add up: 2 and 3 light two lamps, and 21 puts out the Num Lock
    // lit before.
    EXPECT_EQ(t.core().leds(), Tovik::Captial | Tovik::Scroll);
    t.feed("\x1b[q");
    EXPECT_EQ(t.core().leds(), 0);
}

TEST(Window, Notifications)
{
    TermFixture t(4, 20);
    QSignalSpy directory(t.commander.get(), &SuperCommander::remoteDirectoryNotified);
    QSignalSpy message(t.commander.get(), &SuperCommander::messageNotified);
    QSignalSpy transfer(t.commander.get(), &SuperCommander::transferBinary);
    t.feed("\x1b]7;file://host/tmp\x07");
    EXPECT_EQ(directory.takeFirst().at(0).toString(), "file://host/tmp");
    t.feed("\x1b]777;notify;Build;done\x07");
    // The message is held back for a while and not sent during the feed, hence the wait below.
    EXPECT_TRUE(message.isEmpty());
    ASSERT_TRUE(message.wait(6000));
    // The first two fields are joined into the title, the third is the text.
    EXPECT_EQ(message[0].at(0).toString(), "notify: Build");
    EXPECT_EQ(message[0].at(1).toString(), "done");
    // Two ZMODEM offers within a second make one prompt.
    t.feed("**\x18" "B00");
    // The literal is split after \x18 because B is a hex digit and would be read as part of the
    // escape.
    t.feed("**\x18" "B00");
    ASSERT_TRUE(transfer.wait(3000));
    // Waiting past the second makes sure that a late second prompt would have been counted.
    QTest::qWait(1100);
    EXPECT_EQ(transfer.size(), 1);
    EXPECT_EQ(transfer[0].at(1).value<Tovik::TransmitType>(), Tovik::Download);
}

TEST(Window, EveryShippedTerminalTypeNoticesAZmodemStart)
{
    // What sz and rz print first: "rz", then a hex header that offers files
    // (type 00) or asks for them (type 01).
    for (const QByteArray term : {"vt100", "vt220", "xterm"}) {
        for (const auto& offer : {std::make_pair(QByteArray("00"), Tovik::Download), std::make_pair(QByteArray("01"), Tovik::Upload)}) {
            TermFixture t(4, 20, term);
            QSignalSpy transfer(t.commander.get(), &SuperCommander::transferBinary);
            t.feed("rz\r**\x18" "B" + offer.first + "0000000000000\r\x8a\x11");
            // A download is signalled after a delay, an upload while the bytes are fed; that one
            // must be there without waiting.
            if (offer.second == Tovik::Download)
                ASSERT_TRUE(transfer.wait(3000)) << term.constData();
            ASSERT_EQ(transfer.size(), 1) << term.constData() << " " << offer.first.constData();
            EXPECT_EQ(transfer[0].at(0).value<Tovik::ModemType>(), Tovik::ZModem);
            EXPECT_EQ(transfer[0].at(1).value<Tovik::TransmitType>(), offer.second) << term.constData();
        }
    }
}

} // namespace test_WindowTest
