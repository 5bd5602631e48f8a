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
#include <QRegularExpression>

#include <map>
#include <string>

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

// The shipped languages, each compiled once for the tests of the program
// that only colour text with them: compiling the large grammars (scripts,
// markup) again for each test cost more than most of the tests. The tests
// that watch the loading, switch the JIT off, or lex ahead with rules no
// lexing has linked yet keep a fixture of their own.
GrammarFixture& sharedShippedLanguages()
{
    // Reachable until the process ends: the languages serve tests to the last.
    static GrammarFixture* const shared = [] {
        auto* fixture = new GrammarFixture;
        fixture->dir.remove();
        addShippedLanguages(*fixture);
        return fixture;
    }();
    return *shared;
}

// The shipped language of that name, loaded; null where there is none.
template <typename Name>
Lang::Language* loadedLanguage(GrammarFixture& fixture, const Name& name)
{
    for (const auto& candidate : fixture.languages) {
        if (candidate->name == name) {
            fixture.load(candidate.get());
            return candidate.get();
        }
    }
    return nullptr;
}

// Puts the lexing-ahead settings back as they were, also after a test that
// stopped half way.
class AheadSettingsKept {
public:
    ~AheadSettingsKept()
    {
        Lang::LexingDriver::lexesAhead = ahead_;
        Lang::LexingDriver::aheadChunkBytes = chunkBytes_;
    }

private:
    const bool ahead_ = Lang::LexingDriver::lexesAhead;
    const int64_t chunkBytes_ = Lang::LexingDriver::aheadChunkBytes;
};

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
        // "\N" of the grammars' own flavour is any character but a line feed, not an "N".
        {"python", "p = re.compile(r'[a-z]')\n", "a-z", "constant.character.set.regexp"},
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
    // converter's rewriting (an open repeat and a back-reference in them).
    const std::map<QString, int> dropped = {{"javascript", 1}, {"markdown", 1}};
    for (const auto& language : fixture.languages) {
        DiagnosticLines diagnostics;
        fixture.load(language.get());
        ASSERT_NE(language->mainGrammar(), nullptr) << language->name.toStdString();
        const auto expected = dropped.find(language->name);
        EXPECT_EQ(diagnostics.lines().size(), expected == dropped.end() ? 0 : expected->second)
            << language->name.toStdString() << ": " << diagnostics.lines().join('\n').toStdString();
        for (const QString& line : diagnostics.lines())
            EXPECT_TRUE(line.contains("look-behind")) << line.toStdString();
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
    GrammarFixture& fixture = sharedShippedLanguages();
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
    Lang::Language* language = loadedLanguage(fixture, "javascript");
    ASSERT_NE(language, nullptr);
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

namespace test_ShippedLanguagesTest {

// C with comments over blank lines, a function and a macro; %1 numbers the copies.
const char* const kCPiece =
    "#include <stdio.h>\n\n/* A comment over lines:\n   int fake(void) { return \"no\"; }\n\n"
    "   still comment */\nstatic int f%1(int a, const char* s)\n{\n    if (a > %1) {\n"
    "        /* inner\n\n         comment */\n        return s[0] == '\\n';\n    }\n"
    "    return printf(\"%d\\n\", a);\n}\n\n#define M%1(x) \\\n    ((x) + 1)\n\n";

// Lexing ahead on other cores in small chunks: the cuts fall inside block
// comments, fenced blocks, embedded scripts and frames over many lines, where
// a worker's assumption that only the root rule is open is wrong; every word
// must still be the one-thread lexer's.
TEST(ShippedLanguages, LexingAheadGivesTheWordsOfOneThread)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture fixture;
    addShippedLanguages(fixture);
    const std::pair<const char*, const char*> pieces[] = {
        {"c", kCPiece},
        {"markdown", "# Heading %1\n\nSome *text* with `code` and a [link](http://x/%1).\n\n```c\n"
                     "int a = %1; /* open\n\nstill code */\n\n```\n\n- item one\n- item **two**\n\n"
                     "> quoted\n> lines\n\n~~~\nplain fence\n\n~~~\n\n"},
        {"html", "<div class=\"c%1\">\n<p>text %1</p>\n<script>\nfunction f%1(a) {\n\n"
                 "    return a < %1 && \"</p>\";\n}\n\n/* a comment\n\n*/\n</script>\n"
                 "<style>\np { color: red; }\n\n</style>\n</div>\n\n"},
    };
    const AheadSettingsKept kept;
    int64_t taken = 0;
    for (const auto& piece : pieces) {
        Lang::Language* language = loadedLanguage(fixture, piece.first);
        ASSERT_NE(language, nullptr) << piece.first;
        QByteArray text;
        for (int i = 0; text.size() < 24000; ++i)
            text += QString::fromLatin1(piece.second).arg(i).toLatin1();
        // Lexed ahead first, while the rules are still unlinked.
        Lang::LexingDriver::lexesAhead = true;
        std::vector<QStringList> lexedAhead;
        for (const int64_t bytes : {61, 400, 1500}) {
            Lang::LexingDriver::aheadChunkBytes = bytes;
            auto document = lexedDocument(language, text);
            auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
            ASSERT_NE(driver, nullptr);
            taken += driver->chunksTakenLastRun();
            lexedAhead.push_back(scopeRuns(*document));
        }
        Lang::LexingDriver::lexesAhead = false;
        const QStringList oneThread = scopeRuns(*lexedDocument(language, text));
        EXPECT_GT(oneThread.size(), 1000) << piece.first;
        for (const QStringList& runs : lexedAhead)
            EXPECT_EQ(runs, oneThread) << piece.first;
    }
    expectTakenAhead(taken);
}

} // namespace test_ShippedLanguagesTest

namespace test_ShippedLanguagesTest {

// Lexes the text ahead and checks it colours as one thread does; what the
// run took from the workers, as the getter counts it. A run that took
// nothing is made again, each one checked.
int64_t takenAhead(Lang::Language* language, const QByteArray& text, const QStringList& oneThread,
    int64_t (Lang::LexingDriver::*taken)() const)
{
    for (int run = 0; run < runsToTakeAhead(); ++run) {
        auto document = lexedDocument(language, text);
        auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
        if (!driver) {
            ADD_FAILURE() << "the lexer is no lexing driver";
            return 0;
        }
        EXPECT_EQ(scopeRuns(*document), oneThread);
        if ((driver->*taken)() > 0)
            return (driver->*taken)();
    }
    return 0;
}

// Real C keeps frames open over a whole file (an include guard, a
// parenthesis a macro left open), so the root rule alone is never open at a
// line start: the workers start from the frames the lexer had where it came
// into an earlier chunk, and their words are taken where the frames agree.
TEST(ShippedLanguages, LexingAheadTakesChunksInsideFramesOpenAllAlong)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture fixture;
    addShippedLanguages(fixture);
    Lang::Language* language = loadedLanguage(fixture, "c");
    ASSERT_NE(language, nullptr);
    const AheadSettingsKept kept;
    for (const char* opening : {"#ifndef GUARD_H\n#define GUARD_H\n\n", "#ifndef GUARD_H\nint left_open(\n\n"}) {
        QByteArray text = opening;
        for (int i = 0; text.size() < 60000; ++i)
            text += QString::fromLatin1(kCPiece).arg(i).toLatin1();
        Lang::LexingDriver::lexesAhead = false;
        const QStringList oneThread = scopeRuns(*lexedDocument(language, text));
        Lang::LexingDriver::lexesAhead = true;
        for (const int64_t bytes : {700, 3000}) {
            Lang::LexingDriver::aheadChunkBytes = bytes;
            SCOPED_TRACE(std::string(opening) + std::to_string(bytes));
            expectTakenAhead(takenAhead(language, text, oneThread, &Lang::LexingDriver::chunksTakenLastRun));
        }
    }
}

// Headers one after another, each in its include guard and each leaving a
// parenthesis open after it, so that more frames are open from header to
// header (as in real C) and the lexer never stands again in the frames a
// worker started from. A worker whose chunk begins inside a header lexes its
// lines in the same innermost frames as the lexer, with fewer or other
// frames below them: the lexer takes those words where the frames on top
// agree, up to where the worker closes one below them.
TEST(ShippedLanguages, LexingAheadTakesWordsWhereTheTopFramesAgree)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture fixture;
    addShippedLanguages(fixture);
    Lang::Language* language = loadedLanguage(fixture, "c");
    ASSERT_NE(language, nullptr);
    const AheadSettingsKept kept;
    QByteArray text = "int left_open(\n#ifndef OUTER_H\n\n";
    for (int header = 0; text.size() < 120000; ++header) {
        text += QString::fromLatin1("#ifndef H%1_H\n#define H%1_H\n\n").arg(header).toLatin1();
        for (int i = 0; i < 1 + header % 4; ++i) {
            if (i % 2 == 1)
                text += "#if defined(X)\n\n";
            text += QString::fromLatin1(kCPiece).arg(header * 10 + i).toLatin1();
            if (i % 2 == 1)
                text += "#endif\n\n";
        }
        text += QString::fromLatin1("#endif\n\nint left_open%1(\n\n").arg(header).toLatin1();
    }
    Lang::LexingDriver::lexesAhead = false;
    const QStringList oneThread = scopeRuns(*lexedDocument(language, text));
    Lang::LexingDriver::lexesAhead = true;
    Lang::LexingDriver::aheadChunkBytes = 5000;
    expectTakenAhead(takenAhead(language, text, oneThread, &Lang::LexingDriver::bytesTakenLastRun));
}

// The scope names of each byte of the text but blanks and line ends, so that
// one line and the same code over several lines compare byte for byte.
QStringList scopesOfCode(Lang::Language* language, const QByteArray& text)
{
    QStringList scopes;
    for (const QString& run : scopeRuns(*lexedDocument(language, text))) {
        const int split = run.lastIndexOf('=');
        for (const QChar c : run.left(split).mid(run.startsWith('~') ? 1 : 0)) {
            if (!c.isSpace())
                scopes << c + QString("=") + run.mid(split + 1);
        }
    }
    return scopes;
}

// Methods written on one line, as minified code has them: a method's end
// that looks back for the "}" of its body holds again where the next method
// opens its frame without a byte passed; that frame must go on to colour the
// method, as it does with each method on a line of its own. After a comma the
// end's look-ahead closes the method as before.
TEST(ShippedLanguages, MethodsOnOneLineColourAsOnLinesOfTheirOwn)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture& fixture = sharedShippedLanguages();
    Lang::Language* language = loadedLanguage(fixture, "javascript");
    ASSERT_NE(language, nullptr);
    struct Case {
        QByteArray line;
        QByteArray lines;
        QString lastMethod; // its name, coloured as a method's in both
    };
    const Case cases[] = {
        {"class A{f(){}g(){}}\n", "class A{\nf(){}\ng(){}\n}\n", "g"},
        {"class A{f(){} g(){}}\n", "class A{\nf(){}\ng(){}\n}\n", "g"},
        {"class A{constructor(a){this.a=a}b(){return 1}static c(){}}let x=new A(2)\n",
         "class A{\nconstructor(a){this.a=a}\nb(){return 1}\nstatic c(){}\n}\nlet x=new A(2)\n", "c"},
        {"const o={f(){return 1},g(){}};o.f()\n", "const o={\nf(){return 1},\ng(){}\n};o.f()\n", "g"},
        {"class A{async f(){await g()}h(){}}\n", "class A{\nasync f(){await g()}\nh(){}\n}\n", "h"},
    };
    for (const Case& c : cases) {
        const QStringList lines = scopesOfCode(language, c.lines);
        EXPECT_EQ(scopesOfCode(language, c.line), lines) << c.line.constData();
        const int name = lines.indexOf(QRegularExpression("^" + c.lastMethod + "=.*meta.definition.method.js.*"));
        EXPECT_GE(name, 0) << c.lines.constData();
    }
}

// Minified code writes a regular expression straight after an operator
// word (typeof/./ in a real library): read as two divisions, its second "/"
// opened a regular expression that ran over the code to the next "/",
// statements typed after it included.
TEST(ShippedLanguages, RegularExpressionAfterAnOperatorWord)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture& fixture = sharedShippedLanguages();
    Lang::Language* language = loadedLanguage(fixture, "javascript");
    ASSERT_NE(language, nullptr);
    struct Case {
        QByteArray text;
        QByteArray needle;
        QByteArray scope; // one of the scope names there
        bool regexp;      // whether the needle is in a regular expression
    };
    const Case cases[] = {
        {"p=\"function\"!=typeof/./&&\"object\"!=typeof r?1:2;if(q){var z=\"ab\";}h=/\\[o/;\n", "{var",
         "punctuation.definition.block.js", false},
        {"p=typeof/./&&x\n", "./&", "string.regexp.js", true},
        {"p=typeof /./&&x\n", "./&", "string.regexp.js", true},
        {"x=void/a/.test(s)\n", "a/.", "string.regexp.js", true},
        {"function f(){if(x)delete/a/.b;throw/a/}\n", "a/}", "string.regexp.js", true},
        // Groups first: the grammar's other regular-expression rule.
        {"x=typeof/(a(b))/.test(s)\n", "b))", "string.regexp.js", true},
        {"function f(){throw/()/}\n", ")/}", "string.regexp.js", true},
        {"if(x)y();else/a/.test(s)&&z()\n", "a/.", "string.regexp.js", true},
        {"function f(){do/b/.exec(s);while(0)}\n", "b/.", "string.regexp.js", true},
        // A property of that name is no operator: its "/" divides.
        {"y=o.typeof/2/3\n", "/2", "keyword.operator.arithmetic.js", false},
        {"y=o.do/2/3\n", "/2", "keyword.operator.arithmetic.js", false},
        // yield and await may name variables outside generators and modules.
        {"var yield=4;a=yield/2/i\n", "/2", "keyword.operator.arithmetic.js", false},
        {"y=typeofx/2/3\n", "/2", "keyword.operator.arithmetic.js", false},
    };
    for (const Case& c : cases) {
        const QList<QByteArray> scopes = scopesAt(language, c.text, c.needle).split(' ');
        EXPECT_TRUE(scopes.contains(c.scope)) << c.text.constData() << scopes.join(' ').constData();
        EXPECT_EQ(scopes.contains("string.regexp.js"), c.regexp) << c.text.constData() << scopes.join(' ').constData();
    }
}

// Real files the shipped grammars must colour as the grammars' own format
// reads them: each case names a scope the needle's first byte must have, and
// one it must not.
TEST(ShippedLanguages, ColoursAsTheGrammarFormatReads)
{
    // A CI workflow: a block scalar in a sequence item, keys after it.
    const QByteArray kWorkflow = "jobs:\n  b:\n    steps:\n      - run: |\n          echo hi\n      - name: x\n"
                                 "        uses: y\n";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ARDVANE_SOURCE_DIR"));
    GrammarFixture& fixture = sharedShippedLanguages();
    struct Case {
        const char* folder;
        QByteArray text;
        QByteArray needle;
        QByteArray scope;   // one of the scope names there
        QByteArray without; // none of them (empty: no check)
    };
    const Case cases[] = {
        // "\G" holds nowhere at the top level: an unknown macro before a
        // declaration leaves a call and a block, not a definition.
        {"cpp", "FOO int f() {\n  return 1;\n}\n", "f()", "entity.name.function.call.cpp",
         "meta.function.definition.cpp"},
        {"cpp", "FOO int f() {\n  return 1;\n}\n", "return", "meta.block.cpp", "meta.function.definition.cpp"},
        // A "while" rule without captures of its own colours its while match with "captures".
        {"markdown", "> a\n> b\n", "> b", "punctuation.definition.quote.begin.markdown", ""},
        {"markdown", "> a\n> b\n", " b", "markup.quote.markdown", "punctuation.definition.quote.begin.markdown"},
        // A backslash before CR LF continues the line as before LF.
        {"c", "#define A(x) \\\r\n  (x + 1)\r\nint y;\r\n", "x + 1", "meta.preprocessor.macro.c", ""},
        {"c", "#define A(x) \\\r\n  (x + 1)\r\nint y;\r\n", "int y", "storage.type.built-in.primitive.c",
         "meta.preprocessor.macro.c"},
        // TOML as the original TOML grammar reads it: quoted and dotted keys, values after "=".
        {"toml", "\"a b\" = 1\n", "\"a", "punctuation.definition.variable.begin.toml", ""},
        {"toml", "a.b = [1, \"x\"]\n", ".b", "punctuation.separator.variable.toml", ""},
        {"toml", "a.b = [1, \"x\"]\n", ", ", "punctuation.separator.array.toml", ""},
        // A YAML block scalar ends at the first line indented less than its text.
        {"yaml", kWorkflow, "echo", "string.unquoted.block.yaml", ""},
        {"yaml", kWorkflow, "- name", "punctuation.definition.block.sequence.item.yaml", "string.unquoted.block.yaml"},
        {"yaml", kWorkflow, "uses", "entity.name.tag.yaml", "string.unquoted.block.yaml"},
        {"yaml", kWorkflow, ": y", "punctuation.separator.key-value.mapping.yaml", "string.unquoted.block.yaml"},
        {"yaml", "a: |\n  x\n\n  y\nb: 1\n", "y\n", "string.unquoted.block.yaml", ""},
        {"yaml", "a: |\n  x\n\n  y\nb: 1\n", "b:", "entity.name.tag.yaml", "string.unquoted.block.yaml"},
        // "\w" and friends are Unicode classes, "\b" tells ASCII words apart.
        {"python", "def größe(x):\n    pass\n", "öße", "entity.name.function.python", ""},
        {"javascript", "function größe(a) {}\n", "öße", "entity.name.function.js", ""},
        // SVG and MathML in HTML keep their own tags and attributes.
        {"html", "<svg><g fill=\"red\"><path d=\"M0\"/><circle r=\"2\"/></g></svg>\n", "g ",
         "entity.name.tag.html", "invalid.illegal.unrecognized-tag.html"},
        {"html", "<svg><g fill=\"red\"><path d=\"M0\"/><circle r=\"2\"/></g></svg>\n", "path",
         "entity.name.tag.html", "invalid.illegal.unrecognized-tag.html"},
        {"html", "<svg><g fill=\"red\"><path d=\"M0\"/><circle r=\"2\"/></g></svg>\n", "circle",
         "entity.name.tag.html", "invalid.illegal.unrecognized-tag.html"},
        {"html", "<math><mi>x</mi><mo>=</mo></math>\n", "mo>", "entity.name.tag.html",
         "invalid.illegal.unrecognized-tag.html"},
    };
    for (const Case& c : cases) {
        Lang::Language* language = loadedLanguage(fixture, c.folder);
        ASSERT_NE(language, nullptr) << c.folder;
        const QList<QByteArray> scopes = scopesAt(language, c.text, c.needle).split(' ');
        EXPECT_TRUE(scopes.contains(c.scope)) << c.folder << ": " << c.text.constData() << scopes.join(' ').constData();
        if (!c.without.isEmpty())
            EXPECT_FALSE(scopes.contains(c.without)) << c.folder << ": " << c.text.constData()
                                                     << scopes.join(' ').constData();
    }
}

} // namespace test_ShippedLanguagesTest
