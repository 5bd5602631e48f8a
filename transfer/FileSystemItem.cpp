/*
 * Turns the raw fields of a file entry into what a list shows: icon, type, size, permission string
 * and times. The fields sit in a record that copies share through a pointer, so even the const
 * icon() can store its result there for all of them. In size, times and permissions -1 stands for
 * unknown and gives an empty text. The type of a plain file is worked out from its name through
 * the MIME database, without reading its content.
 */
#include "transfer/FileSystemItem.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "text/layout/VisibleText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>

namespace {

const int fileSystemItemTypeId = qRegisterMetaType<FileSystemItem>("FileSystemItem");

const QString& octetStream()
{
    static const QString name = QStringLiteral("application/octet-stream");
    return name;
}

// The suffix after the first "." with a tail of dots and digits cut off, so
// "libfoo.so.1.2" is looked up as "so" while "data.xyz123" keeps "xyz123".
QString shortenedSuffix(const QString& name)
{
    const int first = name.indexOf(QLatin1Char('.'));
    if (first < 0)
        return QString();
    int end = name.size();
    // In "libfoo.so.1.2" end moves back to the dot before the "1" and the scan stops at the "o",
    // which leaves "so". The first character after the first dot is kept even when it is a digit:
    // "notes.1.2" gives "1".
    for (int i = name.size() - 1; i > first; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('.'))
            end = i;
        else if (!c.isDigit())
            break;
    }
    return name.mid(first + 1, end - first - 1);
}

} // namespace

FileSystemItem::FileSystemItem()
    : d(std::make_shared<FileSystemItemPrivate>())
{
    (void)fileSystemItemTypeId;
}

void FileSystemItem::setName(const QString& name)
{
    d->name = name;
    // A file's icon is chosen by its name, so a new name makes the stored one stale. setType()
    // leaves the flag alone, so the type has to be set before the first icon() call.
    d->iconResolved = false;
}

QIcon FileSystemItem::icon() const
{
    if (d->iconResolved)
        return d->icon;
    QIcon icon;
    switch (d->type) {
    case File:
    case Special:
        if (CGlobalConfig* config = globalConfig())
            icon = config->fileIcon(d->name);
        break;
    case FileLink:
        icon = ApplicationTheme::instance()->standardIcon(QStyle::SP_FileLinkIcon);
        break;
    case Directory:
        icon = ApplicationTheme::instance()->standardIcon(QStyle::SP_DirIcon);
        break;
    case DirectoryLink:
        icon = ApplicationTheme::instance()->standardIcon(QStyle::SP_DirLinkIcon);
        break;
    default:
        break;
    }
    d->icon = icon;
    d->iconResolved = true;
    return icon;
}

QString FileSystemItem::visibleText(const QString& text) { return ::visibleText(text); }

QString FileSystemItem::typeText() const
{
    switch (d->type) {
    case FileLink:
        return QCoreApplication::translate("QObject", "File Link");
    case Directory:
        return QCoreApplication::translate("QObject", "Directory");
    case DirectoryLink:
        return QCoreApplication::translate("QObject", "Directory Link");
    case Special:
        return QCoreApplication::translate("QObject", "Special");
    case File:
        break;
    default:
        return QString();
    }
    QMimeDatabase mimes;
    QMimeType mime = mimes.mimeTypeForFile(d->name, QMimeDatabase::MatchExtension);
    const QString suffix = shortenedSuffix(d->name);
    // The full name gave no known type, so the lookup is repeated with the version tail cut off:
    // "libfoo.so.1.2" is tried as "libfoo.so". A suffix of more than 16 characters gets no second
    // try.
    if (mime.name() == octetStream() && !suffix.isEmpty() && suffix.size() <= 16) {
        const QString rebuilt = d->name.left(d->name.indexOf(QLatin1Char('.')) + 1) + suffix;
        if (rebuilt != d->name)
            mime = mimes.mimeTypeForFile(rebuilt, QMimeDatabase::MatchExtension);
    }
    if (mime.name() != octetStream())
        return mime.comment();
    if (suffix.isEmpty()) {
        // 0x49 is octal 0111, the execute bits of owner, group and others; one of them is enough.
        // Unknown permissions count as executable too.
        const bool executable = d->permissions == -1 || (d->permissions & 0x49) != 0;
        return executable ? QCoreApplication::translate("QObject", "Execute File")
                          : QCoreApplication::translate("QObject", "File");
    }
    return QCoreApplication::translate("QObject", "%1 File").arg(suffix.toUpper());
}

QString FileSystemItem::sizeText(bool withBytes) const
{
    if (d->size == -1)
        return QString();
    // Rounds up: 1 byte shows as 1 KB and 1025 bytes as 2 KB, while an empty file stays at 0 KB.
    // Dividing before adding keeps sizes near the top of the range from overflowing.
    const int64_t kilobytes = d->size / 1024 + (d->size % 1024 != 0 ? 1 : 0);
    QLocale locale;
    QString text = locale.toString(qlonglong(kilobytes)) + QStringLiteral(" KB");
    if (withBytes)
        text += QStringLiteral(" (%1 bytes)").arg(locale.toString(qlonglong(d->size)));
    return text;
}

QString FileSystemItem::permissionsText() const
{
    const int32_t mode = d->permissions;
    if (mode == -1)
        return QString();
    QString text = QStringLiteral("-rwxrwxrwx");
    switch (mode & 0xF000) {
    case 0x1000: text[0] = QLatin1Char('p'); break;
    case 0x2000: text[0] = QLatin1Char('c'); break;
    case 0x4000: text[0] = QLatin1Char('d'); break;
    case 0x6000: text[0] = QLatin1Char('b'); break;
    case 0xA000: text[0] = QLatin1Char('l'); break;
    case 0xC000: text[0] = QLatin1Char('s'); break;
    default: break;
    }
    // Bit 0 is execute for others at position 9, bit 8 is read for the owner at position 1. Mode
    // 0x41ED, octal 040755, gives "drwxr-xr-x".
    for (int bit = 0; bit < 9; ++bit) {
        if ((mode & (1 << bit)) == 0)
            text[9 - bit] = QLatin1Char('-');
    }
    // Has to run after the loop above, as it reads whether the "x" is still there: octal 04755
    // shows "rws" for the owner, 04644 shows "rwS".
    const auto special = [&text](int position, char set, char unset) {
        text[position] = QLatin1Char(text.at(position) == QLatin1Char('x') ? set : unset);
    };
    if (mode & 0x800)
        special(3, 's', 'S');
    if (mode & 0x400)
        special(6, 's', 'S');
    if (mode & 0x200)
        special(9, 't', 'T');
    return text;
}

void FileSystemItem::setPermissionsFromFileInfo(const QFileInfo& info)
{
    const int p = int(info.permissions());
    // Qt keeps one hex digit per class: owner at 0x7000, group at 0x70, others at 0x7. The shifts
    // pack them into three bits each, so 0x6044 becomes 0x180, 0x20 and 4, which is octal 0644.
    // Qt's digit for the current user, 0x700, is masked out.
    int mode = ((((p >> 5) & 0x380) | (p & 0x70)) >> 1) | (p & 7);
    if (info.isDir())
        mode |= 0x4000;
    d->permissions = mode;
}

QString FileSystemItem::accessedTimeText() const { return formatFileTime(d->accessedTime); }
QString FileSystemItem::createdTimeText() const { return formatFileTime(d->createdTime); }
QString FileSystemItem::modifiedTimeText() const { return formatFileTime(d->modifiedTime); }

FileSystemItem FileSystemItem::fromVariant(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<FileSystemItem>())
        return value.value<FileSystemItem>();
    // convert() changes the variant it is called on, hence the copy.
    QVariant copy = value;
    if (copy.convert(qMetaTypeId<FileSystemItem>()))
        return copy.value<FileSystemItem>();
    return FileSystemItem();
}

QString formatFileTime(int64_t milliseconds)
{
    if (milliseconds == -1)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}
