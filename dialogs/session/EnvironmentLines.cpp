/*
 * Converts the stored text to name and value pairs and back. Lines that hold no variable come out
 * after the variables, so a round trip can change the order, but it drops only empty lines.
 */
#include "dialogs/session/EnvironmentLines.h"

EnvironmentLines::Parsed EnvironmentLines::parse(const QString& text)
{
    Parsed parsed;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed().isEmpty()) {
            parsed.kept.append(line);
            continue;
        }
        parsed.variables.append({line.left(equals), line.mid(equals + 1)});
    }
    return parsed;
}

QString EnvironmentLines::format(const QList<Variable>& variables, const QStringList& kept)
{
    QString text;
    // arg() with two texts substitutes in one pass, so a "%2" inside a name stays as it is.
    for (const Variable& variable : variables)
        text += QStringLiteral("%1=%2\n").arg(variable.name, variable.value);
    for (const QString& line : kept)
        text += line + QLatin1Char('\n');
    return text;
}
