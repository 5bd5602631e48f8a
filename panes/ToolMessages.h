#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QVector>

class TextView;

// Where an output line of a tool points: a file, a line and a column as the
// tool's "matchs" patterns capture them (named groups path, line, column);
// -1 for what was not captured.
struct ToolMessage {
    QString path;
    int line = -1;
    int column = -1;
};

// The message patterns of one output view, compiled once per run, and what
// earlier look-ups learnt about the lines above: a line number on a line
// without a file name takes the name from the nearest line above that has
// one, and each line's answer is kept, so walking through a huge output
// never walks back over it again. Lines can only be appended, except that
// the last one may still grow; clearing the view forgets everything. Child
// of its output view. GUI thread only.
class ToolMessages : public QObject {
    Q_OBJECT

public:
    explicit ToolMessages(TextView* view);

    void setPatterns(const QStringList& patterns);
    QStringList patterns() const { return sources_; }
    void clear();
    ToolMessage parse(int line);

private:
    struct Above {
        bool known = false;
        QString path;
        int column = -1;
    };
    ToolMessage scanLine(int line) const;
    Above above(int line);

    TextView* view_;
    QStringList sources_;
    QVector<QRegularExpression> patterns_;
    QVector<Above> above_;
};
