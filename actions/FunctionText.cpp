/*
 * Recognises a function by one anchored expression: "x => x" and "(function() {})" pass, a bare
 * "function() {}" does not.
 */
#include "actions/FunctionText.h"

#include <QRegularExpression>
#include <QString>

bool isFunctionLike(const QString& text)
{
    static const QRegularExpression start(QStringLiteral(R"(
        \A \s* (?: (?: \w+ | \( [^)]* \) ) \s* => | \( \s* function \s* \( ))"),
                                          QRegularExpression::ExtendedPatternSyntaxOption);
    return start.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption).hasMatch();
}
