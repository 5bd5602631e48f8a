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
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Editor.h"
#include "text/editor/FoldCommands.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"
#include "testing/TestProfile.h"
#include "widgets/TreeItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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

bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && !done())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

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

} // namespace test_ShippedFoldOutlineTest
