/*
 * Drives a kit group's address handling through an address line that records each request, and
 * checks where a command prompt opens and with which program. The fixture installs its own tool
 * bar builder before the base set-up, so the bar named "Kit" carries a recorder. Tests then call
 * the group directly, or play the bar's part through its listener, and read back what was
 * recorded. The open list and the button it belongs to are static state of KitAddressBar, shared
 * by all bars. Some effects arrive through the event loop, so those checks spin or wait first.
 */
#include "kit/KitAddressBar.h"
#include "kit/KitMenuBuilder.h"
#include "kit/ShellFolder.h"
#include "kit/tests/KitFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>

namespace test_KitGroupAddressTest {

namespace {

// An address line that records what the group asks of it.
class FakeAddressBar : public QLineEdit, public KitAddressBar {
public:
    QWidget* barWidget() override { return this; }
    void setListener(KitAddressBarListener* l) override { listener = l; }
    QString text() const override { return QLineEdit::text(); }
    void setEditing(bool on) override { editing = on; }
    void setPathText(const QString& text, const QRegularExpression& separator) override
    {
        setText(text);
        // SkipEmptyParts drops the empty piece before a leading slash: "/srv/a" gives "srv" and
        // "a", not three segments.
        segments = text.split(separator, Qt::SkipEmptyParts);
    }
    // Paths and urls are recorded alike, so a test can tell them apart only by the separator that
    // the group passed in.
    void setUrlText(const QString& text, const QRegularExpression& separator) override
    {
        setPathText(text, separator);
    }
    void setMagicButtonState(MagicButtonState s) override { state = s; }
    void showKitButton(ButtonType type, bool separator) override { kitButtons.append({type, separator}); }
    void showCompletions() override { ++completions; }
    QMenu* folderMenu(QObject* button, const QString& path) override { return record(button, "folder " + path); }
    QMenu* sessionMenu(QObject* button, const QString& group) override { return record(button, "sessions " + group); }
    void showMenu() override { ++menusShown; }

    // Answers both kinds of list request with a fresh empty menu and notes the request as text, so
    // tests can check its kind, its path and how often the group asked. The menu is a child of
    // this bar and goes with it.
    QMenu* record(QObject* button, const QString& what)
    {
        menus.append(what);
        // The slot is shared, so a list left from an earlier request has to go before the new one
        // takes its place. Deleting null does nothing on the first request.
        delete openMenu().data();
        openMenu() = new QMenu(this);
        openMenuButton() = button;
        return openMenu();
    }

    KitAddressBarListener* listener = nullptr;
    bool editing = false;
    MagicButtonState state = GotoState;
    QStringList segments;
    QList<QPair<int, bool>> kitButtons;
    QStringList menus;
    int completions = 0;
    int menusShown = 0;
};

QList<FakeAddressBar*> bars;

} // namespace

class KitGroupAddressTest : public KitFixture {
protected:
    void SetUp() override
    {
        bars.clear();
        KitMenuBuilder::Builder builder;
        builder.createToolBars = [](CKitConfig*, const QByteArray& names, QWidget* parent) {
            QList<QToolBar*> made;
            // Any other bar name gets an empty list, so the recorder appears just once for each
            // request for "Kit".
            if (names == "Kit") {
                auto* bar = new QToolBar(parent);
                auto* address = new FakeAddressBar;
                bar->addWidget(address);
                bars.append(address);
                made.append(bar);
            }
            return made;
        };
        // This comes before the base set-up, so that bars made while the fixture starts already go
        // through this builder.
        KitMenuBuilder::install(builder);
        KitFixture::SetUp();
    }

    void TearDown() override
    {
        // The order mirrors SetUp: the builder stays in place until the base has finished, then an
        // empty one replaces it for the tests that follow.
        KitFixture::TearDown();
        KitMenuBuilder::install({});
    }

    // Gives null for a group without bars, which callers can assert on. The cast relies on the
    // builder above, which puts nothing but FakeAddressBar into the bars.
    static FakeAddressBar* barOf(KitGroup* group) { return static_cast<FakeAddressBar*>(group->addressBars().value(0)); }
};

TEST_F(KitGroupAddressTest, OnlyTheEditorsBarGetsKitButtons)
{
    FakeAddressBar* editorBar = barOf(editor()->activeGroup());
    FakeAddressBar* terminalBar = barOf(terminal()->activeGroup());
    ASSERT_NE(editorBar, nullptr);
    ASSERT_NE(terminalBar, nullptr);
    EXPECT_EQ(editorBar->kitButtons, (QList<QPair<int, bool>>{{KitAddressBar::TerminalButton, false},
                                                             {KitAddressBar::FilerButton, true}}));
    EXPECT_TRUE(terminalBar->kitButtons.isEmpty());
    EXPECT_EQ(editorBar->listener, editor()->activeGroup());
}

TEST_F(KitGroupAddressTest, CrumbsAndTheMagicButtonFollowTheCurrentView)
{
    KitGroup* group = editor()->activeGroup();
    FakeAddressBar* bar = barOf(group);
    group->updatePathCrumbs();
    EXPECT_TRUE(bar->editing) << "no view: the line is for typing";
    open(editor(), "/srv/a:b\\c.txt");
    group->updatePathCrumbs();
    // Slash, colon and backslash each split a path, and the empty piece before "/srv" is dropped.
    EXPECT_EQ(bar->segments, (QStringList{"srv", "a", "b", "c.txt"}));
    group->updateAddressBar(nullptr, false);
    EXPECT_EQ(bar->state, KitAddressBar::ReloadState);
    bar->setText("/elsewhere");
    // Passing the bar and true reports an edit in the line. The text now differs from the view's
    // url, so the button turns from reload to go.
    group->updateAddressBar(bar, true);
    EXPECT_EQ(bar->state, KitAddressBar::GotoState);

    KitGroup* terminalGroup = terminal()->activeGroup();
    FakeAddressBar* terminalBar = barOf(terminalGroup);
    TestView* session = open(terminal(), "ssh://user@host:22/a?b>c");
    terminalGroup->updatePathCrumbs();
    // A url splits by other rules than a path: "user@host:22" stays whole although a colon splits
    // a path, while "?" and ">" separate segments here.
    EXPECT_EQ(terminalBar->segments, (QStringList{"ssh", "user@host:22", "a", "b", "c"}));
    terminalGroup->updateAddressBar(nullptr, false);
    EXPECT_EQ(terminalBar->state, KitAddressBar::GotoState);
    // A terminal view offers reload once its state is "Error"; before that the button showed go,
    // unlike the editor's. The spin lets the change of state settle.
    session->setState("Error");
    TestSupport::spin(10);
    terminalGroup->updateAddressBar(nullptr, false);
    EXPECT_EQ(terminalBar->state, KitAddressBar::ReloadState);
    terminalGroup->updateAddressBar(terminalBar, true);
    EXPECT_EQ(terminalBar->state, KitAddressBar::GotoState);
}

TEST_F(KitGroupAddressTest, CommittedAddressesFillABlankViewOrOpenANewOne)
{
    KitGroup* group = editor()->activeGroup();
    FakeAddressBar* bar = barOf(group);
    TestView* shown = open(editor(), "/tmp/shown.txt");
    KitGroup* other = editor()->splitGroup(Tovik::Right, group, false);
    TestView* blank = testView(editor()->newView(QString(), true, "Last", other));
    TestSupport::spin(10);
    ASSERT_TRUE(blank->isBlank() || blank->url().isEmpty());

    bar->listener->addressCommitted(bar, QString());
    TestSupport::spin(10);
    EXPECT_EQ(group->count(), 1) << "an empty address does nothing";

    // The file is shown elsewhere: the blank view stays blank and the shown one comes forward.
    FakeAddressBar* otherBar = barOf(other);
    // The editor window leaves the reuse of open views switched on, so a url already shown in the
    // first group leads there instead of loading into the blank view.
    otherBar->listener->addressCommitted(otherBar, "/tmp/shown.txt");
    TestSupport::spin(20);
    EXPECT_TRUE(blank->url().isEmpty());
    EXPECT_EQ(other->count(), 1);
    Q_UNUSED(shown);

    // A result url opens a result view of its own beside the blank one, also
    // when that one has no url at all.
    blank->setConfigValue("Url", QVariant(), false);
    ASSERT_TRUE(blank->isBlank());
    otherBar->listener->addressCommitted(otherBar, "::Find Result");
    TestSupport::spin(20);
    EXPECT_FALSE(blank->hasUrl());
    ASSERT_EQ(other->count(), 2);
    // Urls that start with "::" are made as TestGrepView, the class that reports a result view, so
    // index 1 can't be another editor view.
    EXPECT_TRUE(other->viewAt(1)->isResultView());
}

TEST_F(KitGroupAddressTest, ASecondClickOnASegmentClosesItsList)
{
    KitGroup* group = terminal()->activeGroup();
    FakeAddressBar* bar = barOf(group);
    QObject segment;
    group->addressButtonClicked(bar, &segment, KitAddressBar::TextButton, "group/sub");
    EXPECT_EQ(bar->menus, QStringList{"sessions group/sub"});
    EXPECT_EQ(bar->menusShown, 1);
    // The same button again means close: no second list is requested and the button is let go at
    // once. The menu itself only has to be gone after the event loop has run, hence the spin
    // between the two checks.
    group->addressButtonClicked(bar, &segment, KitAddressBar::TextButton, "group/sub");
    EXPECT_EQ(bar->menus.size(), 1);
    EXPECT_EQ(KitAddressBar::openMenuButton(), nullptr);
    TestSupport::spin(10);
    EXPECT_EQ(KitAddressBar::openMenu(), nullptr);
}

// A list opened by a click, and the one that replaces it when the pointer
// moves on to the next segment, both open the entry chosen in them.
TEST_F(KitGroupAddressTest, AnEntryChosenInAClickedOrHoveredListOpens)
{
    KitGroup* group = terminal()->activeGroup();
    FakeAddressBar* bar = barOf(group);
    QObject first;
    QObject second;
    // Plays the user's choice: adds an entry that carries the url as its data and triggers it.
    // Returns false when no list is open.
    const auto choose = [](const QString& url) {
        QMenu* menu = KitAddressBar::openMenu();
        if (!menu)
            return false;
        menu->addAction(url)->setData(url);
        menu->actions().constLast()->trigger();
        return true;
    };
    group->addressButtonClicked(bar, &first, KitAddressBar::TextButton, "group");
    ASSERT_TRUE(choose("clicked"));
    ASSERT_TRUE(TestSupport::waitUntil([group] { return urlsOf(group).contains("clicked"); })) << qPrintable(urlsOf(group).join(' '));

    group->addressButtonClicked(bar, &second, KitAddressBar::TextButton, "group");
    ASSERT_NE(KitAddressBar::openMenu(), nullptr);
    // The recorder's showMenu only counts, so the list is made visible by hand before the pointer
    // moves to the other segment.
    KitAddressBar::openMenu()->show();
    group->addressButtonHovered(bar, &first, KitAddressBar::TextButton, "group/sub");
    ASSERT_EQ(bar->menus.constLast(), QString("sessions group/sub"));
    ASSERT_TRUE(choose("hovered"));
    EXPECT_TRUE(TestSupport::waitUntil([group] { return urlsOf(group).contains("hovered"); })) << qPrintable(urlsOf(group).join(' '));
    KitAddressBar::openMenu()->deleteLater();
}

TEST(ShellFolder, APromptOpensInTheFolderOfAFileOrTheFolderItself)
{
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath("sub"));
    TestSupport::writeFile(folder.filePath("sub/file.txt"), "x");
    // The temporary folder may lie behind a symbolic link, so the expected path is the resolved
    // one.
    const QString sub = QFileInfo(folder.filePath("sub")).canonicalFilePath();
    EXPECT_EQ(ShellFolder::promptFolder(folder.filePath("sub/file.txt")), sub);
    EXPECT_EQ(ShellFolder::promptFolder(folder.filePath("sub")), sub);

    // A terminal emulator of the test's own, found first on the path, tells
    // where it was started and with what arguments.
    const QString bin = folder.filePath("bin");
    QDir().mkpath(bin);
    const QString report = folder.filePath("report");
    // The script writes its working folder and its number of arguments, so "<sub> 0" means it
    // started in the file's folder with none. The report's path travels in the environment to keep
    // that count at zero.
    TestSupport::writeFile(bin + "/x-terminal-emulator", "#!/bin/sh\necho \"$(pwd) $#\" > \"$PROMPT_REPORT\"\n");
    QFile::setPermissions(bin + "/x-terminal-emulator", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    qputenv("PROMPT_REPORT", QFile::encodeName(report));
    EXPECT_TRUE(ShellFolder::openCommandPrompt(folder.filePath("sub/file.txt")));
    // The shell creates the report before it writes to it, so the wait is for content and not just
    // for the file.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !TestSupport::readFile(report).isEmpty(); }));
    EXPECT_EQ(TestSupport::readFile(report).trimmed(), (sub + " 0").toUtf8());
    // The environment belongs to the whole process, so the old path is put back before anything
    // else runs.
    qputenv("PATH", path);
    qunsetenv("PROMPT_REPORT");

    qputenv("TERMINAL", "my-terminal");
    // The variable's program goes between the two fixed names, and drops out of the list when the
    // variable is unset.
    EXPECT_EQ(ShellFolder::terminalPrograms(), (QStringList{"x-terminal-emulator", "my-terminal", "xterm"}));
    qunsetenv("TERMINAL");
    EXPECT_EQ(ShellFolder::terminalPrograms(), (QStringList{"x-terminal-emulator", "xterm"}));
}

} // namespace test_KitGroupAddressTest
