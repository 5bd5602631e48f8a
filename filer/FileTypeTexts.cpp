/*
 * Turns entries into type texts through a cache keyed by what decides the text: the entry type for
 * anything but a file, else an execute flag and the name from its first dot on. Names that a
 * special glob of the MIME database may match go round the cache. Those globs are gathered once,
 * when the first file is asked for, and shared by every instance, while each instance keeps its
 * own cache and count.
 */
#include "filer/FileTypeTexts.h"

#include "transfer/FileSystemItem.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>

namespace {

// What of the MIME database's file-name patterns goes beyond "*.ext": names
// these may match must not share a look-up with other names.
struct NamePatterns {
    QSet<QString> literalNames;   // lower case
    QSet<QString> literalStems;   // lower case, the part before the first "."
    QRegularExpression wildNames; // matches a whole name
    QRegularExpression wildStems; // matches a stem, for patterns not led by "*"
};

const NamePatterns& namePatterns()
{
    static const NamePatterns patterns = [] {
        NamePatterns built;
        // "*.tar.gz" passes as plain too: the cache key holds the whole part from the first dot,
        // so such names stay apart anyway.
        static const QRegularExpression plain(QStringLiteral("^\\*\\.[^*?\\[\\]]+$"));
        static const QRegularExpression wild(QStringLiteral("[*?\\[]"));
        QStringList names;
        QStringList stems;
        for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
            for (const QString& glob : type.globPatterns()) {
                if (plain.match(glob).hasMatch())
                    continue;
                const QString stem = glob.section(QLatin1Char('.'), 0, 0);
                if (!glob.contains(wild)) {
                    built.literalNames.insert(glob.toLower());
                    built.literalStems.insert(stem.toLower());
                    continue;
                }
                names.append(QRegularExpression::wildcardToRegularExpression(glob));
                // A glob such as "*.x*" has the stem "*", which would match every name and leave
                // the cache unused.
                if (!glob.startsWith(QLatin1Char('*')))
                    stems.append(QRegularExpression::wildcardToRegularExpression(stem));
            }
        }
        const auto anyOf = [](const QStringList& parts) {
            // A pattern that never matches when there is nothing to match.
            return QRegularExpression(parts.isEmpty() ? QStringLiteral("(?!)") : parts.join(QLatin1Char('|')),
                                      QRegularExpression::CaseInsensitiveOption);
        };
        built.wildNames = anyOf(names);
        built.wildStems = anyOf(stems);
        built.wildNames.optimize();
        built.wildStems.optimize();
        return built;
    }();
    return patterns;
}

bool fileTypeTextsNameMatters(const QString& name)
{
    const NamePatterns& patterns = namePatterns();
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    return patterns.literalNames.contains(name.toLower()) || patterns.literalStems.contains(stem.toLower()) ||
           patterns.wildNames.match(name).hasMatch() || patterns.wildStems.match(stem).hasMatch();
}

} // namespace

QString FileTypeTexts::typeText(const FileSystemItem& item)
{
    QString key;
    if (item.type() != FileSystemItem::File) {
        // Digits alone, so it cannot meet a file's key, which has "x" or "-" after the 1.
        key = QString::number(item.type());
    } else {
        const QString name = item.name();
        if (fileTypeTextsNameMatters(name)) {
            ++lookups_;
            return item.typeText();
        }
        const int dot = name.indexOf(QLatin1Char('.'));
        // 0x49 is octal 0111, the three execute bits: 0755 has them, 0644 has none. Permissions of
        // -1 count as executable.
        const bool executable = item.permissions() == -1 || (item.permissions() & 0x49) != 0;
        // "backup.tar.gz" with 0644 gives "1-.tar.gz"; a name without a dot gives just "1x" or
        // "1-".
        key = QLatin1String(executable ? "1x" : "1-") + (dot < 0 ? QString() : name.mid(dot));
    }
    auto found = byKey_.constFind(key);
    if (found != byKey_.constEnd())
        return found.value();
    ++lookups_;
    const QString text = item.typeText();
    byKey_.insert(key, text);
    return text;
}
