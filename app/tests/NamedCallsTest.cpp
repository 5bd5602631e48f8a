#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace test_NamedCallsTest {

namespace {

// The invokeMethod calls of a source text whose method is a string literal:
// "file:line" each. The first argument may hold calls of its own.
QStringList namedCalls(const QString& path, const QByteArray& text)
{
    static const QByteArray call("invokeMethod(");
    QStringList found;
    for (int at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
        int depth = 0;
        int i = at + call.size();
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth-- == 0)
                break;
            else if (c == ',' && depth == 0)
                break;
        }
        if (i >= text.size() || text[i] != ',')
            continue;
        while (++i < text.size() && QChar(text[i]).isSpace()) {
        }
        if (i < text.size() && text[i] == '"')
            found.append(QStringLiteral("%1:%2").arg(path).arg(text.left(at).count('\n') + 1));
    }
    return found;
}

// The calls of the program's sources under the folder, skipping build trees,
// tests and the shared test support.
void scanFolder(const QDir& root, const QString& relative, QStringList* found, int* scanned)
{
    const QDir folder(root.filePath(relative));
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = entry.fileName();
        const QString path = relative.isEmpty() ? name : relative + '/' + name;
        if (entry.isDir()) {
            const bool skipped = name.startsWith('.') || name == QLatin1String("tests")
                || (relative.isEmpty() && (name.startsWith(QLatin1String("build")) || name == QLatin1String("testing")));
            if (!skipped)
                scanFolder(root, path, found, scanned);
        } else if (name.endsWith(QLatin1String(".cpp")) || name.endsWith(QLatin1String(".h"))) {
            ++*scanned;
            *found += namedCalls(path, TestSupport::readFile(entry.filePath()));
        }
    }
}

} // namespace

// A method named by a string reaches nothing when the name is wrong, and
// nobody is told: the program's own layers call each other through
// interfaces the compiler checks. Tests and scripts may still use names.
TEST(NamedCalls, NoProgramSourceCallsAMethodByAStringName)
{
    const QDir root(QDir::cleanPath(TestSupport::sourcePath(QString())));
    ASSERT_TRUE(root.exists(QStringLiteral("CMakeLists.txt"))) << root.path().toStdString();
    QStringList found;
    int scanned = 0;
    scanFolder(root, QString(), &found, &scanned);
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(NamedCalls, TheScanFindsANameAfterAnArgumentWithCallsAndOnALaterLine)
{
    EXPECT_EQ(namedCalls("a", "x;\nQMetaObject::invokeMethod(self->window(), \"show\");\n"), QStringList{"a:2"});
    EXPECT_EQ(namedCalls("b", "QMetaObject::invokeMethod(\n    pane,\n    \"run\", Q_ARG(int, 1));"), QStringList{"b:1"});
    EXPECT_TRUE(namedCalls("c", "QMetaObject::invokeMethod(this, [this] { f(\"x\"); });").isEmpty());
    EXPECT_TRUE(namedCalls("d", "QMetaObject::invokeMethod(this, &A::f, Qt::QueuedConnection);").isEmpty());
}

} // namespace test_NamedCallsTest
