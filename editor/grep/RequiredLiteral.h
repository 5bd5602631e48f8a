#pragma once

#include <QString>

// The longest run of ASCII characters that every match of a regular
// expression holds as it is written, or an empty text when no such run is
// known. Only what is surely required counts: characters inside groups and
// classes, characters a quantifier makes optional and escapes that stand
// for more than one character are left out, and a pattern with an
// alternation, an inline option or group ("(?"), or a quoted stretch
// ("\Q") gives nothing. Find in files rules out files without the run
// before it detects their encoding and runs the engine over them.
QString requiredLiteral(const QString& pattern);

// Whether no match of the expression can hold a line end, told from its
// text alone: no dot, no negated or named class, and no escape but those of
// punctuation, \d, \w and the anchors \b, \B, \A, \z, \Z and \G. False
// whenever that cannot be told. Find in files then runs the engine only over
// the lines that hold the required run.
bool matchesStayOnOneLine(const QString& pattern);
