#include "GrammarFixture.h"

#include "app/JsonFile.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"
#include "text/regex/Pcre2JitContext.h"

#include <json/value.h>

#include <QDir>
#include <QFile>

#include <map>

#include <gtest/gtest.h>

namespace test_ShippedLanguagesTest {

namespace {

QString resources()
{
    return qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources";
}

// Every language folder of the editor's and the terminal's schemes, by the
// main scope name its description gives.
void addShippedLanguages(GrammarFixture& fixture)
{
    for (const char* kit : {"editor", "terminal"}) {
        const QDir schemes(resources() + "/" + kit + "/schemes");
        for (const QFileInfo& folder : schemes.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            Json::Value description;
            const QString base = folder.absoluteFilePath() + "/" + folder.fileName();
            if (!readJsonFile(base + ".scheme", description) && !readJsonFile(base + ".system", description))
                continue;
            fixture.language(folder.absoluteFilePath(), QByteArray::fromStdString(description["lexer"].asString()));
        }
    }
}

// The scope names at the first byte of the needle in the text.
QByteArray scopesAt(Lang::Language* language, const QByteArray& text, const QByteArray& needle)
{
    auto document = lexedDocument(language, text);
    const int at = text.indexOf(needle);
    return at < 0 ? QByteArray("(needle missing)") : language->mainGrammar()->scopeNames(document->styleAt(at));
}

} // namespace

TEST(ShippedLanguages, EveryRuleCompilesAndColours)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture fixture;
    addShippedLanguages(fixture);
    struct Sample {
        const char* folder;
        QByteArray text;
        QByteArray needle;
        QByteArray scope; // one of the scope names there
    };
    const Sample samples[] = {
        {"c", "int main(void) { /* note */ return 0; }\n", "note", "comment.block.c"},
        {"cpp", "class A { std::string s = \"x\"; };\n", "class", "storage.type.class.cpp"},
        {"python", "def f(x):\n    return 'q'\n", "def", "storage.type.function.python"},
        {"javascript", "const s = `a${b}`; // c\n", "// c", "comment.line.double-slash.js"},
        {"json", "{\"k\": [1, true]}\n", "true", "constant.language.json"},
        {"markdown", "# Title\n\nSome *em* text.\n", "Title", "markup.heading.markdown"},
        {"html", "<style>p { color: red; }</style><script>let v = 1;</script>\n", "color",
         "support.type.property-name.css"},
        {"html", "<style>p { color: red; }</style><script>let v = 1;</script>\n", "let", "storage.type.js"},
        {"xml", "<?xml version=\"1.0\"?>\n<a b=\"c\"/>\n", "b=", "entity.other.attribute-name.localname.xml"},
        {"css", "a { margin: 0 }\n", "margin", "support.type.property-name.css"},
        {"shell", "if [ -f x ]; then echo \"$HOME\"; fi\n", "if", "keyword.control.if.shell"},
        {"yaml", "key: 'value' # note\n", "key", "entity.name.tag.yaml"},
        {"diff", "--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new\n", "+new", "markup.inserted.diff"},
        {"ini", "[section]\nkey=value\n", "section", "entity.name.section.group-title.ini"},
        {"toml", "[table]\nname = \"x\"\n", "name", "variable.other.key.toml"},
        {"linux", "user@host:~$ ls /etc\nerror: denied\n", "error", "invalid.illegal.error"},
    };
    // Rules whose look-behinds the engine cannot take even after the
    // converter's rewriting (captures, back-references and open repeats in
    // them), and two whose repeat ranges are malformed in the original.
    const std::map<QString, int> dropped = {{"cpp", 5}, {"css", 3}, {"javascript", 1}, {"markdown", 1}};
    for (const auto& language : fixture.languages) {
        DiagnosticLines diagnostics;
        fixture.load(language.get());
        ASSERT_NE(language->mainGrammar(), nullptr) << language->name.toStdString();
        const auto expected = dropped.find(language->name);
        EXPECT_EQ(diagnostics.lines().size(), expected == dropped.end() ? 0 : expected->second)
            << language->name.toStdString() << ": " << diagnostics.lines().join('\n').toStdString();
        for (const QString& line : diagnostics.lines())
            EXPECT_TRUE(line.contains("look-behind") || line.contains("repeat range")) << line.toStdString();
    }
    for (const Sample& sample : samples) {
        Lang::Language* language = nullptr;
        for (const auto& candidate : fixture.languages) {
            if (candidate->name == sample.folder)
                language = candidate.get();
        }
        ASSERT_NE(language, nullptr) << sample.folder;
        const QByteArray scopes = scopesAt(language, sample.text, sample.needle);
        EXPECT_TRUE(scopes.split(' ').contains(sample.scope)) << sample.folder << ": " << scopes.constData();
    }
}

// Patterns that may begin at any byte are searched ahead rather than tried at
// each byte: the words must be those of trying every byte, on real files.
TEST(ShippedLanguages, SearchingAheadGivesTheWordsOfTryingEveryByte)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture fixture;
    addShippedLanguages(fixture);
    const QString source = qEnvironmentVariable("ARDVANE_SOURCE_DIR");
    const std::pair<const char*, const char*> files[] = {
        {"c", "text/regex/DeluxeRegex.cpp"},    {"cpp", "lang/grammar/LexingDriver.cpp"},
        {"markdown", "README.md"},              {"javascript", "bench/lex/peer.mjs"},
        {"python", "bench/lex/make_lex_corpus.py"}, {"shell", "scripts/setup"},
        {"json", "resources/global/orvo.keymaps"},
    };
    for (const auto& file : files) {
        Lang::Language* language = nullptr;
        for (const auto& candidate : fixture.languages) {
            if (candidate->name == file.first)
                language = candidate.get();
        }
        ASSERT_NE(language, nullptr) << file.first;
        fixture.load(language);
        QFile input(source + "/" + file.second);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << file.second;
        const QByteArray text = input.readAll();
        Lang::LexingDriver::searchesAhead = false;
        const QStringList everyByte = scopeRuns(*lexedDocument(language, text));
        Lang::LexingDriver::searchesAhead = true;
        const QStringList searched = scopeRuns(*lexedDocument(language, text));
        EXPECT_GT(everyByte.size(), 20) << file.second;
        EXPECT_EQ(searched, everyByte) << file.second;
    }
}

// Minified script: one line of 40 KB, where look-aheads read to the line's
// end from many positions and outgrow the JIT stack a match context starts
// with. The grown stack must colour it as the interpreter does.
TEST(ShippedLanguages, LongOneLineScriptColoursAsWithoutJit)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture fixture;
    addShippedLanguages(fixture);
    Lang::Language* language = nullptr;
    for (const auto& candidate : fixture.languages) {
        if (candidate->name == "javascript")
            language = candidate.get();
    }
    ASSERT_NE(language, nullptr);
    fixture.load(language);
    const char* statements[] = {
        "var a%1=function(b,c){return b+c*%1};",
        "a%1.b(\"x y\",%1);",
        "if(a%1!==b&&a%1.length>4){a%1=/[a-z]+5/g.exec(b)}",
        "const a%1={b:'x',n:0.%1,f:!0};",
        "for(let i=0;i<a%1.length;i++)b[i]=`x${i}`;",
    };
    QByteArray text;
    for (int i = 0; text.size() < 40000; ++i)
        text += QString::fromLatin1(statements[i % 5]).arg(i).toLatin1();
    const QStringList withJit = scopeRuns(*lexedDocument(language, text));
    const bool jit = Pcre2::jitEnabled();
    Pcre2::setJitEnabled(false);
    const QStringList interpreted = scopeRuns(*lexedDocument(language, text));
    Pcre2::setJitEnabled(jit);
    EXPECT_GT(withJit.size(), 1000);
    EXPECT_EQ(withJit, interpreted);
}

} // namespace test_ShippedLanguagesTest
