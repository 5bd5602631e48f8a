/*
 * Builds case-insensitive patterns from wildcard texts, sorts them into folder and file rules, and
 * accepts or rejects a path by the first rule of its kind that fits the path's tail.
 */
#include "editor/grep/ScanRules.h"

#include <QDir>

void ScanRules::add(const QString& text, bool exclude)
{
    QString rule = QDir::fromNativeSeparators(text);
    if (rule.startsWith(QLatin1Char('/'))) {
        static const QRegularExpression manySlashes(QStringLiteral("^///+"));
        rule.replace(manySlashes, QStringLiteral("//"));
    } else {
        rule.prepend(QLatin1Char('/'));
    }
    Rule made;
    made.exclude = exclude;
    made.slashes = rule.count(QLatin1Char('/'));
    made.pattern = QRegularExpression(QRegularExpression::wildcardToRegularExpression(rule),
                                      QRegularExpression::CaseInsensitiveOption);
    if (rule.endsWith(QLatin1Char('/'))) {
        folderRules_.append(made);
    } else {
        fileRules_.append(made);
        if (!exclude)
            filesExcludedByDefault_ = true;
    }
}

bool ScanRules::matches(const Rule& rule, const QString& path)
{
    // The part of the path from its rule.slashes-th slash from the end.
    int from = path.size();
    for (int found = 0; found < rule.slashes; ++found) {
        // At 0 the search has to end: lastIndexOf takes -1 as the last character and would start
        // over from there.
        from = from > 0 ? path.lastIndexOf(QLatin1Char('/'), from - 1) : -1;
        if (from < 0)
            return false;
    }
    return rule.pattern.match(path.midRef(from)).hasMatch();
}

bool ScanRules::accept(const QString& path, bool folder) const
{
    QString p = QDir::fromNativeSeparators(path);
    // Folder rules end with a slash, so "/a/.git" must become "/a/.git/" to meet "/.git/".
    if (folder && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    const QList<Rule>& rules = folder ? folderRules_ : fileRules_;
    for (const Rule& rule : rules) {
        if (matches(rule, p))
            return !rule.exclude;
    }
    return folder ? true : !filesExcludedByDefault_;
}
