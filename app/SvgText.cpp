/*
 * Scans SVG source as plain bytes, without an XML parser, to list its ids or to put a folder
 * before its relative references. Both functions search for a marker, read the quoted value after
 * it and go on behind the closing quote, so text inside a value is not searched. An unclosed quote
 * ends the scan, keeping what was done so far.
 */
#include "app/SvgText.h"

#include <QDir>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isRelativeReference(const QByteArray& value)
{
    if (value.isEmpty() || value.startsWith('#') || value.startsWith('/') || value.startsWith('\\'))
        return false;
    // A scheme ("data:", "file:", "http:") ends before any slash; a drive letter
    // looks the same and is absolute too.
    const int colon = value.indexOf(':');
    const int slash = value.indexOf('/');
    // "img/a:b.png" is relative, as its slash comes before the colon; "C:/a.png" is not.
    return colon < 0 || (slash >= 0 && slash < colon);
}

} // namespace

namespace SvgText {

QStringList elementIds(const QByteArray& svg)
{
    static const QByteArray marker("id=");
    QStringList ids;
    int from = 0;
    for (;;) {
        const int at = svg.indexOf(marker, from);
        if (at < 0)
            break;
        int pos = at + marker.size();
        while (pos < svg.size() && isSpace(svg.at(pos)))
            ++pos;
        if (pos >= svg.size() || svg.at(pos) != '"') {
            from = at + marker.size();
            continue;
        }
        const int start = pos + 1;
        const int end = svg.indexOf('"', start);
        // No closing quote here means none for any later id either.
        if (end < 0)
            break;
        // Empty ids are left out; repeated ones stay, in document order.
        if (end > start)
            ids.append(QString::fromUtf8(svg.constData() + start, end - start));
        from = end + 1;
    }
    return ids;
}

QByteArray resolveReferences(const QByteArray& svg, const QString& folder)
{
    // Also matches the end of "xlink:href=".
    static const QByteArray marker("href=");
    const QByteArray base = (QDir::fromNativeSeparators(folder).endsWith('/')
                                 ? QDir::fromNativeSeparators(folder)
                                 : QDir::fromNativeSeparators(folder) + '/')
                                .toUtf8();
    QByteArray out;
    // Start of the input not yet copied to the output.
    int copied = 0;
    int from = 0;
    for (;;) {
        const int at = svg.indexOf(marker, from);
        if (at < 0)
            break;
        const int quoteAt = at + marker.size();
        if (quoteAt >= svg.size() || (svg.at(quoteAt) != '"' && svg.at(quoteAt) != '\'')) {
            from = quoteAt;
            continue;
        }
        const char quote = svg.at(quoteAt);
        // The value ends at the same kind of quote that opened it, so it may contain the other
        // kind.
        const int end = svg.indexOf(quote, quoteAt + 1);
        if (end < 0)
            break;
        const QByteArray value = svg.mid(quoteAt + 1, end - quoteAt - 1);
        if (isRelativeReference(value)) {
            if (out.isEmpty())
                out.reserve(svg.size() + base.size() * 4);
            // With folder "/icons", href="a.png" adds everything up to the opening quote, then
            // "/icons/", then "a.png". The closing quote goes out with the next piece.
            out.append(svg.constData() + copied, quoteAt + 1 - copied);
            out.append(base);
            out.append(value);
            copied = end;
        }
        from = end + 1;
    }
    // Nothing was replaced, so the input is returned as it is.
    if (copied == 0)
        return svg;
    out.append(svg.constData() + copied, svg.size() - copied);
    return out;
}

} // namespace SvgText
