/*
 * Tests the address bar with real temporary folders: the crumbs it shows, the rows of
 * buildAddressItems() with their scores, order and categories, the completer, and the folder and
 * session menus. The fixture installs a tool bar builder that puts an AddressBar into the "Kit"
 * tool bar, and barOf() finds it again through the view group; the menu tests make a bar of their
 * own. Folder listings may arrive later, so checks that depend on one poll with waitUntil().
 * Sessions go into the shared CTerminalConfig instance and would outlast a test if they were not
 * removed.
 */
#include "filer/AddressBar.h"
#include "filer/AddressListModel.h"
#include "filer/BreadButton.h"
#include "filer/BreadEdit.h"
#include "filer/FolderListing.h"
#include "kit/KitMenuBuilder.h"
#include "kit/tests/KitFixture.h"
#include "session/CTerminalConfig.h"
#include "widgets/Completer.h"
#include "widgets/FuzzyMatcher.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include "filer/BreadMenu.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <json/value.h>

#include <fcntl.h>
#include <unistd.h>

namespace test_AddressBarTest {

QList<AddressBar*> madeBars;

// Keeps the row order, so comparing the result with a list checks the order as well as the
// content.
QStringList labelsOf(const ListModel::Items& items)
{
    QStringList labels;
    for (int64_t i = 0; i < items.size(); ++i)
        labels.append(items.at(i)->at(Qt::DisplayRole).toString());
    return labels;
}

// The first row with this label decides. No such row gives an empty string, so a comparison with a
// real category then fails.
QString categoryOf(const ListModel::Items& items, const QString& label)
{
    for (int64_t i = 0; i < items.size(); ++i) {
        if (items.at(i)->at(Qt::DisplayRole).toString() == label)
            return items.at(i)->at(ListModel::CategoryRole).toString();
    }
    return QString();
}

// Creates an empty file. ASSERT_TRUE returns from this helper only: after a failure the calling
// test is marked as failed but runs on.
void writeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The program's address bar in every view group's "Kit" tool bar.
class AddressBarTest : public KitFixture {
protected:
    void SetUp() override
    {
        madeBars.clear();
        KitMenuBuilder::Builder builder;
        builder.createToolBars = [](CKitConfig*, const QByteArray& names, QWidget* parent) {
            QList<QToolBar*> made;
            // Any other tool bar name gets an empty list, so the address bar is made for "Kit"
            // alone.
            if (names == "Kit") {
                auto* bar = new QToolBar(parent);
                auto* address = new AddressBar;
                bar->addWidget(address);
                madeBars.append(address);
                made.append(bar);
            }
            return made;
        };
        // Installed before the base SetUp(), so that whatever tool bars are made during it already
        // come from this builder.
        KitMenuBuilder::install(builder);
        KitFixture::SetUp();
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp(): the base goes first, while the builder is still
        // in place.
        KitFixture::TearDown();
        KitMenuBuilder::install({});
        CTerminalConfig::instance()->removeSessionGroup(QString());
    }

    // Null when the group has no address bar or the first one is of another class, so callers
    // check it before use.
    static AddressBar* barOf(KitGroup* group) { return dynamic_cast<AddressBar*>(group->addressBars().value(0)); }

    // Adds a session whose target follows from its label: "beta" gets "user@beta". In the group,
    // ">" separates nested levels, and an empty group leaves the session at the top level of the
    // menus.
    static void addSession(const QString& uuid, const QString& label, const QString& group,
                           const QString& protocol = QStringLiteral("ssh"))
    {
        Json::Value session(Json::objectValue);
        session["session.uuid"] = uuid.toStdString();
        session["session.label"] = label.toStdString();
        session["session.group"] = group.toStdString();
        session["session.protocol"] = protocol.toStdString();
        session["session.target"] = ("user@" + label).toStdString();
        CTerminalConfig::instance()->appendSession(session);
    }
};

// The folder name holds a colon to check that it does not split the path: "a:b" has to stay one
// crumb.
TEST_F(AddressBarTest, GroupShowsTheCurrentViewAsCrumbs)
{
    window->show();
    open(editor(), QStringLiteral("/srv/a:b/notes.txt"));
    AddressBar* bar = barOf(editor()->activeGroup());
    ASSERT_TRUE(bar);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->text() == QStringLiteral("/srv/a:b/notes.txt"); }));
    TestSupport::spin(20);
    QStringList texts;
    for (BreadButton* button : bar->edit()->buttons())
        texts.append(button->segmentText());
    // One leading button, then each crumb followed by its arrow; the last crumb, the file, has no
    // arrow after it.
    EXPECT_EQ(texts.join('|'), QString::fromUtf8("\u00ab|/|\u25b8|srv|\u25b8|a:b|\u25b8|notes.txt"));
    EXPECT_FALSE(bar->edit()->isEditing());
}

// Twelve files give nine rows that must fall in score and three, rows 9 to 11, that must be in
// name order whatever they score.
TEST_F(AddressBarTest, FirstNineRowsByScoreTheRestByTarget)
{
    QTemporaryDir folder;
    const QStringList names = {"zeta", "yak", "xeno", "wolf", "vole", "ursa", "tern", "seal", "rook", "quail", "puma",
                               "orca"};
    for (const QString& name : names)
        writeFile(folder.filePath(name + ".txt"));
    auto items = AddressBar::buildAddressItems(folder.path() + QStringLiteral("/"), editor(), nullptr);
    ASSERT_EQ(items->size(), 12);
    // Compares neighbours up to rows 7 and 8. Equal scores are allowed.
    for (int i = 1; i < 9; ++i)
        EXPECT_GE(items->at(i - 1)->at(ListModel::ScoreRole).toDouble(), items->at(i)->at(ListModel::ScoreRole).toDouble());
    QStringList rest = labelsOf(*items).mid(9);
    QStringList sorted = rest;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(rest, sorted);
    // No group is passed, so the files count as "Disk"; with a group whose view lies in the same
    // folder they are expected as "Dir".
    EXPECT_EQ(categoryOf(*items, folder.filePath("orca.txt")), QStringLiteral("Disk"));
}

// Suggestions of equal score come by name, whatever order the folder lists
// them in, and in the same order at every build.
TEST_F(AddressBarTest, EqualScoresComeInNameOrderEveryTime)
{
    QTemporaryDir folder;
    // Created out of order and with one capital, so that neither creation order nor a
    // case-sensitive sort, which would put "A2.txt" first, gives the expected list.
    for (const char* name : {"a4.txt", "A2.txt", "a5.txt", "a1.txt", "a3.txt"})
        writeFile(folder.filePath(QLatin1String(name)));
    const QString typed = folder.path() + QStringLiteral("/a");
    auto items = AddressBar::buildAddressItems(typed, editor(), nullptr);
    ASSERT_EQ(items->size(), 5);
    // The name order below means something only if all five scores are equal, hence the assertion
    // first.
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(items->at(0)->at(ListModel::ScoreRole).toDouble(), items->at(i)->at(ListModel::ScoreRole).toDouble());
    QStringList expected;
    for (const char* name : {"a1.txt", "A2.txt", "a3.txt", "a4.txt", "a5.txt"})
        expected.append(folder.filePath(QLatin1String(name)));
    EXPECT_EQ(labelsOf(*items), expected);
    FolderListing listing;
    // With a FolderListing the first build may find nothing listed yet, so the items are built
    // again until the listing is in. Its rows must end up in the same order as those built without
    // one.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return labelsOf(*AddressBar::buildAddressItems(typed, editor(), nullptr, &listing)) == expected;
    }));
}

// A folder bigger than the list keeps, scored the plain way: every path
// with its own matcher, ordered by score (equal scores as listed), cut, then
// the rows after the ninth by path. The bar scores shared forms once, on
// several threads, and leaves out what cannot make the cut: the rows and
// their order must be the same.
TEST_F(AddressBarTest, BigFolderListsWhatPlainScoringLists)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("big"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList stems = {"data", "Dat", "note_", "N0te", "x y", "\u00e9t\u00e9", "log.", "DATA-"};
    // 7919 shares no factor with 100000, so the numbers differ for all 10400 files and no two
    // names collide. For i = 0 the name is "data0.TXT", for i = 1 it is "Dat7919.txt".
    for (int i = 0; i < 10400; ++i)
        writeFile(QStringLiteral("%1/%2%3.%4").arg(folder, stems.at(i % stems.size())).arg(i * 7919 % 100000).arg(i % 3 ? "txt" : "TXT"));
    const QStringList paths = FolderListing::listNow(folder + QStringLiteral("/"), QDir::Files);
    ASSERT_EQ(paths.size(), 10400);
    // The patterns cover nothing typed after the folder, a single letter, mixed case, letters with
    // gaps between them, non-ASCII text, a space, and a match in the extension.
    for (const QString& rest : {QString(), QStringLiteral("d"), QStringLiteral("Dat1"), QStringLiteral("nte_2"),
                                QStringLiteral("\u00e9t"), QStringLiteral("x y9"), QStringLiteral("TXT")}) {
        const QString typed = folder + QStringLiteral("/") + rest;
        struct Row {
            QString path;
            double score;
        };
        std::vector<Row> expected;
        for (const QString& path : paths) {
            FuzzyMatcher matcher(typed.toStdString(), FuzzyMatcher::FuzzyDefault);
            double score = matcher.score(path);
            // The whole path decides whether a row exists at all; the name's score is added only
            // to paths that passed.
            if (score <= 0)
                continue;
            score += matcher.score(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
            // A path equal to the typed text would weigh ten times as much. Here every name has an
            // extension and no pattern completes one, so the factor stays 1.
            const bool exact = path.compare(typed, Qt::CaseInsensitive) == 0;
            expected.push_back({path, (exact ? 10.0 : 1.0) * score});
        }
        // Has to be stable: paths of equal score keep their listed order, and that decides which
        // of them survive the cut below. If all 10400 match, 401 are dropped.
        std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.score > b.score; });
        if (expected.size() > 9999)
            expected.resize(9999);
        // The first nine rows keep their score order. The minimum covers a pattern with fewer than
        // nine matches, where begin() + 9 would lie past the end.
        std::stable_sort(expected.begin() + std::min<std::ptrdiff_t>(9, std::ptrdiff_t(expected.size())), expected.end(),
                         [](const Row& a, const Row& b) { return a.path.compare(b.path, Qt::CaseInsensitive) < 0; });

        auto items = AddressBar::buildAddressItems(typed, editor(), nullptr);
        ASSERT_EQ(items->size(), int64_t(expected.size())) << rest.toStdString();
        int differences = 0;
        // Stops after five differences, since one shifted row could otherwise report thousands.
        for (size_t i = 0; i < expected.size() && differences < 5; ++i) {
            const QString label = items->at(int64_t(i))->at(Qt::DisplayRole).toString();
            const double score = items->at(int64_t(i))->at(ListModel::ScoreRole).toDouble();
            // Scores are compared exactly, without a tolerance: the bar has to arrive at the very
            // same numbers.
            if (label != expected[i].path || score != expected[i].score) {
                ++differences;
                ADD_FAILURE() << rest.toStdString() << " row " << i << ": " << label.toStdString() << " " << score
                              << " instead of " << expected[i].path.toStdString() << " " << expected[i].score;
            }
        }
    }
}

TEST_F(AddressBarTest, FileOfTheCurrentFolderIsListedOnceAsDir)
{
    QTemporaryDir folder;
    writeFile(folder.filePath("one.txt"));
    writeFile(folder.filePath("two.txt"));
    // Opening one.txt makes this folder the group's current one. two.txt can then be found both
    // there and through the typed path, but must appear once, as "Dir".
    open(editor(), folder.filePath("one.txt"));
    auto items = AddressBar::buildAddressItems(folder.path() + QStringLiteral("/t"), editor(), editor()->activeGroup());
    const QStringList labels = labelsOf(*items);
    EXPECT_EQ(labels.count(folder.filePath("two.txt")), 1);
    EXPECT_EQ(categoryOf(*items, folder.filePath("two.txt")), QStringLiteral("Dir"));
    // one.txt matches the typed "t" through its extension, and being open outranks being in the
    // current folder.
    EXPECT_EQ(categoryOf(*items, folder.filePath("one.txt")), QStringLiteral("Opened"));
}

TEST_F(AddressBarTest, ExactLabelWeighsTenAndRecentSessionsAreNotRepeated)
{
    addSession(QStringLiteral("u-1"), QStringLiteral("alpha"), QString());
    addSession(QStringLiteral("u-2"), QStringLiteral("beta"), QString());
    // The entry's "data" is the uuid of beta, so the same session is known both as a recent one
    // and as a saved one.
    TestKitConfig::terminal()->history("recent").add(
        QStringLiteral("{\"text\":\"ssh://beta\",\"data\":\"u-2\",\"icon\":\"\"}"), QVariantMap());
    const QString alphaUrl = CTerminalConfig::instance()->sessionUrl(QStringLiteral("u-1"), true);
    // Typed in capitals to show that the exact match ignores case.
    auto items = AddressBar::buildAddressItems(alphaUrl.toUpper(), terminal(), nullptr);
    ASSERT_GE(items->size(), 1);
    EXPECT_EQ(items->at(0)->at(Qt::DisplayRole).toString(), alphaUrl);
    FuzzyMatcher matcher(alphaUrl.toUpper().toStdString(), FuzzyMatcher::FuzzyDefault);
    // The matcher gets the same capitals as the bar, or the scores would differ. A session row is
    // expected to score ten times its one label score, with no name score added as for files.
    EXPECT_DOUBLE_EQ(items->at(0)->at(ListModel::ScoreRole).toDouble(), 10 * matcher.score(alphaUrl));

    auto all = AddressBar::buildAddressItems(QString(), terminal(), nullptr);
    int u2 = 0;
    for (int64_t i = 0; i < all->size(); ++i) {
        // Counted by target, not by label, because the recent entry and the saved session may be
        // labelled differently.
        if (all->at(i)->at(AddressListModel::TargetRole).toString() == QLatin1String("u-2")) {
            ++u2;
            EXPECT_EQ(all->at(i)->at(ListModel::CategoryRole).toString(), QStringLiteral("Recent"));
        }
    }
    EXPECT_EQ(u2, 1);
}

TEST_F(AddressBarTest, OpenedViewRowSwitchesTabWithoutCommitting)
{
    window->show();
    TestView* first = open(terminal(), QStringLiteral("ssh://one"));
    open(terminal(), QStringLiteral("ssh://two"));
    KitGroup* group = terminal()->activeGroup();
    AddressBar* bar = barOf(group);
    ASSERT_TRUE(bar);
    auto* model = new AddressListModel(KitKind::Terminal, bar);
    // release() gives the items up to the model; the returned pointer no longer owns them.
    model->setItems(AddressBar::buildAddressItems(QString(), terminal(), group).release());
    int row = -1;
    for (int i = 0; i < model->rowCount(); ++i) {
        // Found by the view it points to, so the test does not depend on the row's label or
        // position.
        if (AddressListModel::viewWidgetOf(model->index(i).data(AddressListModel::TargetRole)) == first)
            row = i;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(model->index(row).data(AddressListModel::CommentRole).toString(), QStringLiteral("switch to tab"));
    QSignalSpy committed(bar, &BreadCrumb::committed);
    bar->showCompleter(QRect(0, 0, 300, 200), model);
    // Stands in for the user choosing the row.
    bar->completer()->activated(model->index(row));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return group->currentView(false) == first; }));
    // Switching to an open tab must not count as entering an address, so no commit may be
    // reported.
    EXPECT_EQ(committed.count(), 0);
    bar->hideCompleter();
}

// The key that names a new folder finds it not listed yet; the list comes
// up by itself once the listing brings rows, unless the text moved on.
TEST_F(AddressBarTest, ListingThatArrivesLaterBringsTheListUp)
{
    window->show();
    window->setActiveKitWindow(editor());
    QApplication::setActiveWindow(window.get());
    open(editor(), QStringLiteral("/srv/notes.txt"));
    AddressBar* bar = barOf(editor()->activeGroup());
    ASSERT_TRUE(bar);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->text() == QStringLiteral("/srv/notes.txt"); }));
    TestSupport::spin(20);
    QTemporaryDir folder;
    for (const char* name : {"quokka.txt", "quetzal.txt"})
        writeFile(folder.filePath(QLatin1String(name)));
    const QString typed = folder.path() + QStringLiteral("/");

    bar->setEditing(true);
    bar->edit()->setText(typed);
    // Called once only: if the folder is not listed yet, the list has to come up by itself when
    // the rows arrive.
    bar->showCompletions();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->completer() && bar->completer()->isVisible(); }));
    const QAbstractItemModel* rows = bar->completer()->listView()->model();
    QStringList labels;
    for (int row = 0; row < rows->rowCount(); ++row)
        labels.append(rows->index(row, 0).data().toString());
    EXPECT_TRUE(labels.contains(QDir::toNativeSeparators(folder.filePath("quokka.txt")))) << labels.join('|').toStdString();
    bar->hideCompleter();

    // Asked for, then the text changed before the listing came: no list.
    QTemporaryDir other;
    writeFile(other.filePath("quince.txt"));
    bar->edit()->setText(other.path() + QStringLiteral("/"));
    bar->showCompletions();
    // The text now ends in "zz", so the list asked for no longer fits what is typed.
    bar->edit()->setText(other.path() + QStringLiteral("/zz"));
    // Gives the late listing time to arrive. With a shorter wait the check could pass merely
    // because nothing had come yet.
    TestSupport::spin(300);
    EXPECT_FALSE(bar->completer()->isVisible());
}

// ---- crumb menus

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        // Separators are left out, so expected lists name entries only.
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// Counts the times a menu is laid out to a new size.
class ResizeCounter : public QObject {
public:
    int resizes = 0;

    // Returning false lets the event go on to the menu, so counting does not disturb its layout.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

// Finds the first button with this text and type, or null. The type matters because a bar holds
// text crumbs, arrows and a chevron side by side.
BreadButton* crumbNamed(AddressBar* bar, const QString& text, const char* type = "TextButton")
{
    for (BreadButton* button : bar->edit()->buttons()) {
        if (button->segmentText() == text && button->property("type").toString() == QLatin1String(type))
            return button;
    }
    return nullptr;
}

TEST_F(AddressBarTest, FolderMenusListNeighboursSubfoldersAndVolumes)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("top/inner");
    QDir(root.path()).mkpath("top/empty");
    QDir(root.path()).mkpath("sibling");
    writeFile(root.filePath("top/file.txt"));
    // A name that looks like markup; the menu has to show it letter by letter.
    writeFile(root.filePath("<b>ok"));
    AddressBar bar;
    // Wide enough for the crumbs to be laid out side by side, so that crumbNamed() finds the one
    // it looks for.
    bar.resize(2000, 30);
    bar.setLocalPath(root.filePath("top/file.txt"));
    bar.edit()->relayout();

    // A text crumb lists its parent's entries: itself and its siblings.
    BreadButton* top = crumbNamed(&bar, "top");
    ASSERT_TRUE(top);
    // The listing may arrive a turn later on a busy machine; the menu says so
    // until then.
    QMenu* menu = bar.fillFolderMenu(top, root.filePath("top/"));
    // Folders come before files, so "<b>ok" is last although its name would sort first. The menu
    // is read again at each poll, since it is filled in place.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return menuTexts(menu) == QStringList({"sibling", "top", "<b>ok"}); }, 60000))
        << menuTexts(menu).join(',').toStdString();
    // The arrow after it lists only the crumb's subfolders.
    const int arrow = bar.edit()->buttons().indexOf(top) + 1;
    menu = bar.fillFolderMenu(bar.edit()->buttons().at(arrow), root.filePath("top/"));
    // file.txt lies in the same folder but must be missing here.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return menuTexts(menu) == QStringList({"empty", "inner"}); }, 60000))
        << menuTexts(menu).join(',').toStdString();
    // An empty folder's submenu says so when it opens.
    ASSERT_FALSE(menu->actions().isEmpty());
    QMenu* empty = menu->actions().at(0)->menu();
    ASSERT_NE(empty, nullptr);
    // Emitted by hand: the submenu fills when it is about to show, and this avoids putting it on
    // the screen.
    emit empty->aboutToShow();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return menuTexts(empty) == QStringList({"Empty"}); }, 60000))
        << menuTexts(empty).join(',').toStdString();
    // The root crumb lists the volumes, the root first.
    menu = bar.fillFolderMenu(crumbNamed(&bar, "/"), QStringLiteral("/"));
    ASSERT_FALSE(menu->actions().isEmpty());
    // The submenu's own action carries the path as its data, whatever its title says.
    EXPECT_EQ(menu->actions().at(0)->menu()->menuAction()->data().toString(), QStringLiteral("/"));
    BreadCrumb::closeMenu();
}

// A big folder's menu shows the folder's first entries in name order, says
// that it left the rest out and, filled while shown, is laid out once and
// stays on the screen, a submenu too, whose entries still open; names never
// widen it without end nor turn into shortcut marks; the chevron's root
// entry has a title.
TEST_F(AddressBarTest, FolderMenusStayBoundedAndReadable)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("big");
    QStringList bigNames;
    // Enough that the menu opens before the listing is done.
    for (int i = 0; i < 30000; ++i) {
        bigNames.append(QStringLiteral("f%1").arg(i));
        const QByteArray path = QFile::encodeName(root.filePath("big/" + bigNames.last()));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        // Closed at once, so making 30000 files never holds more than one descriptor open.
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Sorted as text, not by number: "f10" comes before "f2". The first 500 of this order are what
    // the menu has to list.
    std::sort(bigNames.begin(), bigNames.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QDir(root.path()).mkpath("odd");
    const QString longName = QString(240, QLatin1Char('n'));
    writeFile(root.filePath("odd/" + longName));
    writeFile(root.filePath("odd/a&b"));
    AddressBar bar;
    bar.resize(2000, 30);
    bar.setLocalPath(root.filePath("big/f1"));
    bar.edit()->relayout();

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Checks a shown menu once it is filled. The assertions leave only this lambda, so the test
    // goes on after one fails.
    auto expectBigFolderListed = [&](QMenu* shown, const ResizeCounter& counter) {
        // Until the listing is there the menu holds a single entry saying so; a second action
        // means the real entries are in.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->actions().size() > 1; }, 20000));
        const QList<QAction*> actions = shown->actions();
        // 500 entries and the disabled note at the end.
        ASSERT_EQ(actions.size(), 501);
        EXPECT_EQ(actions.last()->text(), QStringLiteral("More entries not listed"));
        EXPECT_FALSE(actions.last()->isEnabled());
        QStringList listed;
        for (int i = 0; i < 500; ++i)
            listed.append(actions.at(i)->text());
        EXPECT_EQ(listed, bigNames.mid(0, 500));
        EXPECT_LE(counter.resizes, 3);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_LE(shown->height(), screen.height());
        EXPECT_LE(shown->width(), screen.width());
    };
    QMenu* menu = bar.fillFolderMenu(crumbNamed(&bar, "f1"), root.filePath("big/f1"));
    menu->popup(QPoint(0, 0));
    // Attached after popup(), so the size the menu first opens with is not counted here. The
    // submenu further down gets its counter before it opens, so there the opening counts too.
    ResizeCounter counter;
    menu->installEventFilter(&counter);
    expectBigFolderListed(menu, counter);
    menu->removeEventFilter(&counter);
    menu->hide();

    // The same folder as a submenu of its parent's crumb menu.
    bar.setLocalPath(root.filePath("big"));
    bar.edit()->relayout();
    // The crumb now stands for the folder itself, so its menu lists the parent's entries, "big"
    // among them.
    menu = bar.fillFolderMenu(crumbNamed(&bar, "big"), root.filePath("big"));
    QSignalSpy chosen(menu, &QMenu::triggered);
    menu->popup(QPoint(0, 0));
    QAction* bigEntry = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("big"))
                bigEntry = action;
        }
        return bigEntry != nullptr;
    }));
    ASSERT_TRUE(bigEntry->menu());
    QMenu* sub = bigEntry->menu();
    ResizeCounter subCounter;
    sub->installEventFilter(&subCounter);
    // Opens the submenu as pointing at its entry would.
    menu->setActiveAction(bigEntry);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sub->isVisible(); }));
    expectBigFolderListed(sub, subCounter);
    sub->removeEventFilter(&subCounter);
    // A click in the submenu has to reach the top menu's triggered signal, because that is the
    // menu the caller listens to.
    QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, sub->actionGeometry(sub->actions().at(0)).center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<QAction*>(), sub->actions().at(0));
    BreadCrumb::closeMenu();

    bar.setLocalPath(root.filePath("odd/a&b"));
    bar.edit()->relayout();
    menu = bar.fillFolderMenu(crumbNamed(&bar, "a&b"), root.filePath("odd/a&b"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return menu->actions().size() == 2; }));
    // QMenu draws "&&" as one "&"; a single one would vanish and underline the "b".
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("a&&b"));
    const QString shown = menu->actions().at(1)->text();
    // The 240 letters must be cut for display, while the start of the name stays readable.
    EXPECT_LT(shown.size(), 100);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("nnnn")));
    EXPECT_LT(menu->sizeHint().width(), QFontMetrics(menu->font()).horizontalAdvance(longName));

    // A plain object is enough here: the menu is chosen by the "type" property, not by the
    // button's class.
    QObject chevron;
    chevron.setProperty("type", QStringLiteral("ChevronButton"));
    menu = bar.fillFolderMenu(&chevron, root.filePath("odd/a&b"));
    QStringList titles;
    for (QAction* action : menu->actions()) {
        // Picked by its path, so that an empty title would be noticed. The root has no name after
        // its slash, and "/" itself has to be shown.
        if (action->menu() && action->menu()->menuAction()->data().toString() == QStringLiteral("/"))
            titles.append(action->text());
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("/"))) << titles.join('|').toStdString();
    BreadCrumb::closeMenu();
}

// Folder names behind the chevron and session labels and groups are text:
// an "&" in them is shown, not taken as a shortcut mark, and a control
// character is named as the file list names it.
TEST_F(AddressBarTest, MenuEntriesShowNamesAsText)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("a&b/c&d/line\nfeed/deepest");
    AddressBar bar;
    // Too narrow for the whole path, so that crumbs are folded behind the chevron.
    bar.resize(260, 30);
    bar.setLocalPath(root.filePath("a&b/c&d/line\nfeed/deepest"));
    bar.edit()->relayout();
    QObject chevron;
    chevron.setProperty("type", QStringLiteral("ChevronButton"));
    QMenu* menu = bar.fillFolderMenu(&chevron, QString());
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles.append(action->text());
        // Without its "&&" pairs a text may hold no "&": "c&&d" leaves "cd", whereas a bare "c&d"
        // would fail.
        EXPECT_FALSE(QString(action->text()).remove(QStringLiteral("&&")).contains('&')) << action->text().toStdString();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("c&&d"))) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("line<LF>feed"))) << titles.join('|').toStdString();

    // The group has two levels, "x&y" and inside it "s&t", so the escaping is checked on groups as
    // well as on labels.
    addSession("u-rd", "R&D", "x&y>s&t");
    addSession("u-loose", "Q&A", "");
    QStringList texts;
    // Notes each entry before those of its submenu. It is a std::function because the lambda has
    // to call itself.
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* action : m->actions()) {
            texts.append(action->text());
            if (action->menu())
                walk(action->menu());
        }
    };
    walk(bar.fillSessionMenu(&chevron, QString()));
    // The group comes first with its content, then the session without a group.
    EXPECT_EQ(texts, QStringList({"x&&y", "s&&t", "R&&D", "Q&&A"}));
    BreadCrumb::closeMenu();
    CTerminalConfig::instance()->removeSession(QStringLiteral("u-rd"));
    CTerminalConfig::instance()->removeSession(QStringLiteral("u-loose"));
}

TEST_F(AddressBarTest, SessionMenusNestByGroup)
{
    // Added out of name order and with one capital, so that "alpha,Beta,label" can come only from
    // sorting without regard to case.
    addSession("u-label", "label", "a>b");
    addSession("u-sib", "sib", "a>c");
    addSession("u-Beta", "Beta", "a>b");
    addSession("u-alpha", "alpha", "a>b");
    addSession("u-loose", "loose", "");
    addSession("u-tel", "tel", "", "telnet");
    AddressBar bar;
    bar.resize(2000, 30);
    bar.setSessionUrl(QStringLiteral("ssh://a>b/label"));
    bar.edit()->relayout();
    auto describeMenu = [](QMenu* menu) {
        // Writes a submenu as its title with the entries in brackets, so a whole tree is compared
        // as one string: "a[b[label],c[sib]]".
        std::function<QString(QMenu*)> walk = [&walk](QMenu* m) {
            QStringList parts;
            for (QAction* action : m->actions())
                parts.append(action->menu() ? action->text() + "[" + walk(action->menu()) + "]" : action->text());
            return parts.join(',');
        };
        return walk(menu);
    };
    // Each case holds a crumb, the address up to its end and the expected menu. A crumb lists its
    // own level with its siblings: "b" shows b and c, and "label" the sessions of b. The "ssh"
    // crumb leaves the telnet session out, while "a" shows the top level of every protocol, "tel"
    // included.
    struct Case {
        const char* crumb;
        QString address;
        QString menu;
    } cases[] = {
        {"ssh", "ssh://", "a[b[alpha,Beta,label],c[sib]],loose"},
        {"a", "ssh://a>", "a[b[alpha,Beta,label],c[sib]],loose,tel"},
        {"b", "ssh://a>b/", "b[alpha,Beta,label],c[sib]"},
        {"label", "ssh://a>b/label", "alpha,Beta,label"},
    };
    for (const Case& c : cases) {
        BreadButton* crumb = crumbNamed(&bar, c.crumb);
        ASSERT_TRUE(crumb) << c.crumb;
        EXPECT_EQ(bar.edit()->text().left(crumb->segmentEnd()), c.address) << c.crumb;
        EXPECT_EQ(describeMenu(bar.fillSessionMenu(crumb, c.address)), c.menu) << c.crumb;
    }
    BreadCrumb::closeMenu();
}

} // namespace test_AddressBarTest
