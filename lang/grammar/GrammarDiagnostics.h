#pragma once

#include <QString>

// One line of the diagnostic log about a language file or a grammar rule:
// written to the program's trace file and to the logging category
// "ardvane.lang.grammar" (where tests read it).
void grammarDiagnostic(const QString& subject, const QString& text);
