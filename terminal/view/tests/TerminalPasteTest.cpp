/*
 * Checks which pastes go straight to the shell, which ask first, and what is finally sent. Each
 * test opens a real shell, optionally switches a terminal mode on, and then compares the raw bytes
 * sent with the text the view reports as written. The paste dialog's answer is scripted through
 * the fixture's choice, which declines until a test sets its result to 1.
 */
#include "TermViewFixture.h"

#include "app/SuperApplication.h"

namespace test_TerminalPasteTest {

class TerminalPasteTest : public TermViewFixture {
protected:
    TerminalWidget* openShell(const QString& modes = QString())
    {
        TerminalWidget* view = newWidget();
        if (!openAndWait(view, addShellSession()))
            return nullptr;
        if (!modes.isEmpty()) {
            // The quotes in mo''des vanish when the shell runs the command, so the awaited "modes"
            // matches its output and not the echoed command line.
            view->write(QStringLiteral("printf '%1'; echo mo''des\r").arg(modes));
            if (!waitForText(view, QStringLiteral("modes\n")))
                return nullptr;
        }
        // Connected last, so the set-up command above is not recorded as part of a paste.
        QObject::connect(view, &TerminalWidget::writeRemote, [this](const QByteArray& bytes) { sent_ += bytes; });
        QObject::connect(view, &TerminalWidget::textWritten, [this](const QString& text) { written_ << text; });
        return view;
    }

    QByteArray sent_;
    QStringList written_;
};

TEST_F(TerminalPasteTest, PeerOneLineGoesAtOnceSeveralLinesAskFirst)
{
    TerminalWidget* view = openShell();
    ASSERT_NE(view, nullptr);
    view->paste(QStringLiteral("echo one\n"));
    // The line feed goes out as a carriage return, and one at the end does not make the text
    // several lines.
    EXPECT_EQ(sent_, QByteArray("echo one\r"));
    EXPECT_TRUE(pasteAsked_.isEmpty());
    EXPECT_EQ(view->keyMode(), Tovik::RemoteMode);

    // Declined: nothing goes out, nothing is reported.
    sent_.clear();
    written_.clear();
    view->paste(QStringLiteral("echo a\necho b"));
    EXPECT_EQ(pasteAsked_.size(), 1);
    EXPECT_TRUE(sent_.isEmpty());
    EXPECT_TRUE(written_.isEmpty());

    // Accepted with its conversions: tabs and line ends.
    pasteChoice_.result = 1;
    pasteChoice_.convertTabs = true;
    pasteChoice_.tabWidth = 4;
    view->paste(QStringLiteral("echo\ta\r\necho b"));
    // The tab becomes four blanks, and the CR LF pair a single carriage return.
    EXPECT_EQ(sent_, QByteArray("echo    a\recho b"));
    EXPECT_EQ(written_, QStringList{QStringLiteral("echo    a\recho b")});

    // A single line with a control character asks too.
    sent_.clear();
    pasteChoice_ = TerminalServices::PasteChoice();
    view->paste(QStringLiteral("true\x03"));
    // The list is never cleared: one declined paste, one accepted, and this one.
    EXPECT_EQ(pasteAsked_.size(), 3);
    EXPECT_TRUE(sent_.isEmpty());

    // An empty paste sends nothing at all.
    view->paste(QString());
    EXPECT_TRUE(sent_.isEmpty());
}

TEST_F(TerminalPasteTest, PeerTheAlternateScreenAsksTooUnlessTurnedOff)
{
    TerminalWidget* view = openShell(QStringLiteral("\\033[?1049h"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->boundCommander()->isAltScreen());
    view->paste(QStringLiteral(": a\n: b\n"));
    EXPECT_EQ(pasteAsked_.size(), 1);
    EXPECT_TRUE(sent_.isEmpty());

    superApp()->setOption("terminal.altScreen.pasteDialog", false);
    view->paste(QStringLiteral(": a\n: b\n"));
    // Restored before the checks, because the option belongs to the application and not to this
    // view.
    superApp()->setOption("terminal.altScreen.pasteDialog", true);
    EXPECT_EQ(pasteAsked_.size(), 1);
    EXPECT_EQ(sent_, QByteArray(": a\r: b\r"));
    view->write(QStringLiteral("printf '\\033[?1049l'\r"));
}

TEST_F(TerminalPasteTest, PeerABracketedPasteCannotEndItsOwnBracket)
{
    TerminalWidget* view = openShell(QStringLiteral("\\033[?2004h"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->boundCommander()->bracketedPasteMode());
    pasteChoice_.result = 1;
    view->paste(QStringLiteral("echo safe\x1b[201~\r: later\r"));
    EXPECT_EQ(pasteAsked_.size(), 1);
    // The pasted end marker loses its escape byte and stays as plain "[201~", so the last marker
    // is the only one that closes the bracket. The reported text below has no brackets around it.
    EXPECT_EQ(sent_, QByteArray("\x1b[200~echo safe[201~\r: later\r\x1b[201~"));
    EXPECT_EQ(written_, QStringList{QStringLiteral("echo safe[201~\r: later\r")});
    view->write(QStringLiteral("printf '\\033[?2004l'\r"));
}

} // namespace test_TerminalPasteTest
