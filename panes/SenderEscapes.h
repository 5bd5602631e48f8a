#pragma once

#include <QString>

// The backslash escapes of one line of text that the sender and the quick
// bar write into terminals: \0 \\ \a \b \f \n \r \t \v, \xHH, \uHHHH, \cK or
// \c-K (control), \mK or \m-K (meta). What cannot be completed stays as
// written, and a produced backslash never starts another escape.
QString unescapeSenderLine(const QString& line);
