/*
 * Checks the order of the rows offered for a typed path, both at the end and at every model reset
 * on the way. Each test fills a temporary folder, sets the typed path and runs the event loop
 * until the expected number of rows is there.
 */
#include "filer/PathCompletionModel.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace test_PathCompletionModelTest {

// Reads the display text, which is the bare name; the full path is under the edit role.
QStringList shownNames(const PathCompletionModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row).data().toString());
    return names;
}

// A big folder streams in over several takes: every take the completer
// shows is in name order and whole, whatever order the disk lists in.
TEST(PathCompletionModel, RowsStayInNameOrderWhileABigFolderStreamsIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kFiles = 20000;
    // Made the quick way: the listing is what takes the time here.
    for (int i = 0; i < kFiles; ++i) {
        // Names are made from the highest number down and in mixed case: f20000, F19999, F19998,
        // f19997. Creation order is thus far from the order wanted.
        const QString name = (i % 3 ? QStringLiteral("F%1") : QStringLiteral("f%1")).arg(kFiles - i);
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    PathCompletionModel model;
    int takes = 0;
    QString fault;
    // Runs at each reset, so partial lists are checked as well as the last one. The first fault is
    // kept, because the loop stops once the text is set.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
        ++takes;
        const QStringList names = shownNames(model);
        for (int row = 1; row < names.size() && fault.isEmpty(); ++row) {
            // Each number is used once, so no two names are equal with case ignored. A result of
            // zero would mean a row shown twice and counts as a fault too.
            if (names.at(row - 1).compare(names.at(row), Qt::CaseInsensitive) >= 0)
                fault = QStringLiteral("take %1, rows %2: %3 before %4")
                            .arg(takes).arg(names.size()).arg(names.at(row - 1), names.at(row));
        }
    });
    // The typed f has to match names with F as well, or the count would stay below 20000.
    model.setTypedPath(dir.path() + QStringLiteral("/f"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model.rowCount() == kFiles; }, 30000)) << model.rowCount();
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    EXPECT_EQ(model.index(0).data(Qt::EditRole).toString(), dir.filePath(QStringLiteral("F1")));
    // Names are compared as text, not as numbers, so F10 follows F1 directly and F2 comes much
    // later.
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("F10"));
}

TEST(PathCompletionModel, FoldersComeFirstThenNamesCaseIgnored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b", "A", "c"})
        ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QString::fromLatin1(name)), QByteArray("x")));
    for (const char* name : {"e", "D", "f"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
    PathCompletionModel model;
    // The path ends in a slash, so no part of a name is typed and all six entries are expected.
    model.setTypedPath(dir.path() + QStringLiteral("/"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model.rowCount() == 6; })) << model.rowCount();
    EXPECT_EQ(shownNames(model), QStringList({"D", "e", "f", "A", "b", "c"}));
}

} // namespace test_PathCompletionModelTest
