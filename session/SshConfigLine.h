#pragma once

#include <QString>
#include <QStringList>

// One line of an OpenSSH client configuration, split as the ssh client
// splits it: the keyword, in lower case, ends at white space or at one "=";
// the arguments are words with their quotes (single or double) and backslash
// escapes taken out, and a "#" that begins a word starts a comment, while one
// inside a word belongs to it. The text after the keyword is kept as it
// stands too, for the keywords that the client reads whole (ProxyCommand).
class SshConfigLine {
public:
    // False, with the reason, for a line whose quote is never closed. A blank
    // line or a comment gives an empty keyword.
    bool parse(const QString& line, QString* problem);

    QString keyword;
    QStringList arguments;
    QString rest;
};
