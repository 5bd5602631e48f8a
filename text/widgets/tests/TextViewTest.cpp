// The text view's own behaviour: message and progress bars, the notification
// subscription, key modes, and the search requests it hands on.
#include "text/widgets/tests/TextViewFixture.h"

#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/editor/SearchRequest.h"
#include "text/widgets/TextEdit.h"
#include "text/widgets/TextViewBars.h"
#include "widgets/MessageBar.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

namespace test_TextViewTest {

namespace {

// Both messages carry a mask of notification bits, which last() hands back below.
constexpr int kSubscribe = 30004;
constexpr int kUnsubscribe = 30006;

TEST(TextViewBars, MessagesAreShownAsPlainTextAndUpdateOneBar)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view(recordingView());
    // A label that took its text for markup would swallow the tags and turn the entity into a
    // plain ampersand, so the text compared below would no longer be what the user sees.
    const QString path = "/tmp/<b>x</b>&amp;.txt";
    TextViewBars::showMessageBar(view.get(), "FileErrorMessage", "Save file failed!", path + ":\nno <i>space</i>",
                                 Tovik::ErrorMessage, 0);
    // The same id a second time has to reuse the bar; a bar for each call would make the count
    // below 2.
    TextViewBars::showMessageBar(view.get(), "FileErrorMessage", "Save file failed!", path + ":\nno <i>space</i>",
                                 Tovik::ErrorMessage, 0);
    EXPECT_EQ(view->findChildren<MessageBar*>().size(), 1);
    MessageBar* bar = view->messageBar("FileErrorMessage");
    ASSERT_NE(bar, nullptr);
    const QString shown = "Save file failed!\n" + path + ":\nno <i>space</i>";
    // Without this flag the test would pass when no label carries the text at all, since the
    // format is checked only on a match.
    bool found = false;
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->text() != shown)
            continue;
        found = true;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(found);
    // The line break joins two parts that both have text; with either one empty the other stands
    // alone.
    EXPECT_EQ(TextViewBars::messageText("Title", ""), "Title");
    EXPECT_EQ(TextViewBars::messageText("", "only"), "only");
}

TEST(TextViewBars, ProgressBarScalesHugeRangesAndIsMadeOnce)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view(recordingView());
    // The guarded pointer turns null when the button is deleted, which is how the end of the test
    // sees that the bar took its button along.
    QPointer<QWidget> cancel = new QPushButton("Cancel");
    // Both numbers are beyond the int range of QProgressBar. The total is scaled to 2147483647 and
    // the value with it: 2500000000 of 5000000000 is one half, 1073741823.5, cut to 1073741823.
    QProgressBar* bar = TextViewBars::ensureProgressBar(view.get(), "ModemProgressBar", 2500000000LL, 5000000000LL,
                                                        QString(), cancel);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 2147483647);
    EXPECT_EQ(bar->value(), 1073741823);
    QPointer<QWidget> other = new QPushButton("Other");
    // A known id returns the bar already there with its new range. A total of 10 fits an int and
    // is set unscaled.
    EXPECT_EQ(TextViewBars::ensureProgressBar(view.get(), "ModemProgressBar", 1, 10, "%p", other), bar);
    EXPECT_EQ(bar->maximum(), 10);
    // The second button did not replace the first, so the test disposes of it. Had the call
    // deleted it already, the pointer would be null and the delete would do nothing.
    delete other.data();
    view->removeProgressBar("ModemProgressBar");
    // The button need not be gone when removeProgressBar returns, so the event loop gets time to
    // delete it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return cancel.isNull(); }));
}

TEST(TextViewSignals, SubscriptionFollowsReceiversAndSharedBitsStayWhileAnyListens)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view(recordingView());
    RecordingEdit* edit = recorder(view.get());
    EXPECT_EQ(edit->count(kSubscribe), 0);

    QObject a, b;
    auto first = QObject::connect(view.get(), &TextView::charAdded, &a, [] {});
    auto second = QObject::connect(view.get(), &TextView::charAdded, &b, [] {});
    // Every connect sends the subscription again, also for a signal that already has a receiver;
    // hence 2 and not 1.
    EXPECT_EQ(edit->count(kSubscribe), 2);
    EXPECT_EQ(edit->last(kSubscribe).toULongLong(), 1u << 1);
    // One receiver of charAdded is left, so the bit has to stay subscribed.
    QObject::disconnect(first);
    EXPECT_EQ(edit->count(kUnsubscribe), 0);
    QObject::disconnect(second);
    EXPECT_EQ(edit->count(kUnsubscribe), 1);

    // The completion list and the user list share bit 2.
    auto completer = QObject::connect(view.get(), &TextView::completerCanceled, &a, [] {});
    auto userList = QObject::connect(view.get(), &TextView::userListCanceled, &a, [] {});
    // completerCanceled still has a receiver and needs the same bit. An unsubscribe here would
    // silence it, so the count stays at 1 until that one goes too.
    QObject::disconnect(userList);
    EXPECT_EQ(edit->count(kUnsubscribe), 1);
    QObject::disconnect(completer);
    EXPECT_EQ(edit->count(kUnsubscribe), 2);
    EXPECT_EQ(edit->last(kUnsubscribe).toULongLong(), 1u << 2);

    // A signal without a bit subscribes nothing.
    const int subscribed = edit->count(kSubscribe);
    auto plain = QObject::connect(view.get(), &TextView::caretPositionChanged, &a, [] {});
    QObject::disconnect(plain);
    EXPECT_EQ(edit->count(kSubscribe), subscribed);
}

// The caret's line and column change with the text also where its place
// does not (lines before it joined with a blank for each line end); the
// status bar shows them as this signal tells.
TEST(TextViewSignals, TheCaretsLineAndColumnAreToldWhenTheTextMovesThem)
{
    struct Case {
        const char* text;
        std::function<void(TextEdit&)> edit;
        qlonglong line;
        int column;
    };
    const Case cases[] = {
        {"a\nb\nc\n", [](TextEdit& e) { e.joinLines(0, 3); }, 0, 6},
        {"x\ny\nz", [](TextEdit& e) { e.joinLines(0, 1); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextEdit edit;
        edit.resize(400, 200);
        // The view hears of changes as it paints.
        const auto paint = [&edit] {
            // Grabbing renders the widget into a pixmap, which runs its paint code without a
            // window being shown.
            edit.grab();
            QCoreApplication::sendPostedEvents();
        };
        edit.insertData(0, c.text);
        edit.setSelection(edit.length());
        // Paints away the changes made by the setup before the signal is connected, so that they
        // are not counted as told.
        paint();
        const int64_t caret = edit.caretPosition();
        ASSERT_GT(edit.caretLine() + edit.caretColumn(), 0);
        int told = 0;
        QObject::connect(&edit, &TextView::caretPositionChanged, &edit, [&told] { ++told; });
        c.edit(edit);
        paint();
        // If the position had moved, the signal could have come from that, and the case would
        // prove nothing about line and column.
        ASSERT_EQ(edit.caretPosition(), caret);
        EXPECT_GT(told, 0);
        EXPECT_EQ(edit.caretLine(), c.line);
        EXPECT_EQ(edit.caretColumn(), c.column);
    }
}

TEST(TextViewKeyModes, RefusedModesChangeNothing)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    profile.writeUser("user.config", R"({"editor.commandModeEnabled": true})");
    profile.reload();
    std::unique_ptr<TextView> view(recordingView());
    int changes = 0;
    QObject::connect(view.get(), &TextView::keyModeChanged, [&] { ++changes; });
    view->setKeyMode(Tovik::LocalMode); // "terminal.localModeEnabled" is off
    EXPECT_EQ(changes, 0);
    // Asking for the mode already in force is no change and must not be announced as one.
    view->setKeyMode(view->keyMode());
    EXPECT_EQ(changes, 0);
    // The profile enables command mode, yet once it has been left here a request for it is
    // refused: the mode stays as it is and no signal is sent.
    view->leaveCommandMode();
    view->setKeyMode(Tovik::CommandMode);
    EXPECT_NE(view->keyMode(), Tovik::CommandMode);
    EXPECT_EQ(changes, 0);
}

// QDesktopServices calls its handler by slot name, so this has to be a QObject with a real slot.
// Being defined in a .cpp file, it also needs the .moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.push_back(url); }

public:
    std::vector<QUrl> urls;
};

TEST(TextViewSearch, WebSearchEncodesTheQueryAndOpensOnlyWebAddresses)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    profile.writeUser("user.config", R"({"application.searchEngines": [
        {"text":"Web","url":"https://search.example/?q={q}"},
        {"text":"Local","url":"file:///bin/sh?{q}"}]})");
    profile.reload();
    UrlCatcher catcher;
    // The file scheme is caught too: a local address that got through would show up in the list
    // instead of being opened on the machine.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    std::unique_ptr<TextView> view(recordingView());
    view->searchOnline("Web", "a b&c=d#e");
    view->searchOnline("Local", "x");
    // Done before the assertions, since a failing ASSERT leaves the function at once and would
    // leave handlers set to a destroyed catcher.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
    ASSERT_EQ(catcher.urls.size(), 1u);
    // The characters &, = and # would otherwise end the query or start another parameter, so they
    // become %26, %3D and %23; the blank becomes %20.
    EXPECT_EQ(catcher.urls[0].toString(QUrl::FullyEncoded), "https://search.example/?q=a%20b%26c%3Dd%23e");
}

TEST(TextViewSearch, FindRequestsGoToTheKitWindow)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    TestKitWindow window("Editor");
    TextView* view = recordingView(1, &window);
    view->findNext();
    view->findPrevious(true); // nothing at the caret: no request
    // Two calls but one request: the one from findNext, marked true in its first member and with
    // nothing in its second. The size is asserted first because the lines below index into the
    // list.
    ASSERT_EQ(window.searches.size(), 1u);
    EXPECT_TRUE(window.searches[0].first);
    EXPECT_TRUE(window.searches[0].second.isEmpty());

    std::unique_ptr<TextView> alone(recordingView());
    // There is nothing to compare; the call just has to return without a window to hand the
    // request to.
    alone->findNext(); // no kit window, nothing to ask
}

// A find that went on off the GUI thread ends with the count of found
// matches in the status line, also where the marking of matches counted
// them while it ran (its count then waits for the find).
TEST(TextViewSearch, AFindRunOffTheGuiThreadEndsWithTheFoundCount)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    TestKitWindow window("Editor");
    auto* view = new TextEdit(&window);
    // Only this first line matches. The 200000 lines after it bring the text to about 3.7 MB, far
    // more than the GUI thread's share of the find set below, so the rest has to run elsewhere.
    std::string text = "9876543\n";
    for (int n = 0; n < 200000; ++n)
        text += "output line " + std::to_string(n) + '\n';
    view->insertData(0, QByteArray::fromStdString(text));
    ASSERT_EQ(view->length(), static_cast<qlonglong>(text.size()));
    const QString pattern = QStringLiteral("^9876543$");
    // The marking runs to its end first, so the matches are already counted when the find starts.
    view->highlightMatches(false, SearchRequest(pattern, SearchRequest::RegularExpression)
                                      .compiledPattern(view->codec(), view->codecDescriptor()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window.statusText == QLatin1String("1 Found"); }));

    // From the end, a backward find has to cross the whole text to reach the match on the first
    // line.
    view->gotoPosition(static_cast<qlonglong>(text.size()));
    qRegisterMetaType<QSharedPointer<SearchRequest>>(); // as the search pane does
    auto request = QSharedPointer<SearchRequest>::create(pattern, SearchRequest::RegularExpression,
                                                         SearchRequest::FindPrevious);
    request->pauseSteps = 1000; // the GUI thread's share: some 64 KB of this text
    view->executeSearchRequest(request);
    // If the find had ended within the call, the rest would pass without having tested the part
    // off the GUI thread.
    ASSERT_TRUE(view->isSearchRunning());
    EXPECT_EQ(window.statusText.toStdString(), "Searching... (Esc to stop)");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->isSearchRunning(); }));
    EXPECT_EQ(view->selectionStartP(), 0);
    EXPECT_EQ(window.statusText.toStdString(), "1 of 1 Found");
}

} // namespace

} // namespace test_TextViewTest

#include "TextViewTest.moc"
