/*
 * Checks and quotes names so that each reaches a shell as one literal word; quoting does not
 * check, so isTypable or untypable has to be asked separately.
 */
#include "terminal/view/ShellQuote.h"

namespace ShellQuote {

bool isTypable(const QString& name)
{
    for (const QChar c : name) {
        // Unicode does not class these two separators as control characters, so they are named
        // here.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

QString quote(const QString& name)
{
    QString quoted = name;
    // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList untypable(const QStringList& names)
{
    QStringList refused;
    for (const QString& name : names) {
        if (!isTypable(name))
            refused.append(name);
    }
    return refused;
}

} // namespace ShellQuote
