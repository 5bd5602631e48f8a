/*
 * Turns XPM text into a grid of one-byte colour keys and paints it. The text constructor cuts out
 * the quoted strings and hands them to parseLines, where the constructor taking lines starts
 * directly. parseLines checks the header, fills colourTable and copies the rows into pixels;
 * pixelAt and draw then look each key up in that table. Rejected input leaves the reset values and
 * a message in error_.
 */
#include "text/layout/XpmImage.h"

#include "text/layout/Surface.h"

#include <algorithm>
#include <cmath>

namespace {

const char kXpmMark[] = "/* XPM */";
// Leaves out the terminating zero, which sizeof counts.
constexpr int kXpmMarkLength = sizeof(kXpmMark) - 1;

// A bounded walk over one string that stops at its end or a zero byte, the
// way the C strings of the format would end.
class FieldReader {
public:
    FieldReader(const char* text, int64_t length) : text_(text), length_(length) {}

    int64_t position() const { return position_; }

    // Leading blanks, an optional sign and the digits, as atoi reads them;
    // saturates instead of overflowing so a huge count stays huge.
    int64_t number()
    {
        // Reads from a copy of the position, so only nextField moves the reader on.
        int64_t at = position_;
        while (at < length_ && (text_[at] == ' ' || text_[at] == '\t'))
            ++at;
        bool negative = false;
        if (at < length_ && (text_[at] == '-' || text_[at] == '+')) {
            negative = text_[at] == '-';
            ++at;
        }
        // Ten times 2^40 plus a digit still fits in 64 bits, so the product below cannot overflow
        // however many digits follow.
        constexpr int64_t kSaturated = int64_t(1) << 40;
        int64_t value = 0;
        while (at < length_ && text_[at] >= '0' && text_[at] <= '9') {
            value = std::min(kSaturated, value * 10 + (text_[at] - '0'));
            ++at;
        }
        return negative ? -value : value;
    }

    void nextField()
    {
        // Passes leading blanks, the current field and the blanks after it: from the start of "16
        // 8 2 1" the position lands on the 8.
        while (more() && text_[position_] == ' ')
            ++position_;
        while (more() && text_[position_] != ' ')
            ++position_;
        while (more() && text_[position_] == ' ')
            ++position_;
    }

private:
    bool more() const { return position_ < length_ && text_[position_] != '\0'; }

    const char* text_;
    int64_t length_;
    int64_t position_ = 0;
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;
    int64_t colourCount = 0;
    int64_t charsPerPixel = 0;
};

Header readHeader(const char* text, int64_t length)
{
    FieldReader reader(text, length);
    Header header;
    header.width = reader.number();
    reader.nextField();
    header.height = reader.number();
    reader.nextField();
    header.colourCount = reader.number();
    reader.nextField();
    header.charsPerPixel = reader.number();
    return header;
}

// Why the header cannot size an image; empty when it can.
QString headerFault(const Header& header)
{
    if (header.width <= 0 || header.height <= 0)
        return QStringLiteral("The XPM image's width and height must be positive (%1 × %2).")
            .arg(header.width)
            .arg(header.height);
    // Each side is held to the limit before the product is formed, because two saturated sides of
    // 2^40 would overflow 64 bits.
    if (header.width > XpmImage::MaxPixels || header.height > XpmImage::MaxPixels
        || header.width * header.height > XpmImage::MaxPixels)
        return QStringLiteral("The XPM image of %1 × %2 pixels is larger than %3 pixels.")
            .arg(header.width)
            .arg(header.height)
            .arg(XpmImage::MaxPixels);
    if (header.colourCount <= 0 || header.colourCount > XpmImage::MaxColours)
        return QStringLiteral("The XPM image's colour count %1 is not between 1 and %2.")
            .arg(header.colourCount)
            .arg(XpmImage::MaxColours);
    return QString();
}

// The string's length up to its closing quote or its end.
int lineLength(const QByteArray& line)
{
    // A line may still carry what followed its closing quote: four characters, a quote and a comma
    // count as length 4.
    const int quote = line.indexOf('"');
    const int zero = line.indexOf('\0');
    int length = line.size();
    if (quote >= 0)
        length = std::min(length, quote);
    if (zero >= 0)
        length = std::min(length, zero);
    return length;
}

} // namespace

XpmImage::XpmImage(const QByteArray& text)
{
    const char* bytes = text.constData();
    const int64_t length = text.size();
    if (length < kXpmMarkLength || !text.startsWith(kXpmMark)) {
        fail(QStringLiteral("The image is not XPM text: it does not start with \"/* XPM */\"."));
        return;
    }

    // The header says how many strings make the image; the walk takes just
    // those, each as the bytes between its quotes.
    std::vector<QByteArray> lines;
    int64_t quotes = 0;
    int64_t expected = 0;
    int64_t lineStart = 0;
    int64_t at = 0;
    while (at < length && bytes[at] != '\0') {
        if (bytes[at] == '"') {
            if (quotes == 0) {
                // At the first quote the walk looks ahead into the header for the height and
                // colour count, and gives up before collecting strings if either is out of range.
                // The width is left to parseLines.
                FieldReader reader(bytes + at + 1, length - at - 1);
                reader.nextField();
                const int64_t height = reader.number();
                reader.nextField();
                const int64_t colourCount = reader.number();
                if (height <= 0 || height > MaxPixels || colourCount <= 0 || colourCount > MaxColours) {
                    fail(headerFault(readHeader(bytes + at + 1, length - at - 1)));
                    return;
                }
                // One header, then one string for each row and colour: 16 rows and 2 colours make
                // 19 strings, or 38 quotes.
                expected = 1 + height + colourCount;
            }
            // An even count so far means that this quote opens a string, an odd one that it closes
            // it.
            if (quotes % 2 == 0) {
                lineStart = at + 1;
            } else {
                lines.push_back(QByteArray(bytes + lineStart, static_cast<int>(at - lineStart)));
            }
            ++quotes;
        }
        ++at;
        // The position is already past the last closing quote here, so the test after the loop can
        // tell whether any text follows it.
        if (expected > 0 && quotes >= 2 * expected)
            break;
    }
    // A text that ends right after its last closing quote is cut short as
    // far as the format goes: it has no closing declaration.
    if (at >= length || bytes[at] == '\0' || expected == 0) {
        fail(QStringLiteral("The XPM text ends after %1 of its %2 strings.")
                 .arg(quotes / 2)
                 .arg(expected));
        return;
    }
    parseLines(lines);
}

XpmImage::XpmImage(const std::vector<QByteArray>& lines)
{
    parseLines(lines);
}

void XpmImage::reset()
{
    height = 1;
    width = 1;
    colourCount = 1;
    pixels.clear();
    transparentKey = ' ';
}

void XpmImage::fail(const QString& message)
{
    reset();
    error_ = message;
}

void XpmImage::parseLines(const std::vector<QByteArray>& lines)
{
    reset();
    error_.clear();
    if (lines.empty()) {
        error_ = QStringLiteral("The XPM image has no lines.");
        return;
    }
    // Keys that no colour line defines stay black.
    colourTable.fill(QColor(0, 0, 0));

    const Header header = readHeader(lines[0].constData(), lineLength(lines[0]));
    const QString fault = headerFault(header);
    if (!fault.isEmpty()) {
        fail(fault);
        return;
    }
    // Checked before the colour and row lines are indexed; surplus lines are ignored.
    const int64_t needed = 1 + header.colourCount + header.height;
    if (static_cast<int64_t>(lines.size()) < needed) {
        fail(QStringLiteral("The XPM image has %1 lines where its header needs %2.")
                 .arg(static_cast<qlonglong>(lines.size()))
                 .arg(needed));
        return;
    }
    width = static_cast<int32_t>(header.width);
    height = static_cast<int32_t>(header.height);
    colourCount = static_cast<int32_t>(header.colourCount);
    // Filled with key 0, which stays in the columns that a short row does not cover.
    pixels = QByteArray(static_cast<int>(header.width * header.height), '\0');
    if (header.charsPerPixel != 1)
        return;

    for (int32_t c = 0; c < colourCount; ++c) {
        const QByteArray& line = lines[static_cast<size_t>(1 + c)];
        const int length = lineLength(line);
        const unsigned char key = length > 0 ? static_cast<unsigned char>(line[0]) : 0;
        QColor colour(255, 255, 255);
        // The colour is expected at index 4, as in "a c #FF0000". A line without a # there makes
        // its key the transparent one, and the last such line wins.
        if (length > 4 && line[4] == '#')
            colour.setNamedColor(QString::fromLatin1(line.constData() + 4, length - 4));
        else
            transparentKey = static_cast<char>(key);
        colourTable[key] = colour;
    }

    for (int32_t y = 0; y < height; ++y) {
        const QByteArray& row = lines[static_cast<size_t>(1 + colourCount + y)];
        // Cutting a long row to the width keeps it from spilling into the next row or past the
        // buffer.
        const int copied = std::min(lineLength(row), width);
        std::copy(row.constData(), row.constData() + copied, pixels.data() + int64_t(y) * width);
    }
}

XpmImage::Pixel XpmImage::pixelAt(int64_t x, int64_t y) const
{
    Pixel pixel;
    pixel.colour = QColor(0, 0, 0);
    if (isEmpty() || x < 0 || y < 0 || x >= width || y >= height)
        return pixel;
    const char key = pixels[static_cast<int>(y * width + x)];
    if (key == transparentKey)
        return pixel;
    // Without the cast, keys above 0x7F could become negative indexes where char is signed.
    pixel.colour = colourTable[static_cast<unsigned char>(key)];
    pixel.transparent = false;
    return pixel;
}

void XpmImage::draw(Surface& surface, Window::Rectangle rectangle) const
{
    if (isEmpty())
        return;
    // Centres the image on whole pixels: 16 columns between 10 and 31 start at trunc(12.5) = 12.
    // An image larger than the rectangle sticks out on both sides.
    const double startY = std::trunc(rectangle.top + (rectangle.bottom - rectangle.top - height) * 0.5);
    const double startX = std::trunc(rectangle.left + (rectangle.right - rectangle.left - width) * 0.5);
    for (int32_t y = 0; y < height; ++y) {
        const char* row = pixels.constData() + int64_t(y) * width;
        // Neighbouring pixels with the same key become one rectangle, so a row "aabbb" takes two
        // fills instead of five.
        const auto drawRun = [&](int32_t from, int32_t to, char key) {
            if (to > from && key != transparentKey)
                surface.fillRectangle({startX + from, startY + y, startX + to, startY + y + 1},
                                      colourTable[static_cast<unsigned char>(key)]);
        };
        // Just a starting value: when the row begins with another key, the first run is 0 to 0 and
        // drawRun skips it.
        char runKey = 0;
        int32_t runStart = 0;
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] != runKey) {
                drawRun(runStart, x, runKey);
                runKey = row[x];
                runStart = x;
            }
        }
        // No change of key follows the last run, so it is drawn here.
        drawRun(runStart, width, runKey);
    }
}
