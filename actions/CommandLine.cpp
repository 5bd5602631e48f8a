#include "actions/CommandLine.h"

#include <QCoreApplication>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// The characters that a backslash escapes inside double quotes.
bool escapableInDoubleQuotes(QChar c)
{
    return c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
           c == QLatin1Char('\n');
}

} // namespace

bool CommandLine::split(const QString& text, QStringList* words, QString* error)
{
    words->clear();
    QString word;
    // A word may be empty ('' or ""): it exists once anything of it was read.
    bool inWord = false;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (isBlank(c)) {
            if (inWord)
                words->append(word);
            word.clear();
            inWord = false;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            // A backslash at the very end stands for itself; before a line
            // end it joins the lines and starts no word of its own.
            if (i + 1 == size) {
                word += c;
                inWord = true;
            } else if (text.at(++i) != QLatin1Char('\n')) {
                word += text.at(i);
                inWord = true;
            }
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\'')) {
            const int close = text.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0) {
                *error = QCoreApplication::translate("CommandLine", "a single quote is not closed");
                return false;
            }
            word += text.midRef(i + 1, close - i - 1);
            i = close;
            continue;
        }
        if (c == QLatin1Char('"')) {
            int j = i + 1;
            for (; j < size && text.at(j) != QLatin1Char('"'); ++j) {
                if (text.at(j) == QLatin1Char('\\') && j + 1 < size && escapableInDoubleQuotes(text.at(j + 1))) {
                    ++j;
                    if (text.at(j) != QLatin1Char('\n'))
                        word += text.at(j);
                    continue;
                }
                word += text.at(j);
            }
            if (j == size) {
                *error = QCoreApplication::translate("CommandLine", "a double quote is not closed");
                return false;
            }
            i = j;
            continue;
        }
        word += c;
    }
    if (inWord)
        words->append(word);
    return true;
}
