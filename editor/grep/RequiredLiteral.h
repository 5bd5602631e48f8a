#pragma once

#include <QString>
#include <QStringList>

// The runs of characters that every match of a regular expression holds as
// they are written, in the pattern's order, or none when nothing is known.
// Only what is surely required counts: characters inside groups and
// classes, characters a quantifier makes optional and escapes that stand
// for more than one character are left out, and a pattern with an
// alternation, an inline option or group ("(?"), a quoted stretch ("\Q")
// or an escape that reads the characters after it (\x41, \1, \pL) gives
// nothing. Find in files rules out files without every run before it
// detects their encoding and runs the engine over them.
QStringList requiredLiterals(const QString& pattern);

// Whether no match of the expression can hold a line end, told from its
// text alone: no dot, no negated or named class, and no escape but those of
// punctuation, \d, \w and the anchors \b, \B, \A, \z, \Z and \G. False
// whenever that cannot be told. Find in files then runs the engine only over
// the lines that hold every required run.
bool matchesStayOnOneLine(const QString& pattern);

// Whether the expression asks for a line end by name: a line feed or carriage
// return written as itself, as \n, \r or \R, or by its code (\x0a, \x{d},
// \012, \cJ, \C-j), in a class or not. Only then may a match of find in
// files reach over a line end, as a line-oriented search tool's multi-line
// mode allows; classes such as \s or [^x] keep to their line.
bool namesLineEnd(const QString& pattern);
