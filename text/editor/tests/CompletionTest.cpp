/*
 * Checks the completion list from showing to commit or cancel, driven by numbered editor messages.
 * A list made for a caret position and the word typed before it goes in with 2100; 2102 tells
 * whether it is shown, 2103 commits the selected item and 2101 cancels. The editor records the
 * popup's state and the completer events, which the tests compare with the text, the carets and
 * the undo history. Placement is also tested as plain geometry, and small language and engine
 * classes at the end supply completion items and known words.
 */
#include "text/editor/tests/PopupTestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/CompletionRules.h"
#include "text/editor/PopupPlacement.h"
#include "text/editor/Selection.h"
#include "text/layout/ViewStyle.h"

#include <gtest/gtest.h>

namespace test_CompletionTest {

namespace {

constexpr int kKeyUp = 0x01000013;
constexpr int kKeyDown = 0x01000015;
constexpr int kKeyPageDown = 0x01000017;

struct CompletionFixture : ::testing::Test {
    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }
    void caretAt(int64_t position) { editor.setSelection(SelectionPosition(position), SelectionPosition(position), 0); }
    void show(const std::shared_ptr<CompletionItemList>& list) { send(2100, QVariant::fromValue(list)); }
    int64_t caret() { return editor.mainCaret().position(); }
    // Event types in the order they were reported, so a test can compare a whole sequence at once.
    std::vector<int> completerTypes() const
    {
        std::vector<int> out;
        for (const SciCompleterEvent* e : editor.completerEvents())
            out.push_back(int(e->type()));
        return out;
    }

    PopupTestEditor editor;
};

TEST_F(CompletionFixture, CommitInsertsOnlyTheMissingBytesAndTakesTheRestOfTheWord)
{
    editor.setText("x foreign y");
    caretAt(6);
    // The list belongs to caret 6 with 4 typed bytes, so the word starts at 2. Here "fore" stays,
    // "ach" goes in and the rest "ign" is replaced, which puts the caret at 2 + 7 = 9.
    show(makeList(6, 4, "fore", {{"foreach", "", 5, false}}));
    ASSERT_TRUE(send(2102).toBool());
    send(2103);
    EXPECT_EQ(editor.text(), "x foreach y");
    EXPECT_EQ(caret(), 9);
    EXPECT_FALSE(send(2102).toBool());
    const auto events = editor.completerEvents();
    // A commit reports just its own event; closing the list on the way does not add a cancel.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(int(events[0]->type()), 1005);
    // The position is the start of the word, 6 - 4 = 2, not the caret.
    EXPECT_EQ(events[0]->position, 2);
    EXPECT_EQ(events[0]->text, QByteArray("foreach"));
    editor.undo();
    EXPECT_EQ(editor.text(), "x foreign y");
}

TEST_F(CompletionFixture, CommittingTextThatIsAlreadyThereOnlyMovesTheCaretsToTheWordEnd)
{
    editor.setText("foreach\nforeach");
    // Emptied so that canUndo below speaks for the commit alone: if anything had been written,
    // there would be a step to undo.
    editor.document()->deleteUndoHistory();
    caretAt(4);
    editor.addSelection(SelectionPosition(12), SelectionPosition(12), 0);
    show(makeList(12, 4, "fore", {{"foreach", "", 5, false}}));
    send(2103);
    EXPECT_EQ(editor.text(), "foreach\nforeach");
    EXPECT_FALSE(editor.document()->canUndo());
    SelectionRange first;
    SelectionRange second;
    ASSERT_TRUE(editor.rangeAtIndex(0, &first));
    ASSERT_TRUE(editor.rangeAtIndex(1, &second));
    // The words end at 7 and, after the newline, at 15; each caret moves to the end of its own
    // word.
    EXPECT_EQ(first.caret().position(), 7);
    EXPECT_EQ(second.caret().position(), 15);
}

TEST_F(CompletionFixture, EveryCaretGetsTheItemAndAnInsertTextWinsOverTheLabel)
{
    editor.setText("pr\npr");
    caretAt(2);
    editor.addSelection(SelectionPosition(5), SelectionPosition(5), 0);
    // The second string of an item is its insert text and wins when it is not empty: "printf(" is
    // written at both carets, although the list was made for the one at 5.
    show(makeList(5, 2, "pr", {{"print", "printf(", 5, false}}));
    send(2103);
    EXPECT_EQ(editor.text(), "printf(\nprintf(");
}

TEST_F(CompletionFixture, ASnippetItemExpandsItsTemplateOverTheTypedWord)
{
    editor.setText("fn");
    caretAt(2);
    show(makeList(2, 2, "fn", {{"fn", "fn ${1:name}()", 5, true}}));
    send(2103);
    EXPECT_EQ(editor.text(), "fn name()");
    SelectionRange range;
    ASSERT_TRUE(editor.rangeAtIndex(0, &range));
    // The placeholder's default text "name" is left selected at 3 to 7, ready to be typed over.
    // The typed "fn" was replaced, otherwise it would stand there twice.
    EXPECT_EQ(range.start().position(), 3);
    EXPECT_EQ(range.end().position(), 7);
}

TEST_F(CompletionFixture, AnItemRepeatingTheTypedWordIsDroppedOnlyWithSeveralCarets)
{
    struct Case {
        bool severalCarets;
        size_t items;
    } cases[] = {{false, 2}, {true, 1}};
    // With one caret both items stay. With two, "for" would add nothing to the typed word and is
    // dropped, which leaves "format".
    for (const Case& c : cases) {
        PopupTestEditor local;
        local.setText("for\nfor");
        local.setSelection(SelectionPosition(3), SelectionPosition(3), 0);
        if (c.severalCarets)
            local.addSelection(SelectionPosition(7), SelectionPosition(7), 0);
        local.sendMessage(2100, QVariant::fromValue(makeList(3, 3, "for", {{"for", "", 5, false},
                                                                           {"format", "", 3, false}})),
                          QVariant());
        ASSERT_NE(local.popup(), nullptr);
        EXPECT_EQ(local.popup()->items->items.size(), c.items) << c.severalCarets;
    }
}

TEST_F(CompletionFixture, CompletionNeedsTheSameWordBeforeEveryCaret)
{
    struct Case {
        const char* text;
        std::vector<int64_t> carets;
        // Letter case does not count: "ab" and "AB" are the same word here, "ab" and "cd" are not.
        bool same;
    } cases[] = {{"ab\ncd", {2}, true}, {"ab\nAB", {2, 5}, true}, {"ab\ncd", {2, 5}, false}};
    for (const Case& c : cases) {
        PopupTestEditor local;
        local.setText(c.text);
        for (size_t i = 0; i < c.carets.size(); ++i) {
            const SelectionPosition at(c.carets[i]);
            // The first caret replaces the editor's initial selection; adding it instead would
            // leave one more caret to compare.
            if (i == 0)
                local.setSelection(at, at, 0);
            else
                local.addSelection(at, at, 0);
        }
        EXPECT_EQ(local.sendMessage(2099, QVariant(), QVariant()).toBool(), c.same) << c.text;
    }
}

// The list's messages, each row: what is sent, then what the queries answer.
TEST_F(CompletionFixture, MessagesReachTheListAndItsSettings)
{
    editor.setText("ab");
    caretAt(2);
    // Without a list the queries still answer, with -1, an empty string or 0. The number of rows
    // is a setting and has its default of 7.
    EXPECT_EQ(send(2104).toInt(), -1);
    EXPECT_EQ(send(2105).toString(), QString());
    EXPECT_EQ(send(2106).toLongLong(), -1);
    EXPECT_EQ(send(2107).toInt(), 0);
    EXPECT_EQ(send(2111).toInt(), 7);

    show(makeList(2, 2, "ab", {{"abc", "", 5, false}, {"abd", "", 9, false}, {"abe", "", 9, false}}));
    EXPECT_TRUE(send(2102).toBool());
    // The item with the highest match value is selected, and the first of them on a tie: "abd" and
    // "abe" both have 9, so index 1 wins.
    EXPECT_EQ(send(2104).toInt(), 1);
    EXPECT_EQ(send(2105).toString(), QString("abd"));
    EXPECT_EQ(send(2106).toLongLong(), 2);
    EXPECT_EQ(send(2107).toInt(), 2);

    // Out-of-range values are corrected rather than refused, and the setter answers 0 either way:
    // a width of -3 becomes 0, and 2 rows become 4.
    struct Row {
        int32_t message;
        QVariant value;
        int32_t query;
        int answer;
    } rows[] = {{2108, 20, 2109, 20}, {2108, -3, 2109, 0}, {2110, 2, 2111, 4}, {2110, 12, 2111, 12}};
    for (const Row& r : rows) {
        EXPECT_EQ(send(r.message, r.value), QVariant(0)) << r.message;
        EXPECT_EQ(send(r.query).toInt(), r.answer) << r.message << " " << r.value.toInt();
    }
    // The list is still open, and the popup follows a changed row setting without being shown
    // again.
    EXPECT_EQ(editor.popup()->rows, 12);
}

TEST_F(CompletionFixture, EmptyListsAndListTypeClosesDestroyTheWidget)
{
    editor.setText("ab");
    caretAt(2);
    show(makeList(2, 2, "ab", {{"abc", "", 5, false}}));
    ASSERT_NE(editor.popup(), nullptr);
    show(makeList(2, 2, "ab", {}));
    EXPECT_EQ(editor.popup(), nullptr);
    EXPECT_FALSE(send(2102).toBool());
    EXPECT_EQ(send(2106).toLongLong(), -1);

    show(makeList(2, 2, "ab", {{"abc", "", 5, false}}));
    // The empty list really destroyed the first widget, so showing a list again had to create a
    // second one.
    EXPECT_EQ(editor.log.created, 2);
    // Setting a list type closes the list that is shown.
    send(2112, 3);
    EXPECT_EQ(editor.popup(), nullptr);
    // Nothing shown: cancelling reports nothing; the list type set stays for the next cancel.
    send(2101);
    // This covers the whole test: neither the empty list nor the change of list type reported an
    // event.
    EXPECT_TRUE(completerTypes().empty());
}

TEST_F(CompletionFixture, CancelReportsTheListTypeAndOnlyWhileShown)
{
    editor.setText("ab");
    caretAt(2);
    show(makeList(2, 2, "ab", {{"abc", "", 5, false}}));
    send(2101);
    // The second cancel finds no list, so there is still only one event below.
    send(2101);
    const auto events = editor.completerEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(int(events[0]->type()), 1003);
    EXPECT_EQ(events[0]->listType, 0);
    EXPECT_FALSE(send(2102).toBool());
}

// A list handle is the only thing message 2100 takes: an address or any
// other value leaves the shown list alone.
TEST_F(CompletionFixture, WronglyTypedListsAreInert)
{
    editor.setText("ab");
    caretAt(2);
    show(makeList(2, 2, "ab", {{"abc", "", 5, false}}));
    const QVariant wrong[] = {QVariant(qulonglong(0x7f0012345678)), QVariant(0), QVariant(QString("abc")),
                              QVariant(QVariantList{1, 2})};
    for (const QVariant& w : wrong) {
        EXPECT_EQ(send(2100, w), QVariant(0));
        EXPECT_TRUE(send(2102).toBool()) << w.typeName();
    }
    // The popup was neither closed nor built anew by the refused values.
    EXPECT_EQ(editor.log.created, 1);
}

TEST_F(CompletionFixture, KeysGoToTheListWhileItIsShown)
{
    // For message 20192, unit is the kind of step and count its number and direction. Line and
    // page moves go to the list as one key and leave the caret alone. At 8, the end of the text, a
    // move right changes nothing and the list stays; from 2 it takes the caret to 3 and closes it.
    // A count of 0 closes the list too, though the caret does not move. A key of 0 means that none
    // was passed on.
    struct Case {
        const char* name;
        int32_t message;
        QVariant unit;
        QVariant count;
        int64_t caretBefore;
        bool staysOpen;
        int64_t caretAfter;
        int key;
    } cases[] = {
        {"line down", 20192, 7, 1, 2, true, 2, kKeyDown},
        {"line up", 20192, 7, -1, 2, true, 2, kKeyUp},
        {"page down", 20192, 11, 1, 2, true, 2, kKeyPageDown},
        {"right at the end", 20192, 1, 1, 8, true, 8, 0},
        {"line end when there", 20192, 10, 1, 8, true, 8, 0},
        {"right inside", 20192, 1, 1, 2, false, 3, 0},
        {"word", 20192, 2, 1, 2, false, 3, 0},
        {"no count", 20192, 7, 0, 2, false, 2, 0},
        {"other command", 2324, QVariant(), QVariant(), 2, false, 2, 0},
    };
    for (const Case& c : cases) {
        PopupTestEditor local;
        local.setText("ab cd ef");
        local.setSelection(SelectionPosition(c.caretBefore), SelectionPosition(c.caretBefore), 0);
        // The typed word is empty, so the same list fits any caret position in the table.
        local.sendMessage(2100, QVariant::fromValue(makeList(c.caretBefore, 0, "", {{"x", "", 5, false}})),
                          QVariant());
        local.sendMessage(c.message, c.unit, c.count);
        EXPECT_EQ(local.sendMessage(2102, QVariant(), QVariant()).toBool(), c.staysOpen) << c.name;
        EXPECT_EQ(local.mainCaret().position(), c.caretAfter) << c.name;
        if (c.staysOpen) {
            ASSERT_NE(local.popup(), nullptr);
            EXPECT_EQ(local.popup()->keys, c.key ? std::vector<int>{c.key} : std::vector<int>()) << c.name;
        }
    }
}

TEST_F(CompletionFixture, DeletingBackRefiltersUntilTheCaretLeavesTheTypedWord)
{
    editor.setText("x fore");
    caretAt(6);
    show(makeList(6, 4, "fore", {{"foreach", "", 5, false}}));
    // Four deletions bring the caret from 6 to 2, the start of the word. The list stays open there
    // with nothing typed, and each deletion reports a 1004.
    for (int i = 0; i < 4; ++i)
        send(2326);
    EXPECT_EQ(editor.text(), "x ");
    EXPECT_TRUE(send(2102).toBool());
    EXPECT_EQ(completerTypes(), (std::vector<int>{1004, 1004, 1004, 1004}));
    // This removes the blank before the word. The caret is then at 1, in front of the word's
    // start, so the list closes and reports a cancel.
    send(2344);
    EXPECT_EQ(editor.text(), "x");
    EXPECT_FALSE(send(2102).toBool());
    EXPECT_EQ(completerTypes().back(), 1003);
}

TEST_F(CompletionFixture, APressClosesThePopupsBeforeItIsHandled)
{
    for (const bool list : {true, false}) {
        PopupTestEditor local;
        local.setText("ab cd");
        local.setSelection(SelectionPosition(2), SelectionPosition(2), 0);
        if (list)
            local.sendMessage(2100, QVariant::fromValue(makeList(2, 2, "ab", {{"abc", "", 5, false}})), QVariant());
        else
            local.sendMessage(2200, 2, QByteArray("f(a)"));
        ASSERT_TRUE(local.sendMessage(list ? 2102 : 2202, QVariant(), QVariant()).toBool());
        // The press is not used up by closing the popup: the caret still goes to the pressed
        // position 4.
        local.buttonDownWithPopups(local.pointFromPosition(SelectionPosition(4)), 1, 0);
        EXPECT_FALSE(local.sendMessage(2102, QVariant(), QVariant()).toBool()) << list;
        EXPECT_FALSE(local.sendMessage(2202, QVariant(), QVariant()).toBool()) << list;
        EXPECT_EQ(local.mainCaret().position(), 4) << list;
        // Only the list reports that it was closed; the call tip goes without a completer event.
        EXPECT_EQ(local.completerEvents().size(), list ? 1u : 0u);
    }
}

TEST_F(CompletionFixture, TheListIsPlacedUnderTheWordAndAboveItNearTheBottom)
{
    using R = PopupPlacement::Rectangle;
    const R area{0, 0, 400, 200};
    struct Case {
        const char* name;
        double width, maxWidth, anchorY, caretMiddle;
        R expected;
    } cases[] = {
        {"narrow lists get 100 pixels", 40, 0, 20, 25, R{7, 30, 107, 80}},
        {"a width limit caps it", 300, 160, 20, 25, R{7, 30, 167, 80}},
        {"below while it fits", 150, 0, 140, 145, R{7, 150, 157, 200}},
        {"above near the bottom", 150, 0, 160, 165, R{7, 110, 157, 160}},
        {"below when the caret line is in the upper half", 150, 0, 90, 95, R{7, 100, 157, 150}},
    };
    // The left edge is the anchor less the text inset, 10 - 3 = 7. With the anchor at 140 the list
    // starts one line lower, at 150, and ends at 200, which just fits. At 160 it would end at 220,
    // so it goes above, from 110 to 160. A maximum width of 0 sets no limit.
    for (const Case& c : cases) {
        PopupPlacement::ListRequest request;
        request.anchorX = 10;
        request.anchorY = c.anchorY;
        request.width = c.width;
        request.height = 50;
        request.maxWidth = c.maxWidth;
        request.textInset = 3;
        request.lineHeight = 10;
        request.caretMiddleY = c.caretMiddle;
        const R r = PopupPlacement::completionList(request, area);
        EXPECT_EQ((std::vector<double>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<double>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.name;
    }
}

TEST_F(CompletionFixture, ShowingTheListPlacesItAtTheStartOfTheTypedWord)
{
    editor.setText("x abc");
    caretAt(5);
    // Set before the list is shown, since the width is checked on the popup's first geometry.
    send(2108, 5);
    show(makeList(5, 3, "abc", {{"abcd", "", 5, false}}));
    ASSERT_NE(editor.popup(), nullptr);
    const auto g = editor.popup()->geometry;
    // The typed "abc" starts at 5 - 3 = 2; the list lines up with that point, not with the caret.
    const Editor::Point word = editor.pointFromPosition(SelectionPosition(2));
    EXPECT_EQ(g.left, word.x - 3.0);
    EXPECT_EQ(g.top, word.y + editor.lineHeight());
    // At least 100 pixels, but a width limit is the last word.
    EXPECT_EQ(g.right - g.left, 5 * editor.viewStyle().averageCharWidth);
}

// The completion words a document's engine knows, by their text.
class WordsEngine final : public LanguageEngine {
public:
    WordsEngine(Document& document, QList<QByteArray> words) : document_(document), words_(std::move(words)) {}
    // Reports the requested end as reached at once, so that nothing has to wait for this engine.
    void pass(int64_t end, const std::atomic<uint8_t>&) override { setProgress(end); }
    void applyLengthChange(int64_t, int64_t) override {}
    // Compares the exact bytes of the document's range with the word list, so letter case counts.
    bool isCompletionWord(int64_t start, int64_t end) override
    {
        return words_.contains(QByteArray::fromStdString(document_.textRange(start, end)));
    }

private:
    Document& document_;
    QList<QByteArray> words_;
};

// A language whose completion rules are a fixed item list, with an engine
// for the given completion words.
class WordLanguage final : public DocumentLanguage, public CompletionRules {
public:
    explicit WordLanguage(std::vector<Item> items, QList<QByteArray> words = {})
        : items_(std::move(items)), words_(std::move(words))
    {
    }
    // Hands out a reference to the language's own vector, so the language has to outlive any use
    // of the items.
    const std::vector<Item>& completionItems() const override { return items_; }
    // Both position checks accept everything, which leaves the choice of items to the match with
    // the typed word.
    bool completesAt(int32_t, uint32_t) const override { return true; }
    bool itemAppliesAt(size_t, int32_t, uint32_t) const override { return true; }
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document, DocumentTokenClasses*) override
    {
        // An engine exists only for completion and only when there are words; the test below uses
        // this to cover a document without one.
        if (kind != CompleteEngine || words_.isEmpty())
            return nullptr;
        return std::make_unique<WordsEngine>(document, words_);
    }

private:
    std::vector<Item> items_;
    QList<QByteArray> words_;
};

TEST_F(CompletionFixture, TheRestOfTheWordStaysWhenItIsACompletionWordOfItsOwn)
{
    struct Case {
        QList<QByteArray> words;
        const char* text;
    } cases[] = {{{}, "x foreach y"}, {{"zzz"}, "x foreach y"}, {{"ign"}, "x foreachign y"}};
    // With "fore" typed, the rest of the word is "ign". It is kept only if the engine knows it as
    // a word, giving "foreachign". Without an engine, or with one that knows just "zzz", the rest
    // is replaced as usual.
    for (const Case& c : cases) {
        // Declared before the editor, so it is destroyed after it.
        WordLanguage language({}, c.words);
        PopupTestEditor local;
        local.document()->setLanguage(&language);
        local.setText("x foreign y");
        local.setSelection(SelectionPosition(6), SelectionPosition(6), 0);
        local.sendMessage(2100, QVariant::fromValue(makeList(6, 4, "fore", {{"foreach", "", 5, false}})), QVariant());
        local.sendMessage(2103, QVariant(), QVariant());
        EXPECT_EQ(local.text(), c.text);
        local.document()->dropLanguage();
    }
}

TEST_F(CompletionFixture, LanguageItemsAreTheKeysTheFuzzyMatcherAccepts)
{
    WordLanguage language({{"foreach", "loop", "foreach (${1}) {}"}, {"format", "", ""}, {"while", "", ""},
                           {"fo", "", "fo"}});
    editor.document()->setLanguage(&language);
    editor.setText("x fo");
    // The last parameter chooses the match: false takes fuzzy matches, true only a key equal to
    // the typed word. The list is returned, not shown.
    const auto list = editor.sendMessage(30122, 4, false).value<std::shared_ptr<CompletionItemList>>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->position, 4);
    EXPECT_EQ(list->prefixLength, 2);
    EXPECT_EQ(list->prefix, QByteArray("fo"));
    QStringList keys;
    for (const auto& item : list->items) {
        keys << item.displayText;
        // Items from a language count as snippets even where the template is empty, as for
        // "format".
        EXPECT_TRUE(item.isSnippet());
        EXPECT_GT(item.matchValue(), 0);
    }
    // The language's own order is kept: "fo" stays last although it matches exactly. "while" is
    // left out, as it contains neither of the typed letters.
    EXPECT_EQ(keys, (QStringList{"foreach", "format", "fo"}));
    EXPECT_EQ(list->items[0].detail, QByteArray("loop"));

    const auto exact = editor.sendMessage(30122, 4, true).value<std::shared_ptr<CompletionItemList>>();
    ASSERT_TRUE(exact);
    ASSERT_EQ(exact->items.size(), 1u);
    EXPECT_EQ(exact->items[0].displayText, QString("fo"));
    // The language is local to this test and the editor is not, so the document must let go of it
    // first.
    editor.document()->dropLanguage();
}

} // namespace

} // namespace test_CompletionTest
