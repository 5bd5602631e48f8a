#pragma once

#include <QString>

// Readable text of key units, for menus, tool tips and key-map messages:
// printable characters as themselves (consecutive ones run together), other
// keys in the toolkit's portable key text, items joined by ", ".
QString keyPatternToText(const QString& units);
// The readable text of a key pattern's first alternative: the units before
// the first "|" that is neither escaped nor inside a bracket expression.
QString keyPatternDisplayText(const QString& pattern);
