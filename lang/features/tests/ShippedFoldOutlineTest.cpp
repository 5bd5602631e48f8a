// The fold and outline files shipped with the editor's languages: they read
// without a diagnostic, documents of them get folds and symbols through the
// language's engines, and a text view of C shows fold markers and its outline.
#include "FeatureFixture.h"

#include "app/CGlobalConfig.h"
#include "lang/features/DocumentFold.h"
#include "lang/features/DocumentOutline.h"
#include "lang/features/Fold.h"
#include "lang/features/Outline.h"
#include "lang/features/OutlineTreeModel.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/DocWatcher.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingSteps.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "text/editor/Editor.h"
#include "text/editor/FoldCommands.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"
#include "testing/TestProfile.h"
#include "widgets/TreeItem.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace test_ShippedFoldOutlineTest {

std::unique_ptr<Lang::Language> shippedFoldLanguage(FeatureFixture& fixture, const QString& name, const QByteArray& scope)
{
    auto language = std::make_unique<Lang::Language>();
    language->folder = qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/" + name;
    language->name = name;
    language->catalog = name;
    language->mainScopeName = scope;
    language->allLanguages = &fixture;
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    language->loaded = true;
    for (const QFileInfo& file : QDir(language->folder).entryInfoList({"*.lexer"}, QDir::Files, QDir::Name))
        language->addGrammarFile(file.absoluteFilePath());
    language->readCompanionFiles(language->folder + "/" + name, true);
    return language;
}

// A document of the text whose lexer, fold and outline tasks have all run.
std::shared_ptr<Document> foldedDocument(Lang::Language* language, const QByteArray& text)
{
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(language);
    runLexerTaskNow(*document);
    document->threadPool()->waitForDone();
    return document;
}

std::string foldLineText(Document& document)
{
    std::vector<FoldRange> hidden;
    document.foldRegionsInRange(0, document.length(), 0, &hidden);
    std::vector<std::string> lines;
    for (const FoldRange& fold : hidden)
        lines.push_back(std::to_string(document.lineFromPosition(fold.start)) + "-" +
                        std::to_string(document.lineFromPosition(fold.end)));
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : " ") + line;
    return out;
}

std::string outlineText(const TreeItem* item)
{
    std::string out;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItem* child = item->child(i);
        out += (i ? "," : "") + child->data(Qt::DisplayRole).toString().toStdString();
        if (child->childCount())
            out += "(" + outlineText(child) + ")";
    }
    return out;
}

TEST(ShippedFoldOutline, FilesReadWholeAndGiveFoldsAndSymbols)
{
    const struct {
        const char* name;
        const char* scope;
        QByteArray text;
        const char* folds;   // "header line-last hidden line", sorted
        const char* outline; // empty: the language has no outline file
    } samples[] = {
        {"c", "source.c",
         "/* one\n   two */\nstruct point {\n  int x;\n};\n\nint main(void)\n{\n  if (x) {\n    y();\n  }\n  return 0;\n}\n",
         "0-1 2-4 7-12 8-10", "struct point,main"},
        {"cpp", "source.cpp", "namespace n {\nclass A {\n  int f() const {\n    return 1;\n  }\n};\n}\n", "0-6 1-5 2-4",
         "namespace n(class A(f))"},
        {"python", "source.python",
         "class A:\n    def f(self):\n        if x:\n            pass\n\n\ndef g():\n    return {\n        1: 2}\n",
         "0-3 1-3 2-3 6-8", "A(f),g"},
        {"javascript", "source.js", "class A {\n  m(x) {\n    return [\n      1];\n  }\n}\nfunction f() {\n}\n",
         "0-5 1-4 2-3 6-7", "A(m),f"},
        {"json", "source.json", "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {\"c\": 1}\n}\n", "0-6 1-4", ""},
        {"markdown", "text.html.markdown", "# One\ntext\n## Two\nmore\n```\n# not a heading\n```\n# Three\n",
         "0-6 2-6", "One(Two),Three"},
        // Elements that never have an end tag (br, img, input) stand alone: they
        // open no fold and hold no symbols.
        {"html", "text.html.basic",
         "<html>\n<body>\n<p>x</p>\n<br>\n<IMG src=\"a/b.png\">\n<input type=\"text\" />\n<p>one<br/>two\n</p>\n"
         "</body>\n</html>\n",
         "0-8 1-7", "<html>(<body>(<p>,<br>,<IMG src=\"a/b.png\">,<input type=\"text\" />,<p>(<br/>)))"},
        {"xml", "text.xml", "<a>\n  <b>\n  </b>\n</a>\n", "0-2", "<a>(<b>)"},
        {"yaml", "source.yaml", "a:\n  b: 1\n  c:\n    d: 2\ne: 3\n", "0-3 2-3", "a(b,c(d)),e"},
        // Keys after a block scalar nest by their indentation; what looks like
        // a key inside a block scalar or a quoted string is none.
        {"yaml", "source.yaml",
         "jobs:\n  b:\n    steps:\n      - run: |\n          echo hi: there\n      - name: x\n        uses: y\n"
         "top: \"a\n  b: c\"\nend: 1\n",
         "0-6 1-6 2-6", "jobs(b(steps(run,name(uses)))),top,end"},
        {"toml", "source.toml", "x = 1\n[one]\na = 1\n\n[two]\nb = 2\n", "1-2 4-5", "one,two"},
        {"ini", "source.ini", "[one]\na=1\n[two]\nb=2\n", "0-1 2-3", "one,two"},
        {"shell", "source.shell", "f() {\n  if x; then\n    y\n  fi\n}\n", "0-4 1-2", "f"},
        {"css", "source.css", "a,\nb {\n  color: red;\n}\n", "1-3", "a, b"},
        {"diff", "source.diff", "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n", "0-5 3-5", "b/x(@@ -1 +1 @@)"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        FeatureFixture fixture;
        FeatureDiagnostics diagnostics;
        const auto language = shippedFoldLanguage(fixture, sample.name, sample.scope);
        for (const QString& line : diagnostics.lines())
            EXPECT_FALSE(line.contains(".fold") || line.contains(".outline")) << line.toStdString();
        ASSERT_NE(Lang::foldRulesOf(language.get()), nullptr);
        auto document = foldedDocument(language.get(), sample.text);
        ASSERT_TRUE(document->hasFoldEngine());
        EXPECT_EQ(foldLineText(*document), sample.folds);
        if (*sample.outline == 0) {
            EXPECT_FALSE(document->hasOutlineEngine());
            continue;
        }
        ASSERT_TRUE(document->hasOutlineEngine());
        auto* model = dynamic_cast<Lang::OutlineTreeModel*>(document->outlineModel());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(outlineText(model->rootItem()), sample.outline);
    }
}

// Folds of C text made of brace lines, whatever their nesting: every brace
// pair on two lines or more is one fold from its opening to its closing line.
TEST(ShippedFoldOutline, NestedBracesFoldPairByPairAtEveryDepth)
{
    const struct {
        const char* name;
        int depth;    // braces nested in one block
        int siblings; // such blocks side by side inside an outer pair
        int shallow;  // single-level blocks after each deep one
    } shapes[] = {
        {"one level", 1, 1, 0},     {"deep", 40, 1, 0},          {"deep siblings", 12, 5, 0},
        {"deep then shallow", 9, 4, 3}, {"shallow siblings", 1, 30, 0}, {"very deep", 600, 1, 0},
    };
    FeatureFixture fixture;
    const auto c = shippedFoldLanguage(fixture, "c", "source.c");
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        QByteArray text = "void f(void)\n{\n";
        for (int sibling = 0; sibling < shape.siblings; ++sibling) {
            for (int level = 0; level < shape.depth; ++level)
                text += "if (x) {\n";
            text += "y();\n";
            for (int level = 0; level < shape.depth; ++level)
                text += "}\n";
            for (int block = 0; block < shape.shallow; ++block)
                text += "while (z) {\nz--;\n}\n";
        }
        text += "}\n";
        std::vector<std::string> expected;
        std::vector<int> open;
        const QList<QByteArray> lines = text.split('\n');
        for (int line = 0; line < lines.size(); ++line) {
            if (lines[line].endsWith('{'))
                open.push_back(line);
            else if (lines[line] == "}") {
                expected.push_back(std::to_string(open.back()) + "-" + std::to_string(line));
                open.pop_back();
            }
        }
        std::sort(expected.begin(), expected.end());
        std::string folds;
        for (const std::string& fold : expected)
            folds += (folds.empty() ? "" : " ") + fold;
        auto document = foldedDocument(c.get(), text);
        EXPECT_EQ(foldLineText(*document), folds);
    }
}

using TestSupport::waitUntil;

// HTML lets a page leave out the end tags of list items, paragraphs, table
// rows and cells and options: such an element must not keep the element
// around it from closing at its own end tag.
TEST(ShippedFoldOutline, HtmlElementsWithOmittedEndTagsLeaveTheirParentsClosed)
{
    const struct {
        const char* name;
        QByteArray text;
        const char* folds;
    } samples[] = {
        {"list items", "<div>\n<ul>\n<li>a\n<li>b\n</ul>\n</div>\n<p>after\n", "0-4 1-3"},
        {"list items with end tags", "<div>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n</div>\n", "0-4 1-3"},
        {"table", "<table>\n<tr><td>1\n<td>2\n<tr><TD>3\n</table>\n<div>\nx\n</div>\n", "0-3 5-6"},
        {"paragraphs and options", "<body>\n<p>one\n<p>two\n<select>\n<option>a\n<option>b\n</select>\n</body>\n",
         "0-6 3-5"},
        {"list over lines", "<ol>\n<li>\n<div>\nx\n</div>\n<li>\ny\n</ol>\n", "0-6 2-3"},
    };
    FeatureFixture fixture;
    const auto html = shippedFoldLanguage(fixture, "html", "text.html.basic");
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        auto document = foldedDocument(html.get(), sample.text);
        EXPECT_EQ(foldLineText(*document), sample.folds);
    }
}

TEST(ShippedFoldOutline, ATextViewOfCShowsFoldMarkersFoldsAndItsOutline)
{
    StandardLayoutFactory factory;
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&factory);
    TestProfile profile;
    globalConfig()->setValue("text.fontFamily1", QStringLiteral("DejaVu Sans Mono"));
    FeatureFixture fixture;
    const auto c = shippedFoldLanguage(fixture, "c", "source.c");
    auto document = std::make_shared<Document>();
    const QByteArray code = "int main(void)\n{\n    return 0;\n}\n\nstatic void helper(int a)\n{\n    a++;\n}\n";
    document->insertBytes(0, code.constData(), code.size());
    document->setLanguage(c.get());
    {
        TextView view(1);
        view.setDocumentPointer(Editor::documentHandle(document));
        view.resize(600, 300);
        view.show();
        Editor* editor = view.edit()->editor();
        // The header line of each function gets the fold marker.
        EXPECT_TRUE(waitUntil([&] { return (editor->lineFoldFlags(1, false) & 0x0C) == 0x08; }));
        EXPECT_EQ(editor->lineFoldFlags(2, false) & 0x01, 0x01);
        EXPECT_TRUE(waitUntil([&] {
            QAbstractItemModel* model = view.outlineModel();
            return model && model->rowCount() == 2 && model->index(1, 0).data().toString() == "helper";
        }));
        // Folding the first function hides its body.
        const int64_t before = editor->displayLineCount();
        EXPECT_TRUE(editor->foldCommands().toggleRow(1, false));
        EXPECT_LT(editor->displayLineCount(), before);
    }
    LayoutFactory::install(previous);
}

// Stops the document's lexer task at the first event of a kind that the
// document posts, so that a test sees what a person would see at that moment
// while the lexer is still on its way from the top.
class StopsLexingAtEvent : public DocWatcher {
public:
    StopsLexingAtEvent(Document& document, int type)
        : document_(document), type_(type)
    {
        document_.addWatcher(this);
    }
    ~StopsLexingAtEvent() override { document_.removeWatcher(this); }
    bool isActive() const override { return false; }
    void editGroupStarted() override {}
    void documentDestroyed(Document*) override {}
    void documentEvent(const QSharedPointer<QEvent>&) override {}
    void rangeEvent(const QSharedPointer<QEvent>& event) override
    {
        if (static_cast<int>(event->type()) == type_)
            document_.lexerTask()->cancel.store(1);
    }
    void modified(const ChangeRecord&) override {}
    void changed(const ChangeRecord&) override {}
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}

private:
    Document& document_;
    const int type_;
};

// Long C text: a header guard, many small functions, a struct at the end.
QByteArray longCText(int64_t bytes)
{
    QByteArray text = "#ifndef LONG_H\n#define LONG_H\n\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "static int f" + QByteArray::number(i) + "(int a)\n{\n    if (a) {\n        a += " +
                QByteArray::number(i) + ";\n    }\n    return a;\n}\n\n";
    text += "struct last {\n    int x;\n};\n\n#endif\n";
    return text;
}

// The folds of the text from a line on.
std::string foldLineTextFrom(Document& document, int64_t firstLine)
{
    std::string folds = foldLineText(document);
    std::string out;
    size_t at = 0;
    while (at < folds.size()) {
        const size_t end = std::min(folds.find(' ', at), folds.size());
        const std::string fold = folds.substr(at, end - at);
        if (std::stoll(fold) >= firstLine)
            out += (out.empty() ? "" : " ") + fold;
        at = end + 1;
    }
    return out;
}

// No lexing ahead on other cores, which would only bring the lexer sooner to
// where a test looks, and the lexer task's steps at a size; both put back
// also when a test stops half way.
class LexingSettings {
public:
    explicit LexingSettings(int64_t stepBytes)
        : ahead_(Lang::LexingDriver::lexesAhead), stepBytes_(LexingSteps::stepBytes)
    {
        Lang::LexingDriver::lexesAhead = false;
        LexingSteps::stepBytes = stepBytes;
    }
    ~LexingSettings()
    {
        Lang::LexingDriver::lexesAhead = ahead_;
        LexingSteps::stepBytes = stepBytes_;
    }

private:
    const bool ahead_;
    const int64_t stepBytes_;
};

constexpr int64_t kNoSteps = INT64_MAX / 4;

// The lexer's words as runs: end and word of each.
std::vector<std::pair<int64_t, uint32_t>> wordRuns(Document& document)
{
    std::vector<std::pair<int64_t, uint32_t>> runs;
    for (int32_t run = document.styleRunFromPosition(0);; ++run) {
        const int64_t end = document.styleRunEnd(run);
        runs.emplace_back(end, document.styleOfRun(run));
        if (end >= document.length())
            return runs;
    }
}

// The lexer and the passes behind it: cancel and order as the tasks have them, on this thread.
void lexToTheEnd(Document& document)
{
    runLexerTaskNow(document);
    document.threadPool()->waitForDone();
}

// Opened far down a long file (Ctrl+End), the text on screen shows its folds
// before the lexer, working from the top, has got there: lexed from a line a
// little above it, as if nothing were open there. Once the lexer has got
// there the folds are those of a plain lex from the top, also where that
// guess was wrong (a comment opened at the top and closed at the end).
TEST(ShippedFoldOutline, TheFoldsOnScreenShowBeforeTheLexerComesFromTheTop)
{
    // No step of the passes behind the lexer shows folds here.
    LexingSettings settings(kNoSteps);
    FeatureFixture fixture;
    const auto c = shippedFoldLanguage(fixture, "c", "source.c");
    const QByteArray code = longCText(500000);
    const struct {
        const char* name;
        QByteArray text;
        bool guessHolds;
    } cases[] = {{"code", code, true}, {"a comment around the code", "/*\n" + code + "*/\n", false}};
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.name);
        const auto whole = foldedDocument(c.get(), sample.text);
        auto document = std::make_shared<Document>();
        document->insertBytes(0, sample.text.constData(), sample.text.size());
        document->setLanguage(c.get());
        document->stopBackgroundTasks();
        // The screen: the last 40 lines, as a view painting them asks.
        const int64_t firstShown = document->lineCount() - 40;
        document->styleShownFirst(document->positionFromLine(firstShown), document->length());
        {
            StopsLexingAtEvent stop(*document, SciEventType::FoldChange);
            runLexerTaskNow(*document);
        }
        EXPECT_LT(document->styledEnd(), document->positionFromLine(firstShown));
        const std::string shown = foldLineTextFrom(*document, firstShown);
        EXPECT_GE(std::count(shown.begin(), shown.end(), ' '), 4);
        if (sample.guessHolds)
            EXPECT_EQ(shown, foldLineTextFrom(*whole, firstShown));
        else
            EXPECT_EQ(foldLineTextFrom(*whole, firstShown), "");

        lexToTheEnd(*document);
        EXPECT_EQ(document->styledEnd(), document->length());
        EXPECT_EQ(foldLineText(*document), foldLineText(*whole));
    }
}

// Passes that end short of the text (the steps behind the lexer) leave the
// folds and the outline of one pass over it, also where they end inside a
// match: a comment longer than the match window, a line of a brace.
TEST(ShippedFoldOutline, PassesThatEndInsideAMatchLeaveWhatOnePassGives)
{
    LexingSettings settings(kNoSteps);
    FeatureFixture fixture;
    const auto c = shippedFoldLanguage(fixture, "c", "source.c");
    const QByteArray head = longCText(20000);
    const QByteArray text = head + "/*\n" + QByteArray("a comment line\n").repeated(2000) + "*/\n" + longCText(20000);
    const auto whole = foldedDocument(c.get(), text);
    auto* wholeModel = dynamic_cast<Lang::OutlineTreeModel*>(whole->outlineModel());
    ASSERT_NE(wholeModel, nullptr);
    const int64_t comment = head.size();
    const int64_t braces[] = {text.indexOf("{", comment + 40000), text.indexOf("}", comment + 40000)};
    const int64_t ends[] = {comment + 1, comment + 3, comment + 15000, comment + 30000, braces[0], braces[1] + 1,
                            static_cast<int64_t>(text.size())};
    const auto document = foldedDocument(c.get(), text);
    const std::atomic<uint8_t> go{0};
    for (LanguageEngine* engine : {document->foldEngine(), document->outlineEngine()}) {
        engine->invalidate(0, document->length());
        for (const int64_t end : ends)
            engine->pass(end, go);
    }
    EXPECT_EQ(foldLineText(*document), foldLineText(*whole));
    auto* model = dynamic_cast<Lang::OutlineTreeModel*>(document->outlineModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(outlineText(model->rootItem()), outlineText(wholeModel->rootItem()));
}

// The outline and the folds fill in as the lexer goes from the top, not only
// at its end; and at the end they and the lexer's words are those of a plain
// lex (the passes run on the lexer's thread between two of its writes).
TEST(ShippedFoldOutline, TheOutlineAndFoldsFillInAsTheLexerGoes)
{
    LexingSettings settings(kNoSteps);
    FeatureFixture fixture;
    const auto c = shippedFoldLanguage(fixture, "c", "source.c");
    const QByteArray text =
        longCText(300000) + "/*\n" + QByteArray("a comment line\n").repeated(20000) + "*/\n" + longCText(300000);
    const auto whole = foldedDocument(c.get(), text);
    auto* wholeModel = dynamic_cast<Lang::OutlineTreeModel*>(whole->outlineModel());
    ASSERT_NE(wholeModel, nullptr);
    const std::string wholeOutline = outlineText(wholeModel->rootItem());
    // The document lexed with steps, the one to compare with without.
    LexingSteps::stepBytes = 64 * 1024;

    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(c.get());
    document->stopBackgroundTasks();
    {
        StopsLexingAtEvent stop(*document, SciEventType::OutlineChange);
        runLexerTaskNow(*document);
    }
    EXPECT_LT(document->styledEnd(), document->length());
    auto* model = dynamic_cast<Lang::OutlineTreeModel*>(document->outlineModel());
    ASSERT_NE(model, nullptr);
    const std::string partial = outlineText(model->rootItem());
    EXPECT_GT(model->rootItem()->childCount(), 100);
    EXPECT_LT(partial.size(), wholeOutline.size());
    EXPECT_EQ(wholeOutline.compare(0, partial.size(), partial), 0);
    std::vector<FoldRange> folds;
    document->foldRegionsInRange(0, document->length(), 0, &folds);
    EXPECT_GT(folds.size(), 100u);

    lexToTheEnd(*document);
    EXPECT_EQ(document->styledEnd(), document->length());
    EXPECT_TRUE(wordRuns(*document) == wordRuns(*whole));
    EXPECT_EQ(foldLineText(*document), foldLineText(*whole));
    model = dynamic_cast<Lang::OutlineTreeModel*>(document->outlineModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(outlineText(model->rootItem()), wholeOutline);
}

} // namespace test_ShippedFoldOutlineTest
