#include "editor/TextEncodings.h"
#include "editor/grep/FileGrep.h"
#include "editor/grep/FileSearch.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepWorkItem.h"
#include "editor/grep/GrepWorkList.h"
#include "kit/KitWindow.h"
#include "testing/TestSupport.h"
#include "text/regex/RegexRecord.h"
#include "text/storage/GrepSnapshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace test_FindInFilesTest {

using Hit = QPair<QString, int>;

QByteArray inCodec(QTextCodec* codec, const QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->fromUnicode(text.constData(), text.size(), &state);
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(TestSupport::writeFile(path, bytes)) << path.toStdString();
}

void link(const QString& target, const QString& path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// The fixture tree: UTF-8 with and without a mark, CR LF, UTF-16 both ways
// round, a binary file, links to a file and to a folder, a link back up (a
// loop), a dangling link and a pipe. With utf8Only the UTF-16 files are
// written as UTF-8, for tools that read bytes as they are.
void makeTree(const QString& root, bool utf8Only)
{
    const QString wideLe = QStringLiteral("x\r\nthe needle and NEEDLE\r\nend");
    const QString wideBe = QStringLiteral("needle first\nsecond\nneeeedle\n");
    write(root + "/plain.txt", "one needle\ntwo\nNeedle three\nfour needle needle\nnee\n");
    write(root + "/crlf.txt", "\xEF\xBB\xBF" "a\r\nneedle b\r\nc\r\n");
    write(root + "/wide-le.txt", utf8Only ? wideLe.toUtf8() : "\xFF\xFE" + inCodec(Encoding::utf16LECodec(), wideLe));
    write(root + "/wide-be.txt", utf8Only ? wideBe.toUtf8() : "\xFE\xFF" + inCodec(Encoding::utf16BECodec(), wideBe));
    write(root + "/bin.dat", QByteArray(20, '\0') + "needle\n");
    write(root + "/short.txt", "need");
    write(root + "/sub/code.cpp", "int needle = 1;\n// NEEDLE\nint n = 2;\n");
    QByteArray notes;
    for (int i = 1; i <= 300; ++i)
        notes += "note " + QByteArray::number(i) + (i % 37 == 0 ? " needle" : "") + "\n";
    write(root + "/sub/deeper/notes.md", notes);
    link("../plain.txt", root + "/sub/link-to-plain.txt");
    link("sub", root + "/dirlink");
    link("../..", root + "/sub/deeper/up");
    link("nowhere", root + "/dangling");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/sub/pipe").constData(), 0600), 0);
}

// Runs a request to its end; the whole result text.
QByteArray runToEnd(const std::shared_ptr<Grep>& request, KitWindow* window = nullptr,
                    const QSet<QString>& open = QSet<QString>(), int leading = 0, int trailing = 0)
{
    QByteArray text;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(request, open, window);
    run->setContextLines(leading, trailing);
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&text](const QSharedPointer<GrepSnapshot>& piece) { text += piece->text(); });
    run->start();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return run.isNull(); }, 120000));
    return text;
}

std::shared_ptr<Grep> request(const QString& pattern, int options, const QString& where,
                              uint8_t kind = SearchRequest::FindAll, const QString& replacement = QString())
{
    auto made = std::make_shared<Grep>();
    made->pattern = pattern;
    made->options = options;
    made->kind = kind;
    made->replacement = replacement;
    made->where = where;
    made->baseFolder = where;
    made->status = Grep::InFiles;
    return made;
}

// (file, line) of every match line of a result text.
QSet<Hit> hitsOf(const QByteArray& text)
{
    QSet<Hit> hits;
    QString path;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("  ")) {
            const int colon = line.indexOf(": ");
            const int dot = line.indexOf(". ");
            if (colon > 0 && (dot < 0 || colon < dot))
                hits.insert({path, line.mid(2, colon - 2).toInt()});
        } else if (!line.startsWith('[') && !line.isEmpty()) {
            path = QString::fromUtf8(line).remove(QLatin1Char('\r'));
        }
    }
    return hits;
}

// grep over the UTF-8 mirror, following links as the walk does and leaving
// binary files, pipes and devices alone; paths put back under root.
QSet<Hit> grepHits(const QStringList& options, const QString& mirror, const QString& root)
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    grep.setProcessEnvironment(env);
    grep.start(QStringLiteral("grep"), QStringList{"-RnI", "-D", "skip"} + options + QStringList{mirror});
    EXPECT_TRUE(grep.waitForFinished(60000));
    QSet<Hit> hits;
    for (const QByteArray& line : grep.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() >= 3)
            hits.insert({root + QString::fromUtf8(parts[0]).mid(mirror.size()), parts[1].toInt()});
    }
    return hits;
}

class FindInFilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = QDir(dir_.path()).absolutePath() + QStringLiteral("/tree");
        mirror_ = QDir(dir_.path()).absolutePath() + QStringLiteral("/mirror");
        makeTree(root_, false);
        makeTree(mirror_, true);
    }

    QTemporaryDir dir_;
    QString root_;
    QString mirror_;
};

TEST_F(FindInFilesFixture, HitsAreThoseGrepFindsInTheSameTree)
{
    struct Case {
        const char* pattern;
        int options;
        QStringList grepOptions;
    } cases[] = {
        {"needle", SearchRequest::CaseSensitive, {"-F", "needle"}},
        {"NEEDLE", 0, {"-F", "-i", "needle"}},
        {"ne+dle|NEEDLE", SearchRequest::RegularExpression | SearchRequest::CaseSensitive,
         {"-E", "ne+dle|NEEDLE"}},
        // Searched line by line where the lines hold "dle".
        {"ne+dle", SearchRequest::RegularExpression | SearchRequest::CaseSensitive, {"-E", "ne+dle"}},
        {"\\bn[a-z]+e\\b", SearchRequest::RegularExpression | SearchRequest::CaseSensitive, {"-E", "\\bn[a-z]+e\\b"}},
    };
    for (const Case& c : cases) {
        const QByteArray text = runToEnd(request(QString::fromLatin1(c.pattern), c.options, root_));
        const QSet<Hit> expected = grepHits(c.grepOptions, mirror_, root_);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(hitsOf(text), expected) << c.pattern << "\n" << text.constData();
        EXPECT_TRUE(text.startsWith("[Find ")) << c.pattern;
        EXPECT_TRUE(text.contains("\n[Elapsed: ")) << c.pattern;
    }
}

TEST_F(FindInFilesFixture, ContextLinesAndTheHeader)
{
    const QString where = root_ + "/sub/deeper";
    QList<QSharedPointer<GrepSnapshot>> pieces;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(request(QStringLiteral("needle"), SearchRequest::CaseSensitive, where), {},
                                          nullptr);
    run->setContextLines(1, 1);
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&pieces](const QSharedPointer<GrepSnapshot>& piece) { pieces.append(piece); });
    run->start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.isNull(); }, 60000));
    QByteArray text;
    for (const auto& piece : pieces)
        text += piece->text();
    const QByteArray header = "[Find needle in \"" + where.toUtf8() + "\"]\n";
    ASSERT_TRUE(text.startsWith(header)) << text.constData();
    // The find text is marked as found text, the rest of the header is not.
    EXPECT_EQ(pieces.first()->kindAt(6), 1);
    EXPECT_EQ(pieces.first()->kindAt(5), 0);
    EXPECT_EQ(pieces.first()->kindAt(12), 0);
    EXPECT_TRUE(text.contains("  36. note 36\n  37: note 37 needle\n  38. note 38\n  ..\n  73. note 73\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("  110. note 110\n")) << text.constData();
}

TEST_F(FindInFilesFixture, AnInvalidPatternShowsItsErrorNotNoHits)
{
    const QByteArray text =
        runToEnd(request(QStringLiteral("(unclosed"), SearchRequest::RegularExpression, root_));
    EXPECT_TRUE(text.contains("\n[Invalid pattern: ")) << text.constData();
    EXPECT_TRUE(hitsOf(text).isEmpty());
}

TEST_F(FindInFilesFixture, AnEmptyWhereSearchesNothing)
{
    const QByteArray text = runToEnd(request(QStringLiteral("needle"), 0, QString()));
    EXPECT_TRUE(text.startsWith("[Find "));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 2) << text.constData();
    EXPECT_TRUE(lines[1].startsWith("[Elapsed: ") && lines[1].endsWith("ms]")) << text.constData();
}

// Files are left unread past their first bytes when those cannot hold the
// find text: only where the encoding writes it as its ASCII bytes and no
// character outside ASCII folds to a stretch of it (to one of its letters,
// for a regular expression), or where no byte of the file lies outside
// ASCII. Text outside ASCII without such characters
// is searched by its bytes, and finds the same.
TEST(FindInFiles, OnlyFilesThatCannotHoldTheTextAreLeftEarly)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    write(root + "/latin1.txt", QByteArray("caf\xE9\nthe mask key\n"));
    write(root + "/latin1-none.txt", QByteArray("caf\xE9\nnothing here\n"));
    write(root + "/folds.txt", QString::fromUtf8("ma\u017Fk\n\u212Aey\n").toUtf8());
    write(root + "/wide.txt", "\xFF\xFE" + inCodec(Encoding::utf16LECodec(), QStringLiteral("a mask\n")));
    write(root + "/folds-late.txt", QString::fromUtf8("caf\u00E9, then a long ASCII line\nthe ma\u017Fk\n").toUtf8());
    write(root + "/utf8.txt", QString::fromUtf8("caf\u00E9 \uFB01le\nMaSk on\n").toUtf8());
    write(root + "/ascii.txt", "the MASK\n");
    // The st ligature folds to letters of "atom", but to no stretch of it.
    write(root + "/ligature.txt", QString::fromUtf8("the la\uFB06 atom\n").toUtf8());
    write(root + "/ligature-none.txt", QString::fromUtf8("\uFB06\n").toUtf8());
    // Past the first read and the first window: only there a byte beyond ASCII.
    QByteArray far;
    for (int i = 0; i < 10000; ++i)
        far += QByteArray(63, 'x') + '\n';
    write(root + "/folds-far.txt", far + QString::fromUtf8("the ma\u017Fk\n").toUtf8());
    const struct {
        const char* pattern;
        int options;
        QSet<Hit> hits;
    } cases[] = {
        {"mask", SearchRequest::CaseSensitive, {{root + "/latin1.txt", 2}, {root + "/wide.txt", 1}}},
        {"MASK", 0, {{root + "/latin1.txt", 2}, {root + "/folds.txt", 1}, {root + "/wide.txt", 1},
                     {root + "/utf8.txt", 2}, {root + "/ascii.txt", 1}, {root + "/folds-late.txt", 2},
                     {root + "/folds-far.txt", 10001}}},
        {"KEY", 0, {{root + "/latin1.txt", 2}, {root + "/folds.txt", 2}}},
        {"absent", 0, {}},
        {"LAST", 0, {{root + "/ligature.txt", 1}}},
        {"ATOM", 0, {{root + "/ligature.txt", 1}}},
        {"m[a-z]sk k", SearchRequest::RegularExpression | SearchRequest::CaseSensitive, {{root + "/latin1.txt", 2}}},
        {"A.K", SearchRequest::RegularExpression, {{root + "/latin1.txt", 2}, {root + "/folds.txt", 1},
                                                    {root + "/wide.txt", 1}, {root + "/utf8.txt", 2},
                                                    {root + "/ascii.txt", 1}, {root + "/folds-late.txt", 2},
                                                    {root + "/folds-far.txt", 10001}}},
    };
    for (const auto& c : cases) {
        const QByteArray text = runToEnd(request(QString::fromLatin1(c.pattern), c.options, root));
        EXPECT_EQ(hitsOf(text), c.hits) << c.pattern << "\n" << text.constData();
    }
}

// A regular expression's files and lines are ruled out by every run of text
// its matches need, looked for as bytes: a run at a line's end or the
// file's, one that straddles the first read or a window's end, one whose
// other runs stand on another line, in case-blind finds (where a character
// outside ASCII that folds to a run's letters keeps that run from ruling
// out) and in UTF-16 files, which the bytes cannot rule out. An escape that
// reads the characters after it leaves them no run of their own.
TEST(FindInFiles, FilesAndLinesAreRuledOutByEveryRunAMatchNeedsAndNoHitIsLost)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    write(root + "/ends.txt", "x\nid_one@host\nfoo_bar@\n@baz_qux\nlast_one@");
    write(root + "/apart.txt", "a_b\n@c\nd@e_f\n");
    write(root + "/defs.h", "#define A 0x1\n#define B 1\nint x = 0x2;\n#define C_D 0x\n#define E 0x3\r\n");
    // The run that turns up last finds the lines: here "#define ".
    write(root + "/late.h", "int y = 0x5;\n#define G 0x\n");
    // Lines that cross the first read (16 KiB) and the first window's end (256 KiB).
    QByteArray big;
    const auto straddle = [&big](int at, const QByteArray& line) {
        while (big.size() + 64 < at - 6)
            big += QByteArray(63, '.') + '\n';
        big += QByteArray(at - 6 - big.size() - 1, '.') + '\n';
        big += line + '\n';
    };
    straddle(16 * 1024, "#define FIRST_READ 0x10");
    straddle(256 * 1024, "#define WINDOW 0x20");
    straddle(300 * 1024, "#define WINDOW 1 0x");
    write(root + "/big.h", big);
    write(root + "/wide.h", "\xFF\xFE" + inCodec(Encoding::utf16LECodec(), QStringLiteral("x\n#define W 0x1\n")));
    write(root + "/folds.txt", QString::fromUtf8("ma\u017Fk_x@y\nmask_x\n@y\n").toUtf8());
    write(root + "/escape.txt", "abAcd\n");
    const int big1 = static_cast<int>(big.left(16 * 1024).count('\n')) + 1;
    const int big2 = static_cast<int>(big.left(256 * 1024).count('\n')) + 1;
    const int regex = SearchRequest::RegularExpression | SearchRequest::CaseSensitive;
    const struct {
        const char* pattern;
        int options;
        QSet<Hit> hits;
    } cases[] = {
        {"[a-z]+_[a-z]+@[a-z]+", regex, {{root + "/ends.txt", 2}, {root + "/folds.txt", 1}}},
        {"[a-z]+_[a-z]+@", regex,
         {{root + "/ends.txt", 2}, {root + "/ends.txt", 3}, {root + "/ends.txt", 5}, {root + "/folds.txt", 1}}},
        {"#define [A-Z_]+ 0x", regex,
         {{root + "/defs.h", 1}, {root + "/defs.h", 4}, {root + "/defs.h", 5}, {root + "/big.h", big1},
          {root + "/big.h", big2}, {root + "/wide.h", 2}, {root + "/late.h", 2}}},
        {"#DEFINE [a-z_]+ 0X", SearchRequest::RegularExpression,
         {{root + "/defs.h", 1}, {root + "/defs.h", 4}, {root + "/defs.h", 5}, {root + "/big.h", big1},
          {root + "/big.h", big2}, {root + "/wide.h", 2}, {root + "/late.h", 2}}},
        // "sk_" is written with a long s once: only "@y" rules out.
        {"[A-Z]+SK_[A-Z]+@Y", SearchRequest::RegularExpression, {{root + "/folds.txt", 1}}},
        {"ab\\x41cd", regex, {{root + "/escape.txt", 1}}},
    };
    for (const auto& c : cases) {
        const QByteArray text = runToEnd(request(QString::fromLatin1(c.pattern), c.options, root));
        EXPECT_EQ(hitsOf(text), c.hits) << c.pattern << "\n" << text.constData();
    }
}

// rg over the tree as it is (UTF-8 only), every file searched, a CR LF pair
// read as one line end; multiLine lets matches reach over line ends.
QSet<Hit> rgHits(const QString& pattern, const QString& root, bool multiLine)
{
    QSet<Hit> hits;
    QProcess rg;
    QStringList arguments{"-n", "--no-heading", "--no-ignore", "--hidden", "--no-config", "--crlf"};
    arguments << QStringLiteral("-e") << pattern << root;
    if (multiLine)
        arguments.prepend(QStringLiteral("-U"));
    rg.start(QStringLiteral("rg"), arguments);
    EXPECT_TRUE(rg.waitForFinished(120000));
    for (const QByteArray& line : rg.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() >= 3)
            hits.insert({QString::fromUtf8(parts[0]), parts[1].toInt()});
    }
    return hits;
}

// A match keeps to its line, as a line-oriented search finds it: a class
// such as \s or [^}] takes no line end, only a pattern that names one (\n)
// reaches over it, and a file's last line end ends its last line (no empty
// line follows it). Compared with rg on files written for the edges (a brace
// on the next line, blanks after it, CR LF ends, the last line with and
// without an end, an empty file, one that is a line end alone) and on a
// copy of real C headers, where "\)\s*\{\s*$" once listed seven times the
// lines rg lists.
TEST(FindInFiles, MatchesKeepToTheirLineAsRgFindsThem)
{
    // scripts/setup installs rg (ripgrep): without it this fails.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("rg")).isEmpty()) << "rg is not installed";
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    const QString edges = root + "/edges";
    write(edges + "/edges.c", "int f(int x) {\n    return x;\n}\nint g(void)\n{\n}\nint h(void)   \n  {  \n}\n"
                              "if (a) { b(); }\nwhile (c)\t\n\t{\n}\nstruct s { int a;\n int b; };\nlast() {");
    write(edges + "/ended.c", "int v[] = { 1,\n  2 };\n\nx = 1; \n  \t\n}\n");
    write(edges + "/blank-last.c", "a = 1;\n\n");
    write(edges + "/empty.c", "");
    write(edges + "/newline.c", "\n");
    write(edges + "/dos.c", "int k(void) {\r\n}\r\n\r\n   \r\nx = 1; \r\nlast;\r\n");
    write(edges + "/dos-unended.c", "y = {\r\n2 };\r\n\r\nz;");
    // Real headers: the first of these folders that is there.
    for (const char* folder : {"/usr/include/X11", "/usr/include/linux", "/usr/include/arpa"}) {
        QDirIterator it(QString::fromLatin1(folder), QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            continue;
        while (it.hasNext()) {
            const QString path = it.next();
            write(root + "/headers" + path.mid(int(std::strlen(folder))), TestSupport::readFile(path));
        }
        break;
    }
    // headers: whether the headers are searched too. The engine also ends a
    // line at a form feed, as rg does not: "^$" finds a line that is one.
    const struct {
        const char* pattern;
        bool multiLine;
        bool headers;
    } cases[] = {
        {"\\)\\s*\\{\\s*$", false, true},
        {"\\s+$", false, true},
        {"\\{[^}]*\\}", false, true},
        {"int\\W+[a-z]", false, true},
        {"^$", false, false},
        {"^\\s*$", false, true},
        {"[^;]*;$", false, true},
        {"=[^}]*\\}", false, true},
        {"\\)\\n\\{", true, true},
        {"\\)\\x{0a}\\{", true, true},
        {"\\)\\s*\\n\\s*\\{", true, true},
    };
    const int regex = SearchRequest::RegularExpression | SearchRequest::CaseSensitive;
    const auto shown = [](const QSet<Hit>& hits) {
        QStringList lines;
        for (const Hit& hit : hits)
            lines << QStringLiteral("%1:%2").arg(hit.first).arg(hit.second);
        lines.sort();
        return lines.mid(0, 5).join(QLatin1Char(' ')).toStdString();
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromLatin1(c.pattern);
        const QString where = c.headers ? root : edges;
        const QByteArray text = runToEnd(request(pattern, regex, where));
        const QSet<Hit> expected = rgHits(pattern, where, c.multiLine);
        EXPECT_FALSE(expected.isEmpty()) << c.pattern;
        const QSet<Hit> hits = hitsOf(text);
        EXPECT_EQ(hits.size(), expected.size()) << c.pattern;
        EXPECT_EQ(shown(QSet<Hit>(hits).subtract(expected)), "") << c.pattern << ": not rg's";
        EXPECT_EQ(shown(QSet<Hit>(expected).subtract(hits)), "") << c.pattern << ": missed";
    }
    // A CR LF pair ends a line as a whole, as a view reads it (rg does so
    // with --crlf): a blank before it is trailing, the CR is not.
    const QString dos = dir.filePath(QStringLiteral("dos"));
    write(dos + "/dos.c", "int k(void) {\r\n}\r\nint m(void)\r\n{\r\n}\r\n   \r\nx; \r\n");
    EXPECT_EQ(hitsOf(runToEnd(request(QStringLiteral("\\)\\s*\\{\\s*$"), regex, dos))),
              (QSet<Hit>{{dos + "/dos.c", 1}}));
    EXPECT_EQ(hitsOf(runToEnd(request(QStringLiteral("\\s+$"), regex, dos))),
              (QSet<Hit>{{dos + "/dos.c", 6}, {dos + "/dos.c", 7}}));
}

// A pattern whose class may take a line end, from a start that fails on its
// own line, once back-tracked over every line after it: a file of many lines
// took time that grew with the square of its length, until the limit on the
// search ended it before its later lines. Each line costs its own length: a
// long file is searched to its end and finds what rg finds there.
TEST(FindInFiles, APatternThatCouldReachOverLinesSearchesAGeneratedFileToItsEnd)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines += "a = 1\n";
    write(root + "/assign.c", lines + "b = 2;\n}\n");
    const int regex = SearchRequest::RegularExpression | SearchRequest::CaseSensitive;
    const struct {
        const char* pattern;
        std::vector<int> lines;
    } cases[] = {
        {"=[^}]*\\}", {}},
        {"[^;]*;$", {20001}},
    };
    for (const auto& c : cases) {
        const QByteArray text = runToEnd(request(QString::fromLatin1(c.pattern), regex, root));
        std::vector<int> lines;
        for (const Hit& hit : hitsOf(text))
            lines.push_back(hit.second);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.lines) << c.pattern;
        EXPECT_FALSE(text.contains("[Search stopped")) << c.pattern << "\n" << text.right(200).constData();
    }
}

// A place of the Where text that is not there is named as such, not
// answered with no hits; the places that are there are still searched.
TEST_F(FindInFilesFixture, APlaceThatIsNotThereIsAnError)
{
    const QString missing = root_ + "/no-such-folder";
    QByteArray text = runToEnd(request(QStringLiteral("needle"), SearchRequest::CaseSensitive, missing));
    EXPECT_TRUE(text.contains("\n[No such folder or file: " + missing.toUtf8() + "]\n")) << text.constData();
    EXPECT_TRUE(hitsOf(text).isEmpty());
    text = runToEnd(request(QStringLiteral("needle"), SearchRequest::CaseSensitive, missing + ";" + root_ + "/sub"));
    EXPECT_TRUE(text.contains("\n[No such folder or file: " + missing.toUtf8() + "]\n")) << text.constData();
    EXPECT_TRUE(hitsOf(text).contains({root_ + "/sub/code.cpp", 1})) << text.constData();
    // A wildcard that matches nothing is no place: it only narrows the walk.
    text = runToEnd(request(QStringLiteral("needle"), SearchRequest::CaseSensitive, root_ + ";*.none"));
    EXPECT_FALSE(text.contains("[No such")) << text.constData();
}

// A run reads its own copy: the caller may drop its request at once.
TEST_F(FindInFilesFixture, TheCallersRequestMayGoWhileARunGoesOn)
{
    auto callers = std::make_unique<Grep>();
    callers->pattern = QStringLiteral("needle");
    callers->options = SearchRequest::CaseSensitive;
    callers->kind = SearchRequest::FindAll;
    QByteArray text;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(Grep::copyOf(*callers, root_, root_), {}, nullptr);
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&text](const QSharedPointer<GrepSnapshot>& piece) { text += piece->text(); });
    run->start();
    callers.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.isNull(); }, 60000));
    EXPECT_FALSE(hitsOf(text).isEmpty());
}

// The same replacement by the run and by sed over copies of the same files:
// the same bytes, marks and CR LF included; UTF-16 files stay UTF-16.
TEST(ReplaceInFiles, FilesEndUpAsSedLeavesThem)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    const QList<QPair<QString, QByteArray>> files = {
        {"marked-crlf.txt", "\xEF\xBB\xBF" "needle\r\nno\r\nneedle needle\r\n"},
        {"plain.txt", "a needle, a neeedle\nnothing\n"},
        {"none.txt", "nothing to see\n"},
        {"sub/deep.c", "needle();\n"},
    };
    for (const QString& folder : {ours, theirs}) {
        for (const auto& file : files)
            write(folder + "/" + file.first, file.second);
    }
    struct Case {
        const char* pattern;
        int options;
        const char* replacement;
        const char* sed;
    } cases[] = {
        {"needle", SearchRequest::CaseSensitive, "pin", "s/needle/pin/g"},
        {"(ne+)dle", SearchRequest::CaseSensitive | SearchRequest::RegularExpression, "\\1_$1", "s/\\(nee*\\)dle/\\1_\\1/g"},
    };
    for (const Case& c : cases) {
        runToEnd(request(QString::fromLatin1(c.pattern), c.options, ours, SearchRequest::ReplaceAll,
                         QString::fromLatin1(c.replacement)));
        for (const auto& file : files) {
            QProcess sed;
            sed.start(QStringLiteral("sed"), {"-i", c.sed, theirs + "/" + file.first});
            ASSERT_TRUE(sed.waitForFinished(30000));
            EXPECT_EQ(TestSupport::readFile(ours + "/" + file.first), TestSupport::readFile(theirs + "/" + file.first))
                << c.pattern << " " << file.first.toStdString();
        }
    }
    const QString wide = dir.filePath(QStringLiteral("wide/le.txt"));
    write(wide, "\xFF\xFE" + inCodec(Encoding::utf16LECodec(), QStringLiteral("needle\r\n")));
    runToEnd(request(QStringLiteral("needle"), 0, dir.filePath(QStringLiteral("wide")), SearchRequest::ReplaceAll,
                     QStringLiteral("\u20AC")));
    EXPECT_EQ(TestSupport::readFile(wide), "\xFF\xFE" + inCodec(Encoding::utf16LECodec(), QStringLiteral("\u20AC\r\n")));
}

// Replace All over files reached by many paths: file links, a folder link
// and a hard link. Each file is rewritten once, whichever path comes first,
// also when a path is opened only after the file was given its new text: a
// replacement that changes its own result again leaves each file as one pass
// does, and the links stay links. One scanner takes the paths in a set order.
TEST(ReplaceInFiles, AFileReachedByLinksIsRewrittenOnce)
{
    for (const bool realFirst : {true, false}) {
        SCOPED_TRACE(realFirst ? "the file's own path first" : "links first");
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tree"));
        write(root + "/real/a.txt", "a needle\n");
        write(root + "/real/b.txt", "b needle\n");
        link("real/a.txt", root + "/a-link.txt");
        link("real", root + "/folder-link");
        ASSERT_TRUE(QDir().mkpath(root + "/other"));
        link("../real/a.txt", root + "/other/a-again.txt");
        ASSERT_EQ(::link(QFile::encodeName(root + "/real/b.txt").constData(),
                         QFile::encodeName(root + "/b-hard.txt").constData()),
                  0);
        QStringList paths = {"/a-link.txt", "/folder-link/a.txt", "/other/a-again.txt", "/b-hard.txt",
                             "/folder-link/b.txt"};
        paths = realFirst ? QStringList{"/real/a.txt", "/real/b.txt"} + paths
                          : paths + QStringList{"/real/a.txt", "/real/b.txt"};

        const std::shared_ptr<Grep> replace = request(QStringLiteral("needle"), SearchRequest::CaseSensitive, root,
                                                      SearchRequest::ReplaceAll, QStringLiteral("needle needle"));
        GrepWorkList work(QSet<QString>{});
        work.reset(replace->minimumLength());
        work.addChosenPlace(QFileInfo(root).canonicalFilePath(), true);
        for (const QString& path : paths)
            work.addFile(root + path, QFileInfo(root + path).size());
        work.finishTargets();
        std::atomic<bool> cancel{false};
        FileSearch search(*replace, work, nullptr, 0, 0, cancel);
        for (GrepWorkList::Task task; (task = work.takeNext(cancel, task)).fileCount;) {
            for (int i = 0; i < task.fileCount; ++i)
                search.run(task.files[i]);
        }

        EXPECT_EQ(TestSupport::readFile(root + "/real/a.txt"), QByteArray("a needle needle\n"));
        EXPECT_EQ(TestSupport::readFile(root + "/real/b.txt"), QByteArray("b needle needle\n"));
        EXPECT_EQ(TestSupport::readFile(root + "/b-hard.txt"), QByteArray("b needle needle\n"));
        EXPECT_TRUE(QFileInfo(root + "/a-link.txt").isSymLink());
        EXPECT_TRUE(QFileInfo(root + "/folder-link").isSymLink());
        struct stat hard = {};
        ASSERT_EQ(::stat(QFile::encodeName(root + "/b-hard.txt").constData(), &hard), 0);
        EXPECT_EQ(hard.st_nlink, 2u);
    }
}

// Links that lead out of the folder the user chose (to a file, to a folder)
// are followed by a find, but a replace rewrites nothing there: such files
// are listed as skipped. A link that stays inside is rewritten through, and
// a folder outside that the user names too is theirs to rewrite.
TEST(ReplaceInFiles, NothingALinkReachesOutsideTheChosenFoldersIsRewritten)
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    write(chosen + "/own.txt", "a needle\n");
    write(outside + "/theirs.txt", "b needle\n");
    write(outside + "/sub/deep.txt", "c needle\n");
    link(outside + "/theirs.txt", chosen + "/file-link.txt");
    link(outside + "/sub", chosen + "/folder-link");
    link("own.txt", chosen + "/inside-link.txt");
    const int options = SearchRequest::CaseSensitive;

    const QByteArray found = runToEnd(request(QStringLiteral("needle"), options, chosen));
    EXPECT_TRUE(found.contains("/file-link.txt\n") && found.contains("/folder-link/deep.txt\n")) << found.constData();

    const QByteArray replaced = runToEnd(
        request(QStringLiteral("needle"), options, chosen, SearchRequest::ReplaceAll, QStringLiteral("pin")));
    EXPECT_EQ(TestSupport::readFile(chosen + "/own.txt"), QByteArray("a pin\n"));
    EXPECT_EQ(TestSupport::readFile(outside + "/theirs.txt"), QByteArray("b needle\n"));
    EXPECT_EQ(TestSupport::readFile(outside + "/sub/deep.txt"), QByteArray("c needle\n"));
    EXPECT_TRUE(replaced.contains("/file-link.txt\n[Skipped: ")) << replaced.constData();
    EXPECT_TRUE(replaced.contains("/folder-link/deep.txt\n[Skipped: ")) << replaced.constData();
    EXPECT_TRUE(QFileInfo(chosen + "/file-link.txt").isSymLink());

    runToEnd(request(QStringLiteral("needle"), options, chosen + ';' + outside, SearchRequest::ReplaceAll,
                     QStringLiteral("pin")));
    EXPECT_EQ(TestSupport::readFile(outside + "/theirs.txt"), QByteArray("b pin\n"));
    EXPECT_EQ(TestSupport::readFile(outside + "/sub/deep.txt"), QByteArray("c pin\n"));
}

// A pattern that back-tracks over the rest of a file from every start ends
// that file's search at its budget and says so; the next file is searched
// (and replaced in) as ever.
TEST(FindInFiles, AHostilePatternStopsAtTheFilesLimitAndTheRunGoesOn)
{
    const uint64_t limit = matchStepLimit();
    setMatchStepLimit(100000);
    const QByteArray hostile = QByteArray(2000, 'a') + "\nab\n";
    const struct {
        const char* pattern;
        int options;
    } cases[] = {
        {"(?:a+)+[^a\\n]", SearchRequest::RegularExpression | SearchRequest::CaseSensitive},
        {"(?:a+)+[^a\\n]", SearchRequest::RegularExpression},
        {"xq\\d|(?:a+)+[^a\\n]", SearchRequest::RegularExpression | SearchRequest::CaseSensitive},
    };
    for (const auto& c : cases) {
        for (const uint8_t kind : {SearchRequest::FindAll, SearchRequest::ReplaceAll}) {
            SCOPED_TRACE(std::string(c.pattern) + (kind == SearchRequest::ReplaceAll ? " replace" : " find"));
            QTemporaryDir dir;
            write(dir.filePath(QStringLiteral("hostile.txt")), hostile);
            write(dir.filePath(QStringLiteral("tame.txt")), "ab\n");
            const QByteArray text = runToEnd(request(QString::fromLatin1(c.pattern), c.options, dir.path(), kind,
                                                     QStringLiteral("Z")));
            EXPECT_TRUE(text.contains("hostile.txt\n[Search stopped: limit exceeded]\n")) << text.constData();
            EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("hostile.txt"))), hostile);
            if (kind == SearchRequest::FindAll)
                EXPECT_TRUE(text.contains("tame.txt\n  1: ab\n")) << text.constData();
            else
                EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("tame.txt"))), QByteArray("Z\n"));
        }
    }
    setMatchStepLimit(limit);
}

// A replacement that cannot be written leaves the file as it was and says so.
TEST(ReplaceInFiles, AFailedReplacementIsListedAsFailed)
{
    QTemporaryDir dir;
    const QByteArray original = QByteArray(4096, 'x') + "needle\n";
    write(dir.filePath(QStringLiteral("big.txt")), original);
    // Files may grow to 1 KiB only: the new file cannot be written (also as root).
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved = {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const QByteArray text = runToEnd(request(QStringLiteral("needle"), 0, dir.path(), SearchRequest::ReplaceAll,
                                             QStringLiteral("pin")));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("big.txt"))), original);
    EXPECT_TRUE(text.contains("big.txt\n[Replace failed: ")) << text.constData();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A minimal kit window: no views, but the place a scanner asks for them.
class EmptyWindow : public KitWindow {
public:
    EmptyWindow() { setObjectName(QStringLiteral("EditorWindow")); }
    QStringList barNames() const override { return {}; }
    QStringList paneNames() const override { return {}; }
    CKitConfig* kitConfig() const override { return nullptr; }
    void onInitialized() override {}
};

// Keeps the scanners' questions to the GUI thread (posted to the
// application) from being answered, as a GUI thread busy elsewhere would,
// and counts them.
class HeldQuestions : public QObject {
public:
    HeldQuestions() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::MetaCall)
            return false;
        ++held;
        return true;
    }
    int held = 0;
};

// Scanners wait for the GUI thread to hand them the text of open files; a
// GUI thread that stops the run meanwhile must not wait for them forever.
TEST_F(FindInFilesFixture, StoppingWhileScannersWaitForTheGuiThreadReturns)
{
    EmptyWindow window;
    HeldQuestions questions;
    QSet<QString> open;
    for (const char* name : {"plain.txt", "crlf.txt", "sub/code.cpp", "sub/deeper/notes.md"})
        open.insert(root_ + "/" + name);
    QByteArray text;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(request(QStringLiteral("needle"), 0, root_), open, &window);
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&text](const QSharedPointer<GrepSnapshot>& piece) { text += piece->text(); });
    run->start();
    // Stopped once a scanner waits for its answer: a run that waited for
    // the scanners would hold stop() for good.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return questions.held > 0; }));
    run->stop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.isNull(); }, 30000));
    EXPECT_TRUE(text.contains("[User Canceled] [Elapsed: ")) << text.constData();
}

// A file system of the test's own whose one file's reads its server holds
// until told: a network file system whose server stalled. The server says
// "held" at the first held read and "released" before it answers them
// (anyway 20 s later, so a test whose GUI thread waits on one still ends).
class StalledRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
            GTEST_SKIP() << "a file system of the test's own needs root and /dev/fuse";
        ASSERT_TRUE(dir_.isValid());
        mount_ = dir_.path() + QStringLiteral("/stalled");
        ASSERT_TRUE(QDir().mkpath(mount_));
        server_.start(QStringLiteral("python3"),
                      {TestSupport::sourcePath(QStringLiteral("editor/grep/tests/stalled_fuse.py")), mount_});
        if (!serverSays("mounted"))
            GTEST_SKIP() << "no file system of the test's own: " << (said_ + server_.readAllStandardError()).constData();
    }

    // Unmounted when its input closes, whatever failed; the reads it holds
    // are answered first.
    void TearDown() override
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.closeWriteChannel();
            server_.waitForFinished(30000);
        }
        if (!mount_.isEmpty())
            ::umount2(QFile::encodeName(mount_).constData(), MNT_DETACH);
    }

    bool serverSays(const char* word)
    {
        return TestSupport::waitUntil([&] {
            said_ += server_.readAllStandardOutput();
            return said_.contains(word) || server_.state() == QProcess::NotRunning;
        }) && said_.contains(word);
    }

    // Whether the held reads were answered before now: the server said so
    // before it answered, so the word is in the pipe already.
    bool releasedSoFar()
    {
        while (server_.waitForReadyRead(0)) {
        }
        said_ += server_.readAllStandardOutput();
        return said_.contains("released");
    }

    void release() { ::kill(pid_t(server_.processId()), SIGUSR1); }

    static int threadCount()
    {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    }

    QTemporaryDir dir_;
    QString mount_;
    QProcess server_;
    QByteArray said_;
};

// Stopping the run gives the GUI thread back at once, and the run ends once
// the read does.
TEST_F(StalledRead, StoppingWhileAScannerIsHeldReturnsAtOnce)
{
    QByteArray text;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(request(QStringLiteral("needle"), 0, mount_), {}, nullptr);
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&text](const QSharedPointer<GrepSnapshot>& piece) { text += piece->text(); });
    run->start();
    ASSERT_TRUE(serverSays("held")) << said_.constData();
    run->stop();
    EXPECT_FALSE(releasedSoFar()) << "stop() waited for the stalled read";
    release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.isNull(); }, 30000));
    EXPECT_TRUE(text.contains("[User Canceled] [Elapsed: ")) << text.constData();
}

// Closing the window that owns the run gives the GUI thread back at once
// too; the run's threads end on their own once the read does, and touch
// nothing that closed.
TEST_F(StalledRead, ClosingTheWindowWhileAScannerIsHeldReturnsAtOnce)
{
    const int threadsBefore = threadCount();
    auto window = std::make_unique<EmptyWindow>();
    QByteArray text;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(request(QStringLiteral("needle"), 0, mount_), {}, window.get(), window.get());
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&text](const QSharedPointer<GrepSnapshot>& piece) { text += piece->text(); });
    run->start();
    ASSERT_TRUE(serverSays("held")) << said_.constData();
    window.reset();
    EXPECT_TRUE(run.isNull());
    EXPECT_FALSE(releasedSoFar()) << "closing the window waited for the stalled read";
    release();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return threadCount() <= threadsBefore; }, 30000))
        << threadCount() - threadsBefore << " threads of the run are left";
    // The run's own end (its last piece, its deletion) comes through the event loop.
    TestSupport::spin(100);
    EXPECT_FALSE(text.contains("[Elapsed: ")) << "a closed run still handed out pieces: " << text.constData();
}

} // namespace test_FindInFilesTest
