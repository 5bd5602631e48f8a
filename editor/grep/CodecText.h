#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QTextCodec;

// Small facts about text codecs that find in files needs in several places.

// The text written by the codec without a byte-order mark; false when the
// codec cannot write every character. A null codec writes UTF-8.
bool encodeText(QTextCodec* codec, const QString& text, QByteArray* bytes);

// 1 for UTF-16, 3 for UTF-32 (a match may start only where position & mask
// is 0), 0 for every other codec.
int64_t codeUnitAlignMask(QTextCodec* codec);

// Whether the codec is one of the UTF-16 or UTF-32 ones, whose text is
// converted to UTF-8 for the result view and for replacement templates.
bool isWideUnicodeCodec(QTextCodec* codec);
