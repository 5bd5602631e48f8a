/*
 * Checks how the session pane turns the stored sessions into a tree of groups and rows, and how
 * filtering, removing, duplicating, opening and renaming act on it. Most tests add sessions to
 * store_, call showPane and compare the lines from shown with what they expect; storedLabels and
 * fileLabels then tell whether memory and disk followed. The tree is built over several turns of
 * the event loop, so after a reload a test has to wait before it reads rows. The pane's actions
 * work on the selection, which is made after the filter is set because it refers to the rows then
 * shown.
 */
#include "PanesFixture.h"

#include "panes/SessionPane.h"
#include "panes/SessionTreeModel.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "session/SessionList.h"
#include "widgets/FilterEdit.h"
#include "widgets/TreeView.h"

#include <json/reader.h>

#include <QItemSelectionModel>
#include <QStandardItem>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <sys/resource.h>
#include <csignal>

namespace test_SessionPaneTest {

// A sessions file as the program writes it: SSH sessions two groups deep,
// with the members a user's sessions have.
QByteArray generatedSessions(int count)
{
    static const char* const words[] = {"web", "db", "cache", "mail", "build", "prod", "stage", "edge"};
    QByteArray text = "[\n";
    for (int i = 0; i < count; ++i) {
        // Each arg call fills the lowest marker left, so the calls must stay in the order of the
        // markers. The last one pads i with zeros to twelve digits, the length of a uuid's final
        // part.
        text += QStringLiteral("    {\n"
                               "        \"session.group\" : \"Region%1>%2\",\n"
                               "        \"session.icon\" : \"session::terminal\",\n"
                               "        \"session.label\" : \"%3-%4\",\n"
                               "        \"session.port\" : 22,\n"
                               "        \"session.protocol\" : \"SSH\",\n"
                               "        \"session.target\" : \"admin%5@10.0.%6.%7\",\n"
                               "        \"session.uuid\" : \"00000000-0000-4000-8000-%8\"\n"
                               "    }")
                    .arg(i % 13)
                    .arg(QLatin1String(words[(i / 8) % 8]))
                    .arg(QLatin1String(words[i % 8]))
                    .arg(i)
                    .arg(i % 97)
                    .arg(i / 256 % 256)
                    .arg(i % 256)
                    .arg(i, 12, 10, QLatin1Char('0'))
                    .toUtf8();
        // JSON allows no comma after the last element, so that one gets a line break alone.
        text += i + 1 < count ? ",\n" : "\n";
    }
    return text + "]\n";
}

class SessionPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<SessionPane>(QStringLiteral("SessionPane"), {QStringLiteral("TerminalWindow")});
    }

    // The pane shown and filled; its tree has a filter box of its own when
    // the shipped tool bar gives it none.
    SessionPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("SessionPane"), true);
        auto* pane = qobject_cast<SessionPane*>(terminal_->findPane(QStringLiteral("SessionPane")));
        if (!pane)
            return nullptr;
        pane->loadIfPending();
        if (!pane->tree()->filterEdit()) {
            filter_ = new FilterEdit(pane);
            pane->tree()->setFilterEdit(filter_);
        }
        // The tree is given its item model only when the fill is complete, so a model that is not
        // null means that all rows are there.
        TestSupport::waitUntil([pane] { return pane->tree()->itemModel() != nullptr; });
        return pane;
    }

    // The tree as the user sees it: one line per shown row, indented by depth.
    static QStringList shown(SessionPane* pane)
    {
        // Walks the model the view uses, so the filter and the order are included, depth first and
        // two spaces per level. Whether a group is expanded plays no part: rows under a collapsed
        // one are listed too.
        QStringList lines;
        QAbstractItemModel* model = pane->tree()->model();
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                lines.append(QString(depth * 2, QLatin1Char(' ')) + index.data().toString());
                walk(index, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
        return lines;
    }

    // Looks through all levels of the filtered and sorted model for an exact text and takes the
    // first hit, so where two rows share a text the upper branch wins. A text not shown gives an
    // invalid index.
    static QModelIndex rowOf(SessionPane* pane, const QString& text)
    {
        const QModelIndexList found = pane->tree()->model()->match(pane->tree()->model()->index(0, 0), Qt::DisplayRole,
            text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    // Replaces the selection rather than adding to it. A row the current filter hides cannot be
    // found, so call setFilter first.
    static void select(SessionPane* pane, const QStringList& texts)
    {
        pane->tree()->selectionModel()->clearSelection();
        for (const QString& text : texts)
            pane->tree()->selectionModel()->select(rowOf(pane, text),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Labels in the order of the store in memory, which need not be the order of the tree;
    // fileLabels gives the same from disk.
    QStringList storedLabels() const
    {
        QStringList labels;
        for (int i = 0; i < store_->userSessions()->size(); ++i)
            labels.append(store_->userSessions()->text(i, "session.label"));
        return labels;
    }

    // Parses the file anew on each call, so it shows what was really written and not what the
    // store holds.
    QStringList fileLabels() const
    {
        Json::Value root;
        Json::Reader().parse(profile_.readUser(QStringLiteral("terminal/user.sessions")).toStdString(), root);
        QStringList labels;
        for (const Json::Value& session : root)
            labels.append(QString::fromStdString(session["session.label"].asString()));
        return labels;
    }

    // As the box reports a typed text once its delay has run.
    void setFilter(const QString& text)
    {
        // Setting the text alone would leave the filter to the box's delay; sending the signal by
        // hand applies it now. It is sent even when the text is unchanged, which lets a test
        // filter again after the model has changed.
        filter_->setText(text);
        Q_EMIT filter_->filterChanged(text);
        QCoreApplication::processEvents();
    }

    // Set by showPane when the tree has no filter box yet, so showPane has to run before
    // setFilter. The pane is its parent.
    FilterEdit* filter_ = nullptr;
};

TEST_F(SessionPaneTest, TreeGroupsPathsOrdersGroupsFirstAndLeavesOutRowlessSessions)
{
    // Empty parts of the path are dropped and spaces around names trimmed, so this path and the
    // one of db below both lead to Linux inside Servers.
    addSession(QStringLiteral("web"), QStringLiteral(">Servers>> Linux >"));
    addSession(QStringLiteral("Servers"), QString());
    addSession(QStringLiteral("alpha"), QStringLiteral("Servers"));
    addSession(QStringLiteral("db"), QStringLiteral("Servers >Linux"));
    // Without a label the row shows the target with the user name masked, a***@host. The star
    // sorts before letters, so the row comes ahead of alpha.
    addSession(QString(), QStringLiteral("Servers"), QStringLiteral("abcd@host"));
    addSession(QString(), QString(), QString()); // neither label nor target
    Json::Value noUuid(Json::objectValue);
    noUuid["session.label"] = "lost";
    // This session has a label but no uuid, and it gets no row either.
    store_->appendSession(noUuid);
    addSession(QStringLiteral("same"), QStringLiteral("servers"));

    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    // Groups alike without case keep the order of the session list.
    EXPECT_EQ(shown(pane), (QStringList{"Servers", "  Linux", "    db", "    web", "  a***@host", "  alpha", "servers",
                                        "  same", "Servers"}));
    EXPECT_TRUE(pane->tree()->isVisible());
}

// A long list is built a slice per turn of the event loop, away from the
// view, which shows it once it is whole; a reload meanwhile starts over.
TEST_F(SessionPaneTest, ALongListFillsASliceAtATimeAndShowsOnceWhole)
{
    addSession(QStringLiteral("first"), QStringLiteral("G"));
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    // Two full slices and one row more, so the fill needs three slices. The session first counts
    // towards the total, hence the loop from 1.
    const int total = 2 * SessionPane::fillSliceRows + 1;
    for (int i = 1; i < total; ++i)
        addSession(QStringLiteral("s%1").arg(i), QStringLiteral("G"));
    // Counts in the pane's own model, as the view has none during the fill. The group is missing
    // until its first session is placed.
    const auto built = [pane] {
        const QStandardItem* group = pane->model()->invisibleRootItem()->child(0);
        return group ? group->rowCount() : 0;
    };

    pane->reloadTree();
    EXPECT_EQ(built(), SessionPane::fillSliceRows);
    EXPECT_EQ(pane->tree()->itemModel(), nullptr);
    // Had the second reload carried on from the first, two slices would be built by now; one slice
    // shows that it began again.
    pane->reloadTree();
    EXPECT_EQ(built(), SessionPane::fillSliceRows);
    // One turn at a time: the turn that builds the last rows does not order
    // them all too.
    while (built() < total) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    // All rows exist here, but ordering them is left to a later turn, and the view gets the model
    // after that.
    EXPECT_EQ(pane->tree()->itemModel(), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([pane] { return pane->tree()->itemModel() != nullptr; }));
    EXPECT_EQ(pane->model()->rowCount(), 1);
    EXPECT_EQ(built(), total);
    EXPECT_TRUE(pane->tree()->isVisible());
    const QModelIndex group = pane->tree()->model()->index(0, 0);
    EXPECT_EQ(pane->tree()->model()->rowCount(group), total);
    EXPECT_EQ(pane->tree()->model()->index(0, 0, group).data().toString(), QStringLiteral("first"));
}

// What the pane's tree holds for each of many stored sessions, its order and
// shown rows included, is a small part of what the session takes in the
// file: the tree of some hundred thousand sessions once took more memory
// than the file itself.
TEST_F(SessionPaneTest, TheTreeOfManySessionsHoldsLittlePerSession)
{
    // Showing the pane with one session first makes the pane and its helpers exist before the heap
    // is measured, so they do not count as cost of the rows.
    addSession(QStringLiteral("first"), QString());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    constexpr int count = 20000;
    profile_.writeUser(QStringLiteral("terminal/user.sessions"), generatedSessions(count));
    // The assignment destroys the former store, so both classes that keep a pointer to it must be
    // given the new one before the pane reads any session.
    store_ = std::make_unique<CTerminalConfig>();
    store_->loadConfig();
    SuperSession::setSessionStore(store_.get());
    SessionConnector::setSessionStore(store_.get());
    ASSERT_EQ(store_->userSessions()->size(), count);
    // Taken after the sessions are loaded, so the store's own memory stays out of the difference.
    const qint64 before = TestSupport::heapBytes();
    pane->reloadTree();
    ASSERT_TRUE(TestSupport::waitUntil([pane] { return pane->tree()->itemModel() != nullptr; }));
    const qint64 perSession = (TestSupport::heapBytes() - before) / count;
    EXPECT_EQ(pane->tree()->model()->rowCount(), 13);
    EXPECT_EQ(pane->model()->findSession(QStringLiteral("00000000-0000-4000-8000-000000012345")).data().toString(),
              QStringLiteral("db-12345"));
    // For 20000 sessions this allows the tree 6,000,000 bytes in all, group rows included.
    EXPECT_LE(perSession, 300) << "bytes per session";
}

// Letters past ASCII sort without case as the texts' own comparison has it,
// wherever in the label they stand.
TEST_F(SessionPaneTest, RowsSortWithoutCaseBeyondAscii)
{
    const QStringList labels{"zeta", "\u00c9mile", "\u00e9mile2", "Alpha", "alpha1", "\u00c4RGER", "\u00e4rger",
                             "b", "B", "\u00c9", "e", "ee", "ab\u00df", "AB\u00dfc", "abz", "\U0001F600x", "x"};
    for (const QString& label : labels)
        addSession(label, QString());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    // Labels that differ in case alone, such as b and B, compare equal and must keep the order
    // they were added in, so the expected list needs a stable sort.
    QStringList expected = labels;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(shown(pane), expected);
}

TEST_F(SessionPaneTest, LabelsThatWouldReadOtherwiseShowWhatTheyHold)
{
    // One label starts with the right-to-left override, which would make the rest read backwards;
    // the other has spaces at its ends that nobody would see. Both must show as names in angle
    // brackets.
    const QStringList labels{QStringLiteral("\u202e" "evil.txt.exe"), QStringLiteral(" .. ")};
    for (const QString& label : labels)
        addSession(label, QString());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    const QStringList rows = shown(pane);
    EXPECT_TRUE(rows.contains(QStringLiteral("<RLO>evil.txt.exe"))) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("<SP>..<SP>"))) << rows.join(QLatin1Char('|')).toStdString();
    // The replacement is for display only; the store keeps the labels as they were given.
    EXPECT_EQ(storedLabels(), labels);
}

TEST_F(SessionPaneTest, FilterKeepsMatchesAndTheirGroups)
{
    addSession(QStringLiteral("Linux"), QStringLiteral("Lab"));
    addSession(QStringLiteral("Windows"), QStringLiteral("Lab"));
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    // The letters of the filter must occur in the same order but may have gaps: lnx finds Linux,
    // xl does not. Case is ignored. A group stays for a matching session, but a match on the group
    // itself, as with lab, does not bring in its sessions.
    const struct {
        const char* filter;
        QStringList rows;
    } cases[] = {
        {"lnx", {"Lab", "  Linux"}},
        {"LINUX", {"Lab", "  Linux"}},
        {"xl", {}},
        {"lab", {"Lab"}},
        {"", {"Lab", "  Linux", "  Windows"}},
    };
    for (const auto& c : cases) {
        setFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(shown(pane), c.rows) << c.filter;
    }
}

// The tree's texts are kept for the filter and the order between keys: a
// renamed, added or removed session is filtered and ordered as it now is.
TEST_F(SessionPaneTest, TheFilterAndOrderFollowSessionsRenamedAddedAndRemoved)
{
    const QString renamed = addSession(QStringLiteral("beta"), QStringLiteral("Lab"));
    addSession(QStringLiteral("gamma"), QStringLiteral("Lab"));
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    auto* model = qobject_cast<SessionTreeModel*>(pane->tree()->itemModel());
    ASSERT_TRUE(model);
    auto session = [](const char* uuid, const char* label) {
        Json::Value value(Json::objectValue);
        value["session.uuid"] = uuid;
        value["session.label"] = label;
        value["session.group"] = "Lab";
        return value;
    };
    // Filtering once before any change makes the model work with the old texts, so a text kept too
    // long would show up in the checks that follow.
    setFilter(QStringLiteral("zz"));
    EXPECT_EQ(shown(pane), QStringList());
    model->refreshSession(model->itemFromIndex(model->findSession(renamed)), session("", "zz-top"));
    setFilter(QStringLiteral("zz"));
    EXPECT_EQ(shown(pane), (QStringList{"Lab", "  zz-top"}));
    model->addSession(session("added", "azz"));
    setFilter(QStringLiteral("zz"));
    EXPECT_EQ(shown(pane), (QStringList{"Lab", "  azz", "  zz-top"}));
    // A row number counts within its parent, so the group's index has to go along. This removes
    // the row from the model and leaves the store alone.
    model->removeRow(model->findSession(QStringLiteral("added")).row(), model->findSession(QStringLiteral("added")).parent());
    setFilter(QString());
    EXPECT_EQ(shown(pane), (QStringList{"Lab", "  gamma", "  zz-top"}));
    // The count the order is sized by follows the rows made and removed.
    std::function<size_t(const QStandardItem*)> rowsUnder = [&](const QStandardItem* item) {
        size_t rows = 0;
        for (int row = 0; row < item->rowCount(); ++row)
            rows += 1 + rowsUnder(item->child(row));
        return rows;
    };
    // At this point Lab, gamma and zz-top make three rows; groups count as rows too.
    EXPECT_EQ(model->rowTotal(), rowsUnder(model->invisibleRootItem()));
    // Removing Lab takes its two sessions along, so the total must drop from 3 to 0 and not to 2.
    model->removeRow(0);
    EXPECT_EQ(model->rowTotal(), 0u);
}

TEST_F(SessionPaneTest, ToolTipsEscapeImportedValues)
{
    Json::Value session(Json::objectValue);
    session["session.target"] = "<img src=/etc/passwd>@h";
    session["session.label"] = "<b>bold</b>";
    session["session.proxy"] = "JumpServers";
    // The value is a uuid and a name parted by a comma; the tip shows the name alone, escaped. The
    // first jump server is not set and gets no line, and the proxy host is left out because this
    // proxy kind does not use it.
    session["session.proxyJumpServer2"] = "uuid, jump<1>";
    session["session.proxyHost"] = "never";
    const QString tip = SessionTreeModel::toolTipOf(session);
    EXPECT_FALSE(tip.contains(QLatin1String("<b>bold")));
    EXPECT_FALSE(tip.contains(QLatin1String("<img")));
    EXPECT_TRUE(tip.contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt;")));
    EXPECT_TRUE(tip.contains(QLatin1String("Jump Server 2: </td><td><b>jump&lt;1&gt;")));
    EXPECT_FALSE(tip.contains(QLatin1String("never")));
    EXPECT_FALSE(tip.contains(QLatin1String("Jump Server 1")));
}

TEST_F(SessionPaneTest, RemovingAGroupUnderAFilterRemovesOnlyWhatWasShownAfterNamingTheCount)
{
    addSession(QStringLiteral("web1"), QStringLiteral("Prod"));
    addSession(QStringLiteral("web2"), QStringLiteral("Prod"));
    addSession(QStringLiteral("mail"), QStringLiteral("Prod"));
    addSession(QStringLiteral("other"), QString());
    ASSERT_TRUE(store_->saveSessions());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    setFilter(QStringLiteral("web1"));
    select(pane, {"Prod"});
    questionAnswer_ = QMessageBox::No;
    pane->remove();
    ASSERT_EQ(questions_.size(), 1);
    // A recorded question is the title, a bar and the text. A group is announced by the number of
    // sessions shown in it, even when that is one; a session selected by itself is named instead.
    EXPECT_TRUE(questions_.first().contains(QLatin1String("|1 session will"))) << questions_.first().toStdString();
    questions_.clear();

    setFilter(QStringLiteral("web"));
    select(pane, {"Prod"});
    pane->remove();
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_.first().contains(QLatin1String("2 sessions"))) << questions_.first().toStdString();
    EXPECT_EQ(storedLabels().size(), 4);

    questionAnswer_ = QMessageBox::Yes;
    // The No before changed nothing, so the selection still stands and the same removal can be
    // asked for again.
    pane->remove();
    // The filter web hid mail, so mail stays in the store, in the file and in its group, although
    // the group was what was selected.
    EXPECT_EQ(storedLabels(), (QStringList{"mail", "other"}));
    EXPECT_EQ(fileLabels(), (QStringList{"mail", "other"}));
    setFilter(QString());
    EXPECT_EQ(shown(pane), (QStringList{"Prod", "  mail", "other"}));
}

TEST_F(SessionPaneTest, RemovingTheLastSessionTakesItsGroupButNotAnOuterOne)
{
    addSession(QStringLiteral("only"), QStringLiteral("Outer>Inner"));
    addSession(QStringLiteral("kept"), QString());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->tree()->expandAll();
    select(pane, {"only"});
    // A single session is named in the question; No keeps it.
    questionAnswer_ = QMessageBox::No;
    pane->remove();
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_.first(), "Remove sessions|The session \"only\" will be deleted.\nDo you want to continue?");
    EXPECT_EQ(storedLabels(), (QStringList{"only", "kept"}));
    questionAnswer_ = QMessageBox::Yes;
    pane->remove();
    // Outer, left without rows, keeps its place until the next sort.
    EXPECT_EQ(shown(pane), (QStringList{"Outer", "kept"}));
    EXPECT_EQ(storedLabels(), QStringList{"kept"});
}

// The model remembers its group rows; rows the pane removed must not be
// handed out again when a session later joins a group of the same name.
TEST_F(SessionPaneTest, ASessionAddedToAGroupWhoseRowsWereRemovedGetsThatGroupAgain)
{
    for (int i = 0; i < 10; ++i)
        addSession(QStringLiteral("s%1").arg(i), QStringLiteral("G%1>Inner").arg(i));
    addSession(QStringLiteral("only"), QStringLiteral("Outer>Inner"));
    addSession(QStringLiteral("kept"), QString());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->tree()->expandAll();
    // Each round takes away a group, its Inner and the session below, three rows the model may
    // still have on record under their paths.
    for (int i = 0; i < 10; ++i) {
        select(pane, {QStringLiteral("G%1").arg(i)});
        pane->remove();
    }
    select(pane, {"only"});
    pane->remove();
    ASSERT_EQ(shown(pane), (QStringList{"Outer", "kept"}));

    // The emptied outer group takes the new session rather than getting a twin.
    for (const char* group : {"G0>Inner", "G0", "G1>Other", "Outer>Inner"}) {
        const QString uuid = addSession(QStringLiteral("new"), QString::fromLatin1(group));
        // Adds one row without a reload, so the group must come from what the model remembers or
        // be made anew. New groups go to the end unsorted, which is why G0 and G1 stand after kept
        // below.
        pane->addSessionItem(*store_->findSession(uuid));
    }
    pane->tree()->expandAll();
    EXPECT_EQ(shown(pane), (QStringList{"Outer", "  Inner", "    new", "kept", "G0", "  Inner", "    new", "  new", "G1",
                                        "  Other", "    new"}));
    // The rows hang in the model itself, not only in what the proxy shows.
    EXPECT_EQ(pane->model()->rowCount(), 4);
    // The search covers the top level only: there must be a single G0, holding Inner and the
    // session added straight to it.
    const QList<QStandardItem*> g0 = pane->model()->findItems(QStringLiteral("G0"));
    ASSERT_EQ(g0.size(), 1);
    EXPECT_EQ(g0.first()->rowCount(), 2);
}

TEST_F(SessionPaneTest, RemovingAGroupTakesItsNestedGroupsAndKeepsOnlyWhatAFilterHid)
{
    addSession(QStringLiteral("x"), QStringLiteral("G>S>T"));
    addSession(QStringLiteral("y"), QStringLiteral("G>S"));
    addSession(QStringLiteral("hidden"), QStringLiteral("G>U>V"));
    addSession(QStringLiteral("keep"), QString());
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->tree()->expandAll();

    select(pane, {"G"});
    pane->remove();
    EXPECT_EQ(shown(pane), QStringList{"keep"});
    EXPECT_EQ(storedLabels(), QStringList{"keep"});

    addSession(QStringLiteral("x"), QStringLiteral("G>S>T"));
    addSession(QStringLiteral("hidden"), QStringLiteral("G>U>V"));
    pane->reloadTree();
    // The earlier removal left one top row, so two rows, G and keep, mean that the reloaded tree
    // is in place.
    TestSupport::waitUntil([pane] { return pane->tree()->model()->rowCount() == 2; });
    pane->tree()->expandAll();
    setFilter(QStringLiteral("x"));
    select(pane, {"G"});
    pane->remove();
    setFilter(QString());
    pane->tree()->expandAll();
    // S and T went with x, while U and V stay because they lead to the session the filter hid.
    EXPECT_EQ(shown(pane), (QStringList{"G", "  U", "    V", "      hidden", "keep"}));
    EXPECT_EQ(storedLabels(), (QStringList{"keep", "hidden"}));
}

TEST_F(SessionPaneTest, AFailedWriteKeepsTheStoredFileWhole)
{
    for (int i = 0; i < 40; ++i)
        addSession(QStringLiteral("session%1").arg(i), QStringLiteral("G"));
    ASSERT_TRUE(store_->saveSessions());
    const QByteArray before = profile_.readUser(QStringLiteral("terminal/user.sessions"));
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->tree()->expandAll();
    select(pane, {"session0"});

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // The 39 sessions left after the removal need far more than 512 bytes, so writing them must
    // fail part of the way. Lowering just the soft limit allows it to be raised again afterwards.
    small.rlim_cur = 512;
    // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write return an error instead. So it must be ignored before the limit drops and restored
    // after the limit is back.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    pane->remove();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(profile_.readUser(QStringLiteral("terminal/user.sessions")), before);
    EXPECT_FALSE(prompts_.isEmpty()); // the user is told
}

TEST_F(SessionPaneTest, DuplicateNamesTheCopyAfterTheFirstFreeNumberAndSorts)
{
    addSession(QStringLiteral("web"), QStringLiteral("G"));
    addSession(QStringLiteral("web(1)"), QStringLiteral("G"));
    addSession(QStringLiteral("a"), QStringLiteral("G"));
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    // The copy of web would be web(1), which is taken, so it becomes web(2) and is sorted in after
    // it.
    select(pane, {"web"});
    pane->duplicate();
    EXPECT_EQ(shown(pane), (QStringList{"G", "  a", "  web", "  web(1)", "  web(2)"}));
    EXPECT_TRUE(fileLabels().contains(QStringLiteral("web(2)")));
}

TEST_F(SessionPaneTest, OpenOpensEachSessionOnceAndOnlyThoseDirectlyInAGroup)
{
    addSession(QStringLiteral("one"), QStringLiteral("G"));
    addSession(QStringLiteral("two"), QStringLiteral("G"));
    addSession(QStringLiteral("deep"), QStringLiteral("G>Sub"));
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->tree()->expandAll();
    const int before = terminal_->findViews(QStringLiteral("Terminal"), false).size();
    // Session one is reached twice, through its group and by itself, and must still get a single
    // tab. Session deep lies a level further down and must stay closed.
    select(pane, {"G", "one"});
    pane->open();
    const QString deepUuid = rowOf(pane, QStringLiteral("deep")).data(SessionTreeModel::SessionUuidRole).toString();
    const QString oneUuid = rowOf(pane, QStringLiteral("one")).data(SessionTreeModel::SessionUuidRole).toString();
    QStringList urls;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // The list is made afresh on each poll, or views seen earlier would be counted again. A
        // terminal view's url is the uuid of its session.
        urls.clear();
        for (KitView* view : terminal_->findViews(QStringLiteral("Terminal"), false))
            urls.append(view->url());
        return urls.contains(oneUuid);
    }));
    EXPECT_EQ(urls.count(oneUuid), 1);
    EXPECT_EQ(urls.count(deepUuid), 0);
    EXPECT_GE(urls.size() - before + 1, 2);
}

TEST_F(SessionPaneTest, GroupRenameGoesThroughTheDialogAndReloads)
{
    addSession(QStringLiteral("a"), QStringLiteral("Old>Linux"));
    addSession(QStringLiteral("b"), QStringLiteral("New>Linux"));
    QString asked;
    PaneServices::Services services;
    // Stands in for the dialog: it notes the path it was asked about and at once reports
    // acceptance with a path that already exists.
    services.sessionGroup = [&](QWidget*, const QString& path, std::function<void(bool, const QString&)> done) {
        asked = path;
        done(true, QStringLiteral("New>Linux"));
    };
    PaneServices::install(services);
    SessionPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->tree()->expandAll();
    // Both groups hold a Linux row and a search by text would give the one under New, so the row
    // is taken as the first child of Old.
    pane->tree()->selectionModel()->select(pane->tree()->model()->index(0, 0, rowOf(pane, QStringLiteral("Old"))),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pane->property();
    EXPECT_EQ(asked, QStringLiteral("Old>Linux"));
    // The tree is reloaded through the event loop after the rename, so it gets time before the
    // rows are read.
    TestSupport::spin(50);
    pane->tree()->expandAll();
    // The renamed group joins the Linux already under New, and Old, left without sessions, is
    // gone.
    EXPECT_EQ(shown(pane), (QStringList{"New", "  Linux", "    a", "    b"}));
}

} // namespace test_SessionPaneTest
