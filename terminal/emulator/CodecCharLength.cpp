#include "terminal/emulator/CodecCharLength.h"

#include "terminal/emulator/Utf8.h"

static int singleByte(const unsigned char*, int64_t)
{
    return 1;
}

// GBK, Big5, EUC-KR and the like: a lead byte of 0x81-0xFE takes one more byte.
// A trail byte below 0x40 is a control or ASCII punctuation: the lead byte then
// stands alone, so that a cut character never swallows an escape sequence.
static int doubleByte(const unsigned char* p, int64_t available)
{
    if (p[0] < 0x81 || p[0] > 0xFE)
        return 1;
    return available >= 2 && p[1] < 0x40 ? 1 : 2;
}

static int gb18030(const unsigned char* p, int64_t available)
{
    if (p[0] < 0x81 || p[0] > 0xFE)
        return 1;
    if (available >= 2 && p[1] >= 0x30 && p[1] <= 0x39)
        return 4;
    return available >= 2 && p[1] < 0x40 ? 1 : 2;
}

static int shiftJis(const unsigned char* p, int64_t available)
{
    unsigned char c = p[0];
    if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)))
        return 1;
    return available >= 2 && p[1] < 0x40 ? 1 : 2;
}

static int eucJp(const unsigned char* p, int64_t available)
{
    unsigned char c = p[0];
    if (c != 0x8E && c != 0x8F && !(c >= 0xA1 && c <= 0xFE))
        return 1;
    if (available >= 2 && p[1] < 0xA1)
        return 1;
    return c == 0x8F ? 3 : 2;
}

CharLengthFunction charLengthForCodec(const QByteArray& codecName)
{
    QByteArray name = codecName.toLower();
    name.replace('_', '-');
    if (name == "utf-8" || name == "utf8")
        return &Utf8::sequenceLength;
    if (name.startsWith("utf-16") || name.startsWith("utf-32") || name.startsWith("ucs"))
        return nullptr;
    if (name == "gb18030")
        return &gb18030;
    if (name == "gbk" || name == "gb2312" || name == "cp936" || name == "windows-936" || name.startsWith("big5")
        || name == "euc-kr" || name == "cp949" || name == "windows-949")
        return &doubleByte;
    if (name == "shift-jis" || name == "sjis" || name == "windows-31j" || name == "cp932")
        return &shiftJis;
    if (name == "euc-jp")
        return &eucJp;
    return &singleByte;
}
