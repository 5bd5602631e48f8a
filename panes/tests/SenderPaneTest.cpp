/*
 * Runs the sender pane inside a terminal window and checks its tabs, its controls and the bytes it
 * sends. A test gets the pane from showPane, or from showPaneWritingTo when text has to reach a
 * real peer, which first opens a tab with a Tcp session to a local capture. One set of controls
 * serves the current tab, so a test adds a sender first and then sets its interval. Sending runs
 * on the event loop, so results are awaited rather than read at once.
 */
#include "PanesFixture.h"
#include "SocatCapture.h"

#include "panes/SenderPane.h"
#include "panes/SenderTextFeed.h"
#include "text/widgets/TextEdit.h"
#include "widgets/ListWidget.h"
#include "widgets/TabGroup.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>

namespace test_SenderPaneTest {

class SenderPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        // The name given here is the one showPane passes to setPaneVisible and findPane, so the
        // strings must stay the same.
        KitClasses::registerPane<SenderPane>(QStringLiteral("SenderPane"), {QStringLiteral("TerminalWindow")});
    }

    // Returns null when the window has no pane of that name or it is of another type. A pending
    // load is run here at once, and one turn of the event loop follows, so callers see a filled
    // pane.
    SenderPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("SenderPane"), true);
        auto* pane = qobject_cast<SenderPane*>(terminal_->findPane(QStringLiteral("SenderPane")));
        if (pane)
            pane->loadIfPending();
        QCoreApplication::processEvents();
        return pane;
    }

    // The type and the object name must both match, or the result is null, and the callers use it
    // unchecked.
    template <class T>
    static T* control(SenderPane* pane, const char* name)
    {
        return pane->findChild<T*>(QLatin1String(name));
    }

    // A TCP session to the capture in a tab that can write, and the pane;
    // null when either does not come.
    SenderPane* showPaneWritingTo(const SocatCapture& capture)
    {
        const QString uuid = addShellSession([&](Json::Value& session) {
            session["session.protocol"] = "Tcp";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(capture.port);
        });
        TerminalView* view = openTab(uuid);
        // Without a view that can write, a started sender would have nowhere to put its text, so
        // the connection is awaited for up to a minute.
        if (!view || !TestSupport::waitUntil([view] { return view->canWrite(); }, 60000))
            return nullptr;
        return showPane();
    }
};

TEST_F(SenderPaneTest, SendersAreNamedOnceAndTheTabRowShowsFromTwo)
{
    SenderPane* pane = showPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->senderCount(), 1);
    EXPECT_FALSE(pane->tabs()->isVisible());
    EXPECT_EQ(pane->addSender(QStringLiteral("x"), 2), QStringLiteral("1"));
    EXPECT_TRUE(pane->tabs()->isVisible());
    pane->removeSender(QStringLiteral("1"));
    EXPECT_FALSE(pane->tabs()->isVisible());
    // Name 1 is free again by now, yet the new sender gets 2: a name is not handed out twice.
    EXPECT_EQ(pane->addSender(), QStringLiteral("2"));
    pane->removeSender(QStringLiteral("0"));
    pane->removeSender(QStringLiteral("2")); // the last one stays
    EXPECT_EQ(pane->senderCount(), 1);
}

TEST_F(SenderPaneTest, UnitAndModeSwitchTheControlsAndTheJob)
{
    SenderPane* pane = showPane();
    ASSERT_TRUE(pane);
    auto* interval = control<QDoubleSpinBox>(pane, "IntervalSpinbox");
    control<QRadioButton>(pane, "CharRadio")->setChecked(true);
    EXPECT_EQ(interval->value(), 20);
    EXPECT_EQ(interval->minimum(), 20);
    EXPECT_EQ(interval->suffix(), QStringLiteral("ms"));
    QVariantMap job = pane->sender();
    EXPECT_EQ(job.value("mode").toInt(), 0);
    EXPECT_EQ(job.value("unit").toInt(), 0);

    control<QRadioButton>(pane, "LineRadio")->setChecked(true);
    EXPECT_EQ(interval->value(), 1);
    control<QRadioButton>(pane, "HexRadio")->setChecked(true);
    // Hex relabels the Line button as Block, which is why the controls are looked up by object
    // name and not by their text.
    EXPECT_EQ(control<QRadioButton>(pane, "LineRadio")->text(), QStringLiteral("&Block"));
    job = pane->sender();
    EXPECT_EQ(job.value("mode").toInt(), 1);
    EXPECT_EQ(job.value("unit").toInt(), 1);
    // The box shows the infinity sign in place of a number, so its text is compared and not its
    // value.
    EXPECT_EQ(control<QSpinBox>(pane, "CountSpinbox")->text(), QString(QChar(0x221E)));
}

TEST_F(SenderPaneTest, EachTabKeepsItsOwnSettings)
{
    SenderPane* pane = showPane();
    ASSERT_TRUE(pane);
    auto* interval = control<QDoubleSpinBox>(pane, "IntervalSpinbox");
    auto* targets = control<QComboBox>(pane, "TargetsComboBox");
    interval->setValue(2.5);
    targets->setCurrentIndex(SenderPane::eTargetSelected);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->sessionList()->isVisible());
    // The added sender becomes the current tab: the shared controls now show its own interval of
    // 1, and the session list hides because its target is not the selected sessions.
    pane->addSender();
    QCoreApplication::processEvents();
    EXPECT_EQ(interval->value(), 1);
    EXPECT_FALSE(pane->sessionList()->isVisible());
    pane->tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(interval->value(), 2.5);
    EXPECT_EQ(targets->currentIndex(), int(SenderPane::eTargetSelected));
}

TEST_F(SenderPaneTest, PeerAStartedSenderWritesToTheCurrentSessionAndComesBackIdle)
{
    SocatCapture capture;
    ASSERT_TRUE(capture.started);
    SenderPane* pane = showPaneWritingTo(capture);
    ASSERT_TRUE(pane);
    // The text holds a backslash and a t, which go out as one tab, and a real line break, which
    // goes out as CR. With the CR added after the last line that makes 6 + 5 = 11 bytes.
    pane->addSender(QStringLiteral("ls\\t-l\nexit"), 1);
    control<QDoubleSpinBox>(pane, "IntervalSpinbox")->setValue(0.1);
    terminal_->activateView(0);
    QCoreApplication::processEvents();
    pane->startSender();
    EXPECT_TRUE(pane->isSending());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !pane->isSending(); }, 10000));
    // The sender can be idle before the capture has read its bytes, so their arrival is awaited
    // separately.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture.bytes.size() >= 11; }));
    EXPECT_EQ(capture.bytes, QByteArray("ls\t-l\rexit\r"));
    EXPECT_FALSE(pane->progressBar()->isVisible());
}

// A long text goes in slice by slice: no slice border may split a CR LF (an
// extra empty line) or a surrogate pair (a replacement character); a start
// asked for while it fills waits for the whole text, and a stop cancels it.
// Lines stay under what the terminal sends without asking.
TEST_F(SenderPaneTest, PeerALongTextStartedWhileItFillsGoesOutWhole)
{
    SocatCapture capture;
    ASSERT_TRUE(capture.started);
    SenderPane* pane = showPaneWritingTo(capture);
    ASSERT_TRUE(pane);
    const int slice = SenderTextFeed::kSliceChars;
    // Fills text up to exactly size characters. Full lines of 9000 letters and a line break are
    // added while one more still ends short of size; the last run of at most 9001 letters has no
    // break.
    const auto linesUpTo = [](QString& text, int size, QChar letter) {
        constexpr int kLine = 9000;
        while (text.size() + kLine + 1 < size)
            text += QString(kLine, letter) + QLatin1Char('\n');
        text += QString(size - text.size(), letter);
    };
    QString text;
    linesUpTo(text, slice - 1, QLatin1Char('a'));
    // The pair takes the places slice - 1 and slice, so a cut after exactly slice characters would
    // fall between its halves.
    text += QString::fromUcs4(U"\U0001F600") + QLatin1Char('\n');
    // The second slice starts after the pair.
    linesUpTo(text, 2 * slice, QLatin1Char('b'));
    // As the second slice starts at slice + 1, a plain cut would come at 2 * slice + 1, between
    // this CR and its LF.
    text += QStringLiteral("\r\nend");
    ASSERT_TRUE(text.at(slice - 1).isHighSurrogate() && text.at(2 * slice) == QLatin1Char('\r'));
    // CR LF has to become LF before LF becomes CR; the other way round each pair would give two
    // CRs, an extra empty line.
    const QByteArray once = QString(text + QLatin1Char('\n'))
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .replace(QLatin1Char('\n'), QLatin1Char('\r'))
                                .toUtf8();

    const QString name = pane->addSender(text, 1);
    auto* edit = qobject_cast<TextEdit*>(pane->tabs()->currentWidget());
    ASSERT_TRUE(edit);
    control<QDoubleSpinBox>(pane, "IntervalSpinbox")->setValue(0.1);
    terminal_->activateView(0);
    pane->startSender(name);
    EXPECT_TRUE(pane->isSending(name));
    pane->stopSender(name);
    EXPECT_FALSE(pane->isSending(name));
    // The editor is read-only while the text goes in, so this waits for the end of the fill, which
    // the stop must not have cut short.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !edit->isReadOnly(); }, 20000));
    EXPECT_TRUE(edit->subData(0, -1) == text.toUtf8());
    // That nothing is sent cannot be waited for, so the cancelled start is given some time to show
    // itself.
    TestSupport::spin(300);
    EXPECT_TRUE(capture.bytes.isEmpty());

    const QString second = pane->addSender(text, 1);
    control<QDoubleSpinBox>(pane, "IntervalSpinbox")->setValue(0.1);
    pane->startSender(second);
    EXPECT_TRUE(pane->isSending(second));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture.bytes.size() >= once.size() && !pane->isSending(second); },
                                       30000));
    EXPECT_TRUE(capture.bytes == once) << capture.bytes.size() << " bytes, " << once.size() << " wanted";
}

TEST_F(SenderPaneTest, PeerRemovingARunningSenderAsksFirst)
{
    SocatCapture capture;
    ASSERT_TRUE(capture.started);
    SenderPane* pane = showPaneWritingTo(capture);
    ASSERT_TRUE(pane);
    // With a count of 0 the sender is still running when its removal is asked for.
    const QString name = pane->addSender(QStringLiteral("y"), 0);
    QCoreApplication::processEvents();
    pane->startSender(name);
    ASSERT_TRUE(pane->isSending(name));
    questionAnswer_ = QMessageBox::No;
    pane->removeSender(name);
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_TRUE(pane->isSending(name));
    questionAnswer_ = QMessageBox::Yes;
    pane->removeSender(name);
    EXPECT_EQ(pane->senderCount(), 1);
    // Lets events still queued after the removal run while the pane exists.
    TestSupport::spin(50);
}

} // namespace test_SenderPaneTest
