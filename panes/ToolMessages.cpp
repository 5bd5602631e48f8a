/*
 * Finds the file, line and column that a line of tool output points to. parse scans the line
 * itself first; when it has a line number but no path, above supplies the path from the nearest
 * earlier line that has one. above_ caches those answers by line number, so it must be cleared
 * when the patterns or the earlier text change.
 */
#include "panes/ToolMessages.h"

#include "text/widgets/TextView.h"

ToolMessages::ToolMessages(TextView* view)
    : QObject(view)
    , view_(view)
{
    setObjectName(QStringLiteral("ToolMessages"));
}

void ToolMessages::setPatterns(const QStringList& patterns)
{
    sources_ = patterns;
    patterns_.clear();
    for (const QString& source : patterns) {
        QRegularExpression expression(source);
        // An invalid expression is left out of the matching but stays in sources_.
        if (expression.isValid())
            patterns_.append(expression);
    }
    clear();
}

void ToolMessages::clear()
{
    above_.clear();
}

// Every pattern is tried and the first to supply a field wins, so one may give the path and
// another the line. A number that does not convert stays -1 and can still be filled by a later
// pattern.
ToolMessage ToolMessages::scanLine(int line) const
{
    ToolMessage found;
    const QString text = view_->lineText(line);
    for (const QRegularExpression& pattern : patterns_) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            continue;
        const QString path = match.captured(QStringLiteral("path"));
        if (found.path.isEmpty())
            found.path = path;
        bool ok = false;
        const QString lineText = match.captured(QStringLiteral("line"));
        if (found.line == -1 && !lineText.isNull()) {
            const int value = lineText.toInt(&ok);
            found.line = ok ? value : -1;
        }
        const QString columnText = match.captured(QStringLiteral("column"));
        if (found.column == -1 && !columnText.isNull()) {
            const int value = columnText.toInt(&ok);
            found.column = ok ? value : -1;
        }
    }
    return found;
}

ToolMessages::Above ToolMessages::above(int line)
{
    // Only lines that can no longer change are remembered.
    const int stable = int(view_->lineCount()) - 1;
    if (above_.size() < stable)
        above_.resize(stable);
    int start = line;
    while (start >= 0 && !(start < above_.size() && above_[start].known)) {
        const ToolMessage own = scanLine(start);
        if (!own.path.isEmpty())
            break;
        --start;
    }
    Above result;
    if (start >= 0 && start < above_.size() && above_[start].known) {
        result = above_[start];
    } else if (start >= 0) {
        const ToolMessage own = scanLine(start);
        result = {true, own.path, own.column};
        if (start < above_.size())
            above_[start] = result;
    }
    // Down from where the walk stopped, each line's answer is the one above
    // it unless it has a column of its own.
    for (int at = start + 1; at <= line; ++at) {
        const ToolMessage own = scanLine(at);
        if (own.column != -1)
            result.column = own.column;
        result.known = true;
        if (at < above_.size())
            above_[at] = result;
    }
    return result;
}

ToolMessage ToolMessages::parse(int line)
{
    if (patterns_.isEmpty() || line < 0 || line >= view_->lineCount())
        return ToolMessage();
    ToolMessage message = scanLine(line);
    if (message.line == -1 || !message.path.isEmpty() || line == 0)
        return message;
    const Above heading = above(line - 1);
    message.path = heading.path;
    if (message.column == -1)
        message.column = heading.column;
    return message;
}
