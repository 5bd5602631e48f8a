/*
 * Encodes text through a codec and tells from the codec's name how its code units align.
 */
#include "editor/grep/CodecText.h"

#include <QTextCodec>

bool encodeText(QTextCodec* codec, const QString& text, QByteArray* bytes)
{
    if (!codec) {
        *bytes = text.toUtf8();
        return true;
    }
    // IgnoreHeader keeps a byte-order mark out of the bytes; with one in front, a find text could
    // match only where a mark stands.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    return state.invalidChars == 0;
}

int64_t codeUnitAlignMask(QTextCodec* codec)
{
    if (!codec)
        return 0;
    const QByteArray name = codec->name().toUpper();
    if (name.startsWith("UTF-16"))
        return 1;
    if (name.startsWith("UTF-32"))
        return 3;
    return 0;
}

bool isWideUnicodeCodec(QTextCodec* codec)
{
    return codeUnitAlignMask(codec) != 0;
}
