/*
 * Turns search output with in-band markers into plain text plus runs of highlight kinds. The
 * writing side passes file bytes through escape() or appendEscaped(); appendMarked() then undoes
 * those escapes, strips the markers and records each highlight at its offset in the accumulated
 * text. Both sides find ESC BS with the same helper and must agree on the byte that follows it.
 */
#include "text/storage/GrepSnapshot.h"

#include "text/storage/RunStyles.h"

#include <cstring>

namespace {
const char kEsc = 0x1B;
const QByteArray kMarker("\x1B\x08", 2);
} // namespace

GrepSnapshot::GrepSnapshot()
    : styles_(new Uint8RunStyles(INT64_MAX))
{
}

// Defined here because the unique_ptr needs the complete Uint8RunStyles to delete it.
GrepSnapshot::~GrepSnapshot() = default;

void GrepSnapshot::registerMetaType()
{
    // Qt needs the type registered before it can carry it through a queued connection between
    // threads.
    qRegisterMetaType<QSharedPointer<GrepSnapshot>>();
}

unsigned char GrepSnapshot::kindAt(int64_t position) const
{
    return styles_->valueAt(position);
}

namespace {

// The first ESC BS in [from, size) of the bytes, or -1: ESC is rare in text,
// so memchr passes over most of them at once.
int findMarker(const char* bytes, int size, int from)
{
    // The last byte cannot start a two-byte marker, so it is left out of the search and bytes[at +
    // 1] stays in range.
    while (from < size - 1) {
        const auto* esc = static_cast<const char*>(std::memchr(bytes + from, kEsc, static_cast<size_t>(size - 1 - from)));
        if (!esc)
            return -1;
        const int at = static_cast<int>(esc - bytes);
        if (bytes[at + 1] == '\x08')
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace

QByteArray GrepSnapshot::escape(const QByteArray& plain)
{
    if (findMarker(plain.constData(), plain.size(), 0) < 0)
        return plain;
    QByteArray escaped;
    appendEscaped(escaped, plain.constData(), plain.size());
    return escaped;
}

void GrepSnapshot::appendEscaped(QByteArray& out, const char* plain, int size)
{
    int from = 0;
    for (int at; (at = findMarker(plain, size, from)) >= 0; from = at + 2) {
        // Copies up to and including the ESC BS, then adds the ESC that marks it as text: a, ESC,
        // BS, b becomes a, ESC, BS, ESC, b.
        out.append(plain + from, at + 2 - from);
        out.append(kEsc);
    }
    out.append(plain + from, size - from);
}

// No marker state survives the call, so a highlight must open and close within one input.
void GrepSnapshot::appendMarked(const QByteArray& input)
{
    const int n = input.size();
    int offset = 0;
    for (;;) {
        int a = findMarker(input.constData(), n, offset);
        // An escaped ESC BS outside a highlight is text.
        while (a >= 0 && a + 2 < n && input.at(a + 2) == kEsc) {
            text_.append(input.constData() + offset, a - offset);
            text_.append(kMarker);
            offset = a + 3;
            a = findMarker(input.constData(), n, offset);
        }
        // No opening marker is left, or its third byte is missing or not 1 to 3: the rest goes in
        // unchanged, ESC BS included.
        if (a < 0 || a + 2 >= n || input.at(a + 2) < '1' || input.at(a + 2) > '3') {
            text_.append(input.constData() + offset, n - offset);
            return;
        }
        const unsigned char kind = static_cast<unsigned char>(input.at(a + 2) - '0');
        text_.append(input.constData() + offset, a - offset);
        // The highlighted bytes up to the closing marker, escapes undone.
        QByteArray span;
        int at = a + 3;
        int close = -1;
        for (;;) {
            const int c = findMarker(input.constData(), n, at);
            if (c < 0 || c + 2 >= n)
                break;
            span.append(input.constData() + at, c - at);
            if (input.at(c + 2) == kEsc) {
                span.append(kMarker);
                at = c + 3;
                continue;
            }
            // Whatever byte other than ESC follows, even a digit 1 to 3, closes the highlight, so
            // highlights do not nest.
            close = c;
            break;
        }
        if (close < 0) {
            // No closing marker: the rest is text without highlight.
            text_.append(span);
            text_.append(input.constData() + at, n - at);
            return;
        }
        if (!span.isEmpty()) {
            // Must run before the append, while text_.size() is still the highlight's start: with
            // 10 bytes held, a span of 3 colours offsets 10 to 12.
            styles_->fillRange(text_.size(), kind, span.size());
            text_.append(span);
        }
        offset = close + 3;
    }
}
