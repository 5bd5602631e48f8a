/*
 * Follows a search engine from the dialog where it is typed, through the table on the Search page
 * and the stored setting, to the URL a search would open. The plain tests exercise the engine
 * dialog alone, and the fixture tests open the settings dialog over a prepared
 * application.searchEngines list. Table and setting are both turned into "text|icon|url" strings,
 * so that either can be compared with the same kind of list. Engine dialogs are opened by real
 * clicks and then looked up among the visible children.
 */
#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SearchEngines.h"
#include "app/SuperApplication.h"
#include "dialogs/SearchEngineDialog.h"
#include "dialogs/tests/SettingDialogFixture.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace test_SearchEnginesTest {

namespace {

// Uses the keys under which the engines are stored, so a test can also build unusable entries with
// an empty name or address.
QVariantMap engine(const QString& text, const QString& icon, const QString& url)
{
    return {{"text", text}, {"icon", icon}, {"url", url}};
}

class SearchEnginesTest : public SettingDialogFixture {
protected:
    // The Search page of a terminal window's dialog over the given engines.
    QTableWidget* openPage(const QVariantList& engines)
    {
        // The setting has to be in place before the dialog opens, because the page shows the
        // engines it finds there.
        superApp()->setOption("application.searchEngines", engines);
        openDialog("Terminal");
        QWidget* page = showPage("Search");
        return page ? page->findChild<QTableWidget*>() : nullptr;
    }

    // Matches the exact text, ampersand included, and only on the page being shown. T has to be
    // the button's actual kind: Add, Modify and Remove are push buttons, the two moves are tool
    // buttons.
    template <typename T>
    T* button(const QString& text) const
    {
        for (T* found : dialog->pageStack()->currentWidget()->findChildren<T*>()) {
            if (found->text() == text)
                return found;
        }
        return nullptr;
    }

    // The engine dialog the last action opened, if one is open.
    SearchEngineDialog* engineDialog() const
    {
        const auto dialogs = dialog->findChildren<SearchEngineDialog*>();
        // A closed dialog can remain a child until its deferred deletion runs, so only a visible
        // one counts as open.
        for (SearchEngineDialog* found : dialogs) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }

    // The icon is not text in the table; it is read from the user data of the first column.
    static QStringList rows(const QTableWidget* table)
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row) {
            texts << table->item(row, 0)->text() + '|' + table->item(row, 0)->data(Qt::UserRole).toString() + '|' +
                             table->item(row, 1)->text();
        }
        return texts;
    }

    // Reads the setting rather than the table, so it shows whether a change has really been
    // written.
    static QStringList storedRows()
    {
        QStringList texts;
        for (const QVariant& element : stored("application.searchEngines").toList()) {
            const QVariantMap map = element.toMap();
            texts << map.value("text").toString() + '|' + map.value("icon").toString() + '|' +
                             map.value("url").toString();
        }
        return texts;
    }
};

} // namespace

TEST(SearchEngineDialog, OkOnlyForANameAndAnAddressThatAreMoreThanBlanks)
{
    const struct {
        const char* name;
        const char* url;
        bool valid;
    } cases[] = {
        {"", "https://a/?q={q}", false},
        {"   ", "https://a/?q={q}", false},
        {"Web", " ", false},
        {"Web", "https://a/?q={q}", true},
    };
    for (const auto& c : cases) {
        // Made on the heap and never deleted here, since closing it queues its deletion.
        auto* dialog = new SearchEngineDialog(nullptr);
        dialog->open();
        QTest::keyClicks(dialog->textEdit(), c.name);
        QTest::keyClicks(dialog->urlEdit(), c.url);
        EXPECT_EQ(dialog->okButton()->isEnabled(), c.valid) << c.name << c.url;
        // Return is pressed in the address field, so this also covers accepting without the
        // button.
        QTest::keyClick(dialog->urlEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog->isVisible(), !c.valid) << "Return accepts only a valid engine: " << c.name << c.url;
        if (dialog->isVisible())
            dialog->reject();
        // Runs the queued deletion now, so that no dialog from one case is left during the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SearchEngineDialog dialog(nullptr);
    // This dialog lives on the stack, so Qt must not delete it on closing.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.setText("  My  Web ");
    dialog.setUrl(" https://a/?q={q}  ");
    EXPECT_TRUE(dialog.okButton()->isEnabled()) << "the setters count as typing";
    // Only the ends are trimmed; the two blanks inside the name stay.
    EXPECT_EQ(dialog.text(), "My  Web");
    EXPECT_EQ(dialog.url(), "https://a/?q={q}");
}

TEST(SearchEngineDialog, RefusesAnAddressThatIsNotOfTheWebWithAMessage)
{
    QStringList messages;
    // Answers each message at once, so no message box can hold up the test, and keeps the text for
    // the checks below.
    MessagePrompt::setHandler([&messages](const MessagePromptRequest& request) {
        messages << request.text;
        return Tovik::OkButton;
    });
    // An address without a scheme is refused as well, and the upper-case HTTPS shows that the
    // scheme is compared without regard to case.
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"file:///etc/passwd?{q}", false},
        {"javascript:alert({q})", false},
        {"ftp://files.example/{q}", false},
        {"www.example.com/?q={q}", false},
        {"http://example.com/?q={q}", true},
        {"HTTPS://example.com/search?q={q}", true},
    };
    for (const auto& c : cases) {
        messages.clear();
        SearchEngineDialog dialog(nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.open();
        dialog.setText("Web");
        QTest::keyClicks(dialog.urlEdit(), c.url);
        // None of these addresses is blank, so the refusal comes on accepting, with a message, and
        // not from a disabled button.
        QTest::keyClick(dialog.urlEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.url;
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.url;
        EXPECT_EQ(messages.size(), c.accepted ? 0 : 1) << c.url;
        if (!messages.isEmpty())
            EXPECT_TRUE(messages.first().contains(c.url) && messages.first().contains("https://")) << c.url;
    }
    MessagePrompt::setHandler({});
}

TEST_F(SearchEnginesTest, ListsTheUsableEnginesAndAddsOneThroughItsDialog)
{
    // Two of the four entries are unusable, one without a name and one without an address. They
    // are left out of the table but stay in the setting until something is written.
    QTableWidget* table = openPage({engine("A", "logo::a", "https://a/{q}"), engine("", "logo::x", "https://x/"),
                                    engine("NoUrl", "logo::y", ""), engine("B", "logo::b", "https://b/{q}")});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows(table), (QStringList{"A|logo::a|https://a/{q}", "B|logo::b|https://b/{q}"}));

    // Cancelled: nothing changes.
    QTest::mouseClick(button<QPushButton>("&Add..."), Qt::LeftButton);
    SearchEngineDialog* added = engineDialog();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->iconFile(), "logo::label");
    QTest::keyClicks(added->textEdit(), "C");
    added->reject();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(storedRows().size(), 4) << "the setting is rewritten only on a change";

    QTest::mouseClick(button<QPushButton>("&Add..."), Qt::LeftButton);
    added = engineDialog();
    ASSERT_NE(added, nullptr);
    QTest::keyClicks(added->textEdit(), " Cee ");
    QTest::keyClicks(added->urlEdit(), " https://c/?s={q} ");
    QTest::mouseClick(added->okButton(), Qt::LeftButton);
    // The list is written from the table: four entries less the two unusable ones plus the new one
    // make three. Name and address are stored without the blanks typed around them.
    EXPECT_EQ(storedRows(), (QStringList{"A|logo::a|https://a/{q}", "B|logo::b|https://b/{q}",
                                         "Cee|logo::label|https://c/?s={q}"}));
}

TEST_F(SearchEnginesTest, ModifyRemoveAndMoveActOnTheCurrentRow)
{
    QTableWidget* table = openPage({engine("A", "logo::a", "https://a/"), engine("B", "logo::b", "https://b/"),
                                    engine("C", "logo::c", "https://c/")});
    ASSERT_NE(table, nullptr);
    const QStringList original = rows(table);

    // Each button is offered only where it can act: none without a current
    // row, no Move Up on the first row and no Move Down on the last.
    const auto offered = [this] {
        QStringList names;
        for (const char* text : {"&Modify...", "&Remove"}) {
            if (button<QPushButton>(text)->isEnabled())
                names.append(QLatin1String(text));
        }
        for (const char* text : {"Move &Up", "Move &Down"}) {
            if (button<QToolButton>(text)->isEnabled())
                names.append(QLatin1String(text));
        }
        return names.join(',');
    };
    const struct {
        int row;
        const char* offered;
    } cases[] = {{-1, ""}, {0, "&Modify...,&Remove,Move &Down"}, {1, "&Modify...,&Remove,Move &Up,Move &Down"},
                 {2, "&Modify...,&Remove,Move &Up"}};
    for (const auto& c : cases) {
        // Row -1 stands for an invalid index, which leaves the table without a current row.
        table->setCurrentIndex(c.row < 0 ? QModelIndex() : table->model()->index(c.row, 0));
        EXPECT_EQ(offered().toStdString(), std::string(c.offered)) << "row " << c.row;
    }

    // Without a current row nothing moves, opens or goes.
    table->setCurrentIndex(QModelIndex());
    for (const char* text : {"Move &Up", "Move &Down"})
        QTest::mouseClick(button<QToolButton>(text), Qt::LeftButton);
    QTest::mouseClick(button<QPushButton>("&Modify..."), Qt::LeftButton);
    EXPECT_EQ(engineDialog(), nullptr);
    QTest::mouseClick(button<QPushButton>("&Remove"), Qt::LeftButton);
    EXPECT_EQ(rows(table), original);

    // Starting from A, B, C, the first move down gives B, A, C and the second B, C, A. The third
    // finds A in the last row and changes nothing.
    table->selectRow(0);
    QTest::mouseClick(button<QToolButton>("Move &Up"), Qt::LeftButton);
    EXPECT_EQ(rows(table), original) << "the first row stays";
    QTest::mouseClick(button<QToolButton>("Move &Down"), Qt::LeftButton);
    EXPECT_EQ(table->currentRow(), 1) << "the moved engine stays selected";
    QTest::mouseClick(button<QToolButton>("Move &Down"), Qt::LeftButton);
    QTest::mouseClick(button<QToolButton>("Move &Down"), Qt::LeftButton);
    EXPECT_EQ(table->currentRow(), 2) << "the last row stays";
    EXPECT_EQ(storedRows(), (QStringList{"B|logo::b|https://b/", "C|logo::c|https://c/", "A|logo::a|https://a/"}));

    // A double click opens the row's engine, filled in.
    const QRect cell = table->visualItemRect(table->item(1, 1));
    // A single click comes first, as with a real mouse, so the cell is already the current one
    // when the double click arrives.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    SearchEngineDialog* edited = engineDialog();
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->text(), "C");
    EXPECT_EQ(edited->url(), "https://c/");
    EXPECT_EQ(edited->iconFile(), "logo::c");
    edited->setUrl("https://c/?q={q}");
    edited->accept();
    // value() gives an empty string if the row is missing, so a short list fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(storedRows().value(1), "C|logo::c|https://c/?q={q}");

    table->selectRow(0);
    QTest::mouseClick(button<QPushButton>("&Remove"), Qt::LeftButton);
    EXPECT_EQ(storedRows(), (QStringList{"C|logo::c|https://c/?q={q}", "A|logo::a|https://a/"}));
}

// The list as the page writes it is what a search reads: the query goes in
// percent-encoded, and only a web address is ever opened.
TEST_F(SearchEnginesTest, ASearchEncodesTheQueryAndOpensOnlyWebAddresses)
{
    QTableWidget* table = openPage({});
    ASSERT_NE(table, nullptr);
    // The first query contains characters that would otherwise split the address, such as & and #,
    // and é becomes its two UTF-8 bytes, %C3%A9. The second address has two placeholders and both
    // are filled. An empty last field means that no address may come back.
    const struct {
        const char* name;
        const char* url;
        const char* query;
        const char* opened;
    } cases[] = {
        {"Web", "https://s.example/?q={q}&x=1", "a b&c=d/#?é", "https://s.example/?q=a%20b%26c%3Dd%2F%23%3F%C3%A9&x=1"},
        {"Plain", "http://s.example/{q}/{q}", "1+1", "http://s.example/1%2B1/1%2B1"},
        {"Local", "file:///usr/bin/{q}", "sh", ""},
        {"Script", "javascript:alert('{q}')", "x", ""},
        {"NoScheme", "s.example/?q={q}", "x", ""},
    };
    for (const auto& c : cases) {
        QTest::mouseClick(button<QPushButton>("&Add..."), Qt::LeftButton);
        SearchEngineDialog* added = engineDialog();
        ASSERT_NE(added, nullptr);
        QTest::keyClicks(added->textEdit(), c.name);
        QTest::keyClicks(added->urlEdit(), c.url);
        // A refused address raises a message, which the fixture's handler answers, so the loop
        // never waits for a user.
        QTest::mouseClick(added->okButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const auto& c : cases) {
        const QUrl url = SearchEngines::searchUrl(stored("application.searchEngines"), c.name, c.query);
        // The fully encoded form is compared because the default one would show some escapes
        // decoded and hide a difference.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.opened) << c.name;
    }
}

} // namespace test_SearchEnginesTest
