#include "text/storage/GrepSnapshot.h"

#include "text/storage/RunStyles.h"

namespace {
const char kEsc = 0x1B;
const QByteArray kMarker("\x1B\x08", 2);
} // namespace

GrepSnapshot::GrepSnapshot()
    : styles_(new Uint8RunStyles(INT64_MAX))
{
}

GrepSnapshot::~GrepSnapshot() = default;

void GrepSnapshot::registerMetaType()
{
    qRegisterMetaType<QSharedPointer<GrepSnapshot>>();
}

unsigned char GrepSnapshot::kindAt(int64_t position) const
{
    return styles_->valueAt(position);
}

QByteArray GrepSnapshot::escape(const QByteArray& plain)
{
    if (!plain.contains(kMarker))
        return plain;
    QByteArray escaped = plain;
    escaped.replace(kMarker, QByteArray("\x1B\x08\x1B", 3));
    return escaped;
}

void GrepSnapshot::appendMarked(const QByteArray& input)
{
    const int n = input.size();
    int offset = 0;
    for (;;) {
        int a = input.indexOf(kMarker, offset);
        // An escaped ESC BS outside a highlight is text.
        while (a >= 0 && a + 2 < n && input.at(a + 2) == kEsc) {
            text_.append(input.constData() + offset, a - offset);
            text_.append(kMarker);
            offset = a + 3;
            a = input.indexOf(kMarker, offset);
        }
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
            const int c = input.indexOf(kMarker, at);
            if (c < 0 || c + 2 >= n)
                break;
            span.append(input.constData() + at, c - at);
            if (input.at(c + 2) == kEsc) {
                span.append(kMarker);
                at = c + 3;
                continue;
            }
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
            styles_->fillRange(text_.size(), kind, span.size());
            text_.append(span);
        }
        offset = close + 3;
    }
}
