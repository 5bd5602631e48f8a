#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading an SVG file's text without parsing it. Both functions make one pass
// over the bytes, so a large icon file costs the same however many ids it holds.
namespace SvgText {

// Every value written as id="…" (white space allowed after the "="), in file
// order; an unterminated value ends the list.
QStringList elementIds(const QByteArray& svg);

// Makes the relative references of href attributes absolute against a folder,
// so that the file can be parsed from memory without changing the process's
// current directory. Fragments ("#id"), data URLs, absolute paths and URLs
// with a scheme are left alone.
QByteArray resolveReferences(const QByteArray& svg, const QString& folder);

} // namespace SvgText
