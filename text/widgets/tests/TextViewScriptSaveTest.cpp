// What a script's save may write: the view's own file (by any spelling, and
// then as the file itself, not the link), else nothing, so that only what the
// user picks in the save dialog is written.
#include "text/widgets/tests/TextViewScriptFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace test_TextViewScriptSaveTest {

namespace {

class FileView : public TextView {
public:
    FileView(const QString& path) : TextView(1), path_(path) {}
    QString ownFilePath() const override { return path_; }

private:
    QString path_;
};

TEST(TextViewScriptSave, OnlyTheOwnFileIsWrittenAsNamed)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    QTemporaryDir dir;
    const QString own = dir.path() + "/own.txt";
    QFile(own).open(QIODevice::WriteOnly);
    QDir().mkdir(dir.path() + "/sub");
    ASSERT_TRUE(QFile::link(own, dir.path() + "/link.txt"));
    FileView view(own);
    TextView plain(1);

    const struct {
        const TextView* view;
        QString url;
        QString allowed;
    } rows[] = {
        {&view, own, own},
        {&view, own + " ", QString()}, // another file's name
        {&view, dir.path() + "/sub/../own.txt", own},
        {&view, dir.path() + "/link.txt", own},
        {&view, dir.path() + "/other.txt", QString()},
        {&view, "/etc/passwd", QString()},
        {&view, "own.txt", QString()},
        {&view, QString(), QString()},
        {&plain, own, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        EXPECT_EQ(row.view->scriptSavePath(row.url), row.allowed);
    }
}

} // namespace

namespace {

// Puts the real dialog back however the test ends.
struct AskerGuard {
    ~AskerGuard() { TextView::setSaveFileAsker(nullptr); }
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A key map or palette that names a foreign path reaches the dialog, and only
// the path the user picks there is written; the own file needs no dialog.
TEST(TextViewScriptSave, ScriptSavesOfAForeignPathWriteOnlyWhatTheUserPicks)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    QTemporaryDir dir;
    const QString own = dir.path() + "/own.txt";
    const QString foreign = dir.path() + "/foreign.txt";
    const QString picked = dir.path() + "/picked.txt";
    FileView view(own);
    std::shared_ptr<Document> document = Editor::documentOf(view.send(2357));
    document->setReadOnly(false);
    document->insertBytes(0, "text\n", 5);
    view.send(2160, qlonglong(0), qlonglong(4));

    AskerGuard guard;
    int asked = 0;
    QString answer;
    TextView::setSaveFileAsker([&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return answer;
    });

    for (const char* method : {"saveAs", "saveCopyAs", "saveSelectionAs"}) {
        SCOPED_TRACE(method);
        asked = 0;
        answer.clear();
        EXPECT_TRUE(scriptCall(&view, method, {foreign}).toString().isEmpty());
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(QFile::exists(foreign));

        answer = picked;
        EXPECT_EQ(scriptCall(&view, method, {foreign}).toString(), picked);
        EXPECT_FALSE(QFile::exists(foreign));
        EXPECT_EQ(contents(picked), QByteArray(std::string(method) == "saveSelectionAs" ? "text" : "text\n"));
        QFile::remove(picked);
    }

    asked = 0;
    EXPECT_EQ(scriptCall(&view, "saveAs", {own}).toString(), own);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(contents(own), QByteArray("text\n"));
}

} // namespace

} // namespace test_TextViewScriptSaveTest
