#include "text/layout/PunctuationShaping.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

// Every pair of punctuation marks and of a mark with a word character, then
// the longer sequences fonts for code are known to join.
QString punctuationProbe()
{
    QString marks;
    for (char c = 0x21; c < 0x7F; ++c) {
        if (!QChar(QLatin1Char(c)).isLetterOrNumber() && c != '_')
            marks += QLatin1Char(c);
    }
    const QString neighbours = marks + QStringLiteral("a0x_w");
    QString probe;
    for (QChar mark : marks) {
        for (QChar other : neighbours) {
            const QChar pairs[] = {mark, other, QLatin1Char(' '), other, mark, QLatin1Char(' ')};
            probe.append(pairs, 6);
        }
    }
    probe += QStringLiteral("<!-- --> <=> ==== ---- ... === !== <<= >>= <|> |||| 12:30 0xF a.b->c ");
    return probe;
}

} // namespace

bool punctuationShapesAlone(const QFont& font)
{
    const QString probe = punctuationProbe();
    QTextLayout layout(probe, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // A mark taken from another font may sit differently against its neighbours.
    if (runs.size() != 1)
        return false;
    const QGlyphRun& run = runs.front();
    const QRawFont raw = run.rawFont();
    const QVector<quint32> shaped = run.glyphIndexes();
    const QVector<quint32> alone = raw.glyphIndexesForString(probe);
    if (shaped != alone)
        return false;
    const QVector<QPointF> advances = raw.advancesForGlyphIndexes(alone);
    const QVector<QPointF> positions = run.positions();
    if (positions.size() != advances.size())
        return false;
    double x = positions.front().x();
    for (int i = 0; i < positions.size(); ++i) {
        if (std::abs(positions[i].x() - x) > 0.01)
            return false;
        x += advances[i].x();
    }
    return true;
}
