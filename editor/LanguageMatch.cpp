/*
 * Tries the file's name against every language's patterns first and its leading lines against
 * their line matchers only when no name fits. The language found either way then has its codec
 * matcher run over the same lines. Both searches follow the order of the configuration's list, so
 * the earliest fitting language wins.
 */
#include "editor/LanguageMatch.h"

#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace LanguageMatch {

namespace {

// The converted expression is anchored at both ends, so the whole name must fit: "*.c" takes
// "MAIN.C" but not "main.cpp".
bool wildcardMatches(const QString& pattern, const QString& name)
{
    const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.match(name).hasMatch();
}

// An empty expression matches any text, so without this test a language that has no line matcher
// would claim every file.
bool usable(const QRegularExpression& matcher)
{
    return !matcher.pattern().isEmpty() && matcher.isValid();
}

} // namespace

EditorLanguage* byFileName(const CEditorConfig* config, const QString& fileName)
{
    if (!config || fileName.isEmpty())
        return nullptr;
    for (EditorLanguage* language : config->languages()) {
        // The first pattern that fits decides, so exclusions must stand before the patterns they
        // limit: "-config.h;*.h" refuses config.h, while "*.h;-config.h" takes it.
        for (QString part : language->fileMatcher.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            part = part.trimmed();
            const bool exclusion = part.startsWith(QLatin1Char('-'));
            if (exclusion)
                part = part.mid(1).trimmed();
            if (part.isEmpty() || !wildcardMatches(part, fileName))
                continue;
            if (!exclusion)
                return language;
            // Leaves this language's patterns only; the languages after it may still take the
            // name.
            break;
        }
    }
    return nullptr;
}

QString leadingLines(const QByteArray& bytes)
{
    const int limit = std::min(bytes.size(), 1024);
    int ends = 0;
    int cut = limit;
    // In "a\r\nb\nc\rd" the line ends are counted at bytes 2, 4 and 6, so the cut falls at 6 and
    // the text is "a\r\nb\nc".
    for (int i = 0; i < limit; ++i) {
        const char c = bytes.at(i);
        if (c == '\r' && i + 1 < limit && bytes.at(i + 1) == '\n')
            continue; // the pair ends at its LF
        if (c == '\r' || c == '\n') {
            if (++ends == 3) {
                cut = i;
                break;
            }
        }
    }
    return QString::fromUtf8(bytes.constData(), cut);
}

Match detect(const CEditorConfig* config, const QByteArray& bytes, const QString& fileName)
{
    Match match;
    match.language = byFileName(config, fileName);
    QString lines;
    bool linesTaken = false;
    // Decodes the lines on first use and at most once; a file known by its name whose language has
    // no codec matcher never needs them.
    auto leading = [&]() -> const QString& {
        if (!linesTaken) {
            lines = leadingLines(bytes);
            linesTaken = true;
        }
        return lines;
    };
    if (!match.language && config) {
        for (EditorLanguage* language : config->languages()) {
            if (usable(language->lineMatcher) && language->lineMatcher.match(leading()).hasMatch()) {
                match.language = language;
                break;
            }
        }
    }
    if (match.language && usable(match.language->codecMatcher)) {
        const QRegularExpressionMatch found = match.language->codecMatcher.match(leading());
        if (found.hasMatch()) {
            // Empty when the expression has no group called "codec" or the group took no part in
            // the match. A name the toolkit does not know leaves the codec null as well.
            const QString name = found.captured(QStringLiteral("codec"));
            if (!name.isEmpty())
                match.codec = QTextCodec::codecForName(name.toLatin1());
        }
    }
    return match;
}

} // namespace LanguageMatch
