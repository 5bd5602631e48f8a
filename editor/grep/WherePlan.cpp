/*
 * Splits a text at colons and semicolons and sorts its parts into existing paths to search,
 * absolute paths that are missing, and wildcard rules. normalizedPart first anchors dot-relative
 * parts at the base folder. Rules are added in the order of the text, which counts because the
 * first match decides.
 */
#include "editor/grep/WherePlan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool startsRelative(const QString& part)
{
    static const QRegularExpression dotStart(QStringLiteral("^/*\\.\\.?/"));
    return dotStart.match(part).hasMatch();
}

bool hasWildcard(const QString& part)
{
    return part.contains(QLatin1Char('*')) || part.contains(QLatin1Char('?')) || part.contains(QLatin1Char('['));
}

} // namespace

QString WherePlan::normalizedPart(const QString& part, const QString& baseFolder)
{
    QString base = QDir::fromNativeSeparators(baseFolder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString text = QDir::fromNativeSeparators(part);
    const bool endsWithSlash = text.endsWith(QLatin1Char('/'));
    bool prepended = false;
    if (text == QLatin1String(".") || text == QLatin1String("..") || startsRelative(text)) {
        text.prepend(base);
        prepended = true;
    }
    text = QDir::cleanPath(text);
    // Cleaning can expose a climb: "a/../../b" becomes "../b" and, with base "/home/p", ends as
    // "/home/b".
    if (!prepended && startsRelative(text))
        text = QDir::cleanPath(base + text);
    // cleanPath drops the final slash, but ScanRules::add needs it to tell a folder rule from a
    // file rule.
    if (endsWithSlash && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // A dot component left over: the path climbs above the root.
    static const QRegularExpression leftOver(QStringLiteral("^\\.\\.?(/|$)|/\\.\\.?(/|$)"));
    if (text.isEmpty() || leftOver.match(text).hasMatch())
        return QString();
    return text;
}

WherePlan WherePlan::parse(const QString& where, const QString& baseFolder)
{
    WherePlan plan;
    static const QRegularExpression separator(QStringLiteral("\\s*[:;]\\s*"));
    const QStringList parts = where.split(separator, Qt::SkipEmptyParts);
    for (QString part : parts) {
        part = part.trimmed();
        bool exclude = false;
        if (part.startsWith(QLatin1Char('-'))) {
            exclude = true;
            part = part.mid(1).trimmed();
        }
        const QString normalized = normalizedPart(part, baseFolder);
        // Also drops a lone "-", whose text is empty once the sign is removed.
        if (normalized.isEmpty())
            continue;
        if (exclude) {
            plan.rules.add(normalized, true);
            continue;
        }
        // Existence is tested before wildcards, so a real path with "[" in its name becomes a
        // target. "*.cpp" is not absolute and becomes a rule.
        const QFileInfo info(normalized);
        if (info.isAbsolute() && info.exists())
            plan.targets.append({info.absoluteFilePath(), info.isDir()});
        else if (info.isAbsolute() && !hasWildcard(normalized))
            plan.missing.append(normalized);
        else
            plan.rules.add(normalized, false);
    }
    return plan;
}
