/*
 * Joins subject and text into one line and sends it to the logging category, then to the debug
 * log.
 */
#include "lang/grammar/GrammarDiagnostics.h"

#include "app/DebugLog.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(grammarDiagnosticsLog, "ardvane.lang.grammar")

void grammarDiagnostic(const QString& subject, const QString& text)
{
    const QString line = QStringLiteral("%1: %2").arg(subject, text);
    qCWarning(grammarDiagnosticsLog).noquote() << line;
    writeDebugLog(line.toStdString());
}
