// Texts a person reads on screen, as the sources and the shipped definition
// files hold them: none of the misspellings and wrong cases that once stood
// in dialogs, messages and menus is back.
#include "testing/TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace test_ShippedTextsTest {

TEST(ShippedTextsTest, NoKnownMisspellingOrWrongCaseIsShown)
{
    const struct {
        const char* pattern;
        const char* fault;
    } faults[] = {
        {"take affect", "affect for effect"},
        {"thumbnail radio", "radio for ratio"},
        {"sessions are opening,", "a comma before a new sentence"},
        {"tr\\(\"Ok\"\\)", "Ok for OK"},
        {"Show &Html", "Html for HTML"},
        {"(setWindowTitle\\(tr\\(|translate\\(\"\\w+\", )\"Window opacity\"",
         "a title in other case than its menu entry"},
    };
    QStringList files;
    for (const char* folder : {"actions", "app", "dialogs", "editor", "filer", "kit", "panes", "session", "terminal",
                               "text", "transfer", "widgets", "resources"}) {
        QDirIterator it(TestSupport::sourcePath(QLatin1String(folder)),
                        {"*.cpp", "*.h", "*.actions", "*.config", "*.palette", "*.keymaps"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QLatin1String("/tests/")))
                files.append(path);
        }
    }
    ASSERT_GT(files.size(), 100);
    for (const auto& f : faults) {
        const QRegularExpression pattern(QString::fromLatin1(f.pattern));
        ASSERT_TRUE(pattern.isValid()) << f.pattern;
        for (const QString& path : files) {
            const QString text = QString::fromUtf8(TestSupport::readFile(path));
            EXPECT_FALSE(text.contains(pattern)) << path.toStdString() << ": " << f.fault;
        }
    }
}

} // namespace test_ShippedTextsTest
