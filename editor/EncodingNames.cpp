// The encoding names that menus and scripts show.
#include "editor/TextEncodings.h"

#include <QHash>
#include <QTextCodec>

namespace Encoding {

namespace {

// Maps a lower-cased encoding name to its region. The table is turned round once, on the first
// call: the row "Thai" with "IBM874,TIS-620" gives the two keys "ibm874" and "tis-620".
const QHash<QString, QString>& regionsByName()
{
    static const QHash<QString, QString> regions = [] {
        static const struct {
            const char* region;
            const char* names;
        } rows[] = {
            {"Arabic", "ISO-8859-6,Windows-1256"},
            {"Baltic", "ISO-8859-4,ISO-8859-13,Windows-1257"},
            {"Celtic", "ISO-8859-14"},
            {"Central European", "ISO-8859-2,Windows-1250"},
            {"Chinese Simplified", "GB2312,GB18030,GBK"},
            {"Chinese Traditional", "Big5,Big5-HKSCS"},
            {"Cyrillic", "IBM866,ISO-8859-5,KOI8-R,KOI8-U,Windows-1251"},
            {"Greek", "ISO-8859-7,Windows-1253"},
            {"Hebrew", "ISO-8859-8,Windows-1255"},
            {"Indian", "iscii-bng,iscii-dev,iscii-gjr,iscii-mlm,iscii-knd,iscii-ori,iscii-pnj,iscii-tlg,iscii-tml"},
            {"Japanese", "EUC-JP,ISO-2022-JP,Shift-JIS"},
            {"Korean", "EUC-KR,Windows-949"},
            {"Nordic", "ISO-8859-10"},
            {"Northern Saami", "WINSAMI2"},
            {"Romanian", "ISO-8859-16,Macintosh"},
            {"South European", "ISO-8859-3"},
            {"Tamil", "TSCII"},
            {"Thai", "IBM874,TIS-620"},
            {"Turkish", "ISO-8859-9,Windows-1254"},
            {"Unicode", "UTF-8,UTF-16BE,UTF-16LE,UTF-32BE,UTF-32LE"},
            {"Vietnamese", "Windows-1258"},
            {"Western European", "hp-roman8,IBM850,ISO-8859-1,ISO-8859-15,Windows-1252"},
        };
        QHash<QString, QString> map;
        for (const auto& row : rows) {
            // A name must stand in one row only: insert replaces an earlier entry with the same
            // key, so the later region would win.
            for (const QString& name : QString::fromLatin1(row.names).split(QLatin1Char(',')))
                map.insert(name.toLower(), QString::fromLatin1(row.region));
        }
        return map;
    }();
    return regions;
}

} // namespace

// Turns a codec's name into the form shown: underscores become hyphens and the first letter is
// capitalised, the rest keeping its case, so "windows_1252" becomes "Windows-1252". An empty name
// stays empty.
QString displayEncodingName(const QString& name)
{
    QString shown = name;
    shown.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (!shown.isEmpty())
        shown[0] = shown.at(0).toTitleCase();
    if (shown.compare(QLatin1String("WINSAMI2"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Winsami2");
    return shown;
}

// Ignores case, so "Iscii-dev" still finds "Indian". A name outside the table gives an empty
// string, which encodingNames takes as no region.
QString encodingRegion(const QString& displayName)
{
    return regionsByName().value(displayName.toLower());
}

// With separator, empty strings divide the list: System and Hexadecimal at 0 and 1, a gap at 2,
// the Unicode names at 3 to 7, a gap at 8, then the codecs.
QStringList encodingNames(bool detail, bool separator)
{
    QStringList others;
    for (int mib : QTextCodec::availableMibs()) {
        QTextCodec* codec = QTextCodec::codecForMib(mib);
        if (!codec)
            continue;
        const QString name = QString::fromLatin1(codec->name());
        // These names are added by hand below in a fixed order, so letting them through here would
        // list them twice.
        if (name.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 || name.startsWith(QLatin1String("UTF")))
            continue;
        QString shown = displayEncodingName(name);
        if (detail) {
            const QString region = encodingRegion(shown);
            if (!region.isEmpty())
                shown = QStringLiteral("%1 (%2)").arg(region, shown);
        }
        others.append(shown);
    }
    // With detail the region leads the text, as in "Cyrillic (KOI8-R)", so sorting also brings the
    // encodings of a region together.
    others.sort(Qt::CaseSensitive);
    QStringList names;
    names << QStringLiteral("System") << QStringLiteral("Hexadecimal");
    if (separator)
        names << QString();
    for (const char* unicode : {"UTF-8", "UTF-16BE", "UTF-16LE", "UTF-32BE", "UTF-32LE"}) {
        const QString name = QString::fromLatin1(unicode);
        names << (detail ? QStringLiteral("Unicode (%1)").arg(name) : name);
    }
    if (separator)
        names << QString();
    return names + others;
}

} // namespace Encoding
