#pragma once

#include <QString>
#include <QStringList>

// Splits a command line into words the way a POSIX shell reads them, without
// running one: blanks separate words; a backslash outside quotes takes the
// next character as it is; single quotes take everything up to the next
// single quote as it is; double quotes do too, except that a backslash there
// escapes $, `, ", \ and a line end. Nothing is expanded: $, `, globs,
// operators such as ; and | are plain characters of a word. A quote left open
// is an error, not a guess.
class CommandLine {
public:
    // The words of the text; false, with the reason in `error`, when a quote
    // is left open.
    static bool split(const QString& text, QStringList* words, QString* error);
};
