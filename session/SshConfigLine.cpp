/*
 * Splits one configuration line into keyword, arguments and raw remainder in a single pass from
 * left to right over one index.
 */
#include "session/SshConfigLine.h"

namespace {

bool isSpace(QChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool SshConfigLine::parse(const QString& line, QString* problem)
{
    keyword.clear();
    arguments.clear();
    rest.clear();
    QString text = line;
    // Trailing blanks go first, so that neither rest nor the last word carries them. A form feed
    // counts as a blank only here, at the end of the line.
    while (!text.isEmpty() && (isSpace(text.back()) || text.back() == '\f'))
        text.chop(1);
    int i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    const int keywordStart = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '"')
        ++i;
    keyword = text.mid(keywordStart, i - keywordStart).toLower();
    if (keyword.isEmpty() || keyword.startsWith('#')) {
        keyword.clear();
        return true;
    }
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // Just one "=" is skipped: "Port = 22" and "Port=22" both give the argument "22", while
    // "Port==22" gives "=22".
    if (i < text.size() && text[i] == '=') {
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
    }
    rest = text.mid(i);

    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (text[i] == '#')
            break;
        QString word;
        QChar quote;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
            if (c == '\\') {
                if (next == '\'' || next == '"' || next == '\\' || (quote.isNull() && next == ' '))
                    ++i;
                word += text[i];
            } else if (quote.isNull() && (c == ' ' || c == '\t')) {
                break;
            } else if (quote.isNull() && (c == '"' || c == '\'')) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            } else {
                word += c;
            }
        }
        if (!quote.isNull()) {
            if (problem)
                *problem = QStringLiteral("a quote that is never closed");
            return false;
        }
        arguments.append(word);
    }
    return true;
}
