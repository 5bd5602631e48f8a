#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <string>

double Editor::nextHexDigit(SelectionPosition* cursor, QString* text) const
{
    const int64_t position = std::max<int64_t>(0, cursor->position());
    const int32_t digits = std::max(1, hexDigits_);
    const int32_t base = hexBase_ >= 2 && hexBase_ <= 36 ? hexBase_ : 16;
    const int64_t index = std::min<int64_t>(cursor->virtualSpace(), digits - 1);

    const unsigned char byte =
        position < doc_->length() ? static_cast<unsigned char>(doc_->charAt(position)) : static_cast<unsigned char>(0);
    const QByteArray number = QByteArray::number(static_cast<uint>(byte), base).toUpper();
    const int64_t pad = digits - number.size();
    const char digit = index < pad ? '0' : number.at(static_cast<int>(index - pad));
    *text = QString(QChar::fromLatin1(digit));

    if (index + 1 < digits) {
        cursor->setVirtualSpace(index + 1);
    } else {
        cursor->setPosition(position + 1);
        cursor->setVirtualSpace(0);
    }
    cursor->resetX();
    // Every digit takes the cell width the row is sized by, so the digit area
    // ends where fixedLineWidth says whatever the font's digit advances are.
    return viewStyle_->averageCharWidth;
}

namespace {

// The length of the character at position when its bytes read back through
// the codec as themselves, else 0. The codec's stepping takes a lead byte's
// length on trust, so a bad lead would otherwise pull the bytes after it into
// its cell.
int wellFormedLength(const Document& document, int64_t position)
{
    const int length = std::max(1, document.characterLength(position, false));
    if (length == 1)
        return 1;
    if (position + length > document.length())
        return 0;
    QTextCodec* codec = document.textCodec();
    if (!codec)
        return length;
    const std::string bytes = document.textRange(position, position + length);
    const QByteArray raw(bytes.data(), static_cast<int>(bytes.size()));
    return codec->fromUnicode(codec->toUnicode(raw)) == raw ? length : 0;
}

} // namespace

int64_t Editor::textCellStart(int64_t position) const
{
    if (position <= 0 || position >= doc_->length())
        return position;
    const int64_t head = doc_->movePositionOutsideChar(position, -1, false);
    if (head == position)
        return position;
    const int length = wellFormedLength(*doc_, head);
    return length > 0 && head + length > position ? head : position;
}

double Editor::nextTextCell(SelectionPosition* cursor, QString* text) const
{
    const int64_t position = std::max<int64_t>(0, cursor->position());
    cursor->resetX();
    if (position >= doc_->length()) {
        *text = QStringLiteral(" ");
        cursor->setPosition(position + 1);
        return viewStyle_->averageCharWidth;
    }
    if (textCellStart(position) != position) {
        // A byte inside a character: its character was shown at its first byte.
        *text = QStringLiteral(" ");
        cursor->setPosition(position + 1);
        return viewStyle_->averageCharWidth;
    }

    // A byte that starts no well-formed character is a dot cell of its own,
    // and the byte after it is read afresh.
    const int length = wellFormedLength(*doc_, position);
    uint32_t code = length > 0 ? doc_->codePointAt(position) : static_cast<uint32_t>('.');
    // A byte that does not decode is a replacement character, which would
    // print: it shows as a dot like any other unprintable byte.
    if (code > 0x10FFFF || code == 0xFFFD || !QChar::isPrint(code))
        code = '.';
    if (QChar::requiresSurrogates(code)) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
        *text = QString(pair, 2);
    } else {
        *text = QString(QChar(static_cast<ushort>(code)));
    }
    cursor->setPosition(position + std::max(1, length));

    TextStyle* style = viewStyle_->styleAt(position);
    if (!style)
        return viewStyle_->averageCharWidth;
    return QChar::requiresSurrogates(code) ? style->codePointWidth(code) : style->charWidth(static_cast<uint16_t>(code));
}
