#include "actions/CommandListModel.h"
#include "actions/CommandPalette.h"
#include "actions/SuperAction.h"
#include "actions/WindowActions.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/SuperApplication.h"
#include "kit/ActionEngine.h"
#include "kit/KitView.h"
#include "testing/TestSupport.h"
#include "widgets/FuzzyMatcher.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SortFilterProxyModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTest>

namespace test_CommandPaletteTest {

const QByteArray kActions = R"js({
    "Window.NewSession": {"text": "New", "script": "(function () { note('new'); })"},
    "Window.ActivateTerminal": {"script": "(function () { note('terminal'); })"},
    "Editor.SaveFile": {"script": "(function () { note('save'); })"},
    "Terminal.NextSession": {"script": "(function () { note('next'); })"},
    "Editor.UndoList": {"text": "() => ['x']"},
    "Tool.Pick": {"text": "() => ['Alpha', JSON.stringify({text: 'Beta', data: 'b'})]",
                  "script": "(function (action) { note('pick:' + action.text); })"}
})js";
const QByteArray kEchoProvider = R"js({"trigger": "gh", "comment": "Issues", "events": "EnterEvent, commitEvent",
    "script": "(function (event, text, item) { note(event + ':' + text + ':' + (item.data === undefined ? '' : item.data)); if (event === 'enterEvent') return ['one', {title: 'two', data: 2}, {title: ''}]; if (event === 'commitEvent' && item.data === 2) return ['deeper']; })"})js";
const QByteArray kWideProvider = R"js({"trigger": ">>", "comment": "Wide", "filterable": false,
    "script": "(function (event, text) { note(event); if (event === 'enterEvent') return ['aaa', 'bbb']; })"})js";
const QByteArray kShadowed = R"js({"trigger": "gh", "comment": "Second", "script": "(function () { note('second'); })"})js";
const QByteArray kReserved = R"js({"trigger": "t", "comment": "Taken", "script": "(function () {})"})js";

using ShippedFiles = QList<QPair<QString, QByteArray>>;

class PaletteFixture : public testing::Test {
protected:
    PaletteFixture()
        : PaletteFixture({{"global/orvo.actions", kActions},
                          {"global/palettes/a.palette", kEchoProvider},
                          {"global/palettes/B.palette", kWideProvider},
                          {"global/palettes/c.palette", kShadowed},
                          {"global/palettes/d.palette", kReserved},
                          {"global/palettes/e.palette", "not json"}})
    {
    }
    explicit PaletteFixture(const ShippedFiles& files)
        : fixture(files)
    {
        fixture.window()->show();
        QApplication::setActiveWindow(fixture.window());
        fixture.window()->evaluate("var log = []; function note(x) { log.push(x); }");
    }
    CommandPalette* open(const QString& text)
    {
        fixture.window()->showCommandPalette(text);
        palette = fixture.kit()->findChild<CommandPalette*>();
        settle();
        return palette;
    }
    void settle() { TestSupport::spin(30); }
    void type(const QString& text)
    {
        palette->filterEdit()->setText(text);
        settle();
    }
    QStringList rows() const
    {
        QStringList titles;
        QAbstractItemModel* model = palette->listView()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            titles.append(model->index(i, 0).data().toString());
        return titles;
    }
    void commitRow(int row)
    {
        palette->listView()->setCurrentIndex(palette->listView()->model()->index(row, 0));
        QTest::keyClick(palette->filterEdit(), Qt::Key_Return);
        settle();
    }
    QString log() { return fixture.window()->evaluate("log.join(',')").toString(); }

    ActionsWindow fixture;
    QPointer<CommandPalette> palette;
};

TEST_F(PaletteFixture, ActionsOfTheKitAreListedByDisplayNameAndFilteredAsTyped)
{
    ASSERT_NE(open(">"), nullptr);
    EXPECT_EQ(palette->mode(), CommandPalette::ActionsMode);
    // The kit's actions only; the list ranks its rows even before a letter is typed.
    QStringList listed = rows();
    listed.sort();
    EXPECT_EQ(listed, QStringList({"Terminal: Next Session", "Tool: Pick", "Window: Activate Terminal",
                                   "Window: New Session"}));
    type(">ns");
    EXPECT_EQ(rows().value(0), "Window: New Session");
    commitRow(0);
    EXPECT_EQ(log(), "new");
    EXPECT_TRUE(palette.isNull() || !palette->isVisible());
    EXPECT_EQ(CommandPalette::actionDisplayName("Window.ActivateTerminal"), "Window: Activate Terminal");
    EXPECT_EQ(CommandPalette::actionDisplayName("A. b2Cd"), "A. b2 Cd");
}

TEST_F(PaletteFixture, TheHelpListShowsProvidersAndTriggersAndFillsInTheChosenOne)
{
    open(QString());
    EXPECT_EQ(palette->mode(), CommandPalette::HelpMode);
    // The reserved "t" provider, the unreadable file and the second "gh" stay out of the list.
    QStringList help = rows();
    QStringList sorted = help;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({">", ">>", "@", "gh", "gh", "t"}));
    EXPECT_EQ(help.count("gh"), 2);
    EXPECT_EQ(help.count("t"), 1);
    EXPECT_TRUE(help.contains("@"));
    commitRow(help.indexOf("@"));
    EXPECT_EQ(palette->filterEdit()->text(), "@");
    EXPECT_EQ(palette->mode(), CommandPalette::SymbolsMode);
    EXPECT_TRUE(rows().isEmpty());
    type(QString());
    EXPECT_EQ(palette->mode(), CommandPalette::HelpMode);
}

TEST_F(PaletteFixture, TriggersOfLettersNeedASpaceAndTextOfNoTriggerFiltersTheHelp)
{
    open("t");
    EXPECT_EQ(palette->filterEdit()->text(), "t ");
    EXPECT_EQ(palette->mode(), CommandPalette::TerminalsMode);
    type("tab");
    EXPECT_EQ(palette->mode(), CommandPalette::HelpMode);
    EXPECT_TRUE(CommandPalette::matchesTrigger("gh issues", "gh"));
    EXPECT_FALSE(CommandPalette::matchesTrigger("ghost", "gh"));
    EXPECT_TRUE(CommandPalette::matchesTrigger(">>x", ">>"));
}

TEST_F(PaletteFixture, OpenTerminalsShowTheirSessionAddressNotTheirSessionId)
{
    const QString id = QStringLiteral("9a4318ef-2954-42ba-994e-a1f4f287cae9");
    fixture.kit()->open(id, true);
    const QList<KitView*> views = fixture.kit()->findViews(QStringLiteral("Terminal"), false);
    ASSERT_EQ(views.size(), 1);
    // The view takes the focus once it is loaded, which would close a palette
    // opened before: it opens after that.
    QWidget* viewWidget = views[0]->widget();
    TestSupport::waitUntil([viewWidget] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == viewWidget || viewWidget->isAncestorOf(focus));
    }, 5000);
    views[0]->widget()->setProperty("displayUrl", QStringLiteral("ssh://Servers/deploy@build-01"));
    views[0]->setTabText(views[0]->title());
    open("t");
    ASSERT_TRUE(palette);
    QAbstractItemModel* model = palette->listView()->model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex row = model->index(0, 0);
    EXPECT_EQ(row.data().toString(), "deploy@build-01");
    EXPECT_EQ(row.data(ListModel::SubtitleRole).toString(), "Servers, ssh");
    EXPECT_EQ(row.data(CommandListModel::KindRole).toInt(), int(CommandListModel::OpenViewRow));

    // A tab named apart from its view's title names the entry's subtitle first.
    views[0]->setTabText(QStringLiteral("prod shell"));
    type(QString());
    type("t ");
    model = palette->listView()->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "deploy@build-01");
    EXPECT_EQ(model->index(0, 0).data(ListModel::SubtitleRole).toString(), "prod shell, Servers, ssh");
}

TEST_F(PaletteFixture, ProvidersAnswerTheirEventsAndOpenSubPagesThatTheBackKeyLeaves)
{
    open("gh");
    EXPECT_EQ(palette->mode(), CommandPalette::ProviderMode);
    EXPECT_EQ(rows(), QStringList({"one", "two"}));
    // Filtering is the palette's: the provider did not ask for it.
    type("gh tw");
    EXPECT_EQ(rows(), QStringList{"two"});
    commitRow(0);
    // The page's entries come from the provider's answer to the commit, which
    // a busy machine may deliver after one settling pause.
    TestSupport::waitUntil([this] { return rows() == QStringList{"deeper"}; });
    EXPECT_EQ(rows(), QStringList{"deeper"});
    EXPECT_EQ(palette->pageCount(), 2);
    EXPECT_EQ(log(), "enterEvent::,commitEvent:tw:2");
    EXPECT_FALSE(log().contains("second"));
    QTest::keyClick(palette->filterEdit(), Qt::Key_Left, Qt::AltModifier);
    TestSupport::waitUntil([this] { return rows() == QStringList({"one", "two"}); });
    EXPECT_EQ(palette->pageCount(), 1);
    // Back to the text the page was opened with.
    EXPECT_EQ(palette->filterEdit()->text(), "gh ");
    EXPECT_EQ(rows(), QStringList({"one", "two"}));
    // A commit answered with no array closes the palette.
    type("gh one");
    commitRow(0);
    EXPECT_TRUE(palette.isNull() || !palette->isVisible());
}

TEST_F(PaletteFixture, AProviderThatIsNotFilterableShowsAllRowsAndStillHearsTheText)
{
    open(">>");
    EXPECT_EQ(palette->mode(), CommandPalette::ProviderMode);
    type(">>zzz");
    EXPECT_EQ(rows(), QStringList({"aaa", "bbb"}));
    EXPECT_TRUE(log().contains("enterEvent"));
    EXPECT_TRUE(log().contains("filterEvent"));
    // Leaving the provider's mode tells it.
    type(">x");
    EXPECT_EQ(palette->mode(), CommandPalette::ActionsMode);
    EXPECT_TRUE(log().contains("leaveEvent"));
}

TEST_F(PaletteFixture, ADynamicActionOpensItsEntriesAndGoingBackRestoresTheActions)
{
    open(">pick");
    ASSERT_EQ(rows().value(0), "Tool: Pick");
    commitRow(0);
    EXPECT_EQ(palette->pageCount(), 2);
    // The entries are built when the page opens; on a busy machine that can
    // take longer than one settling pause.
    TestSupport::waitUntil([this] { return rows() == QStringList({"Alpha", "Beta"}); });
    EXPECT_EQ(rows(), QStringList({"Alpha", "Beta"}));
    EXPECT_EQ(palette->filterEdit()->placeholderText(), "Tool: Pick");
    // Typing a trigger in a sub-page only filters it.
    type(">");
    EXPECT_EQ(palette->pageCount(), 2);
    palette->filterEdit()->clear();
    settle();
    commitRow(1);
    EXPECT_EQ(log(), "pick:b");
}

TEST_F(PaletteFixture, EscapeAndReturnOnAnEmptyListClose)
{
    open(">nothing matches this");
    EXPECT_TRUE(rows().isEmpty());
    QTest::keyClick(palette->filterEdit(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(palette.isNull());
    open(">");
    QTest::keyClick(palette->filterEdit(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(palette.isNull());
}

// The peak resident size of this process in KiB, after clearing it when asked.
long peakResidentKiB(bool clear)
{
    if (clear) {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

TEST_F(PaletteFixture, APastedHugeFilterKeepsMemorySmall)
{
    // A row longer than the pasted text, all of one letter: every row of a
    // match table, or every path through it, is there to be taken.
    const QByteArray longName = "Long." + QByteArray(20000, 'N');
    qobject_cast<WindowActions*>(fixture.window()->actionEngine())
        ->registry()
        ->loadActions({{QString::fromLatin1(longName), QVariantMap{{"script", "(function () { note('long'); })"}}}});
    open(">");
    const long before = peakResidentKiB(true);
    ASSERT_GT(before, 0);
    type(">" + QString(10000, 'n'));
    const long grown = peakResidentKiB(false) - before;
    ASSERT_EQ(rows().size(), 1);
    EXPECT_TRUE(rows()[0].startsWith("Long: NNN"));
    // A table of pattern by text cells would take hundreds of megabytes.
    EXPECT_LT(grown, 128 * 1024) << grown << " KiB";
}

// The rows' Alt+1 to Alt+9 reach the list although the window's key map,
// which hears every key press first, binds them too.
TEST_F(PaletteFixture, AltWithADigitPicksThatRowWhenTheKeyMapBindsItToo)
{
    fixture.window()->actionEngine()->addKeys(
        {QVariantMap{{"keys", "<Alt+1>"}, {"action", "Window.ActivateTerminal"}},
         QVariantMap{{"keys", "<Alt+2>"}, {"action", "Window.ActivateTerminal"}}},
        0);
    // The program's own key routing, which its start-up puts in place.
    qApp->installEventFilter(superApp());
    struct RoutingGuard {
        ~RoutingGuard() { qApp->removeEventFilter(superApp()); }
    } routing;
    // Outside the palette the key map takes the key.
    fixture.window()->activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
    settle();
    ASSERT_EQ(log(), "terminal");
    ASSERT_NE(open(">"), nullptr);
    type(">ns");
    ASSERT_EQ(rows().value(0), "Window: New Session");
    QTest::keyClick(palette->filterEdit(), Qt::Key_1, Qt::AltModifier);
    settle();
    EXPECT_EQ(log(), "terminal,new");
    EXPECT_TRUE(palette.isNull() || !palette->isVisible());
}

// Rows of a provider that leaves filtering to the palette: names, symbols,
// texts equal but for case, and long runs of one letter on which a long run
// of that letter spends the whole step budget of every row.
QStringList pinnedRows()
{
    QStringList rows = {"Window: New Session", "Window: Next Session", "Tab: Close", "tab: close", "Tab: Close",
                        "session::TabView::closeTab()", "terminal::SessionList::nextTab()", "Editor: Save File",
                        "Terminal: Send Break", "a_a_a_a_a_a", "A-a-A-a", "Session: Close All Tabs",
                        "view::Split::toggle()", "Search: Find Next", "Window: Split View", "Tool: Pick"};
    for (int length : {70, 64, 66, 64, 30})
        rows << QString(length, QLatin1Char('a'));
    rows << "aAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaA" << "xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay";
    return rows;
}

class PinnedPaletteFixture : public PaletteFixture {
protected:
    PinnedPaletteFixture()
        : PaletteFixture({{"global/palettes/r.palette",
                           R"js({"trigger": "r", "comment": "Rows", "events": "enterEvent",
                                 "script": "(function () { return pinnedRows; })"})js"}})
    {
        fixture.window()->evaluate(
            "var pinnedRows = " +
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(pinnedRows())).toJson(QJsonDocument::Compact)));
    }
    // The rows shown after the filter was typed key by key from the empty one.
    QStringList typedKeyByKey(const QString& filter)
    {
        open("r");
        for (int i = 1; i <= filter.size(); ++i)
            type("r " + filter.left(i));
        return rows();
    }
};

// The rows and their order for each filter, however the filter was reached:
// typed key by key, typed at once, or left by deleting a longer filter. The
// nine best come first, best score first; the rest follow by text.
TEST_F(PinnedPaletteFixture, RowsAndTheirOrderDependOnTheFilterAloneHoweverItWasTyped)
{
    const QStringList all = pinnedRows();
    const QString budget(24, QLatin1Char('a'));
    struct Case {
        QString filter;
        QStringList rows; // the whole list, or only its first rows
    };
    const Case cases[] = {
        {"wns", {"Window: New Session", "Window: Next Session"}},
        {"tab", {"Tab: Close", "tab: close", "Tab: Close", "Session: Close All Tabs"}},
        {"clt", {}},
        {"a_a", {}},
        {budget, {}},
        {"aaaaa", {}},
        {"AaAa", {}},
        {"zz", {}},
        {"close tab", {}},
        {":", {}},
        {"st", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        const QStringList typed = typedKeyByKey(c.filter);
        // Deleting back from a longer filter must widen the list again.
        type("r " + c.filter + "q");
        type("r " + c.filter);
        EXPECT_EQ(rows(), typed);
        palette->close();
        settle();
        open("r " + c.filter);
        EXPECT_EQ(rows(), typed);

        FuzzyMatcher matcher(c.filter.toStdString(), FuzzyMatcher::FuzzyWordStart);
        QStringList matching;
        for (const QString& row : all) {
            if (matcher.score(row) > 0)
                matching << row;
        }
        QStringList shown = typed;
        shown.sort();
        matching.sort();
        EXPECT_EQ(shown, matching);
        const int top = std::min(9, int(typed.size()));
        for (int i = 1; i < top; ++i)
            EXPECT_GE(matcher.score(typed[i - 1]), matcher.score(typed[i])) << i;
        for (int i = top; i < typed.size(); ++i) {
            EXPECT_LE(matcher.score(typed[i]), matcher.score(typed[top - 1])) << i;
            if (i > top) {
                EXPECT_LE(typed[i - 1].compare(typed[i], Qt::CaseInsensitive), 0) << i;
            }
        }
        EXPECT_EQ(typed.mid(0, c.rows.size()), c.rows);
        palette->close();
        settle();
    }
}

TEST(CommandListModel, ActionRowsShowTheirCheckAndOpenViewsWeighTwice)
{
    QAction action;
    action.setCheckable(true);
    auto* rows = new ListModel::Items;
    rows->append(CommandListModel::makeRow(CommandListModel::ActionRow, "a", "", "stored",
                                           QVariant::fromValue(static_cast<QObject*>(&action))));
    rows->append(CommandListModel::makeRow(CommandListModel::OpenViewRow, "b", "", "", QVariant()));
    rows->append(CommandListModel::makeRow(CommandListModel::SymbolRow, "c", "kept", "", QVariantList{1, 2}));
    std::unique_ptr<CommandListModel> model(CommandListModel::create(nullptr, rows, true, "", 2));
    EXPECT_EQ(model->data(model->index(1), ListModel::WeightRole).toDouble(), 2.0);
    EXPECT_FALSE(model->data(model->index(0), ListModel::WeightRole).isValid());
    // No window: no key text; a closed view's symbol keeps what was stored.
    EXPECT_FALSE(model->data(model->index(0), CommandListModel::KeyTextRole).isValid());
    EXPECT_EQ(model->data(model->index(2), ListModel::SubtitleRole).toString(), "kept");
    const QVariant unchecked = model->data(model->index(0), Qt::DecorationRole);
    action.setChecked(true);
    const QVariant checked = model->data(model->index(0), Qt::DecorationRole);
    EXPECT_NE(unchecked.value<QIcon>().cacheKey(), checked.value<QIcon>().cacheKey());
}

// The filter reads the rows' texts and weights in bulk: what it reads must be
// what data() gives, and open views must still rank above equal matches.
TEST(CommandListModel, RowsReadInBulkAreWhatDataGivesAndOpenViewsRankFirst)
{
    struct Made {
        int kind;
        const char* title;
        double storedWeight;
    };
    const Made made[] = {
        {CommandListModel::ActionRow, "zeta view", 0},     {CommandListModel::OpenViewRow, "view b", 0},
        {CommandListModel::ProviderRow, "alpha view", 3},  {CommandListModel::SymbolRow, "view c", 0},
        {CommandListModel::OtherEntryRow, "a view", 0},    {CommandListModel::OpenViewRow, "x view", 1.5},
        {CommandListModel::HelpRow, "no match", 5},
    };
    auto* rows = new ListModel::Items;
    for (const Made& m : made) {
        ListModel::Row* row = CommandListModel::makeRow(m.kind, m.title, "sub", "icon", QVariant());
        if (m.storedWeight != 0)
            (*row)[ListModel::WeightRole] = m.storedWeight;
        rows->append(row);
    }
    std::unique_ptr<CommandListModel> model(CommandListModel::create(nullptr, rows, true, "", 2));
    for (const int role : {int(Qt::DecorationRole), int(ListModel::SubtitleRole), int(CommandListModel::KeyTextRole),
                           int(ListModel::WeightRole)})
        EXPECT_FALSE(model->hasRowKeys(role)) << role;
    ASSERT_TRUE(model->hasRowKeys(Qt::DisplayRole));
    const int count = model->rowCount();
    std::vector<QString> texts(size_t(count) + 1);
    std::vector<double> weights(size_t(count) + 1, -1);
    model->readRowKeys(Qt::DisplayRole, 1, count, texts.data() + 1, weights.data() + 1);
    EXPECT_EQ(weights[0], -1);
    for (int r = 1; r < count; ++r) {
        EXPECT_EQ(texts[size_t(r)], model->index(r).data().toString()) << r;
        EXPECT_EQ(weights[size_t(r)], model->index(r).data(ListModel::WeightRole).toDouble()) << r;
    }

    ListView view(nullptr, true);
    SortFilterProxyModel* proxy = view.proxy();
    proxy->setSourceModel(model.get());
    proxy->setFilterText("view");
    proxy->rankRows(0);
    QStringList shown;
    for (int r = 0; r < proxy->rowCount(); ++r)
        shown << proxy->index(r, 0).data().toString();
    ASSERT_EQ(shown.size(), 6);
    QStringList weighted = shown.mid(0, 3);
    weighted.sort();
    EXPECT_EQ(weighted, QStringList({"alpha view", "view b", "x view"}));
    EXPECT_EQ(shown.mid(3), QStringList({"a view", "view c", "zeta view"}));
    EXPECT_EQ(proxy->index(0, 0).data().toString(), "alpha view");
    proxy->setSourceModel(nullptr);
}

} // namespace test_CommandPaletteTest
