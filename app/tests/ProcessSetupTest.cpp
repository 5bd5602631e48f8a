#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>

namespace test_ProcessSetupTest {

namespace {

// Whether the source's main() makes the shared process set-up its first call.
bool mainSetsUpTheProcessFirst(const QByteArray& text)
{
    static const QRegularExpression first(QStringLiteral(R"(\nint main\([^)]*\)\s*\{\s*setUpProcess\(\);)"));
    return first.match(QString::fromUtf8(text)).hasMatch();
}

} // namespace

// A benchmark that sets up its process otherwise than the program (another
// allocator threshold, say) times a program nobody runs.
TEST(ProcessSetup, TheProgramAndEveryBenchmarkStartWithTheSameSetUp)
{
    const QString root = TestSupport::sourcePath(QString());
    EXPECT_TRUE(mainSetsUpTheProcessFirst(TestSupport::readFile(root + QStringLiteral("/app/main.cpp"))));
    QStringList differing;
    int mains = 0;
    QDirIterator it(root + QStringLiteral("/bench"), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Samples are texts a benchmark reads, not programs.
        if (path.contains(QLatin1String("/samples/")))
            continue;
        const QByteArray text = TestSupport::readFile(path);
        if (!text.contains("\nint main("))
            continue;
        ++mains;
        if (!mainSetsUpTheProcessFirst(text))
            differing.append(it.filePath());
    }
    EXPECT_GT(mains, 10);
    EXPECT_TRUE(differing.isEmpty()) << differing.join('\n').toStdString();
}

TEST(ProcessSetup, TheCheckNeedsTheCallFirstInMain)
{
    EXPECT_TRUE(mainSetsUpTheProcessFirst("x\nint main(int argc, char** argv)\n{\n    setUpProcess();\n    run();\n}"));
    EXPECT_FALSE(mainSetsUpTheProcessFirst("x\nint main(int argc, char** argv)\n{\n    QCoreApplication a(argc, argv);\n    setUpProcess();\n}"));
    EXPECT_FALSE(mainSetsUpTheProcessFirst("x\nint main()\n{\n    run();\n}\nvoid f() { setUpProcess(); }"));
}

} // namespace test_ProcessSetupTest
