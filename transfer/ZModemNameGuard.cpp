/*
 * Runs the sender's byte stream through a state machine that finds file headers and settles the
 * announced name before those bytes go on. Outside a frame and in the passed-on stages, feed
 * copies a byte to out at once; from a frame's format byte on, it collects them in held_ until
 * frameType or nameEnded decides. A plain name releases the held bytes as they came, a path goes
 * through rewrite, and a name with no usable last part stops the stream for good. Progress is kept
 * in members, so a header may be split between calls at any byte.
 */
#include "transfer/ZModemNameGuard.h"

#include <QtEndian>

#include <cstdint>

namespace {

constexpr char kZPad = '*';
constexpr char kZDle = 0x18;
constexpr int kZFile = 4;
// A name and its file facts fit well within this; a file header still
// without its end past it is refused.
constexpr int kLongestSubpacket = 8192;

// Undoes one escape, given the byte after a ZDLE: 'X' (0x58) gives 0x18, the ZDLE itself. 'l' and
// 'm' are the exceptions to flipping bit 6.
char zdleDecoded(char c)
{
    if (c == 'l')
        return char(0x7F);
    if (c == 'm')
        return char(0xFF);
    return char(c ^ 0x40);
}

// Inverse of zdleDecoded. Control bytes are escaped with the top bit clear or set, so 0x11 leaves
// as ZDLE 'Q' and 0x91 as ZDLE 0xD1, and no data byte can be taken for flow control or a ZDLE.
void zdleEncode(QByteArray& out, char c)
{
    // Through uchar, since 0xFF in a signed char is -1 and would miss the comparison below.
    const int b = uchar(c);
    if (b == 0x7F) {
        out += kZDle;
        out += 'l';
    } else if (b == 0xFF) {
        out += kZDle;
        out += 'm';
    } else if ((b & 0x7F) < 0x20) {
        out += kZDle;
        out += char(b ^ 0x40);
    } else {
        out += c;
    }
}

// The mask drops the top bit, so 0x91 and 0x93 count as well as 0x11 and 0x13. Unescaped, these
// bytes belong to no field and must not be counted.
bool isFlowControl(char c)
{
    const int b = uchar(c) & 0x7F;
    return b == 0x11 || b == 0x13;
}

// As plain escapes these four would decode to 0x28 to 0x2B, printable bytes that need no escape,
// so the two readings do not clash.
bool endsSubpacket(char c) { return c >= 'h' && c <= 'k'; }

// Polynomial 0x1021 from zero, high bit first: "123456789" gives 0x31C3.
uint16_t zmodemCrc16(const QByteArray& bytes)
{
    uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// The reflected CRC-32, preset to ones and inverted at the end: "123456789" gives 0xCBF43926.
uint32_t zmodemCrc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

} // namespace

QByteArray ZModemNameGuard::plainName(const QByteArray& name)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name. "a/b.txt"
    // gives "b.txt"; "a/" leaves an empty part and is turned down.
    const QByteArray last = name.mid(name.lastIndexOf('/') + 1);
    if (last.isEmpty() || last == "." || last == ".." || last.contains('\\') || last.contains('\0'))
        return QByteArray();
    return last;
}

// Falls back to the scan, so a caller that wants another stage must set it after this call.
void ZModemNameGuard::release(QByteArray& out)
{
    out += held_;
    held_.clear();
    stage_ = kScan;
    star_ = false;
}

void ZModemNameGuard::frameType(int type, QByteArray& out)
{
    if (type != kZFile) {
        // ZSINIT, ZDATA and ZCOMMAND carry data subpackets.
        dataFollows_ = type == 2 || type == 10 || type == 18;
        // skip_ still holds the count set with the format byte; kHeaderRest runs it down.
        release(out);
        stage_ = kHeaderRest;
        return;
    }
    // Four flag bytes and the header's check come first: two or four bytes
    // binary, as hex digits followed by CR and LF.
    name_.clear();
    data_.clear();
    stage_ = kSkip;
}

void ZModemNameGuard::dataByte(char c)
{
    // The closing NUL goes to data_ alone, so name_.size() is also its offset in data_, where
    // rewrite cuts.
    if (stage_ == kName && c != '\0')
        name_ += c;
    data_ += c;
}

bool ZModemNameGuard::nameEnded(QByteArray& out)
{
    const QByteArray plain = plainName(name_);
    if (!plain.isEmpty() && plain == name_) {
        release(out);
        stage_ = kData;
        return true;
    }
    if (!plain.isEmpty()) {
        // The rest of the subpacket and its check are read, then sent anew.
        stage_ = kRest;
        return true;
    }
    refused_ = true;
    refusedName_ = QString::fromUtf8(name_.left(256));
    held_.clear();
    return false;
}

void ZModemNameGuard::rewrite(QByteArray& out)
{
    // Swaps the name and keeps the NUL and the file facts: "a/b.txt", NUL, "12" becomes "b.txt",
    // NUL, "12".
    QByteArray data = plainName(name_) + data_.mid(name_.size());
    // The check covers the frame end too, so it is added for the sum and chopped off before
    // escaping, because it must follow its ZDLE unchanged.
    data += frameEnd_;
    QByteArray check;
    if (crc32_) {
        check.resize(4);
        qToLittleEndian(zmodemCrc32(data), check.data());
    } else {
        check.resize(2);
        qToBigEndian(zmodemCrc16(data), check.data());
    }
    data.chop(1);
    QByteArray subpacket;
    for (const char c : data)
        zdleEncode(subpacket, c);
    subpacket += kZDle;
    subpacket += frameEnd_;
    for (const char c : check)
        zdleEncode(subpacket, c);
    // Keeps the header as it came and replaces everything held after it, the sender's check
    // included.
    held_.truncate(subpacketStart_);
    held_ += subpacket;
    // After 'i' or 'j' another subpacket follows in the same frame, so the scan that release sets
    // gives way to kData.
    release(out);
    if (frameEnd_ == 'i' || frameEnd_ == 'j')
        stage_ = kData;
}

bool ZModemNameGuard::passOn(char c)
{
    switch (stage_) {
    case kHeaderRest:
    case kDataCheck:
        // A hex header's rest is plain text; everything else is escaped.
        if (c == kZDle && !(stage_ == kHeaderRest && hex_)) {
            stage_ = stage_ == kHeaderRest ? kHeaderRestEscaped : kDataCheckEscaped;
            return true;
        }
        if (isFlowControl(c) && !(stage_ == kHeaderRest && hex_))
            return true;
        break;
    case kHeaderRestEscaped:
        // Back to the unescaped stage first: the shared countdown below chooses the next stage by
        // it.
        stage_ = kHeaderRest;
        break;
    case kDataCheckEscaped:
        stage_ = kDataCheck;
        break;
    case kData:
        if (c == kZDle)
            stage_ = kDataEscaped;
        return true;
    case kDataEscaped:
        if (endsSubpacket(c)) {
            frameEnd_ = c;
            skip_ = crc32_ ? 4 : 2;
            stage_ = kDataCheck;
        } else {
            stage_ = kData;
        }
        return true;
    default:
        return false;
    }
    // One byte of a header's rest or of a subpacket's check.
    if (--skip_ > 0)
        return true;
    if (stage_ == kHeaderRest)
        stage_ = dataFollows_ ? kData : kScan;
    else
        stage_ = frameEnd_ == 'i' || frameEnd_ == 'j' ? kData : kScan;
    star_ = false;
    return true;
}

bool ZModemNameGuard::feed(const QByteArray& bytes, QByteArray& out)
{
    if (refused_)
        return false;
    for (const char c : bytes) {
        // Relies on the order of Stage: the held stages must stay before kHeaderRest.
        if (stage_ >= kHeaderRest) {
            out += c;
            passOn(c);
            continue;
        }
        if (stage_ == kScan) {
            out += c;
            if (c == kZDle && star_) {
                // The pad and the ZDLE went out already: they open every
                // frame and carry nothing yet.
                stage_ = kFormat;
            }
            star_ = c == kZPad;
            continue;
        }
        held_ += c;
        if (held_.size() > kLongestSubpacket) {
            refused_ = true;
            refusedName_ = QString::fromUtf8(name_.left(256));
            held_.clear();
            return false;
        }
        switch (stage_) {
        case kFormat:
            hex_ = c == 'B';
            crc32_ = c == 'C';
            if (c == 'A' || c == 'C') {
                skip_ = c == 'A' ? 6 : 8;
                stage_ = kBinType;
            } else if (hex_) {
                // Eight flag digits, four check digits, CR and LF.
                skip_ = 14;
                hexType_.clear();
                stage_ = kHexType;
            } else {
                release(out);
            }
            break;
        case kHexType:
            hexType_ += c;
            if (hexType_.size() == 2) {
                bool ok = false;
                const int type = hexType_.toInt(&ok, 16);
                frameType(ok ? type : -1, out);
            }
            break;
        case kBinType:
            if (c == kZDle)
                stage_ = kBinTypeEscaped;
            else if (!isFlowControl(c))
                frameType(uchar(c), out);
            break;
        case kBinTypeEscaped:
            frameType(uchar(zdleDecoded(c)), out);
            break;
        case kSkip:
        case kSkipEscaped:
            if (stage_ == kSkip && !hex_ && c == kZDle) {
                stage_ = kSkipEscaped;
                break;
            }
            if (stage_ == kSkip && !hex_ && isFlowControl(c))
                break;
            // An escaped pair counts as one byte. subpacketStart_ marks the header's end in held_:
            // 17 for a hex header, from the format letter, two type digits and these 14.
            stage_ = --skip_ == 0 ? kName : kSkip;
            if (stage_ == kName)
                subpacketStart_ = held_.size();
            break;
        case kName:
        case kRest:
            if (c == kZDle)
                stage_ = stage_ == kName ? kNameEscaped : kRestEscaped;
            else if (!isFlowControl(c)) {
                dataByte(c);
                if (c == '\0' && stage_ == kName && !nameEnded(out))
                    return false;
            }
            break;
        case kNameEscaped:
        case kRestEscaped: {
            const bool inName = stage_ == kNameEscaped;
            // Set before dataByte, which adds to name_ only in kName.
            stage_ = inName ? kName : kRest;
            if (endsSubpacket(c)) {
                frameEnd_ = c;
                if (inName && !nameEnded(out))
                    return false;
                if (stage_ == kRest) {
                    stage_ = kCheck;
                    skip_ = crc32_ ? 4 : 2;
                }
                break;
            }
            const char decoded = zdleDecoded(c);
            dataByte(decoded);
            if (inName && decoded == '\0' && !nameEnded(out))
                return false;
            break;
        }
        case kCheck:
        case kCheckEscaped:
            if (stage_ == kCheck && c == kZDle) {
                stage_ = kCheckEscaped;
                break;
            }
            if (stage_ == kCheck && isFlowControl(c))
                break;
            stage_ = kCheck;
            if (--skip_ == 0)
                rewrite(out);
            break;
        default:
            // The scan and the passed-on stages were handled above.
            break;
        }
    }
    return true;
}
