/*
 * Pins down what FileSystemItem shows for a file: its type, size, permission and time texts, and
 * that copies share one record. Most cases build an item, set a field or two and compare the text.
 * The size and time tests change process-wide settings, the default locale and TZ, and set them
 * again at their end so that later tests do not inherit theirs.
 */
#include "transfer/FileSystemItem.h"

#include <QLocale>
#include <QMimeDatabase>

#include <gtest/gtest.h>

namespace test_FileSystemItemTest {

// As a bit mask the default -1 has every execute bit set, which matters for the type text of a
// name without an extension.
FileSystemItem fileNamed(const QString& name, int32_t permissions = -1)
{
    FileSystemItem item;
    item.setType(FileSystemItem::File);
    item.setName(name);
    item.setPermissions(permissions);
    return item;
}

TEST(FileSystemItem, DefaultIsInvalidWithEmptyTexts)
{
    FileSystemItem item;
    EXPECT_FALSE(item.isValid());
    EXPECT_TRUE(item.typeText().isEmpty());
    EXPECT_TRUE(item.sizeText(true).isEmpty());
    EXPECT_TRUE(item.permissionsText().isEmpty());
    EXPECT_TRUE(item.modifiedTimeText().isEmpty());
}

TEST(FileSystemItem, CopiesShareOneRecord)
{
    FileSystemItem a;
    FileSystemItem b = a;
    // Written through b and read through a: a change to any copy, even one taken out of a
    // QVariant, shows in the others.
    b.setLocation(QStringLiteral("/srv/"));
    EXPECT_EQ(a.location(), QStringLiteral("/srv/"));
    const QVariant v = QVariant::fromValue(a);
    FileSystemItem c = FileSystemItem::fromVariant(v);
    c.setOwner(QStringLiteral("alice"));
    EXPECT_EQ(a.owner(), QStringLiteral("alice"));
    // A variant of another type gives an invalid item.
    EXPECT_FALSE(FileSystemItem::fromVariant(QVariant(42)).isValid());
    EXPECT_EQ(QMetaType::type("FileSystemItem"), qMetaTypeId<FileSystemItem>());
}

TEST(FileSystemItem, SettingTheNameResolvesTheIconAgain)
{
    FileSystemItem item = fileNamed(QStringLiteral("a.txt"));
    item.setIconResolved(true);
    item.setName(QStringLiteral("b.txt"));
    EXPECT_FALSE(item.iconResolved());
}

TEST(FileSystemItem, TypeTexts)
{
    QMimeDatabase mimes;
    // The expected text comes from the MIME database, since its wording depends on the system's
    // data and language.
    EXPECT_EQ(fileNamed(QStringLiteral("report.pdf")).typeText(), mimes.mimeTypeForName("application/pdf").comment());
    // The version after ".so" must not be taken for the extension.
    EXPECT_EQ(fileNamed(QStringLiteral("libfoo.so.1.2")).typeText(),
        mimes.mimeTypeForFile(QStringLiteral("libfoo.so"), QMimeDatabase::MatchExtension).comment());
    // An extension the database does not know is shown in capitals.
    EXPECT_EQ(fileNamed(QStringLiteral("data.xyz123")).typeText(), QStringLiteral("XYZ123 File"));
    EXPECT_EQ(fileNamed(QStringLiteral("blorbtool"), 0755).typeText(), QStringLiteral("Execute File"));
    EXPECT_EQ(fileNamed(QStringLiteral("blorbtool"), 0644).typeText(), QStringLiteral("File"));
    EXPECT_EQ(fileNamed(QStringLiteral("blorbtool"), -1).typeText(), QStringLiteral("Execute File"));
    FileSystemItem link;
    link.setType(FileSystemItem::DirectoryLink);
    EXPECT_EQ(link.typeText(), QStringLiteral("Directory Link"));
}

TEST(FileSystemItem, SizeTextsRoundUpToWholeKilobytes)
{
    // The comma in "1,500" comes from this locale; the C locale groups no digits.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        // Any started kilobyte counts whole, so 1025 bytes give 2 KB; a negative size gives no
        // text.
        int64_t size;
        bool withBytes;
        const char* text;
    } cases[] = {{1024, false, "1 KB"}, {1025, false, "2 KB"}, {0, false, "0 KB"}, {1500, true, "2 KB (1,500 bytes)"},
        {-1, true, ""}};
    for (const Case& c : cases) {
        FileSystemItem item = fileNamed(QStringLiteral("x"));
        item.setSize(c.size);
        EXPECT_EQ(item.sizeText(c.withBytes).toStdString(), c.text);
    }
    QLocale::setDefault(QLocale::c());
}

TEST(FileSystemItem, PermissionTexts)
{
    struct Case {
        // Full st_mode values: 0x41ED is octal 040755, a folder with 0755. In 0x8DED the set-user
        // and set-group bits turn x into s; a capital S or T marks the special bit without the
        // execute bit under it.
        int32_t mode;
        const char* text;
    } cases[] = {{0x41ED, "drwxr-xr-x"}, {0x81A4, "-rw-r--r--"}, {0x8DED, "-rwsr-sr-x"}, {0x43FF, "drwxrwxrwt"},
        {0x43FE, "drwxrwxrwT"}, {0xA1FF, "lrwxrwxrwx"}, {0x8800 | 0644, "-rwSr--r--"}};
    for (const Case& c : cases) {
        FileSystemItem item;
        item.setPermissions(c.mode);
        EXPECT_EQ(item.permissionsText().toStdString(), c.text);
    }
}

TEST(FileSystemItem, FileTimes)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    // Makes the C library read TZ again, so that time 0 is shown in UTC.
    tzset();
    EXPECT_EQ(formatFileTime(0), QStringLiteral("1970/01/01 00:00:00"));
    EXPECT_TRUE(formatFileTime(-1).isEmpty());
    // qgetenv gives an empty value for an unset variable, so an empty one is put back as unset.
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

} // namespace test_FileSystemItemTest
